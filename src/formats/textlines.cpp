/*
 * Trims, compares and converts the short strings of the text format. Case folding goes through one
 * helper that changes only a to z, so results do not depend on the locale. DigitChar is the
 * counterpart of PatternDigit, and ParseInt reports bad input as an empty optional.
 */
#include "formats/textlines.h"

namespace brisko::text {
namespace {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Without the cast, bytes from 128 up would be negative where char is signed and would be trimmed
// too.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = UpperChar(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from) {
    if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
    const char first = UpperChar(needle[0]);
    // Written as a sum because hay.size() - needle.size() would wrap for a needle longer than the
    // text.
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i)
        if (UpperChar(hay[i]) == first && EqualsNoCase(hay.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}

std::optional<int32_t> ParseInt(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        // Stops long input before v can overflow. 2147483648 still passes, as it is valid behind a
        // minus sign; the check after the loop refuses it otherwise.
        if (v > 2147483648LL) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) return std::nullopt;
    return static_cast<int32_t>(v);
}

int PatternDigit(char c) {
    if (c == '.') return 0;
    if (c >= '0' && c <= '9') return c - '0';
    c = UpperChar(c);
    if (c >= 'A' && c <= 'V') return c - 'A' + 10;
    return -1;
}

char DigitChar(int v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10); }

std::string DottedHex(unsigned value, int width) {
    std::string out(static_cast<std::size_t>(width), '.');
    // Filled from the right, and digits that do not fit are dropped: 0x123 with width 2 gives
    // "23".
    for (int i = width - 1; i >= 0 && value != 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = DigitChar(static_cast<int>(value & 15));
    return out;
}

}  // namespace brisko::text

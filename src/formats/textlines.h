#pragma once
// Small text helpers of the text module format: trimming, case, digits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisko::text {

// Removes leading and trailing characters with codes 0 to 32.
std::string_view Trim(std::string_view s);
// Removes leading and trailing blanks only.
std::string_view TrimBlanks(std::string_view s);
std::string Upper(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
// Position of `needle` in `hay` ignoring case, from `from`; npos when absent.
std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0);

// A decimal integer with an optional sign that fits 32 bits.
std::optional<int32_t> ParseInt(std::string_view s);

// Pattern-line digit: 0-9, A-V in either case (10..31), "." = 0; -1 otherwise.
int PatternDigit(char c);
// Digit character for 0..31: 0-9 then A-V.
char DigitChar(int v);

// Hexadecimal without leading zeros, padded on the left with "." to `width`
// ("" for 0 becomes all dots).
std::string DottedHex(unsigned value, int width);

}  // namespace brisko::text

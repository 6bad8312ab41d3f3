/*
 * Translates between keys and their texts in both directions. One name table, built on first use,
 * serves KeyName and KeyText for writing and KeyFromName for reading, so both sides agree on the
 * spelling. ParseKeyText strips the modifier prefixes before it looks up the key, and
 * ParseKeyScript cuts a script at blanks and hands the pieces to ParseKeyText.
 */
#include "editor/keyevent.h"

#include <array>
#include <cctype>

namespace brisko {
namespace {

struct TKeyNameRow {
    TKey Key;
    std::string_view Name;  // as written
};

// Named keys other than letters, digits, F-keys and numpad digits.
constexpr TKeyNameRow NamedKeys[] = {
    {TKey::Backspace, "BkSp"}, {TKey::Tab, "Tab"},         {TKey::Enter, "Enter"},     {TKey::Shift, "Shift"},
    {TKey::Ctrl, "Ctrl"},      {TKey::Alt, "Alt"},         {TKey::CapsLock, "Caps Lock"}, {TKey::Esc, "Esc"},
    {TKey::Space, "Space"},    {TKey::PageUp, "PgUp"},     {TKey::PageDown, "PgDn"},   {TKey::End, "End"},
    {TKey::Home, "Home"},      {TKey::Left, "Left"},       {TKey::Up, "Up"},           {TKey::Right, "Right"},
    {TKey::Down, "Down"},      {TKey::Insert, "Ins"},      {TKey::Delete, "Del"},      {TKey::NumMul, "Num *"},
    {TKey::NumAdd, "Num +"},   {TKey::NumSub, "Num -"},    {TKey::NumDecimal, "Num ."}, {TKey::NumDiv, "Num /"},
    {TKey::Semicolon, ";"},    {TKey::Equal, "="},         {TKey::Comma, ","},         {TKey::Minus, "-"},
    {TKey::Period, "."},       {TKey::Slash, "/"},         {TKey::Grave, "`"},         {TKey::LBracket, "["},
    {TKey::Backslash, "\\"},   {TKey::RBracket, "]"},      {TKey::Quote, "'"},
};

// Other spellings accepted when reading.
constexpr TKeyNameRow Aliases[] = {
    {TKey::Backspace, "Backspace"}, {TKey::Enter, "Return"},     {TKey::CapsLock, "CapsLock"},
    {TKey::Esc, "Escape"},          {TKey::PageUp, "PageUp"},    {TKey::PageDown, "PageDown"},
    {TKey::Insert, "Insert"},       {TKey::Delete, "Delete"},    {TKey::Ctrl, "Control"},
    {TKey::NumMul, "Num*"},         {TKey::NumAdd, "Num+"},      {TKey::NumSub, "Num-"},
    {TKey::NumDecimal, "Num."},     {TKey::NumDiv, "Num/"},
};

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // toupper is defined only for unsigned char values and EOF, hence the casts: a plain char may
    // be negative.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool StartsNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && SameNoCase(s.substr(0, prefix.size()), prefix);
}

// Names that are built from a number: letters, digits, "F1".."F12", "Num 0".."Num 9".
const std::array<std::string, KeyCodeCount>& GeneratedNames() {
    // Indexed by key code. KeyName returns views into these strings, so the table has to live as
    // long as the program and stay unchanged. Codes without a key keep an empty name.
    static const std::array<std::string, KeyCodeCount> names = [] {
        std::array<std::string, KeyCodeCount> n{};
        for (int c = 'A'; c <= 'Z'; ++c) n[static_cast<std::size_t>(c)] = std::string(1, static_cast<char>(c));
        for (int c = '0'; c <= '9'; ++c) n[static_cast<std::size_t>(c)] = std::string(1, static_cast<char>(c));
        for (int i = 0; i < 12; ++i) n[KeyCode(Offset(TKey::F1, i))] = "F" + std::to_string(i + 1);
        for (int i = 0; i < 10; ++i) n[KeyCode(Offset(TKey::Num0, i))] = "Num " + std::to_string(i);
        for (const TKeyNameRow& r : NamedKeys) n[KeyCode(r.Key)] = std::string(r.Name);
        return n;
    }();
    return names;
}

// Tries the table first, then the aliases, then the short numpad form. "5" gives the digit key,
// while "Num 5" and "Num5" give the numpad key.
std::optional<TKey> KeyFromName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const auto& names = GeneratedNames();
    for (int c = 0; c < KeyCodeCount; ++c)
        if (!names[static_cast<std::size_t>(c)].empty() && SameNoCase(names[static_cast<std::size_t>(c)], name))
            return static_cast<TKey>(c);
    for (const TKeyNameRow& r : Aliases)
        if (SameNoCase(r.Name, name)) return r.Key;
    // "Num0".."Num9" without the blank.
    if (name.size() == 4 && StartsNoCase(name, "Num") && std::isdigit(static_cast<unsigned char>(name[3])))
        return Offset(TKey::Num0, name[3] - '0');
    return std::nullopt;
}

}  // namespace

std::string_view KeyName(TKey k) { return GeneratedNames()[KeyCode(k)]; }

std::string KeyText(const TKeyChord& chord) {
    std::string s;
    if (chord.Shift & ssShift) s += "Shift+";
    if (chord.Shift & ssCtrl) s += "Ctrl+";
    if (chord.Shift & ssAlt) s += "Alt+";
    s += KeyName(chord.Key);
    return s;
}

std::optional<TKeyChord> ParseKeyText(std::string_view text) {
    TKeyChord chord;
    static constexpr std::pair<std::string_view, TShiftState> Prefixes[] = {
        {"Shift+", ssShift}, {"Ctrl+", ssCtrl}, {"Control+", ssCtrl}, {"Alt+", ssAlt}};
    // Passes repeat until one strips nothing, which is what allows the prefixes in any order.
    // "Alt+Shift+A" loses "Alt+" in the first pass and "Shift+" in the second, leaving "A". A
    // repeated prefix only sets its bit again.
    for (bool more = true; more;) {
        more = false;
        for (const auto& [prefix, bit] : Prefixes) {
            // A lone "+" after the prefixes is no key of ours; "Shift+" must
            // leave a key name behind it.
            if (text.size() > prefix.size() && StartsNoCase(text, prefix)) {
                chord.Shift |= bit;
                text.remove_prefix(prefix.size());
                more = true;
            }
        }
    }
    // A modifier name without a plus sign is not stripped above, so "Ctrl" alone is read as the
    // Ctrl key itself with no modifier bit set.
    const std::optional<TKey> key = KeyFromName(text);
    if (!key) return std::nullopt;
    chord.Key = *key;
    return chord;
}

std::optional<std::vector<TKeyChord>> ParseKeyScript(std::string_view script, std::string& error) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < script.size()) {
        while (i < script.size() && std::isspace(static_cast<unsigned char>(script[i]))) ++i;
        const std::size_t start = i;
        while (i < script.size() && !std::isspace(static_cast<unsigned char>(script[i]))) ++i;
        // Blanks at the end of the script leave i equal to start, and no empty token may be added
        // for them.
        if (i > start) tokens.emplace_back(script.substr(start, i - start));
    }
    std::vector<TKeyChord> keys;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        std::string item = tokens[t];
        // The single token goes first, so the next one is used only when this one names no key by
        // itself. In "Ctrl+Num + Z" the token "Ctrl+Num" fails, "Ctrl+Num +" succeeds, and "Z" is
        // left for the next round.
        std::optional<TKeyChord> chord = ParseKeyText(item);
        // "Num +" and "Caps Lock" arrive as two tokens.
        if (!chord && t + 1 < tokens.size()) {
            std::optional<TKeyChord> joined = ParseKeyText(item + " " + tokens[t + 1]);
            if (joined) {
                chord = joined;
                // Advancing t consumes the second token; otherwise "+" would come up as an item of
                // its own and end the script with an error.
                item += " " + tokens[++t];
            }
        }
        if (!chord) {
            error = "unknown key \"" + item + "\"";
            return std::nullopt;
        }
        keys.push_back(*chord);
    }
    // A blank script gives an empty list rather than nullopt, and `error` is left untouched on
    // success.
    return keys;
}

}  // namespace brisko

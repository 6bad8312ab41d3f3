/*
 * Converts colour themes between their in-memory form, a one-line configuration text and a theme
 * file, and keeps the list the user picks from. Colours stay as text and become numbers only
 * through Rgb, so a malformed one can be stored and shows up as black when used. The order of
 * TThemeColor links the file keys, the default colours and the positions in the configuration
 * text. The theme list is never empty, which keeps its current index valid.
 */
#include "app/config/colortheme.h"

#include <cstdio>

#include "app/config/inifile.h"

namespace brisko {

// The order must follow TThemeColor, because the readers and writers below use one index for both
// key and colour. The array size would not reveal two swapped keys.
const std::array<std::string_view, ThemeColorCount>& ThemeColorKeys() {
    static const std::array<std::string_view, ThemeColorCount> keys = {
        "Background",       "SelLineBackground", "HighlBackground",  "OutBackground",
        "OutHlBackground",  "Text",              "SelLineText",      "HighlText",
        "OutText",          "LineNum",           "SelLineNum",       "HighlLineNum",
        "Envelope",         "SelEnvelope",       "Noise",            "SelNoise",
        "Note",             "SelNote",           "NoteParams",       "SelNoteParams",
        "NoteCommands",     "SelNoteCommands",   "Separators",       "OutSeparators",
        "SamOrnBackground", "SamOrnSelBackground", "SamOrnText",     "SamOrnSelText",
        "SamOrnLineNum",    "SamOrnSelLineNum",  "SamNoise",         "SamSelNoise",
        "SamOrnSeparators", "SamOrnTone",        "SamOrnSelTone",    "FullScreenBackground",
    };
    return keys;
}

std::string ColorText(uint32_t rgb) {
    // Six digits and the terminating zero need seven bytes. Each part is masked to 8 bits, so it
    // cannot print more than two digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.2x%.2x%.2x", (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    return buf;
}

std::optional<uint32_t> ParseColorText(std::string_view text) {
    // Exactly six characters are accepted, so a leading "#" or a short form is rejected.
    if (text.size() != 6) return std::nullopt;
    uint32_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        // For "4256A2" the value goes 0x4, 0x42, 0x425 and so on up to 0x4256A2; six digits need
        // 24 bits and cannot overflow.
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

uint32_t TColorTheme::Rgb(TThemeColor c) const {
    return ParseColorText(Colors[static_cast<std::size_t>(c)]).value_or(0);
}

const std::vector<TColorTheme>& BuiltInThemes() {
    static const std::vector<TColorTheme> themes = [] {
        TColorTheme def;
        def.Name = "Default";
        // The values are positional: the first is tcBackground, the second tcSelLineBackground. A
        // missing one would leave an empty string at the end, which Rgb reads as black.
        def.Colors = {"FFFFFF", "4256A2", "EFEFEF", "FFFFFF", "F5F5F5", "7D7D88", "798EAB", "54545C", "8D8D95",
                      "454455", "ECEDD1", "414050", "515A6F", "FFFED9", "477C80", "FFFED9", "1F1C65", "FFFED9",
                      "5A5E74", "FFFED9", "536B71", "FFFED9", "8E8E9F", "8E8E9F", "FEFFFA", "4256A2", "766A66",
                      "6D7484", "5C4845", "FFFED9", "766A66", "515A6F", "92929A", "766A66", "515A6F", "221C1C"};
        return std::vector<TColorTheme>{def};
    }();
    return themes;
}

const TColorTheme& DefaultTheme() { return BuiltInThemes().front(); }

std::string ThemeToConfigText(const TColorTheme& t) {
    std::string s = t.Name;
    s += ThemeNameSeparator;
    for (std::size_t i = 0; i < t.Colors.size(); ++i) {
        // The comma goes before every colour but the first. A trailing one would count as a 37th
        // field, and ThemeFromConfigText would reject the text.
        if (i) s += ',';
        s += t.Colors[i];
    }
    return s;
}

std::optional<TColorTheme> ThemeFromConfigText(std::string_view text) {
    const std::size_t sep = text.find(ThemeNameSeparator);
    if (sep == std::string_view::npos || text.find(ThemeNameSeparator, sep + 1) != std::string_view::npos)
        return std::nullopt;
    TColorTheme t;
    // The trimmed copy only serves to refuse a name made of spaces; the stored name keeps its
    // spaces.
    std::string_view name = text.substr(0, sep);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) return std::nullopt;
    t.Name = std::string(text.substr(0, sep));
    std::string_view rest = text.substr(sep + 1);
    std::size_t n = 0;
    for (;;) {
        const std::size_t comma = rest.find(',');
        // Tested before the store, so a surplus field ends the parse instead of writing past the
        // array.
        if (n == ThemeColorCount) return std::nullopt;
        // The digits are not checked here. A longer field keeps seven characters, so it still
        // fails the length test in ParseColorText and gives black.
        t.Colors[n++] = std::string(rest.substr(0, comma).substr(0, 7));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (n != ThemeColorCount) return std::nullopt;
    return t;
}

void TThemeList::SetFromConfigTexts(const std::vector<std::string>& texts) {
    std::vector<TColorTheme> list;
    for (const std::string& s : texts)
        if (auto t = ThemeFromConfigText(s)) {
            bool dup = false;
            // Names identify themes, so the first text with a given name wins and later ones are
            // dropped.
            for (const TColorTheme& o : list) dup = dup || o.Name == t->Name;
            if (!dup) list.push_back(std::move(*t));
        }
    themes_ = list.empty() ? BuiltInThemes() : std::move(list);
    // The old index may not fit the new list; a caller that wants another theme must call Select
    // afterwards.
    current_ = 0;
}

void TThemeList::Select(std::string_view name) {
    current_ = 0;
    for (std::size_t i = 0; i < themes_.size(); ++i)
        if (themes_[i].Name == name) current_ = i;
}

const TColorTheme* TThemeList::Find(std::string_view name) const {
    for (const TColorTheme& t : themes_)
        if (t.Name == name) return &t;
    return nullptr;
}

void TThemeList::Import(TColorTheme t) {
    if (Find(t.Name)) {
        // With "Default" and "Default 1" already in the list, an imported "Default" becomes
        // "Default 2".
        for (int i = 1;; ++i) {
            const std::string name = t.Name + " " + std::to_string(i);
            if (!Find(name)) {
                t.Name = name;
                break;
            }
        }
    }
    // Inserting moves the elements, so pointers from Find and references from Current must not be
    // kept across this call.
    themes_.insert(themes_.begin(), std::move(t));
    current_ = 0;
}

std::optional<TColorTheme> ReadThemeFile(std::string_view text, const TColorTheme& current) {
    const TIniFile ini = TIniFile::Parse(text);
    TColorTheme t;
    t.Name = ini.ReadString(ThemeFileSection, "Name", "");
    if (t.Name.empty()) return std::nullopt;
    for (std::size_t i = 0; i < t.Colors.size(); ++i) {
        const auto v = ini.Value(ThemeFileSection, ThemeColorKeys()[i]);
        // A colour borrowed from the current theme passes through Rgb, so it arrives in lower
        // case, and an unreadable one becomes "000000".
        t.Colors[i] = v ? v->substr(0, 7) : ColorText(current.Rgb(static_cast<TThemeColor>(i)));
    }
    return t;
}

std::string WriteThemeFile(const TColorTheme& t) {
    TIniFile ini;
    ini.WriteString(ThemeFileSection, "Name", t.Name);
    for (std::size_t i = 0; i < t.Colors.size(); ++i) ini.WriteString(ThemeFileSection, ThemeColorKeys()[i], t.Colors[i]);
    return ini.Text();
}

}  // namespace brisko

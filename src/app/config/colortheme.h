#pragma once
// Colour themes: a name and the 36 named colours of the editors, each kept
// as six hexadecimal digits (red, green, blue), the configuration text of a
// theme, and the theme list.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

enum TThemeColor : int {
    tcBackground,
    tcSelLineBackground,
    tcHighlBackground,
    tcOutBackground,
    tcOutHlBackground,
    tcText,
    tcSelLineText,
    tcHighlText,
    tcOutText,
    tcLineNum,
    tcSelLineNum,
    tcHighlLineNum,
    tcEnvelope,
    tcSelEnvelope,
    tcNoise,
    tcSelNoise,
    tcNote,
    tcSelNote,
    tcNoteParams,
    tcSelNoteParams,
    tcNoteCommands,
    tcSelNoteCommands,
    tcSeparators,
    tcOutSeparators,
    tcSamOrnBackground,
    tcSamOrnSelBackground,
    tcSamOrnText,
    tcSamOrnSelText,
    tcSamOrnLineNum,
    tcSamOrnSelLineNum,
    tcSamNoise,
    tcSamSelNoise,
    tcSamOrnSeparators,
    tcSamOrnTone,
    tcSamOrnSelTone,
    tcFullScreenBackground,
    ThemeColorCount
};

// The key of each colour in theme files ("Background" ... "FullScreenBackground").
const std::array<std::string_view, ThemeColorCount>& ThemeColorKeys();

struct TColorTheme {
    std::string Name;
    std::array<std::string, ThemeColorCount> Colors{};

    // 0xRRGGBB of a colour; black for a text that is not hexadecimal.
    uint32_t Rgb(TThemeColor c) const;
    friend bool operator==(const TColorTheme&, const TColorTheme&) = default;
};

// "%.2x%.2x%.2x" of the parts.
std::string ColorText(uint32_t rgb);
// Six hexadecimal digits as 0xRRGGBB; nothing for any other text.
std::optional<uint32_t> ParseColorText(std::string_view text);

// The built-in themes, in list order. "Default" comes first.
const std::vector<TColorTheme>& BuiltInThemes();
const TColorTheme& DefaultTheme();

// Configuration text: the name, the byte 0xB4, the 36 colours joined by ",".
inline constexpr char ThemeNameSeparator = '\xB4';
std::string ThemeToConfigText(const TColorTheme& t);
// Nothing when the text does not split in two at the separator, does not
// hold exactly 36 colours, or has an empty name.
std::optional<TColorTheme> ThemeFromConfigText(std::string_view text);

// A theme file (".zkt"): the section "Brisko Tracker 2.0 Theme" with "Name"
// and the colour keys; absent colours are taken from `current`. Nothing
// when the name is absent or empty.
inline constexpr std::string_view ThemeFileSection = "Brisko Tracker 2.0 Theme";
std::optional<TColorTheme> ReadThemeFile(std::string_view text, const TColorTheme& current);
std::string WriteThemeFile(const TColorTheme& t);

// The theme list with the current theme referenced by name.
class TThemeList {
public:
    TThemeList() : themes_(BuiltInThemes()) {}

    const std::vector<TColorTheme>& Themes() const { return themes_; }
    // Replaces the list by the stored texts that parse; when none does, the
    // built-in themes.
    void SetFromConfigTexts(const std::vector<std::string>& texts);
    // Selects the theme of that name, or the first one when there is none.
    void Select(std::string_view name);
    const TColorTheme& Current() const { return themes_[current_]; }
    int CurrentIndex() const { return static_cast<int>(current_); }
    const TColorTheme* Find(std::string_view name) const;
    // Inserts the theme at the top under a free name (" 1", " 2", ...
    // appended when taken) and makes it current.
    void Import(TColorTheme t);

private:
    std::vector<TColorTheme> themes_;
    std::size_t current_ = 0;
};

}  // namespace brisko

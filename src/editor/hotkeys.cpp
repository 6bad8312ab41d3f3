/*
 * Keeps the table of default hot keys and, for each row, the current key as a text and as a parsed
 * chord. Defaults and FromText both write through SetKey, so the two forms change together.
 * Matches compares a pressed chord with the parsed form, while ToText joins the stored texts.
 */
#include "editor/hotkeys.h"

namespace brisko {

// The row order must follow THotKeyFunction, because a function's value is its index here. The
// configuration text goes by position too, so a row inserted in the middle would shift the saved
// keys of the rows after it.
const std::array<THotKeyRow, HotKeyCount>& HotKeyRows() {
    static constexpr std::array<THotKeyRow, HotKeyCount> rows = {{
        {"Play/Stop", "Space"},
        {"Play from Line", "F5"},
        {"Play Track from Start", "F6"},
        {"Play Pattern from Line", "F7"},
        {"Play Pattern from Start", "F8"},
        {"Stop", "Esc"},
        {"Toggle Looping", "Ctrl+L"},
        {"Toggle Loopting All", "Ctrl+Alt+L"},
        {"Set Loop Position", "L"},
        {"Insert position", "Ins"},
        {"Delete positions", "Del"},
        {"Duplicate positions", "Ctrl+D"},
        {"Clone positions", "Ctrl+Shift+D"},
        {"Toggle Samples", "Ctrl+M"},
        {"Show Tracks Manager", "Ctrl+T"},
        {"Toggle Chip", "Ctrl+Alt+C"},
        {"Toggle Channels", "Ctrl+Alt+A"},
        {"Undo", "Ctrl+Z"},
        {"Redo", "Ctrl+Shift+Z"},
        {"Transpose +1", "Num +"},
        {"Transpose -1", "Num -"},
        {"Transpose +3", "Shift+Num +"},
        {"Transpose -3", "Shift+Num -"},
        {"Transpose +5", "Ctrl+Shift+Num +"},
        {"Transpose -5", "Ctrl+Shift+Num -"},
        {"Transpose +12", "Ctrl+Num +"},
        {"Transpose -12", "Ctrl+Num -"},
        {"Expand Pattern", "Ctrl+Shift+/"},
        {"Compress Pattern", "Ctrl+Shift+Num *"},
        {"Options", "Ctrl+Shift+O"},
        {"Use Last Note params - on/off", "Shift+Esc"},
        {"Move Between Patterns - on/off", "Shift+`"},
        {"Split Pattern", "Alt+X"},
        {"Swap selected channels left", "Ctrl+Alt+Left"},
        {"Swap selected channels right", "Ctrl+Alt+Right"},
        {"Jump to the pattern first line", "Ctrl+Home"},
        {"Jump to the pattern last line", "Ctrl+End"},
        {"Jump to the line start", "Home"},
        {"Jump to the line end", "End"},
        {"Copy pattern to OpenMPT", "Ctrl+Alt+C"},
        {"Copy pattern to Renoise", "Ctrl+Shift+C"},
        {"Copy pattern to FamiTracker", "Alt+C"},
        {"Pattern packer", "Ctrl+P"},
    }};
    return rows;
}

void THotKeys::SetKey(int row, std::string_view text) {
    if (row < 0 || row >= HotKeyCount) return;
    const auto i = static_cast<std::size_t>(row);
    // The text is kept even when it parses to nothing, so ToText writes it back as it was given.
    texts_[i] = std::string(text);
    keys_[i] = text.empty() ? std::nullopt : ParseKeyText(text);
}

void THotKeys::Defaults() {
    for (int r = 0; r < HotKeyCount; ++r) SetKey(r, HotKeyRows()[static_cast<std::size_t>(r)].DefaultKey);
}

bool THotKeys::Matches(int row, const TKeyChord& chord) const {
    if (row < 0 || row >= HotKeyCount) return false;
    const auto& k = keys_[static_cast<std::size_t>(row)];
    // The modifiers must be equal as well: a row set to "Num +" does not match Shift+Num +. A row
    // without a key matches nothing.
    return k && *k == chord;
}

std::string THotKeys::ToText() const {
    std::string s;
    for (int r = 0; r < HotKeyCount; ++r) {
        if (r) s += ',';
        s += texts_[static_cast<std::size_t>(r)];
    }
    return s;
}

void THotKeys::FromText(std::string_view text) {
    int row = 0;
    std::size_t start = 0;
    while (row < HotKeyCount) {
        const std::size_t comma = text.find(',', start);
        // With "Space,,F6" row 0 gets Space, row 1 loses its key and row 2 gets F6; the loop then
        // ends, so later rows stay as they are.
        SetKey(row++, text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
}

}  // namespace brisko

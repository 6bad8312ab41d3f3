#pragma once
// What each screen row of the pattern view shows: its text (the pattern
// line formatter's, with the on-screen options) and the colour role of
// every character, so that a painter only draws.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/module.h"

namespace brisko {

class TEditorWindow;
struct TEditorSettings;

// The named colours of a colour theme that the pattern view uses, in the
// theme's order.
enum class TColorRole : uint8_t {
    Background,
    SelLineBackground,
    HighlBackground,
    OutBackground,
    OutHlBackground,
    Text,
    SelLineText,
    HighlText,
    OutText,
    LineNum,
    SelLineNum,
    HighlLineNum,
    Envelope,
    SelEnvelope,
    Noise,
    SelNoise,
    Note,
    SelNote,
    NoteParams,
    SelNoteParams,
    NoteCommands,
    SelNoteCommands,
    Separators,
    OutSeparators,
};

enum class TRowKind {
    Empty,            // nothing drawn but the background
    PreviousPattern,  // the tail of the previous position's pattern
    Current,
    NextPattern,      // the head of the next position's pattern
};

struct TScreenRow {
    TRowKind Kind = TRowKind::Empty;
    int Line = -1;  // the line of its pattern; -1 for a blank row
    bool Centre = false;
    bool Highlight = false;
    // Line number prefix and the 49 columns of the line, blanks for the
    // separators; all blanks on a blank row.
    std::string Text;
    std::vector<TColorRole> Fore, Back;  // one per character of Text
    bool RuleAbove = false;              // one-pixel rules in OutSeparators
    bool RuleBelow = false;
};

// The screen text of one pattern line with the view's options; `lineNumber`
// -1 leaves the prefix out.
std::string ScreenLineText(const TPatternLine& line, const TEditorSettings& settings, int noteTable, int lineNumber);

// Row `row` (0 .. VisibleRows-1) of the window's pattern view.
TScreenRow PatternScreenRow(const TEditorWindow& w, int row);
std::vector<TScreenRow> PatternScreen(const TEditorWindow& w);

// x of the five vertical separators in pixels; the first is always drawn,
// the others only without DisableSeparators.
std::array<int, 5> SeparatorX(int charWidth, bool decimalLines);

}  // namespace brisko

#pragma once
// The pattern view without painting: cursor, selection, scrolling, the
// highlight step, the per-channel memory of the last note parameters and
// the state of a held key. The editor window changes the module; the view
// only says where things are.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "editor/keyevent.h"
#include "model/module.h"

namespace brisko {

struct TEditorSettings;

inline constexpr int NoHighlight = 256;

// Sample, ornament, volume and envelope type last typed on a channel, and
// the line they were taken from (-1 before anything was typed).
struct TLastNoteParams {
    int Line = -1;
    uint8_t Sample = 0;
    uint8_t Ornament = 0;
    uint8_t Volume = 0;
    uint8_t EnvelopeType = 0;
};

// The block the selection covers (or the stop under the cursor).
struct TBlock {
    int Left = 0, Right = 0;  // stops
    int Top = 0, Bottom = 0;  // pattern lines
};

class TTracks {
public:
    // Character cell in pixels, for mouse positions.
    int CharWidth = 8;
    int CharHeight = 16;
    int VisibleRows = 21;
    int CenterRow = 10;

    const TModule* Module = nullptr;
    int ShownPatternNumber = -2;  // the pattern on view (may be absent); -2: none
    const TEditorSettings* Settings = nullptr;

    int ShownFrom = 0;
    int CursorRow = 10;
    int CursorX = 0;
    int SelX = 0;
    int SelLine = 0;
    bool SelectionShown = false;
    int HLStep = 4;
    std::array<bool, 3> ChannelMuted{};
    bool NoPaint = false;
    bool NoPresent = false;
    bool Focused = false;
    bool CaretVisible = false;
    bool CaretWide = false;
    TKey LastKey = TKey::None;
    int MidiNote = -1;
    std::array<TLastNoteParams, 3> LastNoteParams{};
    bool PlayReturn = false;
    int SavedRow = 0, SavedLine = 0, SavedPosition = 0;
    bool MouseSelect = false;

    // Painting requests, counted (a painter repaints on each).
    int Repaints = 0;
    int Presents = 0;

    // Whether the owning window is playing its module or pattern (an
    // audition does not count): the selection is then kept but not shown.
    std::function<bool()> PlayingModuleOrPattern;

    const TPattern* ShownPattern() const { return Module ? Module->Patterns.find(ShownPatternNumber) : nullptr; }
    // Lines of the shown pattern (64 when it is absent).
    int PatternLength() const;

    // 3 with hexadecimal line numbers, 4 with decimal ones.
    int PrefixWidth() const;
    int LineChars() const { return PrefixWidth() + 49; }
    int PixelWidth() const { return LineChars() * CharWidth + 2; }

    int CurrentLine() const { return ShownFrom + CursorRow - CenterRow; }
    int RowOfLine(int line) const { return line + CenterRow - ShownFrom; }
    // The module channel under the cursor, -1 on the envelope and noise.
    int CurrentChannel() const;
    std::array<int, 3> ChannelOrder() const;
    int ChannelOfBlock(int block) const { return ChannelOrder()[static_cast<std::size_t>(block)]; }

    bool HasSelection() const { return SelX != CursorX || SelLine != CurrentLine(); }
    TBlock Block() const;
    void ExtendSelection();
    void DropSelection();
    // Extend with Shift held, else drop.
    void UpdateSelection(bool extend) { extend ? ExtendSelection() : DropSelection(); }
    void SelectAll();
    // The four jumps; `shiftHeld` is the physical Shift key.
    void JumpFirstLine(bool extend, bool shiftHeld);
    void JumpLastLine(bool extend, bool shiftHeld);
    void JumpLineStart(bool extend, bool shiftHeld);
    void JumpLineEnd(bool extend, bool shiftHeld);

    // ShownFrom within the pattern and the cursor on one of its lines.
    void KeepCursorInPattern();

    // Rows of a client area `height` pixels high (the last one may be cut).
    void ResizeRows(int height);
    void SetVisibleRows(int rows);

    // The selection rectangle in screen columns (of the line text) and rows,
    // clipped to the view; false when nothing is drawn.
    struct TSelectionRect {
        int FirstColumn = 0, EndColumn = 0;  // columns [First, End)
        int FirstRow = 0, LastRow = 0;
    };
    bool SelectionRect(TSelectionRect& r) const;

    // The help text of the stop under the cursor; empty while a selection exists.
    std::string HintText() const;

    // Caret: 3 characters wide on a note stop, shown only while focused, not
    // playing and without a selection.
    void UpdateCaret();

    void Repaint() {
        if (!NoPaint) ++Repaints;
    }
    void Present() { ++Presents; }

private:
    void Jump(int shownFrom, int cursorX, bool extend, bool shiftHeld);
    bool Playing() const { return PlayingModuleOrPattern && PlayingModuleOrPattern(); }
};

// Highlight step for a pattern of `length` lines: 5, else 3, else 4.
int CalcHLStep(int length);

}  // namespace brisko

/*
 * Keeps the cursor, selection and scroll position consistent. The current line is not stored but
 * derived from ShownFrom, CursorRow and CenterRow, so changing any of them moves it. A selection
 * spans from the anchor SelX, SelLine to the cursor, and moving code sets the cursor first, then
 * calls UpdateSelection to keep or reset the anchor.
 */
#include "editor/patternview.h"

#include <algorithm>

#include "editor/editorsettings.h"
#include "editor/patternlayout.h"

namespace brisko {

// The order decides for lengths divisible by both: 60 gives 5, while 48 gives 3 and 64 gives 4.
int CalcHLStep(int length) {
    if (length % 5 == 0) return 5;
    if (length % 3 == 0) return 3;
    return 4;
}

int TTracks::PatternLength() const {
    const TPattern* p = ShownPattern();
    return p ? p->Length : DefaultPatternLength;
}

int TTracks::PrefixWidth() const { return Settings && Settings->DecBaseLines ? 4 : 3; }

std::array<int, 3> TTracks::ChannelOrder() const {
    return Settings ? Settings->ChannelOrder() : std::array<int, 3>{0, 1, 2};
}

int TTracks::CurrentChannel() const {
    const int block = DisplayBlock(CursorX);
    return block < 0 ? -1 : ChannelOfBlock(std::min(block, 2));
}

TBlock TTracks::Block() const {
    const int line = CurrentLine();
    return {std::min(SelX, CursorX), std::max(SelX, CursorX), std::min(SelLine, line), std::max(SelLine, line)};
}

// Leaves the anchor alone; the selection exists even while playback hides it.
void TTracks::ExtendSelection() { SelectionShown = !Playing(); }

void TTracks::DropSelection() {
    SelectionShown = false;
    SelX = CursorX;
    SelLine = CurrentLine();
}

void TTracks::SelectAll() {
    ShownFrom = 0;
    CursorRow = CenterRow;
    CursorX = 0;
    SelX = LastStop;
    SelLine = ShownPattern() ? PatternLength() - 1 : DefaultPatternLength - 1;
    ExtendSelection();
    Repaint();
}

// Without Shift held the anchor is first set to the old cursor position, so an extending jump
// selects from there. With Shift held the earlier anchor stays.
void TTracks::Jump(int shownFrom, int cursorX, bool extend, bool shiftHeld) {
    if (!shiftHeld) DropSelection();
    ShownFrom = shownFrom;
    CursorRow = CenterRow;
    CursorX = cursorX;
    UpdateSelection(extend);
    Repaint();
}

void TTracks::JumpFirstLine(bool extend, bool shiftHeld) { Jump(0, CursorX, extend, shiftHeld); }
void TTracks::JumpLastLine(bool extend, bool shiftHeld) { Jump(PatternLength() - 1, CursorX, extend, shiftHeld); }

void TTracks::JumpLineStart(bool extend, bool shiftHeld) {
    if (!shiftHeld) DropSelection();
    CursorX = 0;
    UpdateSelection(extend);
    Repaint();
}

void TTracks::JumpLineEnd(bool extend, bool shiftHeld) {
    if (!shiftHeld) DropSelection();
    CursorX = LastStop;
    UpdateSelection(extend);
    Repaint();
}

void TTracks::KeepCursorInPattern() {
    const int length = PatternLength();
    // Must come first, as RowOfLine depends on ShownFrom. For 16 lines, 40 becomes 15, and with 21
    // rows the cursor may then stand on rows 0..10.
    ShownFrom = std::clamp(ShownFrom, 0, length - 1);
    const int first = std::max(0, RowOfLine(0));
    const int last = std::min(VisibleRows - 1, RowOfLine(length - 1));
    CursorRow = std::clamp(CursorRow, first, std::max(first, last));
}

void TTracks::ResizeRows(int height) { SetVisibleRows(CharHeight > 0 ? height / CharHeight + 1 : 1); }

void TTracks::SetVisibleRows(int rows) {
    VisibleRows = std::max(1, rows);
    CenterRow = VisibleRows / 2;
    // Back on the centre row, the cursor's line equals ShownFrom.
    CursorRow = CenterRow;
}

bool TTracks::SelectionRect(TSelectionRect& r) const {
    if (!SelectionShown) return false;
    const int a = RowOfLine(SelLine);
    r.FirstRow = std::max(0, std::min(a, CursorRow));
    r.LastRow = std::min(VisibleRows - 1, std::max(a, CursorRow));
    if (r.FirstRow > r.LastRow) return false;
    const int lo = std::min(SelX, CursorX);
    const int hi = std::max(SelX, CursorX);
    r.FirstColumn = lo;
    // The end is exclusive and a note is three characters wide: stop 22 ends at 25.
    r.EndColumn = hi + (IsNoteStop(hi) ? 3 : 1);
    return true;
}

std::string TTracks::HintText() const {
    if (HasSelection()) return {};
    return StopHint(CursorX, Settings && Settings->DecBaseNoise);
}

void TTracks::UpdateCaret() {
    CaretWide = IsNoteStop(CursorX);
    CaretVisible = Focused && !Playing() && !HasSelection();
}

}  // namespace brisko

// Cursor moves of the pattern view: lines, pages, stops, sections,
// channels, and across pattern ends into the neighbouring positions.
#include <algorithm>

#include "editor/editorwindow.h"
#include "editor/patternlayout.h"

namespace brisko {

// Common end of the moves; CursorX, CursorRow and ShownFrom must have their final values before it
// is called. Just the Shift bit reaches the selection, so Ctrl or Alt does not extend it.
void TEditorWindow::AfterMove(TShiftState s) {
    Tracks.UpdateSelection(s & ssShift);
    Tracks.UpdateCaret();
    Tracks.Repaint();
    // Both views of a pair change on screen once.
    Tracks.Present();
    if (Partner) Partner->Tracks.Present();
    ShowStat();
}

// ShownFrom is the line on the centre row. Away from the centre the cursor itself travels; on the
// centre row it stays and the pattern scrolls under it. At the last line a plain key wraps or goes
// to the next position, while a key with a modifier does nothing, so a selection cannot run out of
// its pattern.
void TEditorWindow::LineDown(TShiftState s) {
    TTracks& t = Tracks;
    const int length = ShownLength();
    // The lower limit is the bottom of the view or the pattern's last line, whichever comes first.
    const int lastRow = std::min(t.VisibleRows - 1, t.RowOfLine(length - 1));
    if (t.CursorRow != t.CenterRow && t.CursorRow < lastRow) {
        ++t.CursorRow;
    } else if (t.CurrentLine() < length - 1) {
        ++t.ShownFrom;
    } else if (s == ssNone) {
        if (Settings.MoveBetweenPatrns) {
            BetweenPatternsDown();
        } else {
            t.ShownFrom = 0;
            t.CursorRow = t.CenterRow;
        }
    } else {
        return;
    }
    AfterMove(s);
}

void TEditorWindow::LineUp(TShiftState s) {
    TTracks& t = Tracks;
    const int firstRow = std::max(0, t.RowOfLine(0));
    if (t.CursorRow != t.CenterRow && t.CursorRow > firstRow) {
        --t.CursorRow;
    } else if (t.CurrentLine() > 0) {
        --t.ShownFrom;
    } else if (s == ssNone) {
        if (Settings.MoveBetweenPatrns) {
            BetweenPatternsUp();
        } else {
            t.ShownFrom = ShownLength() - 1;
            t.CursorRow = t.CenterRow;
        }
    } else {
        return;
    }
    AfterMove(s);
}

void TEditorWindow::PageDown(TShiftState s) {
    TTracks& t = Tracks;
    const int length = ShownLength();
    if (s & ssCtrl) {
        t.CursorRow = t.CenterRow;
        if (t.ShownFrom + 8 <= length - 1)
            t.ShownFrom += 8;
        else if (Settings.MoveBetweenPatrns)
            BetweenPatternsDown();
        else
            t.ShownFrom = length - 1;
    } else if (t.CurrentLine() == length - 1 && s == ssNone) {
        // LineDown handles the pattern end and calls AfterMove itself, hence the direct return.
        return LineDown(s);
    } else if (t.CursorRow == t.CenterRow || t.CursorRow == t.VisibleRows - 1) {
        t.ShownFrom = std::min(t.ShownFrom + 16, length - 1);
        if (t.CurrentLine() > length - 1) t.CursorRow = t.RowOfLine(length - 1);
    } else {
        t.CursorRow = std::min(t.RowOfLine(length - 1), t.VisibleRows - 1);
    }
    AfterMove(s);
}

void TEditorWindow::PageUp(TShiftState s) {
    TTracks& t = Tracks;
    if (s & ssCtrl) {
        t.CursorRow = t.CenterRow;
        if (t.ShownFrom - 8 >= 0)
            t.ShownFrom -= 8;
        else if (Settings.MoveBetweenPatrns)
            BetweenPatternsUp();
        else
            t.ShownFrom = 0;
    } else if (t.CurrentLine() == 0 && !(s & ssShift)) {
        // LineUp wraps for ssNone alone, so a remaining modifier such as Alt is dropped here.
        return LineUp(ssNone);
    } else if (t.CursorRow != t.CenterRow && t.CursorRow != 0) {
        t.CursorRow = std::max(t.RowOfLine(0), 0);
    } else {
        t.ShownFrom -= 16;
        if (t.ShownFrom < 0) {
            if (Settings.MoveBetweenPatrns)
                BetweenPatternsUp();
            else
                t.ShownFrom = 0;
        }
        if (t.CurrentLine() < 0) t.CursorRow = t.RowOfLine(0);
    }
    AfterMove(s);
}

void TEditorWindow::BetweenPatternsDown() {
    TTracks& t = Tracks;
    const TPositionList& pl = Module.Positions;
    if (pl.Length > 0) {
        const int next = PositionNumber + 1 < pl.Length ? PositionNumber + 1 : pl.Loop;
        const bool noPaint = t.NoPaint;
        // SelectPosition2 asks for a repaint before the line and row below are final. The earlier
        // value is put back rather than false, because a caller may have set it too.
        t.NoPaint = true;
        SelectPosition2(next);
        t.NoPaint = noPaint;
    }
    t.ShownFrom = 0;
    t.CursorRow = t.CenterRow;
    t.DropSelection();
}

void TEditorWindow::BetweenPatternsUp() {
    TTracks& t = Tracks;
    const TPositionList& pl = Module.Positions;
    if (pl.Length > 0) {
        // Going up ignores the loop: position 0, or a number past the list, leads to the last
        // position.
        const int prev = PositionNumber > 0 && PositionNumber <= pl.Length ? PositionNumber - 1 : pl.Length - 1;
        const bool noPaint = t.NoPaint;
        t.NoPaint = true;
        SelectPosition2(prev);
        t.NoPaint = noPaint;
    }
    // Read after the switch of position, since the new pattern can have another length.
    t.ShownFrom = ShownLength() - 1;
    t.CursorRow = t.CenterRow;
    t.DropSelection();
}

// Returns false, with nothing moved, when there is no partner or a selection is open here.
bool TEditorWindow::MoveIntoPartner(int x) {
    if (!Partner || Tracks.HasSelection()) return false;
    TTracks& p = Partner->Tracks;
    const int first = std::max(0, p.RowOfLine(0));
    const int last = std::min(p.VisibleRows - 1, p.RowOfLine(Partner->ShownLength() - 1));
    p.CursorX = x;
    // The cursor keeps its row where the partner has a line there. The inner max keeps the bounds
    // in order, which std::clamp requires.
    p.CursorRow = std::clamp(Tracks.CursorRow, first, std::max(first, last));
    p.DropSelection();
    p.UpdateCaret();
    p.Repaint();
    if (Host) Host->Focus(*Partner, TFocusTarget::PatternView);
    return true;
}

void TEditorWindow::StopRight(TShiftState s) {
    TTracks& t = Tracks;
    const int x = t.CursorX;
    if ((s & ssCtrl) && (s & ssShift)) return SelectionSectionMove(true);
    if (s & ssCtrl) {
        const int next = NextSectionStart(x);
        if (next < 0) {
            MoveIntoPartner(0);
            return;
        }
        t.CursorX = next;
    } else if (x >= LastStop) {
        MoveIntoPartner(0);
        return;
    } else {
        t.CursorX = NextStop(x);
    }
    AfterMove(s & ssShift);
}

void TEditorWindow::StopLeft(TShiftState s) {
    TTracks& t = Tracks;
    const int x = t.CursorX;
    if ((s & ssCtrl) && (s & ssShift)) return SelectionSectionMove(false);
    if (s & ssCtrl) {
        const int prev = PrevSectionStart(x);
        if (prev < 0) {
            MoveIntoPartner(LastStop);
            return;
        }
        t.CursorX = prev;
    } else if (x <= 0) {
        MoveIntoPartner(LastStop);
        return;
    } else {
        t.CursorX = PrevStop(x);
    }
    AfterMove(s & ssShift);
}

void TEditorWindow::SelectionSectionMove(bool right) {
    TTracks& t = Tracks;
    const int x = t.CursorX;
    // SelX is the fixed side of the selection. With the cursor at or right of it, moves land on
    // section ends, otherwise on section starts, so that sections are covered whole.
    const int to = x >= t.SelX ? (right ? NextSectionEnd(x) : PrevSectionEnd(x))
                               : (right ? NextSectionStart(x) : PrevSectionStartBefore(x));
    if (to < 0) {
        if (!right && x <= 4) MoveIntoPartner(LastStop);
        return;
    }
    t.CursorX = to;
    AfterMove(ssShift);
}

void TEditorWindow::TabRight() {
    TTracks& t = Tracks;
    // The columns left of the channel blocks give a negative block, so from there block + 1 leads
    // to the first block's note.
    const int block = DisplayBlock(t.CursorX);
    if (block >= 2) {
        if (!MoveIntoPartner(0)) {
            t.DropSelection();
            t.UpdateCaret();
        }
        return;
    }
    t.CursorX = NoteStop(block + 1);
    AfterMove(ssNone);
}

void TEditorWindow::TabLeft() {
    TTracks& t = Tracks;
    const int block = DisplayBlock(t.CursorX);
    if (block < 0) {
        if (!MoveIntoPartner(LastStop)) {
            t.DropSelection();
            t.UpdateCaret();
        }
        return;
    }
    t.CursorX = block == 0 ? 0 : NoteStop(block - 1);
    AfterMove(ssNone);
}

}  // namespace brisko

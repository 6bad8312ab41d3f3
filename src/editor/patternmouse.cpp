// Mouse, wheel and MIDI notes on the pattern view.
#include <algorithm>

#include "editor/editorwindow.h"
#include "editor/patternlayout.h"

namespace brisko {
namespace {

constexpr std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// Rounds down for negative values too, so a position left of or above the view gives a negative
// cell: with b = 8, a = -1 gives -((1 + 7) / 8) = -1, not 0. A cell size of zero or less gives 0
// instead of a division by zero.
int FloorDiv(int a, int b) { return b > 0 ? (a >= 0 ? a / b : -((-a + b - 1) / b)) : 0; }

// The note stop an inner note column belongs to.
int ToNoteStop(int col) { return IsInnerNoteColumn(col) ? col - (col - FirstBlockStop) % BlockWidth : col; }

}  // namespace

// During module or pattern playback the click leaves the cursor where it is, yet Ctrl still acts
// on the stop under it. The stop is read after the move because the move may change CursorX.
void TEditorWindow::TracksMouseDown(int x, int y, bool left, bool right, TShiftState s) {
    Focus(TFocusTarget::PatternView);
    if (!Sound().IsPlayingModuleOrPattern(*this)) TracksMoveCursorMouse(x, y, right && !left, false, s & ssShift);
    const TStopKind stop = StopInfo(Tracks.CursorX).Kind;
    if ((s & ssCtrl) && !Settings.DisableCtrlClick && (stop == TStopKind::Sample || stop == TStopKind::Ornament)) {
        const TPattern* p = ShownPattern();
        const int line = Tracks.CurrentLine();
        const int ch = Tracks.CurrentChannel();
        if (Host && p && line >= 0 && line < p->Length && ch >= 0) {
            const TChannelLine& cell = p->Items[Idx(line)].Channel[Idx(ch)];
            const bool sample = stop == TStopKind::Sample;
            Host->OpenSampleOrnament(*this, sample, sample ? cell.Sample : cell.Ornament);
        }
    }
}

void TEditorWindow::TracksMouseMove(int x, int y, bool buttonDown, TShiftState) {
    if (buttonDown && Tracks.Focused) TracksMoveCursorMouse(x, y, false, true, true);
}

// Turns pixels into a text column and a row: with 8-pixel characters and a 3-character prefix, x =
// 100 gives 12 - 3 = 9, an inner note column that ToNoteStop takes back to 8. Columns past
// LastStop end the call, in a drag too.
void TEditorWindow::TracksMoveCursorMouse(int x, int y, bool right, bool dragging, bool extend) {
    TTracks& t = Tracks;
    int col = FloorDiv(x, t.CharWidth) - t.PrefixWidth();
    int row = FloorDiv(y, t.CharHeight);
    if (col > LastStop) return;
    const int length = ShownLength();
    const int row0 = t.RowOfLine(0);
    const int rowLast = t.RowOfLine(length - 1);
    const bool onPattern = row >= row0 && row <= rowLast;
    const bool stopColumn = col >= 0 && !IsGapColumn(col);
    if (!dragging) {
        // Decides for the drag that follows: it may select only when the press landed on a field
        // of the shown pattern, otherwise later moves are ignored.
        t.MouseSelect = onPattern && stopColumn;
    } else {
        if (!t.MouseSelect) return;
        row = std::clamp(row, row0, rowLast);
        col = std::clamp(col, 0, LastStop);
    }
    col = ToNoteStop(std::max(col, 0));

    if (!dragging && !onPattern) {
        // A click on a neighbour pattern's line moves there.
        const TPositionList& pl = Module.Positions;
        if (!Settings.MoveBetweenPatrns || !stopColumn) return;
        int target = -1;
        if (row < row0 && PositionNumber > 0 && PositionNumber <= pl.Length) target = PositionNumber - 1;
        if (row > rowLast && PositionNumber < pl.Length - 1) target = PositionNumber + 1;
        if (target < 0) return;
        const bool noPaint = t.NoPaint;
        // Keeps repaints from being counted until the cursor fits the new pattern. The saved value
        // is restored, so a suppression set by a caller survives.
        t.NoPaint = true;
        SelectPosition2(target);
        t.NoPaint = noPaint;
        const int len = ShownLength();
        t.ShownFrom = row < row0 ? std::max(0, len + row - row0) : std::min(row - (rowLast + 1), len - 1);
        t.CursorRow = t.CenterRow;
        t.CursorX = col;
        t.DropSelection();
        t.UpdateCaret();
        t.Repaint();
        ShowStat();
        return;
    }
    const int line = t.ShownFrom + row - t.CenterRow;
    if (right && !dragging && t.HasSelection()) {
        const TBlock b = t.Block();
        // A right click inside the selection leaves both cursor and selection untouched.
        if (col >= b.Left && col <= b.Right && line >= b.Top && line <= b.Bottom) return;
    }
    if (IsGapColumn(col)) {
        // Steps off a gap towards the anchor: from anchor 12, column 7 becomes 8, while from
        // anchor 0, column 4 becomes 3. Without a selection the next line steps left.
        if (t.HasSelection()) col += col < t.SelX ? 1 : -1;
        if (IsGapColumn(col)) col -= 1;
        col = ToNoteStop(std::clamp(col, 0, LastStop));
    }
    if (col != t.CursorX || row != t.CursorRow) {
        t.CursorX = col;
        if (row > t.VisibleRows - 1) {
            // Scrolls by the overshoot and pins the cursor to the edge row, so the current line is
            // still the one pointed at: with 21 rows, row 23 adds 3 to ShownFrom and leaves the
            // cursor on row 20.
            t.ShownFrom += row - (t.VisibleRows - 1);
            t.CursorRow = t.VisibleRows - 1;
        } else if (row < 0) {
            t.ShownFrom += row;
            t.CursorRow = 0;
        } else {
            t.CursorRow = row;
        }
    }
    t.UpdateSelection(extend);
    t.UpdateCaret();
    t.Repaint();
    ShowStat();
}

void TEditorWindow::TracksMouseWheel(bool down, TShiftState s) {
    if (Sound().IsPlayingModuleOrPattern(*this)) return;
    TTracks& t = Tracks;
    const int pattern = PatNum;
    const int line = t.CurrentLine();
    const int length = ShownLength();
    if (down) {
        if (t.ShownFrom >= length - 1) {
            if (Settings.MoveBetweenPatrns) {
                BetweenPatternsDown();
            } else {
                t.ShownFrom = 0;
                t.CursorRow = t.CenterRow;
            }
        } else {
            ++t.ShownFrom;
            // Moving the cursor up a row cancels the scroll, so it stays on its line. On the
            // centre row or the top row it stays put and its line advances instead.
            if (t.CursorRow != t.CenterRow && t.CursorRow != 0) --t.CursorRow;
        }
    } else {
        if (t.ShownFrom <= 0) {
            if (Settings.MoveBetweenPatrns) {
                BetweenPatternsUp();
            } else {
                t.ShownFrom = length - 1;
                t.CursorRow = t.CenterRow;
            }
        } else {
            --t.ShownFrom;
            if (t.CursorRow != t.CenterRow && t.CursorRow != t.VisibleRows - 1) ++t.CursorRow;
        }
    }
    if ((t.CurrentLine() != line || PatNum != pattern) && !(s & ssShift)) t.DropSelection();
    t.UpdateCaret();
    t.Repaint();
    ShowStat();
}

void TEditorWindow::TracksMidiNoteOn(int note) {
    TTracks& t = Tracks;
    if (note < 0 || note >= NoteCount || note == t.MidiNote) return;
    if (Sound().IsPlaying(*this)) Sound().StopPlaying(*this);
    const int x = t.CursorX;
    if (x < FirstBlockStop && !IsEnvelopeStop(x)) return;
    ValidatePattern2(PatNum);
    const TPattern* p = ShownPattern();
    const int line = t.CurrentLine();
    if (!p || line < 0 || line >= p->Length) return;
    // Remembered only once the note is accepted; a repeat of it is then ignored until
    // TracksMidiNoteOff clears it.
    t.MidiNote = note;
    if (IsEnvelopeStop(x)) {
        SetEnvelope(PatNum, line, EnvelopeForNote(note, 16));
        SetChanged();
    } else {
        const int ch = t.CurrentChannel();
        const int count = Undo.UndoCount;
        ChangeNote(PatNum, line, note, ch);
        // Non-null only if ChangeNote really pushed an entry, so an older entry is never handed
        // on.
        TUndoEntry* entry = !UndoSuspended && Undo.UndoCount > count ? Undo.Last() : nullptr;
        if (Settings.DupNoteParams) {
            const TChannelLine afterNote = p->Items[Idx(line)].Channel[Idx(ch)];
            CopyLastNoteParams(line, ch, afterNote, entry);
        }
        DoAutoEnv(PatNum, line, ch);
    }
    FinishEntry(line);
}

void TEditorWindow::TracksMidiNoteOff(int note) {
    TTracks& t = Tracks;
    // Only the latest accepted note counts, so releasing an earlier one does nothing. The negative
    // test matters because -1 is also the idle value of MidiNote.
    if (note != t.MidiNote || note < 0) return;
    if (Sound().IsPlaying(*this)) Sound().StopPlaying(*this);
    t.LastKey = TKey::None;
    t.MidiNote = -1;
    t.DropSelection();
    t.UpdateCaret();
}

}  // namespace brisko

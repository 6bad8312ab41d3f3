// The pattern view's own keys: moves, item edits, toggles, and entry at the
// cursor stop (notes, digits, envelope periods as notes).
#include "editor/editorwindow.h"
#include "editor/notekeys.h"
#include "editor/patternlayout.h"

namespace brisko {
namespace {

// Turns key presses in the pattern view into moves, edits and entered values. TracksKeyDown tries
// its cases in a fixed order and the first that takes the key returns; what is left goes to one of
// three entry methods, chosen by the stop under the cursor. Those write through ChangeNote,
// ChangeTracks or SetEnvelope and end in FinishEntry. Tracks.LastKey links press and release:
// entry and PlayFromLine set it, a held key is ignored while it matches, and TracksKeyUp clears
// it, stops the sound and may bring back the place saved by PlayFromLine.
constexpr std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// Digit keys 0..9 and letters A..V: 0..31; -1 for every other key.
int DigitOfKey(TKey k) {
    if (IsDigitKey(k)) return KeyCode(k) - KeyCode(TKey::D0);
    // Relies on the letter codes running without gaps: V is 21 after A, so it gives 10 + 21 = 31.
    if (k >= TKey::A && k <= TKey::V) return 10 + KeyCode(k) - KeyCode(TKey::A);
    return -1;
}

bool CtrlNotAlt(TShiftState s) { return (s & ssCtrl) && !(s & ssAlt); }

}  // namespace

// The order of the cases is part of the behaviour: a key that suits two of them belongs to the
// earlier one. Cases that do not take the key must fall through without side effects.
void TEditorWindow::TracksKeyDown(const TKeyEvent& ev) {
    TTracks& t = Tracks;
    const TKey key = ev.Key;
    const TShiftState s = ev.Shift;
    const bool shift = s & ssShift;
    const bool ctrl = s & ssCtrl;
    const bool alt = s & ssAlt;
    const TStopKind stop = StopInfo(t.CursorX).Kind;

    // 1. Ctrl+Enter on a sample or ornament number.
    if (key == TKey::Enter && ctrl && (stop == TStopKind::Sample || stop == TStopKind::Ornament) &&
        !Settings.DisableCtrlClick) {
        // The key is used up even when there is no cell to open; otherwise it would reach
        // PlayFromLine in the table below. With DisableCtrlClick set it does go there.
        const TPattern* p = ShownPattern();
        const int line = t.CurrentLine();
        const int ch = t.CurrentChannel();
        if (Host && p && line >= 0 && line < p->Length && ch >= 0) {
            const TChannelLine& cell = p->Items[Idx(line)].Channel[Idx(ch)];
            const bool sample = stop == TStopKind::Sample;
            Host->OpenSampleOrnament(*this, sample, sample ? cell.Sample : cell.Ornament);
        }
        return;
    }
    // 2. Alt+1..Alt+8: the octave.
    if (s == ssAlt && key >= TKey::D1 && key <= TKey::D8) {
        SetOctave(KeyCode(key) - KeyCode(TKey::D0));
        return;
    }
    // 3. The jumps.
    if (JumpKey(ev)) {
        ShowStat();
        return;
    }
    // 4. "=" and "-" transpose a selection.
    if ((key == TKey::Equal || key == TKey::Minus) && t.HasSelection()) {
        // With a selection these keys stop here even for modifiers that do nothing. Without one
        // they go on to entry at the cursor.
        const int sign = key == TKey::Equal ? 1 : -1;
        if (s == ssNone) TransposeSelection(sign);
        if (s == ssShift) TransposeSelection(3 * sign);
        if (s == ssCtrl) TransposeSelection(12 * sign);
        if (s == (ssShift | ssCtrl)) TransposeSelection(5 * sign);
        return;
    }
    // 5. The key table.
    const int line = t.CurrentLine();
    switch (key) {
        case TKey::Up:
        case TKey::Down: {
            const bool down = key == TKey::Down;
            if (alt) {
                DoStep(line, down, true);
                t.UpdateCaret();
                t.Repaint();
                ShowStat();
            } else if (ctrl) {
                down ? t.JumpLastLine(shift, shift) : t.JumpFirstLine(shift, shift);
                t.UpdateCaret();
                ShowStat();
            } else {
                down ? LineDown(s) : LineUp(s);
            }
            return;
        }
        case TKey::PageUp: PageUp(s); return;
        case TKey::PageDown: PageDown(s); return;
        case TKey::Left: StopLeft(s); return;
        case TKey::Right: StopRight(s); return;
        case TKey::Tab: shift ? TabLeft() : TabRight(); return;
        case TKey::Enter: PlayFromLine(ev); return;
        case TKey::Space: ToggleAutoStep(); return;
        case TKey::CapsLock: SoloKey(); return;
        case TKey::NumMul:
            if (!shift && !ctrl) SoloKey();
            if (shift && ctrl) ExpandPattern();
            return;
        case TKey::NumDiv:
            if (s == ssNone) ToggleEnvelopeAsNote();
            if (s == (ssShift | ssCtrl)) CompressPattern();
            return;
        case TKey::NumAdd:
        case TKey::NumSub: {
            const int sign = key == TKey::NumAdd ? 1 : -1;
            if (s == ssNone && ((sign > 0 && PatNum < MaxPatternNumber) || (sign < 0 && PatNum > 0)))
                ChangePattern(PatNum + sign);
            // Unlike "=" and "-", the numpad keys do not ask for a selection first and work on
            // Block() as it stands.
            if (s == ssShift) TransposeSelection(sign);
            if (s == (ssShift | ssCtrl)) TransposeSelection(12 * sign);
            if (s == ssCtrl) {
                // Stepping past either end of the position list does nothing; there is no wrap.
                const int next = PositionNumber + sign;
                if (next >= 0 && next < Module.Positions.Length) SelectPosition2(next);
            }
            return;
        }
        case TKey::Num0:
            if (!ctrl) ToggleAutoEnv();
            return;
        case TKey::Insert:
            if (s == ssNone) InsertItem(false, false);
            if (s == ssShift && Host) Host->Clipboard(*this, TClipboardAction::Paste);
            if (s == ssCtrl && Host) Host->Clipboard(*this, TClipboardAction::Copy);
            return;
        case TKey::Delete:
            // Ctrl is tested first, so Ctrl+Shift+Delete clears the whole line and passes shift
            // on, which keeps the selection. Cut needs Shift alone, and Alt clears the column
            // under the cursor.
            if (ctrl)
                ClearItem(true, shift);
            else if (s == ssShift) {
                if (Host) Host->Clipboard(*this, TClipboardAction::Cut);
            } else if (alt)
                ClearItem(false, shift);
            else
                ClearSelection();
            return;
        case TKey::Backspace:
            // Ctrl pulls up whole lines, and no modifier pulls up just the column under the
            // cursor. Shift deletes nothing and only steps back.
            if (ctrl)
                DeleteItem(true, shift);
            else if (shift) {
                if (DoStep(line, false, false)) ShowStat();
                t.UpdateCaret();
                t.Repaint();
            } else
                DeleteItem(false, false);
            return;
        case TKey::Grave:
            if (s == ssNone) {
                Focus(TFocusTarget::PositionList);
                return;
            }
            break;
        default: break;
    }
    if (CtrlNotAlt(s)) {
        if (key == TKey::I) return InsertItem(true, shift);
        if (key == TKey::Y) return DeleteItem(true, shift);
        if (key == TKey::A || key == TKey::Num5) {
            t.SelectAll();
            t.UpdateCaret();
            ShowStat();
            return;
        }
    }
    if (key == TKey::Backslash && s == (ssShift | ssCtrl)) return ToneSlideToNextNote();

    // Entry at the cursor stop, once per key press.
    if (key == t.LastKey) return;
    // A held key has already been dropped above, as LastKey stays set until its release. Shift at
    // an envelope stop asks for a note even when EnvelopeAsNote is off, so digits are typed there
    // without Shift.
    if (stop == TStopKind::Note)
        NoteEntry(ev);
    else if (stop == TStopKind::Envelope && (Settings.EnvelopeAsNote || shift))
        EnvelopeNoteEntry(ev);
    else
        DigitEntry(ev);
}

void TEditorWindow::TracksKeyUp(const TKeyEvent& ev) {
    TTracks& t = Tracks;
    // Only the release of the latest entry key counts. If one key is pressed, then a second, and
    // the first is let go, LastKey is the second and its sound goes on.
    if (t.LastKey == TKey::None || ev.Key != t.LastKey) return;
    t.LastKey = TKey::None;
    if (Sound().IsPlaying(*this)) Sound().StopPlaying(*this);
    if (t.PlayReturn) {
        // Painting is held back while the position changes, so that the view is drawn once, at its
        // final line. The old flag is put back rather than set to false, in case painting was
        // already off.
        const bool noPaint = t.NoPaint;
        t.NoPaint = true;
        SelectPosition2(t.SavedPosition);
        t.NoPaint = noPaint;
        // Read ShownLength() after SelectPosition2, since the limit has to be that of the pattern
        // now shown.
        t.ShownFrom = std::clamp(t.SavedLine, 0, ShownLength() - 1);
        t.CursorRow = t.SavedRow;
        t.Repaint();
        if (Partner) {
            // The other window of the pair comes back to the same place.
            TTracks& p = Partner->Tracks;
            const bool partnerNoPaint = p.NoPaint;
            p.NoPaint = true;
            Partner->SelectPosition2(t.SavedPosition);
            p.NoPaint = partnerNoPaint;
            // The partner's pattern may have another length, so the saved line is limited anew.
            p.ShownFrom = std::clamp(t.SavedLine, 0, Partner->ShownLength() - 1);
            p.CursorRow = t.SavedRow;
            p.DropSelection();
            p.Repaint();
        }
        t.PlayReturn = false;
    }
    t.DropSelection();
    t.UpdateCaret();
}

// The sound restarts at the line that was edited, not at the line DoStep has moved to.
void TEditorWindow::FinishEntry(int line) {
    if (DoStep(line, true, false)) ShowStat();
    Tracks.UpdateCaret();
    Tracks.Repaint();
    Sound().RestartPlayingNote(*this, line);
}

// Fills in the last used parameters only if all four fields are empty; a single set field, such as
// a volume, blocks the copy. afterNote is the cell as it was before this fill, and noteEntry is
// null when setting the note recorded nothing.
void TEditorWindow::CopyLastNoteParams(int line, int channel, const TChannelLine& afterNote, TUndoEntry* noteEntry) {
    TPattern* p = ShownPattern();
    if (!p) return;
    TChannelLine& cell = p->Items[Idx(line)].Channel[Idx(channel)];
    if (cell.Sample == 0 && cell.EnvelopeType == 0 && cell.Ornament == 0 && cell.Volume == 0) {
        const TLastNoteParams& lp = Tracks.LastNoteParams[Idx(channel)];
        cell.Sample = lp.Sample;
        cell.EnvelopeType = lp.EnvelopeType;
        cell.Ornament = lp.Ornament;
        cell.Volume = lp.Volume;
    }
    // The entry's redo side holds what the cell really became; a copy onto
    // an unchanged note gets an entry of its own.
    auto fillAfter = [&](TUndoEntry& e) {
        e.After.Note = cell.Note;
        e.After.Sample = cell.Sample;
        e.After.Ornament = cell.Ornament;
        e.After.Volume = cell.Volume;
        e.After.EnvelopeType = cell.EnvelopeType;
    };
    // An entry just made for the note is completed in place, so note and parameters share one undo
    // step. With no entry, a new one is added only if the cell really changed.
    if (noteEntry && noteEntry->Kind == ukNoteWithParams) {
        fillAfter(*noteEntry);
    } else if (!noteEntry && !(cell == afterNote)) {
        SetChanged();
        if (TUndoEntry* e = AddUndo(ukNoteWithParams, cell.Note, cell.Note)) {
            e->Line = line;
            e->Channel = channel;
            e->Before.Note = afterNote.Note;
            e->Before.Sample = afterNote.Sample;
            e->Before.Ornament = afterNote.Ornament;
            e->Before.Volume = afterNote.Volume;
            e->Before.EnvelopeType = afterNote.EnvelopeType;
            fillAfter(*e);
        }
    }
}

void TEditorWindow::NoteEntry(const TKeyEvent& ev) {
    const TNoteKey nk = NoteKeyOf(ev.Key);
    if (nk.Kind == TNoteKey::None) return;
    if (nk.Kind == TNoteKey::Octave) {
        SetOctave(nk.Value);
        return;
    }
    int note = nk.Kind == TNoteKey::Release ? NoteRelease : NoNote;
    if (nk.Kind == TNoteKey::Semitone) {
        // Shift and octave can push the note out of range; it is then refused before LastKey or
        // the pattern is touched.
        note = NoteOfSemitone(nk.Value, Octave, ev.Shift);
        if (note < 0 || note >= NoteCount) return;
    }
    TTracks& t = Tracks;
    t.LastKey = ev.Key;
    ValidatePattern2(PatNum);
    const TPattern* p = ShownPattern();
    const int line = t.CurrentLine();
    const int ch = t.CurrentChannel();
    if (!p || line < 0 || line >= p->Length || ch < 0) return;
    if (!ev.Has(ssShift)) t.DropSelection();
    // ChangeNote may add no entry, and Last() would then belong to an earlier edit. The count
    // tells the two apart.
    const int count = Undo.UndoCount;
    ChangeNote(PatNum, line, note, ch);
    TUndoEntry* entry = !UndoSuspended && Undo.UndoCount > count ? Undo.Last() : nullptr;
    if (nk.Kind != TNoteKey::Release && Settings.DupNoteParams) {
        // Must be a copy, not a reference: CopyLastNoteParams changes the cell and then compares
        // it with this.
        const TChannelLine afterNote = p->Items[Idx(line)].Channel[Idx(ch)];
        CopyLastNoteParams(line, ch, afterNote, entry);
    }
    DoAutoEnv(PatNum, line, ch);
    FinishEntry(line);
}

void TEditorWindow::DigitEntry(const TKeyEvent& ev) {
    const int value = DigitOfKey(ev.Key);
    const int x = Tracks.CursorX;
    // The limit depends on the stop: G is 16, which passes at a sample stop (31) but not at a
    // volume stop (15). Gap columns have limit -1, so no digit passes there.
    if (value < 0 || value > StopDigitLimit(x, Settings.DecBaseNoise)) return;
    TTracks& t = Tracks;
    t.LastKey = ev.Key;
    ValidatePattern2(PatNum);
    const TPattern* p = ShownPattern();
    const int line = t.CurrentLine();
    if (!p || line < 0 || line >= p->Length) return;
    if (!ev.Has(ssShift)) t.DropSelection();
    const int ch = t.CurrentChannel();
    ChangeTracks(PatNum, line, true, value, x, ch);
    if (StopInfo(x).Kind == TStopKind::EnvelopeType) DoAutoEnv(PatNum, line, ch);
    FinishEntry(line);
}

void TEditorWindow::EnvelopeNoteEntry(const TKeyEvent& ev) {
    const TNoteKey nk = NoteKeyOf(ev.Key);
    if (nk.Kind == TNoteKey::Octave) {
        SetOctave(nk.Value);
        return;
    }
    // Release and no-note keys do nothing at an envelope stop.
    if (nk.Kind != TNoteKey::Semitone) return;
    const int note = NoteOfSemitone(nk.Value, Octave, ev.Shift);
    if (note < 0 || note >= NoteCount) return;
    ValidatePattern2(PatNum);
    const TPattern* p = ShownPattern();
    TTracks& t = Tracks;
    const int line = t.CurrentLine();
    if (!p || line < 0 || line >= p->Length) return;
    SetEnvelope(PatNum, line, EnvelopeForNote(note, 16));
    SetChanged();
    if (!ev.Has(ssShift)) t.DropSelection();
    t.LastKey = ev.Key;
    FinishEntry(line);
}

void TEditorWindow::PlayFromLine(const TKeyEvent& ev) {
    TTracks& t = Tracks;
    // Auto-repeat of a held Enter would otherwise restart playing again and again.
    if (t.LastKey == TKey::Enter) return;
    const int line = std::clamp(t.CurrentLine(), 0, ShownLength() - 1);
    // With Ctrl, the place is saved for TracksKeyUp to return to. A plain Enter clears the flag,
    // so an earlier saved place is not used.
    t.PlayReturn = ev.Has(ssCtrl);
    if (t.PlayReturn) {
        // The centre row is saved, not the row the cursor stood on, because the line is about to
        // be shown there. Return therefore puts the same line on the centre row.
        t.SavedRow = t.CenterRow;
        t.SavedLine = line;
        t.SavedPosition = PositionNumber;
    }
    t.LastKey = TKey::Enter;
    ValidatePattern2(PatNum);
    t.ShownFrom = line;
    t.CursorRow = t.CenterRow;
    t.Repaint();
    ShowStat();
    Sound().RestartPlaying(*this, line, Partner != nullptr);
}

}  // namespace brisko

// Recording undo entries and replaying them in either direction.
#include <algorithm>
#include <utility>

#include "editor/editorwindow.h"
#include "editor/patternlayout.h"

namespace brisko {
namespace {

constexpr std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// Kinds whose views carry the window's pattern, cursor and position.
bool RecordsView(TUndoKind k) {
    // The range tests compare enumerator values, so the order of TUndoKind matters: a kind
    // inserted between ukNote and ukCommandParam, between ukInsertLine and ukClearBlock, or
    // anywhere after ukResize records a view by its place alone.
    return k == ukLoadPattern || k == ukPastePattern || (k >= ukNote && k <= ukCommandParam) ||
           k == ukPatternLength || k == ukPositions || k == ukDeletePositions || (k >= ukInsertLine && k <= ukClearBlock) ||
           k >= ukResize;
}

// The stop of a field kind in the first block: replay names the field by
// its kind and the channel by the entry, whatever the channel allocation.
int FieldStop(TUndoKind k) {
    // Kinds without a case fall to stop 19, so a new field kind needs its own case here or its
    // value is replayed into that stop.
    switch (k) {
        case ukNoise: return 5;
        case ukSample: return 12;
        case ukEnvelopeType: return 13;
        case ukOrnament: return 14;
        case ukVolume: return 15;
        case ukCommand: return 17;
        case ukCommandDelay: return 18;
        default: return 19;
    }
}

// Splits the whole number range into copies of the patterns that exist and a list of the numbers
// that do not. The second list lets ApplyEntry() empty slots that were filled between two
// snapshots. If only pattern 3 exists, present holds one pair and absent holds the remaining
// numbers.
void CopyExisting(const TModule& m, std::vector<std::pair<int, TPattern>>& present, std::vector<int>& absent) {
    present.clear();
    absent.clear();
    for (int n = TestLinePattern; n <= MaxPatternNumber; ++n) {
        if (const TPattern* p = m.Patterns.find(n))
            present.emplace_back(n, *p);
        else
            absent.push_back(n);
    }
}

}  // namespace

TUndoView TEditorWindow::CurrentView() const {
    TUndoView v;
    v.PatNum = PatNum;
    // -1 marks a pattern on view that the current position does not play; RestoreView() then
    // leaves the position alone and switches by pattern number.
    v.PositionNumber = PositionPlaysPattern() ? PositionNumber : -1;
    v.ShownFrom = Tracks.ShownFrom;
    v.CursorX = Tracks.CursorX;
    v.CursorRow = Tracks.CursorRow;
    v.PositionsLength = Module.Positions.Length;
    return v;
}

void TEditorWindow::StoreViewAfter(TUndoEntry& e) {
    // Copies the view fields one by one instead of assigning the struct, so Value and the other
    // replay data already stored in After survive.
    const TUndoView now = CurrentView();
    e.After.PatNum = now.PatNum;
    e.After.PositionNumber = now.PositionNumber;
    e.After.ShownFrom = now.ShownFrom;
    e.After.CursorX = now.CursorX;
    e.After.CursorRow = now.CursorRow;
    e.After.PositionsLength = now.PositionsLength;
}

// Pushes an entry whose Before and After start with the same view; callers refine After once the
// edit is done. Returns null while UndoSuspended is set, so every caller has to test the result.
TUndoEntry* TEditorWindow::AddUndo(TUndoKind kind, int oldValue, int newValue) {
    if (UndoSuspended) return nullptr;
    TUndoEntry& e = Undo.Push(kind);
    if (kind == ukTranspose || kind == ukTracksCopy) {
        // The operated pattern from its first line, wherever the view is.
        TUndoView v;
        // For these two kinds oldValue carries the number of the operated pattern, not a previous
        // value.
        v.PatNum = oldValue;
        const TPositionList& pl = Module.Positions;
        // The position is kept only if it plays the operated pattern. With oldValue 7, position 4
        // is recorded when its entry is 7; when the entry is 9, -1 is recorded and replay does not
        // move the position.
        v.PositionNumber = PositionNumber >= 0 && PositionNumber < pl.Length && pl.Value[Idx(PositionNumber)] == oldValue
                               ? PositionNumber
                               : -1;
        v.CursorRow = Tracks.CenterRow;
        v.PositionsLength = pl.Length;
        e.Before = e.After = v;
    } else if (RecordsView(kind)) {
        e.Before = e.After = CurrentView();
    } else if (kind == ukPositionValue) {
        // Replay of ukPositionValue cuts the list to the length stored on the chosen side, so the
        // length is recorded even though no view is.
        e.Before.PositionsLength = e.After.PositionsLength = Module.Positions.Length;
    }
    // Has to follow the branches above: they assign whole TUndoView structs and would overwrite
    // both values.
    e.Before.Value = oldValue;
    e.After.Value = newValue;
    return &e;
}

// UndoCount is the boundary in the list: entries below it can be undone, entries from it up to
// UndoTop can be redone. With UndoCount 3 and UndoTop 5, an undo applies entry 2 and leaves the
// count at 2; a redo then raises it to 3 and applies entry 2 again. Asking for more steps than
// exist stops at the end of the list.
void TEditorWindow::DoUndo(int steps, bool undo) {
    // Keeps AddUndo() from pushing entries while the replay calls the ordinary editing methods,
    // which would otherwise disturb the list being walked.
    UndoSuspended = true;
    for (int i = 0; i < steps; ++i) {
        if (undo) {
            if (Undo.UndoCount <= 0) break;
            --Undo.UndoCount;
            ApplyEntry(Undo.At(Undo.UndoCount), true);
        } else {
            if (Undo.UndoCount >= Undo.UndoTop) break;
            ++Undo.UndoCount;
            ApplyEntry(Undo.At(Undo.UndoCount - 1), false);
        }
        SetChanged();
    }
    UndoSuspended = false;
}

// The order is position, pattern, length, then scroll and cursor, because ShownLength() in the
// clamp must already describe the pattern being returned to.
void TEditorWindow::RestoreView(const TUndoView& v, bool patternLength) {
    if (v.PositionNumber >= 0) {
        // The old flag is saved and put back, not simply cleared, so a caller that had painting
        // off keeps it off. Painting waits for the single Repaint() below.
        const bool noPaint = Tracks.NoPaint;
        Tracks.NoPaint = true;
        SelectPosition2(v.PositionNumber);
        Tracks.NoPaint = noPaint;
    }
    ValidatePattern2(v.PatNum);
    // With a recorded position of -1 this is the step that brings up the pattern; after a position
    // change it acts only if a different pattern is on view.
    if (PatNum != v.PatNum) ChangePattern(v.PatNum);
    if (patternLength) ChangePatternLength(v.Value);
    // The pattern may be shorter now than when the view was recorded: a ShownFrom of 40 in a
    // pattern of 32 lines becomes 31. std::clamp needs an upper bound not below the lower one, so
    // ShownLength() and VisibleRows must be at least 1.
    Tracks.ShownFrom = std::clamp(v.ShownFrom, 0, ShownLength() - 1);
    Tracks.CursorRow = std::clamp(v.CursorRow, 0, Tracks.VisibleRows - 1);
    Tracks.CursorX = std::clamp(v.CursorX, 0, LastStop);
    Tracks.DropSelection();
    Tracks.Repaint();
    if (!Tracks.Focused) Focus(TFocusTarget::PatternView);
    Tracks.UpdateCaret();
    ShowStat();
}

// Replays one entry from its Before or After side. Kinds that hold a single copy swap it with the
// live data, which is why the entry is not const: after an undo it holds the newer state for the
// redo. That works only while undo and redo of an entry alternate, as DoUndo() ensures. Kinds with
// a pair of copies assign from the chosen side and leave the entry unchanged.
void TEditorWindow::ApplyEntry(TUndoEntry& e, bool undo) {
    const TUndoView& v = undo ? e.Before : e.After;
    const TGridSelection& sel = undo ? e.SelBefore : e.SelAfter;
    const int P = v.PatNum;
    const TUndoKind k = e.Kind;

    if (k == ukNote || k == ukNoteWithParams || k == ukEnvelope || IsFieldKind(k)) {
        ValidatePattern2(P);
        if (k == ukNote) {
            ChangeNote(P, e.Line, v.Value, e.Channel);
        } else if (k == ukNoteWithParams) {
            // This kind takes the note from v.Note, whereas ukNote keeps it in v.Value. The
            // remaining parameters go straight into the cell, so the pattern lookup and the line
            // range are checked here.
            ChangeNote(P, e.Line, v.Note, e.Channel);
            if (TPattern* p = Module.Patterns.find(P); p && e.Line >= 0 && e.Line < MaxPatternLength) {
                TChannelLine& c = p->Items[Idx(e.Line)].Channel[Idx(std::clamp(e.Channel, 0, 2))];
                c.Sample = static_cast<uint8_t>(v.Sample);
                c.Ornament = static_cast<uint8_t>(v.Ornament);
                c.Volume = static_cast<uint8_t>(v.Volume);
                c.EnvelopeType = static_cast<uint8_t>(v.EnvelopeType);
            }
        } else if (k == ukEnvelope) {
            SetEnvelope(P, e.Line, v.Value);
        } else {
            ChangeTracks(P, e.Line, false, v.Value, FieldStop(k), e.Channel);
        }
        // Runs after the cell has changed, so the Repaint() inside it draws the replayed value.
        RestoreView(v, false);
        if (k == ukCommand || k == ukCommandParam) CalcTotLen();
        return;
    }
    if (IsPatternCopyKind(k)) {
        ValidatePattern2(P);
        // One copy serves both directions: undo leaves the edited pattern in the entry, and redo
        // swaps it back.
        if (TPattern* p = Module.Patterns.find(P); p && e.PatternCopy) std::swap(*p, *e.PatternCopy);
        RestoreView(v, false);
        CalcTotLen();
        return;
    }
    if (IsSampleKind(k) || IsOrnamentKind(k)) {
        const int n = e.Instrument;
        if (IsSampleKind(k) && Module.Samples.valid(n)) {
            Slot<TSample>& slot = Module.Samples[n];
            if (k == ukLoadSample || k == ukReserved5) {
                // Whole slots are swapped, emptiness included. Undoing a load into an empty slot
                // empties it again and leaves the loaded sample in the entry for redo.
                std::swap(slot, e.SampleCopy);
            } else if (k == ukSampleEdit) {
                // A grouped edit has both states, so the slot is assigned and not swapped.
                slot = undo ? e.SampleCopy : e.SampleAfter;
            } else {
                // The single-value kinds need an object to write to, so an empty slot gets a new
                // sample first.
                TSample& s = slot.present() ? *slot : slot.emplace();
                if (k == ukSampleLength) {
                    // Length goes first because the loop is clamped against it: a value of 8 with
                    // a recorded loop of 10 gives Length 8 and Loop 7. The minimum of 1 keeps that
                    // clamp's range valid.
                    s.Length = static_cast<uint8_t>(std::clamp(v.Value, 1, MaxSampleLength));
                    s.Loop = static_cast<uint8_t>(std::clamp(v.InstrumentLoop, 0, s.Length - 1));
                } else if (k == ukSampleLoop) {
                    s.Loop = static_cast<uint8_t>(std::clamp(v.Value, 0, MaxSampleLength - 1));
                } else if (k == ukSampleTick && e.TickCopy && e.Line >= 0 && e.Line < MaxSampleLength) {
                    // Works like the pattern swap, on one tick: the entry ends up holding the tick
                    // that was replaced.
                    std::swap(s.Items[Idx(e.Line)], *e.TickCopy);
                }
            }
        } else if (IsOrnamentKind(k) && Module.Ornaments.valid(n)) {
            Slot<TOrnament>& slot = Module.Ornaments[n];
            if (k == ukLoadOrnament || k == ukReserved3 || k == ukReserved4) {
                std::swap(slot, e.OrnamentCopy);
            } else if (k == ukOrnamentEdit) {
                slot = undo ? e.OrnamentCopy : e.OrnamentAfter;
            } else {
                TOrnament& o = slot.present() ? *slot : slot.emplace();
                if (k == ukOrnamentLength) {
                    // As for samples, the new length has to be in place before the loop is clamped
                    // to it.
                    o.Length = std::clamp(v.Value, 1, MaxOrnamentLength);
                    o.Loop = std::clamp(v.InstrumentLoop, 0, o.Length - 1);
                } else if (k == ukOrnamentLoop) {
                    o.Loop = std::clamp(v.Value, 0, MaxOrnamentLength - 1);
                } else if (k == ukOrnamentValue && e.Line >= 0 && e.Line < MaxOrnamentLength) {
                    // Both states fit in the Value fields of Before and After, so no copy is
                    // swapped here.
                    o.Items[Idx(e.Line)] = static_cast<int8_t>(v.Value);
                }
            }
        }
        // Called after the data is in place, and also when the instrument number was out of range
        // and nothing changed.
        if (Host) Host->InstrumentRestored(*this, k, n, v);
        return;
    }
    switch (k) {
        case ukSpeed:
            SetInitDelay(v.Value);
            Focus(TFocusTarget::SpeedBox);
            CalcTotLen();
            return;
        case ukPatternLength:
            // ChangePatternLength() takes no pattern number, so the length is applied inside
            // RestoreView(), once the recorded pattern is on view.
            RestoreView(v, true);
            CalcTotLen();
            return;
        case ukPositions:
        case ukDeletePositions:
            // The list must be swapped before RestoreView(), since the recorded position number
            // belongs to the list of that side. Undoing a deletion can return to position 9 only
            // once the list has ten entries again.
            if (e.PositionsCopy) std::swap(Module.Positions, *e.PositionsCopy);
            RestoreView(v, false);
            // Set after RestoreView() so that the recorded selection has the last word over
            // whatever SelectPosition2() leaves.
            PositionSelection = sel;
            CalcTotLen();
            TypedPatternNumber = 0;
            Focus(TFocusTarget::PositionList);
            return;
        case ukLoopPosition:
            SetLoopPos(v.Value);
            Focus(TFocusTarget::PositionList);
            return;
        case ukPositionValue: {
            TPositionList& pl = Module.Positions;
            const int length = std::clamp(v.PositionsLength, 0, MaxPositions);
            for (int i = length; i < MaxPositions; ++i) pl.Value[Idx(i)] = 0;
            pl.Length = length;
            // A loop at or past the new end returns to the start: with length 4, a loop of 4
            // becomes 0. For an empty list the limit is 1, so the loop ends up 0.
            if (pl.Loop >= std::max(1, length)) pl.Loop = 0;
            if (e.Line >= 0 && e.Line < length) ChangePositionValue(e.Line, v.Value);
            PositionSelection = sel;
            Focus(TFocusTarget::PositionList);
            CalcTotLen();
            return;
        }
        case ukNoteTable:
            SetNoteTable(v.Value);
            Focus(TFocusTarget::NoteTableBox);
            return;
        case ukFeaturesLevel:
            SetFeaturesLevel(v.Value);
            Focus(TFocusTarget::FeaturesLevelBox);
            return;
        case ukSaveHeader:
            SetSaveHeader(v.Value);
            Focus(TFocusTarget::SaveHeaderBox);
            return;
        case ukAuthor:
            SetAuthor(v.Text);
            Focus(TFocusTarget::AuthorBox);
            return;
        case ukTitle:
            SetTitle(v.Text);
            Focus(TFocusTarget::TitleBox);
            return;
        case ukModule: {
            if (e.PositionsCopy) std::swap(Module.Positions, *e.PositionsCopy);
            // The positions are swapped, but the patterns come from a pair of full snapshots,
            // because the set of existing patterns can differ between the two sides.
            const auto& present = undo ? e.ModuleCopy : e.ModuleAfter;
            const auto& absent = undo ? e.AbsentPatterns : e.AbsentAfter;
            for (const auto& [n, pattern] : present) Module.Patterns[n].emplace(pattern);
            // Patterns missing from the chosen snapshot are removed, for example those the
            // operation created when it is undone. The test line pattern is exempt and stays in
            // place.
            for (int n : absent)
                if (n != TestLinePattern) Module.Patterns[n].reset();
            RestoreView(v, false);
            PositionSelection = sel;
            CalcTotLen();
            Focus(TFocusTarget::PositionList);
            return;
        }
        case ukPattern: {
            // Sets the position number directly, without SelectPosition2(), and restores the view
            // by hand below instead of through RestoreView().
            if (v.PositionNumber >= 0) PositionNumber = v.PositionNumber;
            if (PatNum != P) ChangePattern(P);
            ValidatePattern2(P);
            const Slot<TPattern>& copy = undo ? e.PatternCopy : e.PatternAfter;
            // An empty copy leaves the pattern untouched, as on redo when SavePatternRedo() never
            // completed the entry.
            if (TPattern* p = ShownPattern(); p && copy) *p = *copy;
            if (HLAuto) CalcHLStep();
            Tracks.ShownFrom = std::clamp(v.ShownFrom, 0, ShownLength() - 1);
            Tracks.CursorRow = std::clamp(v.CursorRow, 0, Tracks.VisibleRows - 1);
            Tracks.CursorX = std::clamp(v.CursorX, 0, LastStop);
            PositionSelection = sel;
            Tracks.DropSelection();
            Tracks.Repaint();
            Tracks.LastKey = TKey::None;
            CalcTotLen();
            Focus(TFocusTarget::PatternView);
            Tracks.UpdateCaret();
            return;
        }
        default: return;  // the reserved kind 20 does nothing
    }
}

// ---- snapshot pairs ------------------------------------------------------------

void TEditorWindow::SavePatternUndo() {
    // First half of a pair: call it before changing the pattern, and SavePatternRedo() afterwards.
    ValidatePattern2(PatNum);
    const TPattern* p = ShownPattern();
    if (!p) return;
    if (TUndoEntry* e = AddUndo(ukPattern, 0, 0)) {
        e->PatternCopy.emplace(*p);
        e->SelBefore = e->SelAfter = PositionSelection;
    }
}

// Completes the entry opened by SavePatternUndo(). It looks only at the last entry, so nothing
// else may be pushed between the two calls; otherwise the kind test fails and the entry stays
// without its After state.
void TEditorWindow::SavePatternRedo() {
    TUndoEntry* e = UndoSuspended ? nullptr : Undo.Last();
    if (!e || e->Kind != ukPattern) return;
    if (const TPattern* p = Module.Patterns.find(e->Before.PatNum)) e->PatternAfter.emplace(*p);
    StoreViewAfter(*e);
    e->SelAfter = PositionSelection;
}

// Stores the list as it was before the edit. Undo swaps this copy with the live list, so one copy
// is enough for both directions.
void TEditorWindow::SavePositionsUndo() {
    if (TUndoEntry* e = AddUndo(ukPositions, 0, 0)) {
        e->PositionsCopy.emplace(Module.Positions);
        e->SelBefore = e->SelAfter = PositionSelection;
    }
}

// Records only the view and selection after the edit; the new list enters the entry later, through
// the swap on undo.
void TEditorWindow::SavePositionsRedo() {
    TUndoEntry* e = UndoSuspended ? nullptr : Undo.Last();
    if (!e || e->Kind != ukPositions) return;
    StoreViewAfter(*e);
    e->SelAfter = PositionSelection;
}

// Snapshot for operations that may touch several patterns and the position list at once. It copies
// every existing pattern, so it costs far more memory than the single-pattern entry.
void TEditorWindow::SaveTrackUndo() {
    if (TUndoEntry* e = AddUndo(ukModule, 0, 0)) {
        e->PositionsCopy.emplace(Module.Positions);
        CopyExisting(Module, e->ModuleCopy, e->AbsentPatterns);
        e->SelBefore = e->SelAfter = PositionSelection;
    }
}

// Takes the second pattern snapshot. The position list is not copied again because ApplyEntry()
// swaps it.
void TEditorWindow::SaveTrackRedo() {
    TUndoEntry* e = UndoSuspended ? nullptr : Undo.Last();
    if (!e || e->Kind != ukModule) return;
    CopyExisting(Module, e->ModuleAfter, e->AbsentAfter);
    StoreViewAfter(*e);
    e->SelAfter = PositionSelection;
}

// Opens a group: while it is open further calls return at once, so a run of changes becomes one
// entry holding the state before the first.
void TEditorWindow::SaveSampleUndo(int sample) {
    if (Undo.SampleGroupOpen || !Module.Samples.valid(sample)) return;
    if (TUndoEntry* e = AddUndo(ukSampleEdit, 0, 0)) {
        e->Instrument = sample;
        e->SampleCopy = Module.Samples[sample];
        // Set only when an entry was really pushed. While undo is suspended the group stays closed
        // and SaveSampleRedo() does nothing.
        Undo.SampleGroupOpen = true;
    }
}

// Closes the group and stores the final state. Pass the same number as when the group was opened:
// replay writes to the entry's Instrument and does not look at this argument.
void TEditorWindow::SaveSampleRedo(int sample) {
    if (!Undo.SampleGroupOpen) return;
    Undo.SampleGroupOpen = false;
    TUndoEntry* e = Undo.Last();
    if (e && e->Kind == ukSampleEdit && Module.Samples.valid(sample)) e->SampleAfter = Module.Samples[sample];
}

// Same grouping as for samples, with its own flag, so an open sample group does not block an
// ornament entry.
void TEditorWindow::SaveOrnamentUndo(int ornament) {
    if (Undo.OrnamentGroupOpen || !Module.Ornaments.valid(ornament)) return;
    if (TUndoEntry* e = AddUndo(ukOrnamentEdit, 0, 0)) {
        e->Instrument = ornament;
        e->OrnamentCopy = Module.Ornaments[ornament];
        Undo.OrnamentGroupOpen = true;
    }
}

void TEditorWindow::SaveOrnamentRedo(int ornament) {
    if (!Undo.OrnamentGroupOpen) return;
    // Cleared before the checks, so the group closes even if the last entry turns out to be of
    // another kind.
    Undo.OrnamentGroupOpen = false;
    TUndoEntry* e = Undo.Last();
    if (e && e->Kind == ukOrnamentEdit && Module.Ornaments.valid(ornament)) e->OrnamentAfter = Module.Ornaments[ornament];
}

}  // namespace brisko

/*
 * Holds the state of an editor window and carries out its edits to the module: cells, positions,
 * speed, note table and texts. A writer usually refuses a value out of range, returns if nothing
 * changes, marks the song as changed and adds an undo entry before it stores, so that the entry
 * still gets the old value. AddUndo may return null, and the store goes ahead regardless. Position
 * changes run through SelectPosition2 to ChangePattern, which moves PatNum and the view together.
 * Edits that can alter the duration end in CalcTotLen, which also tells the host.
 */
#include "editor/editorwindow.h"

#include <algorithm>

#include "editor/patternlayout.h"
#include "engine/timing.h"
#include "model/notetables.h"

namespace brisko {

// The order matters: ToggleStdAutoEnv steps through the list by index. Each pair is the Tone
// factor, then the Env factor.
const std::array<TAutoEnvRatio, AutoEnvPresetCount>& AutoEnvPresets() {
    static constexpr std::array<TAutoEnvRatio, AutoEnvPresetCount> presets = {
        {{1, 1}, {3, 4}, {1, 2}, {1, 4}, {3, 1}, {5, 2}, {2, 1}, {3, 2}}};
    return presets;
}

namespace {

constexpr std::size_t Idx(int i) { return static_cast<std::size_t>(i); }
constexpr int MaxTextLength = 32;

// The fields of a channel cell that ChangeTracks writes.
struct TFieldRow {
    TStopKind Stop;
    // A pointer to member, so that one loop in ChangeTracks can write whichever field the row
    // names.
    uint8_t TChannelLine::*Field;
    TUndoKind Kind;
    // Largest value accepted, itself included; a larger one is dropped, not clamped.
    int Limit;
    bool LastNoteParam;  // remembered for "Use last note params"
};
// Notes have no row because ChangeNote writes them, and envelope and noise have none because they
// belong to the line and not to a channel. ChangeTracks ignores a stop kind that is missing here.
constexpr TFieldRow FieldRows[] = {
    {TStopKind::Sample, &TChannelLine::Sample, ukSample, MaxSampleNumber, true},
    {TStopKind::EnvelopeType, &TChannelLine::EnvelopeType, ukEnvelopeType, 15, true},
    {TStopKind::Ornament, &TChannelLine::Ornament, ukOrnament, 15, true},
    {TStopKind::Volume, &TChannelLine::Volume, ukVolume, 15, true},
    {TStopKind::Command, &TChannelLine::Command, ukCommand, 15, false},
    {TStopKind::CommandDelay, &TChannelLine::CommandDelay, ukCommandDelay, 15, false},
    {TStopKind::CommandParam, &TChannelLine::CommandParam, ukCommandParam, 255, false},
};

}  // namespace

// Tracks keeps pointers to this window's Module and to the shared Settings, and its callback
// captures this. The window must therefore stay at its address for life, and the settings must
// outlive it. NewModule comes last because it already works through Tracks.
TEditorWindow::TEditorWindow(TEditorSettings& settings, TAuditionSink* audition, TEditorHost* host)
    : Settings(settings), Audition(audition), Host(host) {
    Tracks.Module = &Module;
    Tracks.Settings = &Settings;
    Tracks.PlayingModuleOrPattern = [this] { return Sound().IsPlayingModuleOrPattern(*this); };
    NewModule();
}

// ---- module and lifecycle -------------------------------------------------

void TEditorWindow::NewModule() {
    // The qualifier is needed: inside the class the plain name finds this method and would not
    // reach the free function.
    TModule m = brisko::NewModule(Settings.Core);
    // The default table is a configured number, so it is brought into range before it can serve as
    // an index.
    m.NoteTable = static_cast<uint8_t>(std::clamp(Settings.Core.DefaultTable, 0, NoteTableCount - 1));
    OpenModule(std::move(m));
}

// Replaces the module and resets what refers to the old one. Undo stays suspended until the end,
// so that setting up the view is not treated as an edit.
void TEditorWindow::OpenModule(TModule m) {
    UndoSuspended = true;
    Module = std::move(m);
    // The old entries describe cells and positions of the module just replaced.
    Undo.Dispose(true);
    PositionNumber = 0;
    PositionSelection = {};
    TypedPatternNumber = 0;
    // No pattern has this number, so SelectPosition2 sees a change and runs ChangePattern even
    // when the new module starts with the pattern number shown before.
    PatNum = -1;
    Tracks.ShownPatternNumber = -2;
    Tracks.LastNoteParams = {};
    Tracks.LastKey = TKey::None;
    Tracks.MidiNote = -1;
    SoloPressed = {};
    // A fresh window has its cursor on channel A's note.
    const auto order = Settings.ChannelOrder();
    // The index of channel 0 in the display order is the block that shows channel A. With the
    // order 1, 0, 2 it is block 1.
    Tracks.CursorX = NoteStop(static_cast<int>(std::find(order.begin(), order.end(), 0) - order.begin()));
    Tracks.CursorRow = Tracks.CenterRow;
    SelectPosition2(0);
    // Still negative if the first position holds no valid pattern number; pattern 0 is shown then.
    if (PatNum < 0) ChangePattern(0);
    Tracks.DropSelection();
    UpdateChannelsState();
    CalcTotLen();
    SongChanged = BackupChanged = false;
    UndoSuspended = false;
}

void TEditorWindow::ValidatePattern2(int n) {
    if (n < 0 || n > MaxPatternNumber) return;
    EnsurePattern(Module, n);
}

void TEditorWindow::CalcTotLen() {
    TotalTicks = SongLength(Module);
    if (Host) Host->SongLengthChanged(*this);
}

void TEditorWindow::ShowStat() {
    if (Host) Host->ShowStat(*this);
}

void TEditorWindow::Focus(TFocusTarget t) {
    if (Host) Host->Focus(*this, t);
}

// ---- single-field writers ---------------------------------------------------

void TEditorWindow::ChangeNote(int pattern, int line, int note, int channel) {
    // A pattern that does not exist is not created here; the edit is dropped, as it is for a line
    // or channel out of range.
    TPattern* p = Module.Patterns.find(pattern);
    if (!p || line < 0 || line >= MaxPatternLength || channel < 0 || channel > 2) return;
    TChannelLine& cell = p->Items[Idx(line)].Channel[Idx(channel)];
    if (note == cell.Note) return;
    SetChanged();
    const bool withParams = Settings.DupNoteParams;
    // With parameters remembered, the entry holds the whole set for the cell, since note entry may
    // change more than the note.
    if (TUndoEntry* e = AddUndo(withParams ? ukNoteWithParams : ukNote, cell.Note, note)) {
        e->Line = line;
        e->Channel = channel;
        if (withParams) {
            e->Before.Note = cell.Note;
            e->Before.Sample = cell.Sample;
            e->Before.Ornament = cell.Ornament;
            e->Before.Volume = cell.Volume;
            e->Before.EnvelopeType = cell.EnvelopeType;
            // Redo gives the cell as the edit leaves it: its own parameters,
            // or the last note's once note entry has copied them in.
            e->After.Note = note;
            e->After.Sample = cell.Sample;
            e->After.Ornament = cell.Ornament;
            e->After.Volume = cell.Volume;
            e->After.EnvelopeType = cell.EnvelopeType;
        }
    }
    if (cell.Note >= 0 && cell.Note < NoteCount) Sound().SetCurrentNote(*this, channel, cell.Note);
    cell.Note = static_cast<int8_t>(note);
}

void TEditorWindow::UpdateLastNoteParams(int line, int channel, const TChannelLine& cell, TStopKind field,
                                         int value) {
    TLastNoteParams& lp = Tracks.LastNoteParams[Idx(channel)];
    // The first edit on another line takes a snapshot of the whole cell, and the switch then lays
    // the new value over it. Later edits on the same line add to that record. The cell must still
    // hold its old values here.
    if (lp.Line != line) lp = {line, cell.Sample, cell.Ornament, cell.Volume, cell.EnvelopeType};
    const auto v = static_cast<uint8_t>(value);
    switch (field) {
        case TStopKind::Sample: lp.Sample = v; break;
        case TStopKind::Ornament: lp.Ornament = v; break;
        case TStopKind::Volume: lp.Volume = v; break;
        case TStopKind::EnvelopeType: lp.EnvelopeType = v; break;
        default: break;
    }
}

// With setDigit, value is the one digit typed at the stop; without it, value replaces the whole
// field. Envelope and noise are settled first because they belong to the line, then the channel
// fields go through FieldRows.
void TEditorWindow::ChangeTracks(int pattern, int line, bool setDigit, int value, int stop, int channel) {
    TPattern* p = Module.Patterns.find(pattern);
    if (!p || line < 0 || line >= MaxPatternLength) return;
    TPatternLine& l = p->Items[Idx(line)];
    const TStopInfo s = StopInfo(stop);
    // Stores nothing and records nothing when the value stays.
    auto changed = [&](TUndoKind kind, int oldValue, int newValue) {
        if (oldValue == newValue) return false;
        SetChanged();
        if (TUndoEntry* e = AddUndo(kind, oldValue, newValue)) {
            e->Line = line;
            e->Channel = channel;
        }
        return true;
    };
    if (s.Kind == TStopKind::Envelope) {
        // Digit 0 is the highest of four. Typing A at digit 1 of 1234 gives a shift of 8 and the
        // result 1A34.
        const int shift = 4 * (3 - s.Digit);
        const int v = setDigit ? (l.Envelope & ~(0xF << shift)) | ((value & 0xF) << shift) : value;
        if (v >= 0 && v <= 0xFFFF && changed(ukEnvelope, l.Envelope, v)) l.Envelope = static_cast<uint16_t>(v);
        return;
    }
    if (s.Kind == TStopKind::Noise) {
        int v = value;
        if (setDigit && Settings.DecBaseNoise) {
            // The digit not typed is kept from the old value: 17 with 2 typed at digit 0 becomes
            // 27. Results above the range are cut, so 25 with 3 typed there would be 35 and
            // becomes 31.
            const int tens = s.Digit == 0 ? value : l.Noise / 10 % 10;
            const int units = s.Digit == 1 ? value : l.Noise % 10;
            v = std::min(31, tens * 10 + units);
        } else if (setDigit) {
            // In hexadecimal nothing is cut: 1F with 2 typed at digit 0 gives 2F, which is 47, and
            // the range test below drops it.
            v = s.Digit == 0 ? (l.Noise & 0x0F) | (value << 4) : (l.Noise & 0xF0) | value;
        }
        if (v >= 0 && v <= 31 && changed(ukNoise, l.Noise, v)) l.Noise = static_cast<uint8_t>(v);
        return;
    }
    // Checked this late because the envelope and noise branches do not index by channel.
    if (channel < 0 || channel > 2) return;
    TChannelLine& cell = l.Channel[Idx(channel)];
    for (const TFieldRow& f : FieldRows) {
        if (f.Stop != s.Kind) continue;
        uint8_t& field = cell.*f.Field;
        int v = value;
        // The parameter is the one channel field here edited digit by digit: 3C with 7 typed at
        // digit 0 becomes 7C.
        if (setDigit && f.Stop == TStopKind::CommandParam)
            v = s.Digit == 0 ? (field & 0x0F) | ((value & 0xF) << 4) : (field & 0xF0) | (value & 0xF);
        if (v < 0 || v > f.Limit) return;
        // Done before the test for a change, so typing the value a cell already has still makes it
        // the last one used.
        if (f.LastNoteParam) UpdateLastNoteParams(line, channel, cell, s.Kind, v);
        if (!changed(f.Kind, field, v)) return;
        field = static_cast<uint8_t>(v);
        // Commands and their parameters may change the speed, and so the song's length.
        if (f.Kind == ukCommand || f.Kind == ukCommandParam) CalcTotLen();
        return;
    }
}

void TEditorWindow::SetEnvelope(int pattern, int line, int period) {
    TPattern* p = Module.Patterns.find(pattern);
    if (!p || line < 0 || line >= MaxPatternLength || period < 0 || period > 0xFFFF) return;
    uint16_t& env = p->Items[Idx(line)].Envelope;
    if (env == period) return;
    SetChanged();
    if (TUndoEntry* e = AddUndo(ukEnvelope, env, period)) e->Line = line;
    env = static_cast<uint16_t>(period);
}

bool TEditorWindow::DoStep(int line, bool forward, bool force) {
    if ((!AutoStep && !force) || StepValue == 0) return false;
    const int target = forward ? line + StepValue : line - StepValue;
    if (target < 0 || target >= ShownLength()) return false;
    Tracks.ShownFrom = target;
    Tracks.CursorRow = Tracks.CenterRow;
    Tracks.DropSelection();
    return true;
}

int TEditorWindow::EnvelopeForNote(int note, int divisor) const {
    const int64_t period = NoteToPeriod(Module.NoteTable, std::clamp(note, 0, NoteCount - 1));
    // The product is formed in 64 bits before the one division, so no precision is lost on the
    // way. A period of 1000 with factors 3 and 4 and divisor 16 gives 3000 / 64 = 46.875, rounded
    // to 47.
    return static_cast<int>(RoundHalfEvenDiv(period * AutoEnvTone, int64_t{AutoEnvEnv} * divisor));
}

void TEditorWindow::DoAutoEnv(int pattern, int line, int channel) {
    if (!AutoEnv || channel < 0 || channel > 2) return;
    const TPattern* p = Module.Patterns.find(pattern);
    if (!p || line < 0 || line >= MaxPatternLength) return;
    const TChannelLine& cell = p->Items[Idx(line)].Channel[Idx(channel)];
    if (cell.Note < 0 || cell.Note >= NoteCount) return;
    // Types 10 and 14 get half the period of 8 and 12 for the same note. For other types the
    // divisor stays 0 and the line keeps its envelope.
    int divisor = 0;
    if (cell.EnvelopeType == 8 || cell.EnvelopeType == 12) divisor = 16;
    if (cell.EnvelopeType == 10 || cell.EnvelopeType == 14) divisor = 32;
    if (divisor) SetEnvelope(pattern, line, EnvelopeForNote(cell.Note, divisor));
}

void TEditorWindow::ToggleStdAutoEnv() {
    AutoEnv = true;
    // Starts at the first preset after the last one, and also when the factors were set by hand,
    // which StepAutoEnvFactor marks with -1.
    AutoEnvPreset = AutoEnvPreset < 0 || AutoEnvPreset >= AutoEnvPresetCount - 1 ? 0 : AutoEnvPreset + 1;
    AutoEnvTone = AutoEnvPresets()[Idx(AutoEnvPreset)].Tone;
    AutoEnvEnv = AutoEnvPresets()[Idx(AutoEnvPreset)].Env;
}

void TEditorWindow::StepAutoEnvFactor(bool tone) {
    AutoEnv = true;
    AutoEnvPreset = -1;
    int& f = tone ? AutoEnvTone : AutoEnvEnv;
    // Runs from 1 to 9 and back to 1. It must not reach 0, since EnvelopeForNote divides by the
    // Env factor.
    f = f % 9 + 1;
}

void TEditorWindow::SetOctave(int octave) { Octave = std::clamp(octave, MinOctave, MaxOctave); }
// Negative steps are allowed; DoStep then moves the other way.
void TEditorWindow::SetStepValue(int step) { StepValue = std::clamp(step, -MaxAutoStep, MaxAutoStep); }

void TEditorWindow::ToggleEnvelopeAsNote() {
    Settings.EnvelopeAsNote = !Settings.EnvelopeAsNote;
    if (Host) Host->OptionsChanged(*this);
    Tracks.Repaint();
    Focus(TFocusTarget::PatternView);
}

void TEditorWindow::ToggleDupNoteParams() {
    Settings.DupNoteParams = !Settings.DupNoteParams;
    if (Host) Host->OptionsChanged(*this);
}

void TEditorWindow::ToggleMoveBetweenPatterns() {
    Settings.MoveBetweenPatrns = !Settings.MoveBetweenPatrns;
    if (Host) Host->OptionsChanged(*this);
}

// ---- positions, pattern, lengths, settings ---------------------------------

bool TEditorWindow::PositionPlaysPattern() const {
    const TPositionList& pl = Module.Positions;
    // False also when the list is empty or the position lies past its end, as the bounds are
    // tested before the value is read.
    return PositionNumber >= 0 && PositionNumber < pl.Length && pl.Value[Idx(PositionNumber)] == PatNum;
}

// In an empty list a position is just remembered within the table's size. Otherwise it is clamped
// to the list and becomes the selection, unless it is already the left end: then a wider selection
// survives. Either way the pattern stored at PositionNumber is shown.
void TEditorWindow::SelectPosition2(int position) {
    TPositionList& pl = Module.Positions;
    if (pl.Length <= 0) {
        PositionSelection = {};
        PositionNumber = std::clamp(position, 0, MaxPositions - 1);
    } else if (position != PositionSelection.Left) {
        position = std::clamp(position, 0, pl.Length - 1);
        PositionSelection = {position, 0, position, 0};
        TypedPatternNumber = 0;
        PositionNumber = position;
    }
    const int pattern = pl.Value[Idx(std::clamp(PositionNumber, 0, MaxPositions - 1))];
    if (pattern != PatNum)
        ChangePattern(pattern);
    else
        Tracks.Repaint();
}

void TEditorWindow::ChangePattern(int n) {
    if (n < 0 || n > MaxPatternNumber) return;
    PatNum = n;
    Tracks.ShownPatternNumber = n;
    // Needs PatNum set already, because the step is worked out from the length of the pattern now
    // shown.
    if (HLAuto) CalcHLStep();
    Tracks.ShownFrom = 0;
    if (Tracks.CursorRow < Tracks.CenterRow)
        Tracks.CursorRow = Tracks.CenterRow;
    else
        Tracks.CursorRow = std::min(Tracks.CursorRow, Tracks.RowOfLine(ShownLength() - 1));
    Tracks.DropSelection();
    Tracks.Repaint();
    if (Host) Host->PatternShown(*this);
}

void TEditorWindow::ChangePatternLength(int length) {
    if (length < 1 || length > MaxPatternLength) return;
    // Makes sure there is a pattern to resize before ShownPattern looks it up.
    ValidatePattern2(PatNum);
    TPattern* p = ShownPattern();
    if (!p || p->Length == length) return;
    SetChanged();
    AddUndo(ukPatternLength, p->Length, length);
    p->Length = length;
    CheckTracksAfterSizeChanged(length);
}

void TEditorWindow::CheckTracksAfterSizeChanged(int length) {
    if (HLAuto) CalcHLStep();
    if (!UndoSuspended) {
        TTracks& t = Tracks;
        // The scroll position is corrected first, because RowOfLine depends on it.
        if (t.ShownFrom >= length) t.ShownFrom = length - 1;
        if (t.CursorRow > t.RowOfLine(length - 1)) t.CursorRow = t.RowOfLine(length - 1);
        // A cursor above the centre row may now stand above line 0.
        t.KeepCursorInPattern();
        t.DropSelection();
        t.Repaint();
        // The caller added its entry before the cursor was moved, so the view after the edit is
        // stored again, now with the corrected cursor.
        if (TUndoEntry* e = Undo.Last()) StoreViewAfter(*e);
    }
    CalcTotLen();
}

void TEditorWindow::ChangePositionValue(int position, int pattern) {
    TPositionList& pl = Module.Positions;
    // A position equal to the length is allowed and appends, so the list grows by one entry at a
    // time without gaps.
    if (position < 0 || position > pl.Length || position >= MaxPositions || pattern < 0 ||
        pattern > MaxPatternNumber)
        return;
    SetChanged();
    PositionNumber = position;
    // Must come before the list is written. An appended position has no earlier value and records
    // 0.
    TUndoEntry* e = AddUndo(ukPositionValue, position < pl.Length ? pl.Value[Idx(position)] : 0, pattern);
    if (e) {
        e->Line = position;
        e->SelBefore = PositionSelection;
    }
    if (position == pl.Length) ++pl.Length;
    pl.Value[Idx(position)] = pattern;
    CalcTotLen();
    // The pattern has to exist before SelectPosition2 shows it.
    ValidatePattern2(pattern);
    SelectPosition2(position);
    if (e) {
        // The length and selection are final only here. The pointer is kept across the calls
        // above, so none of them may add an undo entry of its own.
        e->After.PositionsLength = pl.Length;
        e->SelAfter = PositionSelection;
    }
}

// The same write without an undo entry, though the song is still marked as changed.
void TEditorWindow::ChangePositionValueNoUndo(int position, int pattern) {
    TPositionList& pl = Module.Positions;
    if (position < 0 || position > pl.Length || position >= MaxPositions || pattern < 0 ||
        pattern > MaxPatternNumber)
        return;
    SetChanged();
    PositionNumber = position;
    if (position == pl.Length) ++pl.Length;
    pl.Value[Idx(position)] = pattern;
    CalcTotLen();
    ValidatePattern2(pattern);
    if (position != PositionSelection.Left) SelectPosition2(position);
}

void TEditorWindow::SetLoopPos(int position) {
    TPositionList& pl = Module.Positions;
    if (position < 0 || position >= pl.Length || position == pl.Loop) return;
    SetChanged();
    AddUndo(ukLoopPosition, pl.Loop, position);
    pl.Loop = position;
    SelectPosition2(position);
}

void TEditorWindow::SetInitDelay(int speed) {
    // A speed of 0 is refused, and 255 is the most the stored byte can hold.
    if (speed < 1 || speed > 255 || speed == Module.Speed) return;
    SetChanged();
    AddUndo(ukSpeed, Module.Speed, speed);
    Module.Speed = static_cast<uint8_t>(speed);
    CalcTotLen();
    if (Host) Host->SpeedChanged(*this);
}

void TEditorWindow::SetNoteTable(int table) {
    if (table < 0 || table >= NoteTableCount || table == Module.NoteTable) return;
    // Runs while Module.NoteTable still names the old table, which the conversion needs as its
    // source.
    ConvertEnvelopesForTable(Module, Module.NoteTable, table);
    SetChanged();
    AddUndo(ukNoteTable, Module.NoteTable, table);
    Module.NoteTable = static_cast<uint8_t>(table);
    Tracks.Repaint();
    if (Host) Host->PatternShown(*this);
}

void TEditorWindow::SetFeaturesLevel(int level) {
    if (level < 0 || level > 2 || level == Module.FeaturesLevel) return;
    SetChanged();
    AddUndo(ukFeaturesLevel, Module.FeaturesLevel, level);
    Module.FeaturesLevel = level;
}

void TEditorWindow::SetSaveHeader(int choice) {
    // The choice runs opposite to the flag: 0 stands for NativeHeader being true, 1 for false.
    const int old = Module.NativeHeader ? 0 : 1;
    if ((choice != 0 && choice != 1) || choice == old) return;
    SetChanged();
    AddUndo(ukSaveHeader, old, choice);
    Module.NativeHeader = choice == 0;
}

void TEditorWindow::SetText(std::string& field, TUndoKind kind, const std::string& text) {
    // Cut before the comparison, so a text that differs from the stored one just beyond the limit
    // counts as unchanged and leaves no undo entry.
    const std::string t = text.substr(0, MaxTextLength);
    if (t == field) return;
    SetChanged();
    if (TUndoEntry* e = AddUndo(kind, 0, 0)) {
        e->Before.Text = field;
        e->After.Text = t;
    }
    field = t;
}

void TEditorWindow::SetTitle(const std::string& text) { SetText(Module.Title, ukTitle, text); }

void TEditorWindow::SetAuthor(const std::string& text) { SetText(Module.Author, ukAuthor, text); }

void TEditorWindow::CalcHLStep() {
    const int step = brisko::CalcHLStep(ShownLength());
    if (step != Tracks.HLStep) ChangeHLStep(step);
}

void TEditorWindow::ChangeHLStep(int step) {
    // Must precede the clamp, which would turn 0 into 1 and highlight each line instead of none.
    if (step == 0) step = NoHighlight;
    step = std::clamp(step, 1, NoHighlight);
    if (step == Tracks.HLStep) return;
    Tracks.HLStep = step;
    Tracks.Repaint();
}

void TEditorWindow::SetHLStepByHand(int step) {
    // Switched off first, otherwise the next change of pattern or length would replace the chosen
    // step.
    HLAuto = false;
    ChangeHLStep(step);
}

void TEditorWindow::SetHLAuto(bool on) {
    HLAuto = on;
    if (on) CalcHLStep();
}

void TEditorWindow::ShowPlayedLine(int position, int line, int pattern) {
    if (position >= 0 && position < MaxPositions && position != PositionNumber) {
        const bool noPaint = Tracks.NoPaint;
        Tracks.NoPaint = true;
        SelectPosition2(position);
        Tracks.NoPaint = noPaint;
    }
    if (pattern != PatNum || Tracks.ShownFrom != line) {
        if (pattern >= 0 && pattern <= MaxPatternNumber) {
            PatNum = pattern;
            Tracks.ShownPatternNumber = pattern;
        }
        Tracks.ShownFrom = std::clamp(line, 0, ShownLength() - 1);
        Tracks.CursorRow = Tracks.CenterRow;
        Tracks.DropSelection();
        ShowStat();
    }
    Tracks.Repaint();
}

// Keeps the cursor on its channel when the display order changes; Settings must already hold the
// new order. If channel 1 moves from block 1 to block 2, the cursor goes right by one BlockWidth
// and keeps its column in the block. Columns outside the blocks do not move.
void TEditorWindow::ChannelAllocationChanged(const std::array<int, 3>& oldOrder) {
    const int block = DisplayBlock(Tracks.CursorX);
    if (block < 0) return;
    const int channel = oldOrder[Idx(block)];
    const auto order = Settings.ChannelOrder();
    const int to = static_cast<int>(std::find(order.begin(), order.end(), channel) - order.begin());
    if (to > 2) return;
    Tracks.CursorX += (to - block) * BlockWidth;
    Tracks.UpdateCaret();
    Tracks.Repaint();
}

void TEditorWindow::FocusGained() {
    Tracks.Focused = true;
    Tracks.UpdateCaret();
    Tracks.Repaint();
    ShowStat();
}

void TEditorWindow::FocusLost() {
    Tracks.Focused = false;
    Tracks.DropSelection();
    // An audition ends with the focus; playback goes on.
    if (Sound().IsPlaying(*this) && !Sound().IsPlayingModuleOrPattern(*this)) Sound().StopPlaying(*this);
    // The release of a key still held may go to another control, so the view must not wait for it.
    // The same holds for the mouse selection.
    Tracks.LastKey = TKey::None;
    Tracks.MouseSelect = false;
    Tracks.UpdateCaret();
    Tracks.Repaint();
}

}  // namespace brisko

// Edits of more than one field: items and lines, blocks, transposition,
// channel swaps, and the doubling and halving of a pattern.
#include <algorithm>
#include <cmath>

#include "editor/editorwindow.h"
#include "editor/patternlayout.h"
#include "model/notetables.h"

namespace brisko {
namespace {

// Changes many cells of the shown pattern at once, writing straight into its TPatternLine items.
// The usual path is to find the pattern, put a copy of it in the undo list, move or alter the
// cells, and then refresh the view. The copy has to come before the first write, or undo would
// hold cells already changed. Ranges come from the cursor or Tracks.Block() as screen columns, and
// display blocks are turned into channel numbers before cells are touched, because the two orders
// can differ.
constexpr std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// The values index the kinds table in EditItems, so the two must keep the same order.
enum TItemEdit { ieInsert, ieDelete, ieClear };

// The columns an item edit works on.
struct TColumns {
    bool Envelope = false;
    bool Noise = false;
    std::array<bool, 3> Channel{};
};

// Copies only the chosen columns, which lets one channel be shifted while the rest of the line
// stays put.
void CopyItem(TPattern& p, int to, int from, const TColumns& c) {
    TPatternLine& t = p.Items[Idx(to)];
    const TPatternLine& f = p.Items[Idx(from)];
    if (c.Envelope) t.Envelope = f.Envelope;
    if (c.Noise) t.Noise = f.Noise;
    for (int ch = 0; ch < 3; ++ch)
        if (c.Channel[Idx(ch)]) t.Channel[Idx(ch)] = f.Channel[Idx(ch)];
}

void EmptyItem(TPattern& p, int line, const TColumns& c) {
    TPatternLine& t = p.Items[Idx(line)];
    if (c.Envelope) t.Envelope = 0;
    if (c.Noise) t.Noise = 0;
    for (int ch = 0; ch < 3; ++ch)
        if (c.Channel[Idx(ch)]) t.Channel[Idx(ch)] = TChannelLine{};
}

// Clears one stop of a line as a block clear does: digits as hexadecimal
// nibbles whatever the display.
void ClearStop(TPatternLine& l, int x, const std::array<int, 3>& order) {
    const TStopInfo s = StopInfo(x);
    // Digits are counted here from the low end, while Digit counts from the left, hence 3 - Digit
    // and 1 - Digit below. Clearing the leftmost envelope digit of 0x1234 masks with ~(0xF << 12)
    // and leaves 0x0234.
    auto nibble = [](auto& field, int digitFromLow) {
        using T = std::remove_reference_t<decltype(field)>;
        field = static_cast<T>(field & ~(0xF << (4 * digitFromLow)));
    };
    switch (s.Kind) {
        case TStopKind::Gap: return;
        case TStopKind::Envelope: nibble(l.Envelope, 3 - s.Digit); return;
        case TStopKind::Noise: nibble(l.Noise, 1 - s.Digit); return;
        default: break;
    }
    // Envelope and noise stops have block -1, so they must have returned before this lookup.
    TChannelLine& c = l.Channel[Idx(order[Idx(s.Block)])];
    switch (s.Kind) {
        // Zero is a real note, so an empty cell needs NoNote where the other fields take 0.
        case TStopKind::Note: c.Note = NoNote; break;
        case TStopKind::Sample: c.Sample = 0; break;
        case TStopKind::EnvelopeType: c.EnvelopeType = 0; break;
        case TStopKind::Ornament: c.Ornament = 0; break;
        case TStopKind::Volume: c.Volume = 0; break;
        case TStopKind::Command: c.Command = 0; break;
        case TStopKind::CommandDelay: c.CommandDelay = 0; break;
        case TStopKind::CommandParam: nibble(c.CommandParam, 1 - s.Digit); break;
        default: break;
    }
}

// Display block of a selection edge for channel swaps.
int SwapBlock(int x) { return x <= 20 ? 0 : x <= 34 ? 1 : 2; }

}  // namespace

// Call it before the first write, since it copies the pattern as it stands. Nothing is recorded
// when no pattern is shown or AddUndo gives no entry.
void TEditorWindow::RecordPatternCopy(TUndoKind kind) {
    const TPattern* p = ShownPattern();
    if (!p) return;
    if (TUndoEntry* e = AddUndo(kind, PatNum, PatNum)) e->PatternCopy.emplace(*p);
}

// Shared body of insert, delete and clear. The shifts run over the whole item array, not just up
// to Length, so a line pushed past the end of the pattern by an insert is kept there and a later
// delete brings it back. Only what leaves the last array item is lost.
void TEditorWindow::EditItems(int edit, bool allColumns, bool shift) {
    TPattern* p = ShownPattern();
    const int line = Tracks.CurrentLine();
    if (!p || line < 0 || line >= p->Length) return;
    if (!shift) Tracks.DropSelection();
    SetChanged();
    static constexpr TUndoKind kinds[] = {ukInsertLine, ukDeleteLine, ukClearLine};
    RecordPatternCopy(kinds[edit]);
    // With undo suspended, Last() could be the entry of an earlier edit, whose After must not be
    // overwritten.
    TUndoEntry* entry = UndoSuspended ? nullptr : Undo.Last();

    TColumns c;
    const int x = Tracks.CursorX;
    c.Envelope = allColumns || IsEnvelopeStop(x);
    c.Noise = allColumns || IsNoiseStop(x);
    for (int ch = 0; ch < 3; ++ch) c.Channel[Idx(ch)] = allColumns || Tracks.CurrentChannel() == ch;

    const int last = MaxPatternLength - 1;
    if (edit == ieInsert) {
        // Runs from the end down so that each item is read before it is overwritten; running up
        // would copy the item at line into all that follow.
        for (int i = last; i > line; --i) CopyItem(*p, i, i - 1, c);
        EmptyItem(*p, line, c);
    } else if (edit == ieDelete) {
        for (int i = line; i < last; ++i) CopyItem(*p, i, i + 1, c);
        EmptyItem(*p, last, c);
    } else {
        EmptyItem(*p, line, c);
        DoStep(line, true, false);
    }
    if (entry) {
        entry->After.ShownFrom = Tracks.ShownFrom;
        entry->After.CursorRow = Tracks.CursorRow;
    }
    Tracks.UpdateCaret();
    Tracks.Repaint();
    CalcTotLen();
    ShowStat();
}

void TEditorWindow::InsertItem(bool allColumns, bool shift) { EditItems(ieInsert, allColumns, shift); }
void TEditorWindow::DeleteItem(bool allColumns, bool shift) { EditItems(ieDelete, allColumns, shift); }
void TEditorWindow::ClearItem(bool allColumns, bool shift) { EditItems(ieClear, allColumns, shift); }

// Without a selection, the field under the cursor is cleared through the single-field methods that
// key entry uses. With one, the cells are written directly under a single pattern snapshot.
void TEditorWindow::ClearSelection() {
    ValidatePattern2(PatNum);
    TPattern* p = ShownPattern();
    if (!p) return;
    SetChanged();
    const int line = Tracks.CurrentLine();
    const int x = Tracks.CursorX;
    if (!Tracks.HasSelection()) {
        if (line < 0 || line >= p->Length) return;
        const int ch = Tracks.CurrentChannel();
        if (IsEnvelopeStop(x))
            SetEnvelope(PatNum, line, 0);
        else if (IsNoteStop(x))
            ChangeNote(PatNum, line, NoNote, ch);
        else
            ChangeTracks(PatNum, line, true, 0, x, ch);
    } else {
        // The copy is taken before anything changes, the whole-period clear included.
        RecordPatternCopy(ukClearBlock);
        TUndoEntry* entry = UndoSuspended ? nullptr : Undo.Last();
        const TBlock b = Tracks.Block();
        const auto order = Tracks.ChannelOrder();
        // With the cursor on an envelope digit, its line loses the whole period. Other lines lose
        // only the digits in the selected columns: a block over columns 2 and 3 turns 0x1234 into
        // 0x1200.
        if (IsEnvelopeStop(x) && line >= 0 && line < MaxPatternLength) p->Items[Idx(line)].Envelope = 0;
        for (int l = std::max(0, b.Top); l <= std::min(b.Bottom, p->Length - 1); ++l)
            for (int s = b.Left; s <= b.Right; ++s) ClearStop(p->Items[Idx(l)], s, order);
        DoStep(line, true, false);
        if (entry) {
            entry->After.ShownFrom = Tracks.ShownFrom;
            entry->After.CursorRow = Tracks.CursorRow;
        }
        Tracks.Repaint();
        CalcTotLen();
        ShowStat();
        return;
    }
    Tracks.Repaint();
    CalcTotLen();
    ShowStat();
    DoStep(line, true, false);
}

void TEditorWindow::ToneSlideToNextNote() {
    TPattern* p = ShownPattern();
    const int line = Tracks.CurrentLine();
    const int ch = Tracks.CurrentChannel();
    if (!p || ch < 0 || line < 0 || line >= p->Length - 1) return;
    const int note = p->Items[Idx(line)].Channel[Idx(ch)].Note;
    if (note < 1 || note >= NoteCount) return;
    // Cells with a negative note are stepped over, so the slide is spread over all the lines up to
    // the next real note.
    int next = line + 1;
    while (next < p->Length && (p->Items[Idx(next)].Channel[Idx(ch)].Note < 0)) ++next;
    if (next >= p->Length) return;
    const int target = p->Items[Idx(next)].Channel[Idx(ch)].Note;
    if (target == note) return;
    const int p1 = NoteToPeriod(Module.NoteTable, note);
    const int p2 = NoteToPeriod(Module.NoteTable, target);
    // The period distance is divided by lines times speed: periods 1000 and 880 lying 4 lines
    // apart at speed 3 give 120 / 12 = 10. The clamp keeps a small distance from becoming 0 and a
    // large one within the byte, and the max avoids dividing by a speed of 0.
    const int param = std::clamp(std::abs(p2 - p1) / ((next - line) * std::max<int>(1, Module.Speed)), 1, 255);
    // Recorded as a pattern snapshot, so that Ctrl+Z takes the slide back
    // rather than the edit before it.
    SavePatternUndo();
    TChannelLine& cell = p->Items[Idx(line)].Channel[Idx(ch)];
    // A larger period is a lower pitch, so p1 < p2 needs command 1, slide down, and otherwise
    // command 2, slide up.
    cell.Command = p1 < p2 ? 1 : 2;
    cell.CommandDelay = 1;
    cell.CommandParam = static_cast<uint8_t>(param);
    SavePatternRedo();
    SetChanged();
    Tracks.Repaint();
}

void TEditorWindow::TransposeSelection(int semitones) {
    if (semitones == 0) return;
    const TBlock b = Tracks.Block();
    TPattern* p = ShownPattern();
    const bool volumeColumn = b.Left == b.Right && StopInfo(b.Left).Kind == TStopKind::Volume;
    // A block of one volume column, or with an edge on column 6, the low noise digit, is changed
    // here as plain values. Other blocks go to TransposeColumns as notes and envelope periods.
    if (volumeColumn || b.Left == 6 || b.Right == 6) {
        if (!p) return;
        SavePatternUndo();
        const int first = std::max(0, b.Top);
        const int last = std::min(b.Bottom, p->Length - 1);
        if (volumeColumn) {
            const int ch = Tracks.ChannelOfBlock(DisplayBlock(b.Left));
            int count = 0;
            for (int l = first; l <= last; ++l) {
                uint8_t& v = p->Items[Idx(l)].Channel[Idx(ch)].Volume;
                if (v == 0) continue;
                // One semitone moves the set volumes by one within 1..15. Twelve moves every
                // second set volume: with +12 the column 10, 10, 0, 10, 10 becomes 10, 11, 0, 10,
                // 11, as the zero is not counted. Other step sizes leave volumes alone.
                if (semitones == 1 || semitones == -1) {
                    if (v + semitones >= 1 && v + semitones <= 15) v = static_cast<uint8_t>(v + semitones);
                } else if ((semitones == 12 || semitones == -12) && ++count % 2 == 0) {
                    if (semitones > 0 && v < 15) ++v;
                    if (semitones < 0 && v >= 2) --v;
                }
            }
        } else {
            for (int l = first; l <= last; ++l) {
                uint8_t& n = p->Items[Idx(l)].Noise;
                if (n == 0) continue;
                // Noise moves by one whatever the number of semitones; only the sign counts.
                if (semitones > 0 && n < 31) ++n;
                if (semitones < 0 && n > 1) --n;
            }
        }
        SavePatternRedo();
        SetChanged();
        Tracks.Repaint();
        return;
    }
    // A channel takes part only if its note column lies in the block, so a block over sample or
    // command columns alone moves no notes.
    std::array<bool, 3> channels{};
    for (int k = 0; k < 3; ++k)
        if (NoteStop(k) >= b.Left && NoteStop(k) <= b.Right) channels[Idx(Tracks.ChannelOfBlock(k))] = true;
    TransposeColumns(PatNum, true, semitones, b.Bottom, b.Top, channels, b.Left < 4);
}

// Lines are limited by the array, not by the pattern's Length. Arguments that leave nothing to
// transpose return before SetChanged and AddUndo, so they add no undo entry.
void TEditorWindow::TransposeColumns(int pattern, bool recordUndo, int semitones, int lastLine, int firstLine,
                                     const std::array<bool, 3>& channels, bool envelope) {
    lastLine = std::min(lastLine, MaxPatternLength - 1);
    firstLine = std::max(firstLine, 0);
    TPattern* p = Module.Patterns.find(pattern);
    const bool anyChannel = channels[0] || channels[1] || channels[2];
    if (semitones == 0 || !p || (!anyChannel && !envelope) || firstLine > lastLine) return;
    SetChanged();
    if (recordUndo)
        if (TUndoEntry* e = AddUndo(ukTranspose, pattern, pattern)) e->PatternCopy.emplace(*p);
    for (int ch = 0; ch < 3; ++ch)
        if (channels[Idx(ch)])
            for (int l = firstLine; l <= lastLine; ++l) TransposeChannel(pattern, semitones, l, ch);
    if (envelope) {
        const int table = Module.NoteTable;
        for (int l = firstLine; l <= lastLine; ++l) {
            uint16_t& env = p->Items[Idx(l)].Envelope;
            if (env == 0) continue;
            const int n = EnvelopePeriodToNote(table, env);
            long v = env;
            // A period that maps to a note of 1 or more moves through the note table, and stays as
            // it is if the new note would leave the range. Any other period is scaled: up 12 turns
            // 1000 into 500, down 12 into 2000.
            if (n >= 1) {
                if (n + semitones < 0 || n + semitones >= NoteCount) continue;
                v = NoteEnvelopePeriod(table, n + semitones);
            } else {
                v = std::lrint(env * std::pow(2.0, -semitones / 12.0));
            }
            // A result that does not fit 16 bits leaves the period unchanged: 40000 doubled would
            // be 80000.
            if (v >= 0 && v <= 0xFFFF) env = static_cast<uint16_t>(v);
        }
    }
    if (pattern == PatNum) Tracks.Repaint();
}

// Undo and repainting are left to the caller. A note that would leave the range stays as it is
// instead of being clamped: note 5 down 12 would be -7, which would no longer count as a note.
void TEditorWindow::TransposeChannel(int pattern, int semitones, int line, int channel) {
    TPattern* p = Module.Patterns.find(pattern);
    if (!p || line < 0 || line >= MaxPatternLength || channel < 0 || channel > 2) return;
    int8_t& note = p->Items[Idx(line)].Channel[Idx(channel)].Note;
    if (note >= 0 && note + semitones >= 0 && note + semitones < NoteCount)
        note = static_cast<int8_t>(note + semitones);
}

void TEditorWindow::DoSwapChannels(bool right) {
    TPattern* p = ShownPattern();
    if (!p) return;
    TTracks& t = Tracks;
    const int c = SwapBlock(std::min(t.SelX, t.CursorX));
    const int d = SwapBlock(std::max(t.SelX, t.CursorX));
    // Where each display block's cells go.
    std::array<int, 3> to{0, 1, 2};
    auto swap = [&](int a, int b) { std::swap(to[Idx(a)], to[Idx(b)]); };
    // Three blocks rotate: {1, 2, 0} sends block 0 to 1, 1 to 2 and 2 to 0. Two blocks change
    // places whatever the direction. A single block changes places with its neighbour on the
    // chosen side, wrapping round at the edges.
    if (c == 0 && d == 2)
        to = right ? std::array<int, 3>{1, 2, 0} : std::array<int, 3>{2, 0, 1};
    else if (c == 0 && d == 1)
        swap(0, 1);
    else if (c == 1 && d == 2)
        swap(1, 2);
    else if (c == 0)
        right ? swap(0, 1) : swap(0, 2);
    else if (c == 1)
        right ? swap(1, 2) : swap(0, 1);
    else
        right ? swap(2, 0) : swap(1, 2);

    const bool selection = t.HasSelection();
    const TBlock b = t.Block();
    const int first = selection ? std::max(0, b.Top) : t.CurrentLine();
    const int last = selection ? std::min(b.Bottom, MaxPatternLength - 1) : t.CurrentLine();
    if (first < 0 || first >= MaxPatternLength) return;
    SavePatternUndo();
    const auto order = t.ChannelOrder();
    for (int l = first; l <= last; ++l) {
        auto& cells = p->Items[Idx(l)].Channel;
        // The cells are rewritten from this copy; without it one would be overwritten before its
        // move.
        const auto old = cells;
        for (int k = 0; k < 3; ++k) cells[Idx(order[Idx(to[Idx(k)])])] = old[Idx(order[Idx(k)])];
    }
    if (c == d) {
        const int dest = to[Idx(c)];
        if (!selection) {
            // The cursor goes with the cells it stood on.
            if (t.CursorX >= FirstBlockStop) {
                // Envelope and noise columns counted as block 0 above but have not moved, so a
                // cursor there stays. Block 0 wrapping round to block 2 adds 2 * 14 = 28 columns.
                t.CursorX += (dest - c) * BlockWidth;
                t.SelX = t.CursorX;
            }
        } else {
            const int lo = NoteStop(dest);
            // 12 is the offset of the last parameter digit, so the selection grows to the full
            // target block.
            const int hi = lo + 12;
            if (t.SelX <= t.CursorX) {
                t.SelX = lo;
                t.CursorX = hi;
            } else {
                t.SelX = hi;
                t.CursorX = lo;
            }
        }
    }
    SavePatternRedo();
    SetChanged();
    t.UpdateCaret();
    t.Repaint();
}

void TEditorWindow::ExpandPattern() {
    const int length = ShownLength();
    // Lengths up to 127 pass, and 128 passes by the exception for 256; 129 gives 258 and is
    // refused.
    if (2 * length >= 255 && 2 * length != 256) {
        if (Host) Host->ShowMessage(*this, "To expand pattern twice the original size it must be 128 lines or less.");
        return;
    }
    SetChanged();
    ValidatePattern2(PatNum);
    TPattern* p = ShownPattern();
    if (!p) return;
    RecordPatternCopy(ukResize);
    p->Length = 2 * length;
    // Runs down so that no item is overwritten before it is read. For length 4, item 3 goes to 6,
    // 2 to 4 and 1 to 2; running up would empty item 1 before its move.
    for (int i = length - 1; i >= 0; --i) {
        p->Items[Idx(2 * i)] = p->Items[Idx(i)];
        p->Items[Idx(2 * i + 1)] = TPatternLine{};
    }
    CheckTracksAfterSizeChanged(2 * length);
}

// Even items survive and odd ones are dropped. Length 5 gives half 2, so items 0 and 2 remain and
// item 4 is lost as well.
void TEditorWindow::CompressPattern() {
    const int half = ShownLength() / 2;
    if (half == 0) {
        if (Host) Host->ShowMessage(*this, "To shrink pattern by half it must be 2 lines or more.");
        return;
    }
    SetChanged();
    ValidatePattern2(PatNum);
    TPattern* p = ShownPattern();
    if (!p) return;
    RecordPatternCopy(ukResize);
    p->Length = half;
    for (int a = 1; a < half; ++a) p->Items[Idx(a)] = p->Items[Idx(2 * a)];
    // Clears to the end of the array, so that no old line shows up if the pattern is made longer
    // later.
    for (int i = half; i < MaxPatternLength; ++i) p->Items[Idx(i)] = TPatternLine{};
    CheckTracksAfterSizeChanged(half);
}

}  // namespace brisko

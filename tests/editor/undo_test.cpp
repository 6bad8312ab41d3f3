// Undo and redo of every kind: the module back as it was, and the view back
// where the change was made.
#include "editor/undo.h"

#include <gtest/gtest.h>

#include <functional>

#include "editortest.h"
#include "model/notetables.h"

namespace brisko {
namespace {

using test::LineOf;
using test::Song;
using test::TEditor;

// Where the view stands. The defaulted comparison and the stream operator let EXPECT_EQ compare
// two places and print them readably.
struct TPlace {
    int Pattern, Line, Stop;
    friend bool operator==(const TPlace&, const TPlace&) = default;
};

std::ostream& operator<<(std::ostream& o, const TPlace& p) {
    return o << "pattern " << p.Pattern << " line " << p.Line << " stop " << p.Stop;
}

TPlace PlaceOf(const TEditor& e) { return {e.W.PatNum, e.CurrentLine(), e.Stop()}; }

// Positions 0, 1 play patterns 0 (64 lines) and 1 (32), with a few notes.
TModule TwoPatterns() {
    TModule m = Song({64, 32});
    auto& p0 = *m.Patterns[0];
    p0.Items[5] = test::ParseLine("..1A|.3|C-4 2.15 ....|E-4 .... ....|G-4 .... ....");
    p0.Items[6] = test::ParseLine("....|..|D-4 .... 1102|--- .... ....|--- .... ...5");
    m.Patterns[1]->Items[3] = test::ParseLine("....|..|A-3 .... ....|--- .... ....|--- .... ....");
    return m;
}

enum class TRedoView { AtEdit, AfterEdit, PatternStart, Unchecked };

struct TKindCase {
    const char* Name;
    TUndoKind Kind;
    int Stop;             // from line 5 with auto step 2
    const char* Prepare;  // cursor moves before the change
    std::function<void(TEditor&)> Edit;
    TRedoView Redo = TRedoView::AtEdit;
    bool PatternKind = true;  // the view goes back to the change
};

// The closure keeps the pointer, not a copy of the text, so the script must outlive it; string
// literals do.
auto K(const char* script) {
    return [script](TEditor& e) { e.Keys(script); };
}

// Each case runs in a fresh editor: one edit, then undo, redo and undo again, with the view moved
// away before the first two so that it has to be brought back.
TEST(Undo, EveryKindBackAndForth) {
    const TKindCase cases[] = {
        {"note", ukNote, 8, "", K("Z")},
        {"note with params", ukNoteWithParams, 22, "",
         [](TEditor& e) {
             e.Settings.DupNoteParams = true;
             e.View().LastNoteParams[1] = {0, 7, 3, 12, 0};
             e.Keys("X");
         }},
        {"envelope", ukEnvelope, 1, "", K("5")},
        {"noise", ukNoise, 6, "", K("7")},
        {"sample", ukSample, 12, "", K("3")},
        {"envelope type", ukEnvelopeType, 13, "", K("9")},
        {"ornament", ukOrnament, 14, "", K("2")},
        {"volume", ukVolume, 15, "", K("F")},
        {"command", ukCommand, 17, "", K("B")},
        {"delay", ukCommandDelay, 18, "", K("1")},
        {"parameter", ukCommandParam, 20, "", K("4")},
        {"pattern length", ukPatternLength, 8, "PgDn", [](TEditor& e) { e.W.ChangePatternLength(8); },
         TRedoView::AfterEdit},
        {"insert", ukInsertLine, 22, "", K("Insert")},
        {"delete", ukDeleteLine, 8, "", K("Backspace")},
        {"clear line", ukClearLine, 8, "", K("Ctrl+Delete"), TRedoView::AfterEdit},
        {"clear block", ukClearBlock, 8, "Shift+Down Shift+Right", K("Delete"), TRedoView::AfterEdit},
        {"transpose", ukTranspose, 8, "Shift+Down Shift+Home", K("Ctrl+Num +"), TRedoView::PatternStart},
        {"resize", ukResize, 8, "", K("Ctrl+Shift+/"), TRedoView::AfterEdit},
        {"swap", ukPattern, 8, "", K("Ctrl+Alt+Left"), TRedoView::AfterEdit},
        {"volume transposition", ukPattern, 15, "Shift+Down", K("Num +"), TRedoView::AfterEdit},
        {"paste", ukPastePattern, 8, "",
         [](TEditor& e) {
             // The entry must receive the old pattern before the line below changes it; undo has
             // nothing else to restore from.
             e.W.AddUndo(ukPastePattern, 0, 0)->PatternCopy.emplace(*e.W.ShownPattern());
             e.Line(7) = test::ParseLine("FFFF|1F|B-8 V... ....|--- .... ....|--- .... ....");
         }},
        {"pattern file", ukLoadPattern, 8, "",
         [](TEditor& e) {
             e.W.AddUndo(ukLoadPattern, 0, 0)->PatternCopy.emplace(*e.W.ShownPattern());
             *e.W.ShownPattern() = NewPattern();
         }},
        {"tracks copy", ukTracksCopy, 8, "",
         [](TEditor& e) {
             // The changed pattern is 1 while the view stays on pattern 0, so undo and redo both
             // have to switch patterns and land at the start of pattern 1.
             e.W.AddUndo(ukTracksCopy, 1, 1)->PatternCopy.emplace(*e.W.Module.Patterns[1]);
             e.Cell(3, 0, 1).Note = 50;
         },
         TRedoView::PatternStart},
        {"module", ukModule, 8, "",
         [](TEditor& e) {
             // The undo half is saved before the changes and the redo half after them, which makes
             // all of them one entry. Pattern 5 is created and pattern 1 removed in between, so
             // the snapshot has to restore absence as well as content.
             e.W.SaveTrackUndo();
             EnsurePattern(e.W.Module, 5).Length = 16;
             e.W.Module.Positions.Value[2] = 5;
             e.W.Module.Positions.Length = 3;
             e.W.Module.Patterns[1].reset();
             e.W.SaveTrackRedo();
         },
         TRedoView::AfterEdit},
        {"positions", ukPositions, 8, "",
         [](TEditor& e) {
             e.W.SavePositionsUndo();
             e.W.Module.Positions.Value[1] = 0;
             e.W.Module.Positions.Colors[1] = 3;
             e.W.SavePositionsRedo();
         },
         TRedoView::AfterEdit},
        {"position value", ukPositionValue, 8, "", [](TEditor& e) { e.W.ChangePositionValue(2, 1); },
         TRedoView::Unchecked, false},
        {"loop position", ukLoopPosition, 8, "", [](TEditor& e) { e.W.SetLoopPos(1); }, TRedoView::Unchecked, false},
        {"speed", ukSpeed, 8, "", [](TEditor& e) { e.W.SetInitDelay(6); }, TRedoView::Unchecked, false},
        {"note table", ukNoteTable, 8, "", [](TEditor& e) { e.W.SetNoteTable(1); }, TRedoView::Unchecked, false},
        {"features level", ukFeaturesLevel, 8, "", [](TEditor& e) { e.W.SetFeaturesLevel(2); }, TRedoView::Unchecked,
         false},
        {"header", ukSaveHeader, 8, "", [](TEditor& e) { e.W.SetSaveHeader(1); }, TRedoView::Unchecked, false},
        {"title", ukTitle, 8, "", [](TEditor& e) { e.W.SetTitle(std::string(40, 'x')); }, TRedoView::Unchecked, false},
        {"author", ukAuthor, 8, "", [](TEditor& e) { e.W.SetAuthor("Someone"); }, TRedoView::Unchecked, false},
    };
    for (const TKindCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEditor e(TwoPatterns());
        // The auto step carries the cursor off the line just typed on, so the places before and
        // after such an edit differ and the redo checks can tell them apart.
        e.W.AutoStep = true;
        e.W.StepValue = 2;
        e.View().ShownFrom = 5;
        e.View().CursorX = c.Stop;
        // The cursor was set directly, so the selection's fixed corner has to be brought to it;
        // otherwise a block could start from the old stop.
        e.View().DropSelection();
        const TModule before = e.W.Module;
        e.Keys(c.Prepare);
        // Taken after the preparing moves, because undo should return to where the change was
        // made, not to where the case began.
        const TPlace atEdit = PlaceOf(e);
        c.Edit(e);
        // One edit must make exactly one entry, or the single Ctrl+Z below would take back just
        // part of it.
        ASSERT_EQ(e.W.Undo.UndoCount, 1);
        EXPECT_EQ(e.W.Undo.At(0).Kind, c.Kind);
        const TModule after = e.W.Module;
        const TPlace afterEdit = PlaceOf(e);
        // Guards the case itself: an edit that changed nothing would pass the undo comparison
        // without proving anything.
        EXPECT_FALSE(after.sameContent(before));
        // The copied tracks belong to pattern 1 though the view is still on 0; for the other cases
        // the pattern on view is the changed one.
        const TPlace patternStart{afterEdit.Pattern == 0 && c.Kind == ukTracksCopy ? 1 : afterEdit.Pattern, 0, 0};
        const TPlace undoPlace = c.Redo == TRedoView::PatternStart ? patternStart : atEdit;
        const TPlace redoPlace = c.Redo == TRedoView::AtEdit      ? atEdit
                                 : c.Redo == TRedoView::AfterEdit ? afterEdit
                                                                  : patternStart;

        auto elsewhere = [&] {
            e.W.SelectPosition2(1);
            e.View().ShownFrom = 20;
            e.View().CursorX = 40;
            e.View().DropSelection();
            e.W.SongChanged = false;
        };
        elsewhere();
        e.Keys("Ctrl+Z");
        EXPECT_TRUE(e.W.Module.sameContent(before));
        EXPECT_TRUE(e.W.SongChanged);
        EXPECT_FALSE(e.W.Undo.CanUndo());
        if (c.PatternKind) {
            EXPECT_EQ(PlaceOf(e), undoPlace);
        }

        elsewhere();
        e.Keys("Ctrl+Shift+Z");
        EXPECT_TRUE(e.W.Module.sameContent(after));
        EXPECT_FALSE(e.W.Undo.CanRedo());
        if (c.PatternKind && c.Redo != TRedoView::Unchecked) {
            EXPECT_EQ(PlaceOf(e), redoPlace);
        }
        // And back once more: the exchanged copies still hold the other side.
        e.Keys("Ctrl+Z");
        EXPECT_TRUE(e.W.Module.sameContent(before));
    }
}

TEST(Undo, ThreeFieldsOfOneCell) {
    TEditor e(TwoPatterns());
    e.View().ShownFrom = 9;
    // Z writes C-3 at stop 8; one Right leads to the sample at 12, and three more pass stops 13
    // and 14 to the volume at 15, where A is a hex digit.
    e.Keys("Z Right 4 Right Right Right A");
    EXPECT_EQ(e.Text(9), LineOf("C-3 4..A ...."));
    // Undo runs from the newest edit back, so the volume goes first, then the sample, then the
    // note, each with the stop where it was typed.
    const std::pair<const char*, int> steps[] = {{"C-3 4... ....", 15}, {"C-3 .... ....", 12}, {"--- .... ....", 8}};
    for (const auto& [cell, stop] : steps) {
        e.View().ShownFrom = 30;
        e.Keys("Ctrl+Z");
        EXPECT_EQ(e.Text(9), LineOf(cell));
        EXPECT_EQ(e.CurrentLine(), 9);
        EXPECT_EQ(e.Stop(), stop);
    }
    // Redo goes forward from the oldest entry: after two steps the note and sample are back, and
    // the cursor stands at 12, where the sample was typed.
    e.Keys("Ctrl+Shift+Z Ctrl+Shift+Z");
    EXPECT_EQ(e.Text(9), LineOf("C-3 4... ...."));
    EXPECT_EQ(e.Stop(), 12);
    e.Keys("Ctrl+Shift+Z");
    EXPECT_EQ(e.Text(9), LineOf("C-3 4..A ...."));
    EXPECT_EQ(e.Stop(), 15);
}

TEST(Undo, ANewEditClearsRedo) {
    TEditor e(TwoPatterns());
    e.Keys("Z X C Ctrl+Z Ctrl+Z");
    // Three edits less two undos leave one applied entry; the top stays at 3 because the undone
    // ones are kept for redo.
    EXPECT_EQ(e.W.Undo.UndoCount, 1);
    EXPECT_EQ(e.W.Undo.UndoTop, 3);
    // The new entry takes the place of the two undone ones, so count and top meet at 1 + 1 = 2.
    e.Keys("V");
    EXPECT_EQ(e.W.Undo.UndoCount, 2);
    EXPECT_EQ(e.W.Undo.UndoTop, 2);
    EXPECT_FALSE(e.W.Undo.CanRedo());
    e.Keys("Ctrl+Shift+Z");  // nothing to redo: the key is Shift+Ctrl+Z, a note an octave down
    EXPECT_EQ(e.Cell(0, 0).Note, 12);
}

TEST(Undo, TranspositionOfAPatternNotOnView) {
    TEditor e(TwoPatterns());
    e.View().ShownFrom = 12;
    // Shifts channel A of pattern 1 up by two, A-3 (33) to B-3 (35), while pattern 0 stays on
    // view.
    e.W.TransposeColumns(1, true, 2, 255, 0, {true, false, false}, false);
    EXPECT_EQ(e.Cell(3, 0, 1).Note, 35);
    EXPECT_EQ(e.W.PatNum, 0);
    e.Keys("Ctrl+Z");
    EXPECT_EQ(e.Cell(3, 0, 1).Note, 33);
    EXPECT_EQ(e.W.PatNum, 1);
    EXPECT_EQ(e.W.PositionNumber, 0);  // the position on view played another pattern
    EXPECT_EQ(e.CurrentLine(), 0);
    EXPECT_EQ(e.Stop(), 0);
}

TEST(Undo, ModuleSnapshotRemovesCreatedPatterns) {
    TEditor e(TwoPatterns());
    e.W.SaveTrackUndo();
    EnsurePattern(e.W.Module, 9);
    // The variant without undo is needed inside the snapshot pair: the position belongs to the
    // same entry as the new pattern, and one Ctrl+Z takes back both.
    e.W.ChangePositionValueNoUndo(2, 9);
    e.W.SaveTrackRedo();
    e.Keys("Ctrl+Z");
    EXPECT_FALSE(e.W.Module.Patterns.find(9));
    // Setting position 2 had lengthened the two-position song; undo has to shorten it again as
    // well as remove pattern 9.
    EXPECT_EQ(e.W.Module.Positions.Length, 2);
    e.Keys("Ctrl+Shift+Z");
    ASSERT_TRUE(e.W.Module.Patterns.find(9));
    EXPECT_EQ(e.W.Module.Positions.Value[2], 9);
}

TEST(Undo, NoteWithParamsRedoesWhatTheCellBecame) {
    TEditor e(TwoPatterns());
    e.Settings.DupNoteParams = true;
    e.View().LastNoteParams[0] = {0, 7, 3, 12, 0};
    e.View().ShownFrom = 5;  // C-4 with sample 2, volume 5: keeps its own parameters
    e.Keys("Z");
    EXPECT_EQ(e.Text(5).substr(0, 21), "..1A|.3|C-3 2.15 ....");
    // Redo must bring back the cell as it was after the edit, with its own 2.15, and not apply the
    // remembered 7.3C.
    e.Keys("Ctrl+Z Ctrl+Shift+Z");
    EXPECT_EQ(e.Text(5).substr(0, 21), "..1A|.3|C-3 2.15 ....");
    // The same note again, onto an empty cell: only the parameters change, and that is undoable.
    e.Cell(8, 0).Note = 24;
    e.View().ShownFrom = 8;
    e.Keys("Z");
    EXPECT_EQ(e.Text(8), LineOf("C-3 7.3C ...."));
    e.Keys("Ctrl+Z");
    EXPECT_EQ(e.Text(8), LineOf("C-3 .... ...."));
}

TEST(Undo, InstrumentKindsExchange) {
    TEditor e(TwoPatterns());
    TModule& m = e.W.Module;
    // A whole-sample snapshot pair; a second "undo" half inside the pair is ignored.
    e.W.SaveSampleUndo(3);
    m.Samples[3].emplace().Length = 5;
    e.W.SaveSampleUndo(3);
    m.Samples[3]->Loop = 2;
    // Closes the pair, so creating sample 3 and setting its loop form one entry.
    e.W.SaveSampleRedo(3);
    EXPECT_EQ(e.W.Undo.UndoCount, 1);
    // A replaced sample, a tick, an ornament step and a length with its loop.
    TUndoEntry* load = e.W.AddUndo(ukLoadSample, 0, 0);
    load->Instrument = 1;
    // Sample 1 does not exist yet, so the copy is empty and undoing the load has to remove the
    // sample. Each entry here is filled in before the next AddUndo call.
    load->SampleCopy = m.Samples[1];
    m.Samples[1].emplace().Length = 9;
    TUndoEntry* tick = e.W.AddUndo(ukSampleTick, 0, 0);
    tick->Instrument = 3;
    tick->Line = 1;
    tick->TickCopy = m.Samples[3]->Items[1];
    m.Samples[3]->Items[1].Amplitude = 11;
    // Ornament 2 is created outside the history, so it is still there after all five undos and its
    // old values can be checked.
    m.Ornaments[2].emplace().Length = 4;
    TUndoEntry* value = e.W.AddUndo(ukOrnamentValue, 0, 5);
    value->Instrument = 2;
    value->Line = 3;
    m.Ornaments[2]->Items[3] = 5;
    TUndoEntry* length = e.W.AddUndo(ukOrnamentLength, 4, 2);
    length->Instrument = 2;
    // The loop travels with the length: a loop at 3 does not fit a length of 2, so both have to be
    // exchanged in one step.
    length->Before.InstrumentLoop = 3;
    length->After.InstrumentLoop = 1;
    m.Ornaments[2]->Length = 2;
    m.Ornaments[2]->Loop = 1;
    const TModule after = m;

    // Newest first, the order matters: the tick of sample 3 is put back before the oldest entry
    // removes that sample altogether.
    e.W.DoUndo(5, true);
    EXPECT_FALSE(m.Samples.find(3));
    EXPECT_FALSE(m.Samples.find(1));
    EXPECT_EQ(m.Ornaments[2]->Items[3], 0);
    EXPECT_EQ(m.Ornaments[2]->Length, 4);
    EXPECT_EQ(m.Ornaments[2]->Loop, 3);
    e.W.DoUndo(5, false);
    EXPECT_TRUE(m.sameContent(after));
}

TEST(Undo, SuspendedWhileLoadingAndReplaying) {
    TEditor e(TwoPatterns());
    EXPECT_FALSE(e.W.Undo.CanUndo());
    EXPECT_FALSE(e.W.SongChanged);
    // Suspending stops the recording but not the edit: the note is still written and the song
    // still counts as changed.
    e.W.UndoSuspended = true;
    e.Keys("Z");
    e.W.UndoSuspended = false;
    EXPECT_EQ(e.Cell(0, 0).Note, 24);
    EXPECT_FALSE(e.W.Undo.CanUndo());
    EXPECT_TRUE(e.W.SongChanged);
    e.W.DisposeUndo(true);
    e.Keys("X Ctrl+Z");
    EXPECT_EQ(e.W.Undo.UndoTop, 1);  // the replay recorded nothing
}

}  // namespace
}  // namespace brisko

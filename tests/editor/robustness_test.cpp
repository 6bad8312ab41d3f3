// Random streams of keys, clicks, wheel turns and MIDI notes: the view stays
// consistent, and undoing everything gives the original module back.
#include <gtest/gtest.h>

#include <random>

#include "editor/patternlayout.h"
#include "editortest.h"

namespace brisko {
namespace {

using test::Song;
using test::TEditor;

// The lengths include the extremes, 1 and 256 lines, and pattern 1 is played at two positions, so
// moves between patterns meet very short and very long neighbours.
TModule Busy() {
    TModule m = Song({64, 17, 1, 256}, {0, 1, 3, 2, 1});
    m.Positions.Loop = 2;
    for (int i = 0; i < 64; i += 3)
        m.Patterns[0]->Items[static_cast<std::size_t>(i)] =
            test::ParseLine("..2F|.3|C-4 1815 1102|R-- .... ....|A#5 2.3. 6.12");
    return m;
}

// The ASSERT macros return from this helper only, so a caller that must stop has to test
// HasFatalFailure itself.
void CheckView(const TEditor& e, const std::string& context) {
    const TTracks& t = e.W.Tracks;
    const int length = e.W.ShownLength();
    ASSERT_GE(t.ShownFrom, 0) << context;
    ASSERT_LT(t.ShownFrom, length) << context;
    ASSERT_TRUE(IsStop(t.CursorX)) << context << " stop " << t.CursorX;
    ASSERT_GE(t.CursorRow, 0) << context;
    ASSERT_LT(t.CursorRow, t.VisibleRows) << context;
    ASSERT_GE(t.CurrentLine(), 0) << context;
    ASSERT_LT(t.CurrentLine(), length) << context;
    ASSERT_TRUE(IsStop(t.SelX)) << context;
    ASSERT_GE(e.W.PatNum, 0) << context;
    ASSERT_LE(e.W.PatNum, MaxPatternNumber) << context;
    // UndoCount entries are applied and those from there up to UndoTop are undone ones waiting for
    // redo, so the count may equal the top but not pass it.
    ASSERT_LE(e.W.Undo.UndoCount, e.W.Undo.UndoTop) << context;
}

// Undoes everything step by step, then redoes step by step: the first entry
// whose redo does not give back the state before its undo, for the message.
std::string FirstBrokenEntry(TEditor& e) {
    std::vector<TModule> states;
    const int count = e.W.Undo.UndoCount;
    for (int k = count; k > 0; --k) {
        // The copy is taken before the undo, so states[i] is the module with count - i entries
        // applied, and states[0] is the fully edited one.
        states.push_back(e.W.Module);
        e.W.DoUndo(1, true);
    }
    for (int k = 1; k <= count; ++k) {
        e.W.DoUndo(1, false);
        // With three entries, the state after the first redo (k = 1) has to equal states[2], the
        // one saved just before the last undo.
        if (!e.W.Module.sameContent(states[static_cast<std::size_t>(count - k)])) {
            const TUndoEntry& en = e.W.Undo.At(k - 1);
            return "entry " + std::to_string(k - 1) + " kind " + std::to_string(en.Kind) + " line " +
                   std::to_string(en.Line) + " channel " + std::to_string(en.Channel) + " values " +
                   std::to_string(en.Before.Value) + " -> " + std::to_string(en.After.Value) + " pattern " +
                   std::to_string(en.Before.PatNum);
        }
    }
    // Reached when step by step replay agrees throughout, even though the replay in one go did
    // not.
    return "none";
}

TEST(Robustness, RandomEventStreams) {
    std::vector<TKey> keys;
    // Code 0, codes without a name and bare modifiers are left out; the shift state is drawn
    // separately for each key.
    for (int k = 1; k < KeyCodeCount; ++k)
        if (!KeyName(static_cast<TKey>(k)).empty() && !IsModifierKey(static_cast<TKey>(k)))
            keys.push_back(static_cast<TKey>(k));
    for (unsigned seed = 1; seed <= 20; ++seed) {
        TEditor e(Busy());
        // The different divisors mix the settings over the 20 seeds; seed 6, for example, has
        // DupNoteParams and DecBaseNoise on and allocation index 6.
        e.Settings.DupNoteParams = seed % 2 == 0;
        e.Settings.DecBaseNoise = seed % 3 == 0;
        e.Settings.ChanAllocIndex = static_cast<int>(seed % 7);
        e.Settings.MoveBetweenPatrns = seed % 4 != 1;
        e.W.AutoEnv = seed % 5 == 0;
        const TModule original = e.W.Module;
        std::mt19937 rng(seed);
        // The generator's output is fixed by the C++ standard, and a plain remainder, unlike a
        // library distribution, keeps a failing seed repeatable on other platforms. n must be
        // above 0.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::string last;
        for (int i = 0; i < 1500; ++i) {
            const int what = pick(100);
            // Of 100 draws on average 85 are keys, 7 mouse events, 4 wheel turns and 4 MIDI notes.
            if (what < 85) {
                const TKey key = keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))];
                const auto shift = static_cast<TShiftState>(pick(3) == 0 ? pick(8) : 0);
                last = KeyText({key, shift});
                e.W.KeyDown({key, shift, false, true});
                if (pick(4) != 0) e.W.KeyDown({key, shift, false, false});
            } else if (what < 92) {
                // The offsets let the pointer fall left of and above the view as well, down to x =
                // -20 and y = -40.
                const int x = pick(60 * e.View().CharWidth) - 20;
                const int y = pick(30 * e.View().CharHeight) - 40;
                last = "mouse " + std::to_string(x) + "," + std::to_string(y);
                if (pick(2))
                    e.W.TracksMouseDown(x, y, pick(2), pick(2), static_cast<TShiftState>(pick(8)));
                else
                    e.W.TracksMouseMove(x, y, true, ssNone);
            } else if (what < 96) {
                last = "wheel";
                e.W.TracksMouseWheel(pick(2), static_cast<TShiftState>(pick(2)));
            } else {
                // Draws run from -2 to 97, so negative note numbers are tried too.
                const int note = pick(100) - 2;
                last = "midi " + std::to_string(note);
                e.W.TracksMidiNoteOn(note);
                if (pick(2)) e.W.TracksMidiNoteOff(note);
            }
            CheckView(e, "seed " + std::to_string(seed) + " event " + std::to_string(i) + " " + last);
            // Stops at the first inconsistent event, whose context names seed, step and input;
            // going on would only bury it under later failures.
            if (HasFatalFailure()) return;
        }
        // Entries undone at the end of the stream stay undone.
        const TModule edited = e.W.Module;
        // Saved first because undoing lowers UndoCount, and the redo needs the same number.
        const int count = e.W.Undo.UndoCount;
        e.W.DoUndo(count, true);
        EXPECT_TRUE(e.W.Module.sameContent(original)) << "seed " << seed;
        e.W.DoUndo(count, false);
        // The slow search runs only after a mismatch. It undoes and redoes the history itself, so
        // it has to come after the comparison.
        if (!e.W.Module.sameContent(edited)) ADD_FAILURE() << "seed " << seed << ": " << FirstBrokenEntry(e);
        CheckView(e, "after the replay, seed " + std::to_string(seed));
    }
}

}  // namespace
}  // namespace brisko

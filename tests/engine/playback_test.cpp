#include "engine/playback.h"

#include <gtest/gtest.h>

#include "enginetest.h"
#include "model/notetables.h"

namespace brisko {
namespace {

using test::SmallModule;

constexpr const char* Empty = "--- .... ....";

std::string Line(const std::string& a, const std::string& b = Empty, const std::string& c = Empty) {
    return "....|..|" + a + "|" + b + "|" + c + "\n";
}

std::string Pattern(int n, const std::vector<std::string>& lines) {
    std::string s = "[Pattern" + std::to_string(n) + "]\n";
    for (const std::string& l : lines) s += l;
    return s;
}

// Patterns 0..3 of two lines each, told apart by the note of line 0, and
// instruments that change from tick to tick so that any lost or doubled tick
// shows in the frames.
TModule Song(const std::string& header) {
    const std::string instruments =
        "[Ornament1]\n0,L3,7,12\n[Sample1]\nT.. +000_ +00_ F_\nT.. +001^ +00_ C-\nTN. +000_ +01^ A_ L\n";
    return SmallModule(header, instruments,
                       Pattern(0, {Line("C-4 1.1F 1101"), Line("--- .... ....")}) +
                           Pattern(1, {Line("D-4 1... 2201", "G-3 1.1. ...."), Line("--- .... 6.21")}) +
                           Pattern(2, {Line("E-4 1... ....", Empty, "--- .... B.01"), Line("F-4 .... 3102")}) +
                           Pattern(3, {Line("A-4 1.1. ....", "R-- .... ...."), Line("--- .... ....")}));
}

int Amplitude(TPlayback& pb, int chip, int channel) {
    return pb.Player().Registers(chip).R[static_cast<std::size_t>(8 + channel)];
}

TEST(Playback, PlayFromStartNeedsPositions) {
    TModule m = Song("PlayOrder=0");
    m.Positions.Length = 0;
    TPlayback pb;
    pb.SetPlayingSet(&m);
    EXPECT_FALSE(pb.PlayFromStart());
    EXPECT_FALSE(pb.RerollToPos(1, 0));
}

TEST(Playback, LoopFlagsExcludeEachOther) {
    TPlayback pb;
    pb.SetLooping(true);
    pb.SetLoopingAll(true);
    EXPECT_FALSE(pb.Looping());
    EXPECT_TRUE(pb.LoopingAll());
    pb.SetLooping(true);
    EXPECT_TRUE(pb.Looping());
    EXPECT_FALSE(pb.LoopingAll());
}

TEST(Playback, EndOfSongInModuleMode) {
    struct Case {
        bool looping, loopingAll;
        int windows;
        bool ends;
    };
    const Case cases[] = {{false, false, 1, true}, {true, false, 3, false}, {false, true, 1, false},
                          {false, true, 2, true}};
    for (const Case& c : cases) {
        TModule m = Song("Speed=1\nPlayOrder=0");
        TPlayback pb;
        pb.SetPlayingSet(&m);
        pb.SetLooping(c.looping);
        pb.SetLoopingAll(c.loopingAll);
        pb.OpenWindows = c.windows;
        ASSERT_TRUE(pb.PlayFromStart());
        EXPECT_TRUE(pb.Tick());
        EXPECT_TRUE(pb.Tick());
        EXPECT_EQ(pb.Tick(), !c.ends);  // this tick wraps to the loop
        EXPECT_EQ(pb.SongFinished, c.ends);
        EXPECT_EQ(pb.Finished(1), c.ends);
        if (c.ends) {
            EXPECT_EQ(Amplitude(pb, 1, 0), 0);
            pb.Tick();
            EXPECT_EQ(Amplitude(pb, 1, 0), 0);
        } else {
            EXPECT_EQ(Amplitude(pb, 1, 0), 15);
            EXPECT_EQ(pb.Player().Chip(1).PlayingLine(), 0);
        }
    }
}

TEST(Playback, EndOfPatternInPatternMode) {
    struct Case {
        bool loop, move, keyHeld;
        int position;
        int expectedPattern;  // -1: finished
    };
    const Case cases[] = {
        {false, false, false, 1, -1},
        {true, false, false, 1, 3},   // the pattern repeats
        {false, true, false, 1, -1},  // moving needs the key
        {false, true, true, 1, 1},    // on to the next position
        {false, true, true, 2, 1},    // the last position: the same pattern again
        {true, true, true, 2, 0},     // ... or, looping, the loop position
    };
    for (const Case& c : cases) {
        TModule m = Song("Speed=1\nPlayOrder=0,2,1");
        TPlayback pb;
        pb.SetPlayingSet(&m);
        pb.SetLooping(c.loop);
        pb.MoveBetweenPatterns = c.move;
        pb.NextPatternKeyHeld = c.keyHeld;
        // At position 1 the window shows pattern 3; at position 2 its own.
        ASSERT_TRUE(pb.PlayPatternFromStart(c.position, c.position == 1 ? 3 : 1));
        pb.Tick();
        pb.Tick();
        pb.Tick();
        const TChipPlayer& cp = pb.Player().Chip(1);
        if (c.expectedPattern < 0) {
            EXPECT_TRUE(pb.Finished(1));
            EXPECT_FALSE(pb.SongFinished);
            EXPECT_EQ(Amplitude(pb, 1, 0), 0);
        } else {
            EXPECT_FALSE(pb.Finished(1));
            EXPECT_EQ(cp.CurrentPattern, c.expectedPattern);
            EXPECT_EQ(cp.PlayingLine(), 0);
        }
    }
}

TEST(Playback, LineHoldFreezesTheDelayCounter) {
    TModule m = Song("Speed=1\nPlayOrder=0,1");
    TPlayback pb;
    pb.SetPlayingSet(&m);
    ASSERT_TRUE(pb.RerollToLine0(1, 1, 0));
    pb.SetLineHold(true);
    for (int i = 0; i < 10; ++i) pb.Tick();
    EXPECT_EQ(pb.Player().Chip(1).CurrentLine, 1);
    EXPECT_EQ(pb.Player().Chip(1).IntCnt, 3 + 10);  // position 0 takes two ticks, the third arrives
    pb.SetLineHold(false);
    pb.Tick();
    EXPECT_EQ(pb.Player().Chip(1).CurrentLine, 2);
}

TEST(Playback, LineAuditionKeepsNotesAndSoundsEnvelopeOnlyCells) {
    TModule m = SmallModule("Speed=3\nPlayOrder=0", "[Sample2]\nT.E +000_ +00_ F_ L\n",
                            Pattern(0, {Line("C-4 2... ....", "E-4 1... ....", "G-4 1... ...."),
                                        Line("--- .E.. ....", "--- .... ....", "A-4 .... ....")}));
    m.Patterns[0]->Items[1].Envelope = 0x20;
    TPlayback pb;
    pb.SetPlayingSet(&m);
    ASSERT_TRUE(pb.PlayFromStart());
    pb.Tick();
    pb.AuditionLine(m, 0, 1);
    EXPECT_EQ(pb.Mode, TPlayMode::Line);
    EXPECT_TRUE(pb.FramePending);
    const TChipPlayer& cp = pb.Player().Chip(1);
    // A: the envelope line sounds on the kept note C-4; B: nothing on the
    // line, silent after the reset; C: its new note.
    EXPECT_EQ(cp.Regs.R[8], 0x1F);
    EXPECT_EQ(cp.Regs.TonePeriod(0), NoteToPeriod(2, 36));
    EXPECT_EQ(cp.Regs.R[9], 0);
    EXPECT_EQ(cp.Regs.R[10], 15);
    EXPECT_EQ(cp.Regs.EnvelopePeriod(), 0x20);
    // Line mode computes frames only: nothing further is decoded.
    for (int i = 0; i < 8; ++i) pb.Tick();
    EXPECT_EQ(cp.CurrentLine, 2);
    EXPECT_EQ(cp.IntCnt, 9);
}

TEST(Playback, SeekUsesTheSpeedInForce) {
    // Position 2 sets speed 1 (pattern 2, channel C): at position 5 the lines
    // follow every tick, as when played through.
    TModule m = Song("Speed=3\nPlayOrder=0,1,2,3,0,1,3");
    TPlayback pb;
    pb.SetPlayingSet(&m);
    ASSERT_TRUE(pb.RerollToPos(1, 5));
    const TChipPlayer& cp = pb.Player().Chip(1);
    EXPECT_EQ(cp.Delay, 1);
    EXPECT_EQ(cp.CurrentPosition, 5);
    EXPECT_EQ(cp.PlayingLine(), 0);
    pb.Tick();
    EXPECT_EQ(cp.PlayingLine(), 1);
    pb.Tick();
    EXPECT_EQ(cp.CurrentPosition, 6);
}

TEST(Playback, EverySeekEqualsPlayingThrough) {
    TModule song = Song("Speed=2\nPlayOrder=0,1,L2,3,1,0,2");
    // The straight run, and where each line was decoded.
    TModule copy = song;
    std::vector<test::TTick> run = test::PlayTicks(copy, 200);
    auto tickOf = [&](int position, int line) {
        for (std::size_t i = 0; i < run.size(); ++i)
            if (run[i].Result != TickNoLine && run[i].Position == position && run[i].Line == line)
                return static_cast<int>(i);
        return -1;
    };
    auto expectRun = [&](TPlayback& pb, int from, const std::string& what) {
        ASSERT_TRUE(pb.FramePending) << what;
        for (int k = 0; k < 40; ++k) {
            if (k > 0) pb.TickChip(1);
            ASSERT_EQ(pb.Player().Registers(1).R, run[static_cast<std::size_t>(from + k)].Regs.R)
                << what << " frame " << k;
        }
    };
    TPlayback pb;
    pb.SetLooping(true);
    pb.SetPlayingSet(&song);
    for (int pos = 1; pos < song.Positions.Length; ++pos) {
        ASSERT_TRUE(pb.RerollToPos(1, pos));
        expectRun(pb, tickOf(pos, 0), "position " + std::to_string(pos));
        ASSERT_TRUE(pb.RerollToLine(1, pos, 1));
        expectRun(pb, tickOf(pos, 1), "position " + std::to_string(pos) + " line 1");
        ASSERT_TRUE(pb.RerollToLineNum(1, song, pos, 0, true));
        expectRun(pb, tickOf(pos, 0), "position " + std::to_string(pos) + " line 0");
    }
    // At the start of the song only RerollToLine0 decodes line 0.
    ASSERT_TRUE(pb.RerollToLine(1, 0, 0));
    EXPECT_EQ(pb.Player().Chip(1).CurrentLine, 0);
    ASSERT_TRUE(pb.RerollToLine0(1, 0, 0));
    expectRun(pb, 0, "line 0 of position 0");
    // Places outside the song.
    EXPECT_FALSE(pb.RerollToPos(1, 7));
    EXPECT_FALSE(pb.RerollToLine(1, 1, 2));
}

TEST(Playback, PatternModeSeekPlaysTheShownPatternFromThePositionStart) {
    // The window shows pattern 3 at position 2, where the order list has
    // pattern 2: the result is the song with pattern 3 in that place.
    TModule song = Song("Speed=2\nPlayOrder=0,1,2,0");
    TModule replaced = song;
    replaced.Positions.Value[2] = 3;
    const std::vector<test::TTick> run = test::PlayTicks(replaced, 40);
    TPlayback pb;
    pb.SetPlayingSet(&song);
    pb.SetLooping(true);
    pb.Mode = TPlayMode::Pattern;
    ASSERT_TRUE(pb.RerollToPatternStart(1, 2, 3));
    ASSERT_TRUE(pb.RerollToPatternLine(1, 1));
    EXPECT_TRUE(pb.FramePending);
    // Position 2 line 1 is decoded on tick 11 (four 2-line patterns at speed 2).
    EXPECT_EQ(run[10].Position, 2);
    EXPECT_EQ(run[10].Line, 1);
    for (int k = 0; k < 2; ++k) {
        if (k > 0) pb.Tick();
        EXPECT_EQ(pb.Player().Registers(1).R, run[static_cast<std::size_t>(10 + k)].Regs.R) << k;
    }
    // Then pattern 3 repeats.
    pb.Tick();
    EXPECT_EQ(pb.Player().Chip(1).CurrentPattern, 3);
    EXPECT_EQ(pb.Player().Chip(1).PlayingLine(), 0);
    EXPECT_FALSE(pb.RerollToPatternLine(1, 2));  // beyond the pattern
}

TEST(Playback, PairFollowsByTickCountAndAShorterSongFallsSilent) {
    TModule first = Song("Speed=1\nPlayOrder=0,1,2,3");
    TModule second = Song("Speed=2\nPlayOrder=3");
    for (bool looping : {false, true}) {
        TPlayback pb;
        pb.SetPlayingSet(&first, &second);
        pb.SetLooping(looping);
        ASSERT_EQ(pb.ChipCount(), 2);
        // Position 2 of the first song starts on tick 5; at speed 2 the
        // second song's two lines last 4 ticks.
        ASSERT_TRUE(pb.RerollToPos(1, 2));
        EXPECT_EQ(pb.Player().Chip(1).IntCnt, 5);
        EXPECT_EQ(pb.Finished(2), !looping);
        if (looping) {
            EXPECT_EQ(pb.Player().Chip(2).IntCnt, 5);
            EXPECT_EQ(pb.Player().Chip(2).PlayingLine(), 0);
            EXPECT_NE(Amplitude(pb, 2, 0), 0);
        } else {
            EXPECT_EQ(Amplitude(pb, 2, 0), 0);
            EXPECT_TRUE(pb.Tick());  // the first chip plays on
            EXPECT_EQ(Amplitude(pb, 2, 0), 0);
        }
    }
    // A partner without positions does not join the set.
    TModule none = second;
    none.Positions.Length = 0;
    TPlayback pb;
    pb.SetPlayingSet(&first, &none);
    EXPECT_EQ(pb.ChipCount(), 1);
}

}  // namespace
}  // namespace brisko

// SQ-Tracker modules on a hand-made memory image.
#include <gtest/gtest.h>

#include "formats/importers2.h"
#include "formats/importtest.h"

namespace brisko {
namespace {

using test::HexFixture;

test::TImported Read(TModuleBuffer buf) {
    int code = 11;
    PrepareSQTrackerModule(buf, code);
    return test::Import(ReadSQTrackerModule, buf);
}

using test::Cell;

TEST(SQTracker, PositionRecordsArePatterns) {
    const test::TImported r = Read(HexFixture("sqt/image.hex"));
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    EXPECT_EQ(m.Speed, 6);
    ASSERT_EQ(m.Positions.Length, 3);
    // The third record repeats the first: they share a pattern.
    EXPECT_EQ(m.Positions.Value[0], 0);
    EXPECT_EQ(m.Positions.Value[1], 1);
    EXPECT_EQ(m.Positions.Value[2], 0);
    EXPECT_EQ(m.Positions.Loop, 1);
    EXPECT_FALSE(m.Patterns.find(2));
    EXPECT_EQ(m.Patterns[0]->Length, 4);

    // The record's first field drives channel C: note + transposition + 2.
    EXPECT_EQ(Cell(m, 0, 0, 2).Note, 0x30 + 2 + 2);
    EXPECT_EQ(Cell(m, 1, 0, 2).Note, 0x30 - 2 + 2);
    EXPECT_EQ(Cell(m, 0, 0, 2).Sample, 1);
    EXPECT_EQ(Cell(m, 0, 0, 2).Volume, 15);
    EXPECT_EQ(Cell(m, 0, 0, 2).EnvelopeType, 15);  // a note without ornament: none
    // A repeat code plays the last event on its line and the skipped ones.
    EXPECT_EQ(Cell(m, 0, 1, 2).Note, 52);
    EXPECT_EQ(Cell(m, 0, 2, 2).Note, 52);
    EXPECT_EQ(Cell(m, 0, 3, 2).Note, NoteRelease);

    // Channel B: the byte after the note gives sample, ornament and a
    // volume change, which its record does not allow.
    EXPECT_EQ(Cell(m, 0, 0, 1).Note, 0x24 + 2);
    EXPECT_EQ(Cell(m, 0, 0, 1).Sample, 2);
    EXPECT_EQ(Cell(m, 0, 0, 1).Ornament, 1);
    EXPECT_EQ(Cell(m, 0, 0, 1).Volume, 0);
    EXPECT_EQ(Cell(m, 0, 1, 1).Note, NoNote);
    EXPECT_EQ(Cell(m, 0, 3, 1).Note, 0x24 + 2 - 1);
    EXPECT_EQ(Cell(m, 0, 3, 1).Ornament, 1);

    // Channel A: the record's volume, its speed on line 0, a speed command.
    EXPECT_EQ(Cell(m, 0, 0, 0).Volume, 10);
    EXPECT_EQ(Cell(m, 0, 0, 0).Command, 11);
    EXPECT_EQ(Cell(m, 0, 0, 0).CommandParam, 6);
    EXPECT_EQ(Cell(m, 0, 1, 0).Command, 11);
    EXPECT_EQ(Cell(m, 0, 1, 0).CommandParam, 7);
}

TEST(SQTracker, SamplesAndOrnamentsRepeatBehindTheir32Ticks) {
    const test::TImported r = Read(HexFixture("sqt/image.hex"));
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    const TSample& s1 = *m.Samples[1];
    EXPECT_EQ(s1.Length, 33);
    EXPECT_EQ(s1.Loop, 32);
    EXPECT_EQ(s1.Items[32], TSampleTick{});
    EXPECT_EQ(s1.Items[0].Amplitude, 15);
    EXPECT_EQ(s1.Items[0].ToneShift, 5);
    EXPECT_TRUE(s1.Items[0].MixerTone);
    EXPECT_FALSE(s1.Items[0].MixerNoise);
    EXPECT_TRUE(s1.Items[1].EnvelopeEnabled);
    EXPECT_TRUE(s1.Items[1].MixerNoise);
    EXPECT_EQ(s1.Items[1].EnvNoiseShift, 7);

    const TSample& s2 = *m.Samples[2];
    EXPECT_EQ(s2.Length, 34);
    EXPECT_EQ(s2.Loop, 32);
    EXPECT_EQ(s2.Items[32].Amplitude, 4);
    EXPECT_EQ(s2.Items[33].Amplitude, 5);
    // Ornament 1 has no loop of its own and follows the sample it plays with.
    const TOrnament& o = *m.Ornaments[1];
    EXPECT_EQ(o.Length, 34);
    EXPECT_EQ(o.Loop, 32);
    EXPECT_EQ(o.Items[33], 5);
    EXPECT_FALSE(m.Ornaments.find(2));
}

}  // namespace
}  // namespace brisko

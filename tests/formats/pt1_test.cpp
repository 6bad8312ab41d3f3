// Pro Tracker 1 modules on hand-made files.
#include <gtest/gtest.h>

#include "formats/importers.h"
#include "formats/importtest.h"

namespace brisko {
namespace {

using test::HexFixture;
using test::Cell;
using test::Import;

// Cells are read as pattern, line, channel. Envelope periods sit on the pattern line instead,
// since the three channels share one.
TEST(ProTracker1, ChannelCodes) {
    const test::TImported r = Import(ReadProTracker1Module, HexFixture("pt1/codes.hex"));
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    EXPECT_EQ(m.Title, "PT1 TEST");
    EXPECT_EQ(m.Speed, 3);
    EXPECT_EQ(m.NoteTable, 1);
    ASSERT_EQ(m.Positions.Length, 2);
    EXPECT_EQ(m.Positions.Loop, 1);
    EXPECT_EQ(m.Patterns[0]->Length, 4);
    EXPECT_EQ(m.Patterns[1]->Length, 1);

    EXPECT_EQ(Cell(m, 0, 0, 0).Note, 64);
    EXPECT_EQ(Cell(m, 0, 0, 0).Sample, 2);
    EXPECT_EQ(Cell(m, 0, 0, 0).Volume, 1);  // 0xA1: volume 0 is taken as 1
    EXPECT_EQ(Cell(m, 0, 1, 0).Volume, 1);  // 0xA2
    EXPECT_EQ(Cell(m, 0, 1, 0).Note, 65);
    EXPECT_EQ(Cell(m, 0, 1, 0).Ornament, 3);
    EXPECT_EQ(Cell(m, 0, 1, 0).EnvelopeType, 15);
    const TChannelLine& env = Cell(m, 0, 2, 0);
    EXPECT_EQ(env.Note, NoNote);
    EXPECT_EQ(env.EnvelopeType, 2);
    EXPECT_EQ(env.Ornament, 3);  // the envelope keeps the channel's ornament
    EXPECT_EQ(m.Patterns[0]->Items[2].Envelope, 0x1234);
    EXPECT_EQ(Cell(m, 0, 3, 0).Note, NoteRelease);
    EXPECT_EQ(Cell(m, 0, 3, 0).Command, 11);
    EXPECT_EQ(Cell(m, 0, 3, 0).CommandParam, 4);
    // Note 0 is a real pitch, the lowest one. Cells without a note hold NoNote, so a zero must not
    // be read as empty.
    EXPECT_EQ(Cell(m, 0, 0, 1).Note, 0);
}

TEST(ProTracker1, InstrumentsThePatternsUse) {
    const test::TImported r = Import(ReadProTracker1Module, HexFixture("pt1/codes.hex"));
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    // Channels B and C play notes before any sample code: on sample 1.
    EXPECT_TRUE(m.Samples.find(1));
    EXPECT_FALSE(m.Samples.find(3));
    const TSample* s = m.Samples.find(2);
    ASSERT_TRUE(s);
    // Four ticks with the loop at index 1: tick 0 plays once, then ticks 1 to 3 repeat.
    EXPECT_EQ(s->Length, 4);
    EXPECT_EQ(s->Loop, 1);
    EXPECT_EQ(s->Items[0].ToneShift, 0x10);
    EXPECT_TRUE(s->Items[0].MixerNoise);
    EXPECT_EQ(s->Items[1].ToneShift, 0x100);
    EXPECT_EQ(s->Items[1].EnvNoiseShift, -1);
    EXPECT_EQ(s->Items[2].ToneShift, -1);
    EXPECT_FALSE(s->Items[2].MixerTone);
    EXPECT_FALSE(s->Items[2].MixerNoise);
    EXPECT_TRUE(s->Items[3].EnvelopeEnabled);

    const TOrnament* o = m.Ornaments.find(3);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->Length, 4);
    EXPECT_EQ(o->Loop, 1);
    EXPECT_EQ(o->Items[2], 24);
    // Index 4 is the first step past the length of 4, and it must stay zero.
    EXPECT_EQ(o->Items[4], 0);
}

TEST(ProTracker1, SampleOutsideTheLimitsIsLeftOut) {
    TModuleBuffer buf = HexFixture("pt1/codes.hex");
    // 0xA0 holds the length of sample 2. The longest sample has 64 ticks, so 65 is the first
    // length to be refused.
    buf.Bytes[0xA0] = 65;
    const test::TImported r = Import(ReadProTracker1Module, buf);
    ASSERT_TRUE(r.Checked);
    EXPECT_FALSE(r.Module.Samples.find(2));
    // Its ornament falls back to 32 steps.
    ASSERT_TRUE(r.Module.Ornaments.find(3));
    EXPECT_EQ(r.Module.Ornaments.find(3)->Length, 32);
    EXPECT_EQ(r.Module.Ornaments.find(3)->Loop, 0);

    // A length of zero is refused as well, which checks the lower limit on the same buffer.
    buf.Bytes[0xA0] = 0;
    EXPECT_FALSE(Import(ReadProTracker1Module, buf).Module.Samples.find(2));
}

TEST(ProTracker1, LoopBehindTheEndIsCutBelowIt) {
    TModuleBuffer buf = HexFixture("pt1/codes.hex");
    // 0xA1 holds the loop of sample 2. With a length of 4 the last valid index is 3, so 9 becomes
    // 3. Ornament 3 takes its length and loop from the same two bytes, so it changes along with
    // the sample.
    buf.Bytes[0xA1] = 9;
    const test::TImported r = Import(ReadProTracker1Module, buf);
    ASSERT_TRUE(r.Checked);
    EXPECT_EQ(r.Module.Samples.find(2)->Loop, 3);
    EXPECT_EQ(r.Module.Ornaments.find(3)->Loop, 3);
}

}  // namespace
}  // namespace brisko

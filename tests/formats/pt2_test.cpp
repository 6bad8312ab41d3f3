// Pro Tracker 2 modules on hand-made files.
#include <gtest/gtest.h>

#include "formats/importers.h"
#include "formats/importtest.h"

namespace brisko {
namespace {

using test::HexFixture;
using test::Cell;
using test::Import;

// 0x70 ends the group: read as a modifier, the note that follows would be
// taken into line 0 and the channels would fall out of step.
TEST(ProTracker2, Code70IsAnEmptyLineThatEndsTheGroup) {
    const test::TImported r = Import(ReadProTracker2Module, HexFixture("pt2/groups.hex"));
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    EXPECT_EQ(Cell(m, 0, 0, 0).Note, NoNote);
    EXPECT_EQ(Cell(m, 0, 2, 0).Note, 12);
    EXPECT_EQ(m.Patterns[0]->Length, 4);
    EXPECT_EQ(m.Patterns[1]->Length, 1);
}

TEST(ProTracker2, ChannelCodes) {
    const test::TImported r = Import(ReadProTracker2Module, HexFixture("pt2/groups.hex"));
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    EXPECT_EQ(m.Title, "RULE ONE");
    EXPECT_EQ(m.Speed, 3);
    ASSERT_EQ(m.Positions.Length, 2);
    EXPECT_EQ(m.Positions.Loop, 1);

    EXPECT_EQ(Cell(m, 0, 0, 1).Note, 0);
    EXPECT_EQ(Cell(m, 0, 0, 1).Sample, 1);
    // Command 2 is the slide with a negative step. The sign lives in the command number, so the
    // parameter holds only the size, 2, and the delay is 1.
    const TChannelLine& glide = Cell(m, 0, 1, 1);
    EXPECT_EQ(glide.Note, 1);
    EXPECT_EQ(glide.Command, 2);
    EXPECT_EQ(glide.CommandDelay, 1);
    EXPECT_EQ(glide.CommandParam, 2);
    // Note, ornament and envelope type belong to the cell, while the period 0x1234 belongs to the
    // whole line.
    const TChannelLine& env = Cell(m, 0, 3, 1);
    EXPECT_EQ(env.Note, 2);
    EXPECT_EQ(env.Ornament, 5);
    EXPECT_EQ(env.EnvelopeType, 2);
    EXPECT_EQ(m.Patterns[0]->Items[3].Envelope, 0x1234);
    EXPECT_EQ(Cell(m, 0, 2, 2).EnvelopeType, 15);

    const int noise[] = {0, 28, 28, 28};
    for (int line = 0; line < 4; ++line) EXPECT_EQ(m.Patterns[0]->Items[static_cast<std::size_t>(line)].Noise, noise[line]);
    EXPECT_EQ(m.Patterns[1]->Items[0].Noise, 0);
}

TEST(ProTracker2, SamplesAndOrnaments) {
    const test::TImported r = Import(ReadProTracker2Module, HexFixture("pt2/groups.hex"));
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    const TSample* s = m.Samples.find(1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Length, 2);
    EXPECT_EQ(s->Loop, 1);
    // The first tick has everything switched on. Its tone shift of 0x123 needs more than eight
    // bits, so losing the high part would show here.
    const TSampleTick& a = s->Items[0];
    EXPECT_TRUE(a.MixerNoise);
    EXPECT_TRUE(a.MixerTone);
    EXPECT_EQ(a.EnvNoiseShift, 3);
    EXPECT_EQ(a.ToneShift, 0x123);
    EXPECT_EQ(a.Amplitude, 15);
    EXPECT_TRUE(a.EnvelopeEnabled);
    // The second tick is the opposite case, with both mixer flags off and a negative tone shift.
    const TSampleTick& b = s->Items[1];
    EXPECT_FALSE(b.MixerNoise);
    EXPECT_FALSE(b.MixerTone);
    EXPECT_EQ(b.EnvNoiseShift, 0);
    EXPECT_EQ(b.ToneShift, -5);
    EXPECT_EQ(b.Amplitude, 8);

    EXPECT_FALSE(m.Samples.find(2));  // 65 ticks do not fit
    ASSERT_TRUE(m.Samples.find(3));
    // 64 ticks is the longest sample that fits, and 63 is the last index its loop may take.
    EXPECT_EQ(m.Samples.find(3)->Length, 64);
    EXPECT_EQ(m.Samples.find(3)->Loop, 63);
    EXPECT_FALSE(m.Samples.find(4));  // no table entry

    const TOrnament* o = m.Ornaments.find(1);
    ASSERT_TRUE(o);
    // Ornaments may be far longer than samples: 255 steps, with the loop on the last one.
    EXPECT_EQ(o->Length, 255);
    EXPECT_EQ(o->Loop, 254);
}

TEST(ProTracker2, FeaturesLevelAndHeaderFollowTheDetectSettings) {
    const TModuleBuffer buf = HexFixture("pt2/groups.hex");
    const test::TImported detected = Import(ReadProTracker2Module, buf);
    EXPECT_EQ(detected.Module.FeaturesLevel, 0);
    EXPECT_FALSE(detected.Module.NativeHeader);

    // With detection off the reader leaves the level and header style from the settings alone. The
    // level of 2 differs from the detected 0, so the two cases can't be confused.
    TCoreSettings keep;
    keep.DetectFeaturesLevel = false;
    keep.DetectModuleHeader = false;
    keep.FeaturesLevel = 2;
    const test::TImported kept = Import(ReadProTracker2Module, buf, keep);
    EXPECT_EQ(kept.Module.FeaturesLevel, 2);
    EXPECT_TRUE(kept.Module.NativeHeader);
}

// Pattern numbers are kept when they fit the module; beyond 84 the patterns
// are numbered in order of first use, and more than 85 are refused.
TEST(ProTracker2, PatternNumbersBeyondTheModuleRange) {
    TModuleBuffer buf = HexFixture("pt2/groups.hex");
    // The position list starts at byte 131 and ends with 0xFF. It becomes 100, 0, 100, so one
    // pattern is out of range and is used twice.
    buf.Bytes[131] = 100;
    buf.Bytes[132] = 0;
    buf.Bytes[133] = 100;
    buf.Bytes[134] = 0xFF;
    // Pattern 100's entry: the channels of pattern 1.
    for (int i = 0; i < 6; ++i) buf.Bytes[0x0100 + 600 + static_cast<std::size_t>(i)] = buf.Bytes[0x0106 + static_cast<std::size_t>(i)];
    // The pattern table starts at 0x0100 with six bytes per pattern, so entry 100 lies 600 bytes
    // in and entry 1 at 0x0106.
    const test::TImported r = Import(ReadProTracker2Module, buf);
    ASSERT_TRUE(r.Checked);
    ASSERT_EQ(r.Module.Positions.Length, 3);
    // Pattern 100 is met first and becomes 0, and pattern 0 becomes 1. The second use of 100 gets
    // the number it already has. The lengths below show that the contents moved with the numbers.
    EXPECT_EQ(r.Module.Positions.Value[0], 0);
    EXPECT_EQ(r.Module.Positions.Value[1], 1);
    EXPECT_EQ(r.Module.Positions.Value[2], 0);
    EXPECT_EQ(r.Module.Patterns[0]->Length, 1);  // pattern 100
    EXPECT_EQ(r.Module.Patterns[1]->Length, 4);  // pattern 0

    // The positions name 86 different patterns, 10 to 95, one more than the module can number. The
    // list and its end mark reach byte 217 and stay clear of the table at 0x0100.
    for (int i = 0; i < 86; ++i) buf.Bytes[131 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(i + 10);
    buf.Bytes[131 + 86] = 0xFF;
    const test::TImported refused = Import(ReadProTracker2Module, buf);
    EXPECT_FALSE(refused.Ok);
    EXPECT_NE(refused.Error.find("85"), std::string::npos) << refused.Error;
}

}  // namespace
}  // namespace brisko

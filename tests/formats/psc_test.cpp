// Pro Sound Creator modules on a hand-made file.
#include <gtest/gtest.h>

#include "formats/importers2.h"
#include "formats/importtest.h"

namespace brisko {
namespace {

using test::HexFixture;
using test::Import;

using test::Cell;

TEST(ProSoundCreator, PositionRecordsAndChannelCodes) {
    const test::TImported r = Import(ReadProSoundCreatorModule, HexFixture("psc/song.hex"));
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    EXPECT_EQ(m.Title, "THE TITLE");
    EXPECT_EQ(m.Author, "THE AUTHOR");
    EXPECT_EQ(m.Speed, 5);
    ASSERT_EQ(m.Positions.Length, 2);
    EXPECT_EQ(m.Positions.Loop, 1);
    EXPECT_EQ(m.Patterns[0]->Length, 4);

    // Envelope mode: every note starts the envelope that channel B chose.
    EXPECT_EQ(Cell(m, 0, 0, 0).Note, 0x30);
    EXPECT_EQ(Cell(m, 0, 0, 0).Sample, 1);
    EXPECT_EQ(Cell(m, 0, 0, 0).EnvelopeType, 12);
    EXPECT_EQ(Cell(m, 0, 0, 0).Ornament, 1);
    EXPECT_EQ(m.Patterns[0]->Items[0].Envelope, 0x34);
    // 0x6F: this note plays with ornament 0 (empty: none); the next goes
    // back to the channel's ornament.
    EXPECT_EQ(Cell(m, 0, 1, 0).Note, 0x31);
    EXPECT_EQ(Cell(m, 0, 1, 0).Ornament, 0);
    EXPECT_EQ(Cell(m, 0, 1, 0).EnvelopeType, 12);
    EXPECT_EQ(Cell(m, 0, 2, 0).Ornament, 1);
    // The noise base of channel B goes into every line's noise column.
    EXPECT_EQ(m.Patterns[0]->Items[0].Noise, 5);
    EXPECT_EQ(m.Patterns[0]->Items[3].Noise, 5);

    // The volume slide becomes volumes line by line (speed 5, step -5).
    EXPECT_EQ(Cell(m, 0, 0, 2).Volume, 15);
    EXPECT_EQ(Cell(m, 0, 1, 2).Volume, 14);
    EXPECT_EQ(Cell(m, 0, 3, 2).Volume, 12);
    EXPECT_EQ(Cell(m, 1, 0, 2).Note, 0x40);
    EXPECT_EQ(Cell(m, 1, 0, 2).Volume, 11);
}

TEST(ProSoundCreator, SamplesAndOrnaments) {
    const test::TImported r = Import(ReadProSoundCreatorModule, HexFixture("psc/song.hex"));
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    const TSample& s = *m.Samples[1];
    EXPECT_EQ(s.Length, 4);
    EXPECT_EQ(s.Loop, 3);
    EXPECT_EQ(s.Items[3], TSampleTick{});
    EXPECT_EQ(s.Items[0].ToneShift, 1);
    EXPECT_TRUE(s.Items[0].ToneAccumulation);
    EXPECT_FALSE(s.Items[0].MixerNoise);
    EXPECT_FALSE(s.Items[0].EnvelopeEnabled);
    EXPECT_TRUE(s.Items[1].AmplitudeSliding);
    EXPECT_TRUE(s.Items[1].AmplitudeSlideUp);
    const TSample& s2 = *m.Samples[2];
    EXPECT_EQ(s2.Length, 1);
    EXPECT_TRUE(s2.Items[0].EnvelopeEnabled);
    EXPECT_EQ(s2.Items[0].EnvNoiseShift, 3);
    const TOrnament& o = *m.Ornaments[1];
    ASSERT_EQ(o.Length, 3);
    EXPECT_EQ(o.Loop, 1);
    EXPECT_EQ(o.Items[0], 12);
    EXPECT_EQ(o.Items[1], 0);
    EXPECT_EQ(o.Items[2], 12);
    EXPECT_FALSE(m.Ornaments.find(2));  // the empty one is no ornament
}

TEST(ProSoundCreator, OldFilesHoldAbsoluteOffsets) {
    TModuleBuffer buf = HexFixture("psc/song.hex");
    buf.Bytes[8] = '3';
    for (std::size_t n = 0; n < 32; ++n) {
        const auto move = [&](std::size_t at, int by) {
            const uint16_t w = static_cast<uint16_t>(buf.Word(at) + by);
            buf.Bytes[at] = static_cast<uint8_t>(w);
            buf.Bytes[at + 1] = static_cast<uint8_t>(w >> 8);
        };
        move(76 + 2 * n, 76);
        move(0x8C + 2 * n, 0x8C);
    }
    const test::TImported a = Import(ReadProSoundCreatorModule, HexFixture("psc/song.hex"));
    const test::TImported b = Import(ReadProSoundCreatorModule, buf);
    ASSERT_TRUE(b.Checked);
    EXPECT_TRUE(a.Module.sameContent(b.Module));
}

}  // namespace
}  // namespace brisko

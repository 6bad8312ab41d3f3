// Pro Sound Maker modules on a hand-made file.
#include <gtest/gtest.h>

#include "formats/importers2.h"
#include "formats/importtest.h"

namespace brisko {
namespace {

using test::HexFixture;
using test::Import;

using test::Cell;

TEST(ProSoundMaker, ChannelCodes) {
    const test::TImported r = Import(ReadProSoundMakerModule, HexFixture("psm/song.hex"));
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    EXPECT_EQ(m.Title, "MY PSM SONG");
    EXPECT_EQ(m.Speed, 4);
    ASSERT_EQ(m.Positions.Length, 2);
    EXPECT_EQ(m.Positions.Loop, 1);
    EXPECT_EQ(m.Patterns[0]->Length, 6);
    EXPECT_EQ(Cell(m, 0, 0, 0).Command, 11);
    EXPECT_EQ(Cell(m, 0, 0, 0).CommandParam, 4);

    // Notes are steps down from the note before, from D-5 in each pattern.
    EXPECT_EQ(Cell(m, 0, 0, 0).Note, 41);
    EXPECT_EQ(Cell(m, 0, 1, 0).Note, NoNote);
    EXPECT_EQ(Cell(m, 0, 2, 0).Note, 41);
    EXPECT_EQ(Cell(m, 0, 3, 0).Note, 36);
    EXPECT_EQ(Cell(m, 0, 4, 0).Note, NoNote);
    EXPECT_EQ(Cell(m, 0, 5, 0).Note, 39);
    EXPECT_EQ(Cell(m, 1, 0, 0).Note, 43);  // transposed by 2
    EXPECT_EQ(Cell(m, 0, 0, 0).Ornament, 1);
    EXPECT_EQ(Cell(m, 0, 0, 0).EnvelopeType, 15);

    // Envelope as note: the period follows the note; below 1 goes round to
    // 96, which plays as B-8.
    EXPECT_EQ(Cell(m, 0, 2, 1).Note, 95);
    EXPECT_EQ(Cell(m, 0, 2, 1).EnvelopeType, 10);
    EXPECT_EQ(m.Patterns[0]->Items[2].Envelope, 1);
    EXPECT_EQ(Cell(m, 0, 4, 1).Note, NoteRelease);
    EXPECT_EQ(Cell(m, 0, 5, 1).Note, NoNote);  // after its end the channel rests

    // An ornament without offsets is none; 0xA0 turns ornament and envelope off.
    EXPECT_EQ(Cell(m, 0, 0, 2).Note, 50);
    EXPECT_EQ(Cell(m, 0, 0, 2).Ornament, 0);
    EXPECT_EQ(Cell(m, 0, 0, 2).EnvelopeType, 15);
    EXPECT_EQ(Cell(m, 0, 1, 2).Note, 48);
    EXPECT_EQ(m.Ornaments[1]->Length, 2);
    EXPECT_EQ(m.Ornaments[1]->Loop, 1);
    EXPECT_FALSE(m.Ornaments.find(2));
}

// Each (sample, volume) pair is a sample of its own: the volume lowers the
// amplitudes, the decay of the loop is spelled out tick by tick.
TEST(ProSoundMaker, SampleAndVolumePairs) {
    const test::TImported r = Import(ReadProSoundMakerModule, HexFixture("psm/song.hex"));
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    const TSample& a = *m.Samples[Cell(m, 0, 0, 0).Sample];
    ASSERT_EQ(a.Length, 13);
    EXPECT_EQ(a.Loop, 12);
    const int expected[] = {13, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    for (int t = 0; t < 13; ++t) EXPECT_EQ(a.Items[static_cast<std::size_t>(t)].Amplitude, expected[t]) << t;
    EXPECT_FALSE(a.Items[0].MixerNoise);
    EXPECT_TRUE(a.Items[0].ToneAccumulation);

    const TSample& c = *m.Samples[Cell(m, 0, 0, 2).Sample];
    EXPECT_EQ(c.Items[0].Amplitude, 14);
    EXPECT_NE(Cell(m, 0, 0, 2).Sample, Cell(m, 0, 0, 0).Sample);

    const TSample& b = *m.Samples[Cell(m, 0, 2, 1).Sample];
    EXPECT_EQ(b.Length, 1);
    EXPECT_FALSE(b.Items[0].MixerTone);
    EXPECT_TRUE(b.Items[0].EnvelopeEnabled);
    EXPECT_EQ(b.Items[0].ToneShift, 32);
    EXPECT_EQ(b.Items[0].Amplitude, 15);
    for (const TPatternLine& row : m.Patterns[0]->Items)
        for (const TChannelLine& cell : row.Channel) EXPECT_EQ(cell.Volume, 0);
}

// More pairs than a module holds samples: the pairs played least give way to
// their sample at full volume and the volume column.
TEST(ProSoundMaker, TooManyPairsUseTheVolumeColumn) {
    TModuleBuffer buf = HexFixture("psm/song.hex");
    buf.Bytes[0x29] = 0x00;  // channel A at 0x0100
    buf.Bytes[0x2A] = 0x01;
    std::size_t at = 0x0100;
    buf.Bytes[at++] = 0xB8;
    for (int sample = 0; sample < 3; ++sample)
        for (int volume = 1; volume <= 15; ++volume) {
            if (sample == 2 && volume < 13) continue;
            // The first pairs are played twice, the rest once.
            for (int times = sample == 0 ? 2 : 1; times > 0; --times) {
                buf.Bytes[at++] = static_cast<uint8_t>(0x90 + volume);
                buf.Bytes[at++] = static_cast<uint8_t>(0x61 + sample);
                buf.Bytes[at++] = 0x00;
            }
        }
    buf.Bytes[at++] = 0xFF;
    buf.Length = at;
    const test::TImported r = Import(ReadProSoundMakerModule, buf);
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    int samples = 0;
    for (int n = 1; n <= MaxSampleNumber; ++n) samples += m.Samples.find(n) != nullptr;
    EXPECT_EQ(samples, MaxSampleNumber);
    // Every note now says its volume: 15 for the pairs kept exact.
    const TChannelLine& first = Cell(m, 0, 0, 0);
    EXPECT_EQ(first.Volume, 15);
    EXPECT_EQ(m.Samples[first.Sample]->Items[0].Amplitude, 1);  // sample 0 at volume 1
    // Sample 2 at volume 13, played once, plays sample 2 at full volume
    // with 13 in the volume column.
    ASSERT_EQ(m.Patterns[0]->Length, 48);
    const TChannelLine& quiet = Cell(m, 0, 45, 0);
    EXPECT_EQ(quiet.Volume, 13);
    EXPECT_EQ(m.Samples[quiet.Sample]->Items[0].Amplitude, 12);
    EXPECT_EQ(Cell(m, 0, 47, 0).Sample, quiet.Sample);
}

}  // namespace
}  // namespace brisko

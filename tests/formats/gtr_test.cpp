// Global Tracker modules on hand-made files.
#include <gtest/gtest.h>

#include "formats/importers2.h"
#include "formats/importtest.h"

namespace brisko {
namespace {

using test::HexFixture;
using test::Import;

const TChannelLine& Cell(const TModule& m, int line, int channel) {
    return m.Patterns[0]->Items[static_cast<std::size_t>(line)].Channel[static_cast<std::size_t>(channel)];
}

TEST(GlobalTracker, Version16CodesOnTheLine) {
    const test::TImported r = Import(ReadGlobalTrackerModule, HexFixture("gtr/v16.hex"));
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    EXPECT_EQ(m.Speed, 3);
    EXPECT_EQ(m.Title, "TEST SONG");
    ASSERT_EQ(m.Positions.Length, 2);
    EXPECT_EQ(m.Positions.Loop, 1);
    EXPECT_EQ(m.Patterns[0]->Length, 6);

    const TChannelLine& first = Cell(m, 0, 0);
    EXPECT_EQ(first.Note, 36);
    EXPECT_EQ(first.Sample, 1);
    EXPECT_EQ(first.EnvelopeType, 5);
    EXPECT_EQ(first.Ornament, 1);  // the envelope keeps the channel's ornament
    EXPECT_EQ(m.Patterns[0]->Items[0].Envelope, 0x20);
    // A release followed by a note plays both: the note sounds on that line.
    EXPECT_EQ(Cell(m, 1, 0).Note, 48);
    // In envelope mode an ornament leaves the running envelope alone ...
    EXPECT_EQ(Cell(m, 2, 0).Note, 38);
    EXPECT_EQ(Cell(m, 2, 0).Ornament, 2);
    EXPECT_EQ(Cell(m, 2, 0).EnvelopeType, 0);
    EXPECT_EQ(Cell(m, 3, 0).Note, NoNote);
    // ... except ornament 0, which needs the envelope type: the last one.
    EXPECT_EQ(Cell(m, 4, 0).EnvelopeType, 5);
    EXPECT_EQ(m.Patterns[0]->Items[4].Envelope, 0x20);
    EXPECT_EQ(Cell(m, 5, 0).Note, NoteRelease);
    // A group's skip holds for that group only.
    EXPECT_EQ(Cell(m, 0, 1).Note, 48);
    EXPECT_EQ(Cell(m, 1, 1).Note, NoNote);
    EXPECT_EQ(Cell(m, 2, 1).Note, 50);
    EXPECT_EQ(Cell(m, 3, 1).Note, 52);
    EXPECT_EQ(Cell(m, 0, 2).Volume, 5);

    const TSample* s = m.Samples.find(1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Length, 2);
    EXPECT_EQ(s->Items[0].ToneShift, 1);
    EXPECT_FALSE(s->Items[0].MixerNoise);
    EXPECT_TRUE(s->Items[1].EnvelopeEnabled);
    EXPECT_TRUE(s->Items[1].MixerNoise);
    EXPECT_EQ(s->Items[1].ToneShift, -1);
    ASSERT_TRUE(m.Ornaments.find(2));
    EXPECT_EQ(m.Ornaments[2]->Loop, 1);
    EXPECT_EQ(m.Ornaments[2]->Items[1], 7);
}

TEST(GlobalTracker, OlderVersionsEndTheGroupAtARelease) {
    TModuleBuffer buf = HexFixture("gtr/v16.hex");
    buf.Bytes[4] = 0x0F;
    const test::TImported r = Import(ReadGlobalTrackerModule, buf);
    ASSERT_TRUE(r.Checked);
    EXPECT_EQ(Cell(r.Module, 1, 0).Note, NoteRelease);
    EXPECT_EQ(Cell(r.Module, 2, 0).Note, 48);
    // Outside version 16 an ornament ends envelope mode.
    EXPECT_EQ(Cell(r.Module, 3, 0).EnvelopeType, 15);
}

TEST(GlobalTracker, PatternWithoutEndMarkerStopsAfter66Lines) {
    TModuleBuffer buf = HexFixture("gtr/v16.hex");
    // Channel A: one note, then a skip of 63 and no end marker.
    const uint8_t a[] = {0x24, 0xBF, 0xD0};
    std::copy(std::begin(a), std::end(a), buf.Bytes.begin() + 0x300);
    std::fill(buf.Bytes.begin() + 0x303, buf.Bytes.begin() + 0x310, 0);
    const test::TImported r = Import(ReadGlobalTrackerModule, buf);
    ASSERT_TRUE(r.Checked);
    EXPECT_EQ(r.Module.Patterns[0]->Length, 66);
}

}  // namespace
}  // namespace brisko

// Fast Tracker modules on hand-made files.
#include <gtest/gtest.h>

#include "formats/importers2.h"
#include "formats/importtest.h"

namespace brisko {
namespace {

using test::HexFixture;
using test::Import;

using test::Cell;

// Both patterns hold the same notes an octave apart: 12 and 13 in pattern 0, 0 and 1 in pattern 1.
// The third position goes back to pattern 0, so a transposition already met gets no new pattern.
TEST(FastTracker, EachTranspositionOfAPatternIsAPattern) {
    const test::TImported r = Import(ReadFastTrackerModule, HexFixture("ftc/song.hex"));
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    EXPECT_EQ(m.Title, "SONG TITLE");
    EXPECT_EQ(m.Author, "BY SOMEONE");
    EXPECT_EQ(m.NoteTable, 2);
    EXPECT_EQ(m.Speed, 4);
    ASSERT_EQ(m.Positions.Length, 3);
    EXPECT_EQ(m.Positions.Value[1], 1);
    EXPECT_EQ(m.Positions.Value[2], 0);
    EXPECT_EQ(m.Positions.Loop, 1);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(m.Patterns[p]->Length, 9);
        EXPECT_EQ(Cell(m, p, 0, 0).Note, 12 - 12 * p);
        EXPECT_EQ(Cell(m, p, 5, 0).Note, 13 - 12 * p);
    }
}

// Reads cells of all codes from one fixture, so the line numbers depend on the skips before them;
// a wrong skip shows up as notes on the wrong lines.
TEST(FastTracker, ChannelCodes) {
    const test::TImported r = Import(ReadFastTrackerModule, HexFixture("ftc/song.hex"));
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    EXPECT_EQ(Cell(m, 0, 0, 0).Volume, 15);
    EXPECT_EQ(Cell(m, 0, 0, 0).Sample, 1);
    // A release sets no skip: after it the next group is on the next line.
    EXPECT_EQ(Cell(m, 0, 4, 0).Note, NoteRelease);
    EXPECT_EQ(Cell(m, 0, 5, 0).Note, 13);
    EXPECT_EQ(Cell(m, 0, 8, 0).Note, 16);
    EXPECT_EQ(Cell(m, 0, 8, 0).EnvelopeType, 1);
    EXPECT_EQ(m.Patterns[0]->Items[8].Envelope, 0x10);

    EXPECT_EQ(Cell(m, 0, 0, 1).Command, 2);
    EXPECT_EQ(Cell(m, 0, 0, 1).CommandDelay, 1);
    EXPECT_EQ(Cell(m, 0, 0, 1).CommandParam, 2);
    EXPECT_EQ(Cell(m, 0, 1, 1).Command, 3);
    EXPECT_EQ(Cell(m, 0, 1, 1).CommandParam, 5);
    EXPECT_EQ(Cell(m, 0, 3, 1).Command, 11);
    EXPECT_EQ(Cell(m, 0, 3, 1).CommandParam, 6);
    EXPECT_EQ(m.Patterns[0]->Items[1].Noise, 0);
    EXPECT_EQ(m.Patterns[0]->Items[2].Noise, 7);
    EXPECT_EQ(m.Patterns[0]->Items[8].Noise, 7);

    const TSample& s = *m.Samples[1];
    EXPECT_EQ(s.Length, 2);
    EXPECT_EQ(s.Items[0].ToneShift, -1);
    EXPECT_TRUE(s.Items[0].ToneAccumulation);
    EXPECT_FALSE(s.Items[0].MixerNoise);
    EXPECT_EQ(s.Items[1].EnvNoiseShift, 5);
    EXPECT_TRUE(s.Items[1].EnvNoiseAccumulation);
    EXPECT_EQ(s.Items[1].ToneShift, 16);
    EXPECT_TRUE(s.Items[1].AmplitudeSliding);
    EXPECT_TRUE(s.Items[1].AmplitudeSlideUp);
    EXPECT_TRUE(s.Items[1].EnvelopeEnabled);
    EXPECT_FALSE(m.Samples.find(2));  // sample 1 of the file is never played
}

// Ornaments: an empty one is none, identical ones share a number, and one
// that is never heard takes no number at all.
TEST(FastTracker, OrnamentsThatAreHeard) {
    const test::TImported r = Import(ReadFastTrackerModule, HexFixture("ftc/song.hex"));
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    EXPECT_EQ(Cell(m, 0, 0, 0).Ornament, 0);
    EXPECT_EQ(Cell(m, 0, 0, 0).EnvelopeType, 15);
    EXPECT_EQ(Cell(m, 0, 5, 0).Ornament, 1);
    EXPECT_EQ(Cell(m, 0, 6, 0).Ornament, 1);
    EXPECT_EQ(Cell(m, 0, 7, 0).Ornament, 0);
    const TOrnament& o = *m.Ornaments[1];
    EXPECT_EQ(o.Length, 3);
    EXPECT_EQ(o.Items[1], 3);
    EXPECT_EQ(o.Items[2], 7);
    EXPECT_FALSE(m.Ornaments.find(2));
}

TEST(FastTracker, MoreOrnamentsThanAModuleHoldsAreRefused) {
    TModuleBuffer buf = HexFixture("ftc/song.hex");
    // Channels B and C play ornaments 4..20, each different (channel C now
    // starts at 0x0240).
    buf.Bytes[0x01FC] = 0x40;
    // 17 ornaments in all, which alone exceed the limit of 15: 4 to 12 go to channel B from
    // 0x0220, and 13 to 20 to channel C from 0x0240. Two bytes are written for each.
    for (int o = 4; o <= 20; ++o) {
        const std::size_t at = o <= 12 ? 0x0220 + 2 * static_cast<std::size_t>(o - 4)
                                       : 0x0240 + 2 * static_cast<std::size_t>(o - 13);
        // The code selects the ornament by number: 0xD0 for 4 up to 0xE0 for 20.
        buf.Bytes[at] = static_cast<uint8_t>(0xCC + o);
        buf.Bytes[at + 1] = 0x70;
        // Ornament data is laid out 5 bytes apart, from 0x0414 for number 4 to 0x0464 for number
        // 20. The table at 0x92 gets its offset, low byte first.
        const std::size_t data = 0x0400 + 5 * static_cast<std::size_t>(o);
        buf.Bytes[0x92 + 2 * static_cast<std::size_t>(o)] = static_cast<uint8_t>(data);
        buf.Bytes[0x93 + 2 * static_cast<std::size_t>(o)] = static_cast<uint8_t>(data >> 8);
        // This byte makes the ornaments differ; identical ones would share a number and the limit
        // would not be passed.
        buf.Bytes[data + 4] = static_cast<uint8_t>(o);
    }
    // The new data ends at 0x0468, and the length has to cover it for the reader to see it.
    buf.Length = 0x0500;
    const test::TImported r = Import(ReadFastTrackerModule, buf);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, "The module uses 19 different ornaments; a module holds at most 15.");
}

// Some files are memory images saved after the player had turned the
// pointers of its tables into addresses.
TEST(FastTracker, ImagesImportLikeFiles) {
    const TModuleBuffer file = HexFixture("ftc/song.hex");
    TModuleBuffer image = file;
    // Adds the load address 0xC000 to one pointer in place, wrapping at 16 bits.
    const auto move = [&](std::size_t at) {
        const uint16_t w = static_cast<uint16_t>(image.Word(at) + 0xC000);
        image.Bytes[at] = static_cast<uint8_t>(w);
        image.Bytes[at + 1] = static_cast<uint8_t>(w >> 8);
    };
    // The list ends with 0xFFFF, which must stay unmoved or its end would be lost.
    for (std::size_t at = 0x01EC; image.Word(at) != 0xFFFF; at += 2) move(at);
    // Two adjoining tables of 32 and 33 words; the second starts at 0x52 + 64 = 0x92, the ornament
    // table patched in the test above.
    for (std::size_t n = 0; n < 32 + 33; ++n) move(0x52 + 2 * n);
    const test::TImported a = Import(ReadFastTrackerModule, file);
    const test::TImported b = Import(ReadFastTrackerModule, image);
    ASSERT_TRUE(b.Checked);
    // The plain file serves as the reference, so the reader has to take the 0xC000 off every moved
    // pointer.
    EXPECT_TRUE(a.Module.sameContent(b.Module));
}

}  // namespace
}  // namespace brisko

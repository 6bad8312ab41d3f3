// Sound Tracker modules on hand-made files.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/importers.h"
#include "formats/importtest.h"

namespace brisko {
namespace {

using test::HexFixture;
using test::Cell;
using test::Import;

// The positions name a single pattern at two transpositions. A pair of pattern and transposition
// becomes a pattern of its own, and a pair that returns is looked up again, so the third position
// has number 0 like the first.
TEST(SoundTracker, EachPatternAndTranspositionBecomesOnePattern) {
    const test::TImported r = Import(ReadSoundTrackerModule, HexFixture("stc/transpose.hex"));
    ASSERT_TRUE(r.Ok);
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    EXPECT_EQ(m.Speed, 6);
    EXPECT_EQ(m.NoteTable, 1);
    EXPECT_EQ(m.Title, "MY SONG           X!");
    EXPECT_EQ(m.Author, "");
    ASSERT_EQ(m.Positions.Length, 3);
    EXPECT_EQ(m.Positions.Value[0], 0);
    EXPECT_EQ(m.Positions.Value[1], 1);
    EXPECT_EQ(m.Positions.Value[2], 0);
    EXPECT_EQ(m.Positions.Loop, 0);
    ASSERT_TRUE(m.Patterns[0] && m.Patterns[1]);
    EXPECT_FALSE(m.Patterns[2]);

    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        // Both patterns come from the same lines, so the expected notes differ just by tr: 0 in
        // pattern 0 and 12 in pattern 1. Samples, ornaments and envelopes are not transposed.
        const int tr = 12 * p;
        EXPECT_EQ(m.Patterns[p]->Length, 8);
        EXPECT_EQ(Cell(m, p, 0, 0).Note, 12 + tr);
        EXPECT_EQ(Cell(m, p, 0, 0).Sample, 1);
        EXPECT_EQ(Cell(m, p, 1, 0).Note, NoNote);
        EXPECT_EQ(Cell(m, p, 2, 0).Note, NoteRelease);
        EXPECT_EQ(Cell(m, p, 4, 0).Note, 24 + tr);
        EXPECT_EQ(Cell(m, p, 4, 0).Ornament, 2);
        EXPECT_EQ(Cell(m, p, 4, 0).EnvelopeType, 15);
        EXPECT_EQ(Cell(m, p, 6, 0).Note, NoNote);
        EXPECT_EQ(Cell(m, p, 6, 0).EnvelopeType, 5);
        EXPECT_EQ(m.Patterns[p]->Items[6].Envelope, 0x20);
        EXPECT_EQ(Cell(m, p, 0, 1).Note, 48 + tr);
        EXPECT_EQ(Cell(m, p, 0, 2).Note, 95);  // 95 + 12 stays at the top
        EXPECT_EQ(Cell(m, p, 0, 2).EnvelopeType, 15);
        EXPECT_EQ(Cell(m, p, 0, 2).Ornament, 0);
        // 90 + 0 stays 90, while 90 + 12 = 102 is cut to the top note 95.
        EXPECT_EQ(Cell(m, p, 3, 2).Note, std::min(90 + tr, 95));
    }
}

// The repeat of start r and length rl covers ticks r .. r + rl; played after
// the 32 ticks it is moved behind them.
TEST(SoundTracker, RepeatStartsAtItsOwnTick) {
    const test::TImported r = Import(ReadSoundTrackerModule, HexFixture("stc/transpose.hex"));
    ASSERT_TRUE(r.Checked);
    const TSample* s = r.Module.Samples.find(1);
    ASSERT_TRUE(s);
    // The three repeated ticks follow the 32 own ones, so the length is 32 + 3 = 35 and the loop
    // points at the first copy, tick 32.
    EXPECT_EQ(s->Loop, 32);
    EXPECT_EQ(s->Length, 35);
    // The fixture numbers the sample's ticks through their tone shift, so the shift of a copied
    // tick tells which tick it was taken from.
    for (int t = 0; t < 32; ++t) EXPECT_EQ(s->Items[static_cast<std::size_t>(t)].ToneShift, t);
    // Ticks 5, 6 and 7 repeat; a repeat starting a tick early would copy 4, 5 and 6.
    EXPECT_EQ(s->Items[32].ToneShift, 5);
    EXPECT_EQ(s->Items[33].ToneShift, 6);
    EXPECT_EQ(s->Items[34].ToneShift, 7);
    EXPECT_EQ(s->Items[5].Amplitude, 15);
    EXPECT_FALSE(s->Items[5].MixerNoise);
    EXPECT_TRUE(s->Items[5].MixerTone);
    EXPECT_TRUE(s->Items[5].EnvelopeEnabled);

    // The ornament steps with the sample it was first played with.
    const TOrnament* o = r.Module.Ornaments.find(2);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->Loop, 32);
    EXPECT_EQ(o->Length, 35);
    EXPECT_EQ(o->Items[31], 31);
    EXPECT_EQ(o->Items[32], 5);
    EXPECT_EQ(o->Items[34], 7);
}

TEST(SoundTracker, SampleWithoutRepeatEndsInSilence) {
    const test::TImported r = Import(ReadSoundTrackerModule, HexFixture("stc/silent-end.hex"));
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    EXPECT_EQ(m.Title, "");
    EXPECT_FALSE(m.Samples.find(1));  // not used by any pattern
    const TSample* s = m.Samples.find(2);
    ASSERT_TRUE(s);
    // Without a repeat, one empty tick goes behind the 32 and loops onto itself, which keeps the
    // sample silent after its end.
    EXPECT_EQ(s->Length, 33);
    EXPECT_EQ(s->Loop, 32);
    EXPECT_EQ(s->Items[31].Amplitude, 15);
    EXPECT_EQ(s->Items[32], TSampleTick{});
    const TOrnament* o = m.Ornaments.find(1);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->Length, 32);
    EXPECT_EQ(o->Loop, 0);
    EXPECT_EQ(o->Items[4], 1);
    EXPECT_EQ(m.Patterns[0]->Length, 1);
}

TEST(SoundTracker, CompilerIdentifiersAreNoTitle) {
    TModuleBuffer buf = HexFixture("stc/silent-end.hex");
    for (const char* id : {"SONG BY ST COMPILE", "SONG BY MB COMPILE", "SONG BY ST-COMPILE", "SOUND TRACKER v1.1",
                           "S.T.FULL EDITION  ", "S.T.FULL EDITION \x7F", "SOUND TRACKER v1.3"}) {
        // The title starts at byte 7 and each identifier has exactly 18 characters, so the copy
        // leaves out the terminating zero and the bytes behind it stay as they were.
        std::memcpy(&buf.Bytes[7], id, 18);
        EXPECT_EQ(Import(ReadSoundTrackerModule, buf).Module.Title, "") << id;
    }
    // A matching beginning is not enough: with the first 17 characters of an identifier and
    // another last one, the text is kept as a title.
    std::memcpy(&buf.Bytes[7], "S.T.FULL EDITION X", 18);
    EXPECT_EQ(Import(ReadSoundTrackerModule, buf).Module.Title, "S.T.FULL EDITION X");
}

TEST(SoundTracker, MoreThan85PairsAreRefused) {
    TModuleBuffer buf = HexFixture("stc/silent-end.hex");
    // 86 positions: pattern 0 at 86 different transpositions.
    buf.Bytes[0x0700] = 85;
    // Positions are byte pairs of pattern and transposition, and the count byte before them holds
    // one less than their number. The last pair ends at 0x0702 + 2 * 85 = 0x07AC.
    for (int i = 0; i < 86; ++i) {
        buf.Bytes[0x0701 + 2 * i] = 0;
        buf.Bytes[0x0702 + 2 * i] = static_cast<uint8_t>(i);
    }
    // The pattern table and the channels move out of the way.
    buf.Bytes[5] = 0x00;
    buf.Bytes[6] = 0x09;
    // Pattern number 0, then the addresses of its three channels with the low byte first: 0x0A00,
    // 0x0A08 and 0x0A10.
    const uint8_t entry[] = {0, 0x00, 0x0A, 0x08, 0x0A, 0x10, 0x0A};
    std::memcpy(&buf.Bytes[0x0900], entry, sizeof entry);
    const uint8_t channelA[] = {0x61, 0x71, 0xA1, 0x00, 0xFF};
    std::memcpy(&buf.Bytes[0x0A00], channelA, sizeof channelA);
    buf.Bytes[0x0A08] = buf.Bytes[0x0A10] = 0x81;
    const test::TImported r = Import(ReadSoundTrackerModule, buf);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find("86"), std::string::npos) << r.Error;
    EXPECT_NE(r.Error.find("85"), std::string::npos) << r.Error;

    // 85 of them fit.
    buf.Bytes[0x0700] = 84;
    const test::TImported fit = Import(ReadSoundTrackerModule, buf);
    EXPECT_TRUE(fit.Ok);
    EXPECT_TRUE(fit.Checked);
    // Patterns are numbered from 0, so the 85th pair gets number 84.
    EXPECT_EQ(fit.Module.Positions.Value[84], 84);
}

TEST(SoundTracker, PatternMissingFromTheTableFailsTheModuleCheck) {
    TModuleBuffer buf = HexFixture("stc/silent-end.hex");
    buf.Bytes[0x0701] = 7;  // no pattern 7 anywhere up to the end of the buffer
    const test::TImported r = Import(ReadSoundTrackerModule, buf);
    // Reading itself succeeds, and the module check is what reports the position without a
    // pattern, so the two flags have to differ.
    EXPECT_TRUE(r.Ok);
    EXPECT_FALSE(r.Checked);
}

}  // namespace
}  // namespace brisko

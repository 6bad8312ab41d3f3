// ASC Sound Master modules on hand-made files.
#include <gtest/gtest.h>

#include "formats/importers.h"
#include "formats/importtest.h"

namespace brisko {
namespace {

using test::HexFixture;
using test::Cell;
using test::Import;

class AscCodes : public ::testing::Test {
protected:
    void SetUp() override {
        r = Import(ReadAscSoundMasterModule, HexFixture("asc/codes.hex"));
        ASSERT_TRUE(r.Checked);
    }
    const TModule& M() const { return r.Module; }
    test::TImported r;
};

TEST_F(AscCodes, TitleAndAuthorFromTheTitleBlock) {
    EXPECT_EQ(M().Title, "FIXTURE SONG");
    EXPECT_EQ(M().Author, "TESTER");
    EXPECT_EQ(M().Speed, 4);
    EXPECT_EQ(M().NoteTable, 1);
    EXPECT_EQ(M().Patterns[0]->Length, 8);
    EXPECT_EQ(M().Patterns[1]->Length, 5);
}

TEST_F(AscCodes, SamplesAreNumberedByFirstUse) {
    EXPECT_EQ(Cell(M(), 0, 0, 0).Sample, 1);  // sample 5
    EXPECT_EQ(Cell(M(), 0, 0, 1).Sample, 2);  // sample 7
    EXPECT_EQ(Cell(M(), 0, 0, 2).Sample, 1);
    EXPECT_EQ(Cell(M(), 1, 0, 1).Sample, 3);  // sample 9
    EXPECT_FALSE(M().Samples.find(4));

    const TSample* s = M().Samples.find(1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Length, 3);  // a tick of silence follows a sample that stops
    EXPECT_EQ(s->Loop, 2);
    EXPECT_EQ(s->Items[2], TSampleTick{});
    EXPECT_TRUE(s->Items[0].EnvelopeEnabled);
    EXPECT_EQ(s->Items[0].EnvNoiseShift, 3);
    EXPECT_EQ(s->Items[0].ToneShift, -2);
    EXPECT_TRUE(s->Items[0].ToneAccumulation);
    EXPECT_TRUE(s->Items[0].EnvNoiseAccumulation);
    EXPECT_FALSE(s->Items[1].MixerTone);
    EXPECT_FALSE(s->Items[1].MixerNoise);
    EXPECT_EQ(s->Items[1].Amplitude, 8);

    const TSample* slides = M().Samples.find(2);
    ASSERT_TRUE(slides);
    EXPECT_EQ(slides->Length, 2);
    EXPECT_EQ(slides->Loop, 0);
    EXPECT_TRUE(slides->Items[0].AmplitudeSliding);
    EXPECT_FALSE(slides->Items[0].AmplitudeSlideUp);
    EXPECT_TRUE(slides->Items[1].AmplitudeSliding);
    EXPECT_TRUE(slides->Items[1].AmplitudeSlideUp);

    ASSERT_TRUE(M().Samples.find(3));
    EXPECT_EQ(M().Samples.find(3)->Length, 1);
    EXPECT_EQ(M().Samples.find(3)->Items[0].ToneShift, 5);
}

// Ornament 3 (numbered 1 by first use) is a single 0 step: it goes, its uses
// become ornament 0, and the later ones move down.
TEST_F(AscCodes, SingleZeroOrnamentIsRemoved) {
    EXPECT_EQ(Cell(M(), 0, 0, 0).Ornament, 0);
    EXPECT_EQ(Cell(M(), 0, 0, 0).EnvelopeType, 15);
    EXPECT_EQ(Cell(M(), 0, 4, 0).Ornament, 1);
    EXPECT_EQ(Cell(M(), 0, 5, 0).Ornament, 2);
    EXPECT_EQ(Cell(M(), 1, 0, 0).Ornament, 0);

    const TOrnament* stable = M().Ornaments.find(1);
    ASSERT_TRUE(stable);
    EXPECT_EQ(stable->Length, 3);
    EXPECT_EQ(stable->Loop, 1);
    EXPECT_EQ(stable->Items[0], 12);
    EXPECT_EQ(stable->Items[1], 9);
    EXPECT_EQ(stable->Items[2], 12);

    // The drifting loop is unrolled until its value would leave -85..85,
    // then holds its last pass.
    const TOrnament* drift = M().Ornaments.find(2);
    ASSERT_TRUE(drift);
    EXPECT_EQ(drift->Length, 86);
    EXPECT_EQ(drift->Loop, 85);
    EXPECT_EQ(drift->Items[40], 40);
    EXPECT_EQ(drift->Items[85], 85);
    EXPECT_FALSE(M().Ornaments.find(3));
}

TEST_F(AscCodes, VolumeIsWrittenWhenItChanges) {
    const int volumeA[] = {15, 0, 0, 8, 0, 0, 15, 9};
    for (int line = 0; line < 8; ++line) EXPECT_EQ(Cell(M(), 0, line, 0).Volume, volumeA[line]) << line;
    EXPECT_EQ(Cell(M(), 0, 0, 1).Volume, 15);
    EXPECT_EQ(Cell(M(), 1, 0, 0).Volume, 9);   // every pattern writes it once
    EXPECT_EQ(Cell(M(), 1, 1, 0).Volume, 0);   // 0xF7: no volume on this line
}

TEST_F(AscCodes, EnvelopeMode) {
    const TChannelLine& on = Cell(M(), 0, 6, 0);
    EXPECT_EQ(on.Note, 17);
    EXPECT_EQ(on.EnvelopeType, 10);
    EXPECT_EQ(on.Ornament, 2);
    EXPECT_EQ(M().Patterns[0]->Items[6].Envelope, 0x40);
    const TChannelLine& off = Cell(M(), 0, 7, 0);
    EXPECT_EQ(off.Note, NoteRelease);
    EXPECT_EQ(off.EnvelopeType, 15);
    EXPECT_EQ(off.Ornament, 2);
}

// Slide -2 at speed 4: two steps down on each later line.
TEST_F(AscCodes, VolumeSlideBecomesVolumesLineByLine) {
    const int volumeC[] = {15, 13, 11, 9, 7, 5, 3, 1};
    for (int line = 0; line < 8; ++line) EXPECT_EQ(Cell(M(), 0, line, 2).Volume, volumeC[line]) << line;
}

struct TPortamento {
    int Line, Note, Delay, Param;
};

// D is the distance of the two notes' periods in sixteenths; a slide down
// takes the same step as one up.
TEST_F(AscCodes, TonePortamento) {
    const TPortamento expected[] = {
        {0, 24, 1, 7},    // from 17: D = (1428 - 958) / 16 = 29, 29 / 4
        {1, 12, 1, 14},   // down from 24: D = 59
        {2, 40, 1, 24},   // D = 96
        {3, 41, 4, 1},    // D = 1, below the speed: one step every 4 / 1 ticks
        {4, 41, 15, 1},   // D = 0
    };
    for (const TPortamento& e : expected) {
        SCOPED_TRACE(e.Line);
        const TChannelLine& c = Cell(M(), 1, e.Line, 0);
        EXPECT_EQ(c.Note, e.Note);
        EXPECT_EQ(c.Command, 3);
        EXPECT_EQ(c.CommandDelay, e.Delay);
        EXPECT_EQ(c.CommandParam, e.Param);
    }
}

TEST(AscSoundMaster, NoTitleBlockNoTitle) {
    TModuleBuffer buf = HexFixture("asc/codes.hex");
    buf.Bytes[8] = 1;  // one position: P - 1 is not 72
    const test::TImported r = Import(ReadAscSoundMasterModule, buf);
    ASSERT_TRUE(r.Checked);
    EXPECT_EQ(r.Module.Title, "");
    EXPECT_EQ(r.Module.Author, "");
}

}  // namespace
}  // namespace brisko

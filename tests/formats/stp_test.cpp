// Sound Tracker Pro modules on hand-made files.
#include <gtest/gtest.h>

#include "formats/importers.h"
#include "formats/importtest.h"

namespace brisko {
namespace {

using test::HexFixture;
using test::Cell;
using test::Import;

// One expected row for channel 0 of pattern 0. Three zeros at the end mean that the cell carries
// no command.
struct TCommand {
    int Line;
    int Note;
    int Command, Delay, Param;
};

// A note restarts the slide in the module's player, so a running glide is
// written on every note line it covers until a code stops it.
TEST(SoundTrackerPro, RunningGlide) {
    const test::TImported r = Import(ReadSoundTrackerProModule, HexFixture("stp/glide.hex"));
    ASSERT_TRUE(r.Checked);
    const TCommand expected[] = {
        {0, 12, 1, 1, 3}, {1, 13, 1, 1, 3}, {2, 14, 0, 0, 0}, {3, 15, 2, 1, 5},
        {4, NoNote, 1, 0, 0}, {5, 16, 0, 0, 0}, {6, NoteRelease, 0, 0, 0}, {7, 17, 0, 0, 0},
    };
    for (const TCommand& e : expected) {
        SCOPED_TRACE(e.Line);
        const TChannelLine& c = Cell(r.Module, 0, e.Line, 0);
        EXPECT_EQ(c.Note, e.Note);
        EXPECT_EQ(c.Command, e.Command);
        EXPECT_EQ(c.CommandDelay, e.Delay);
        EXPECT_EQ(c.CommandParam, e.Param);
    }
}

TEST(SoundTrackerPro, ChannelCodesAndTransposition) {
    const test::TImported r = Import(ReadSoundTrackerProModule, HexFixture("stp/glide.hex"));
    ASSERT_TRUE(r.Checked);
    const TModule& m = r.Module;
    EXPECT_EQ(m.Title, "GLIDE TEST");
    EXPECT_EQ(m.Speed, 4);
    ASSERT_EQ(m.Positions.Length, 2);
    EXPECT_EQ(m.Positions.Value[1], 1);
    EXPECT_EQ(m.Positions.Loop, 1);
    EXPECT_EQ(m.Patterns[0]->Length, 8);
    EXPECT_EQ(Cell(m, 0, 0, 0).Sample, 1);
    EXPECT_EQ(Cell(m, 0, 2, 0).Ornament, 1);
    EXPECT_EQ(Cell(m, 0, 2, 0).EnvelopeType, 15);
    EXPECT_EQ(Cell(m, 0, 6, 0).Volume, 15);
    EXPECT_EQ(Cell(m, 0, 7, 0).EnvelopeType, 3);
    // The envelope period belongs to the line and is shared by the channels, while the type sits
    // in a channel's cell.
    EXPECT_EQ(m.Patterns[0]->Items[7].Envelope, 0x40);
    EXPECT_EQ(Cell(m, 0, 0, 2).EnvelopeType, 7);
    EXPECT_EQ(m.Patterns[0]->Items[0].Envelope, 0x20);
    EXPECT_EQ(Cell(m, 1, 0, 0).Note, 14);
    EXPECT_EQ(Cell(m, 1, 7, 0).Note, 19);
    EXPECT_EQ(Cell(m, 1, 0, 1).Note, 2);
}

TEST(SoundTrackerPro, SampleWithoutLoopEndsOnASilentTick) {
    const test::TImported r = Import(ReadSoundTrackerProModule, HexFixture("stp/glide.hex"));
    ASSERT_TRUE(r.Checked);
    const TSample* s = r.Module.Samples.find(1);
    ASSERT_TRUE(s);
    // Two ticks of its own and the silent one make 3, and the loop stays on that last tick.
    EXPECT_EQ(s->Length, 3);
    EXPECT_EQ(s->Loop, 2);
    EXPECT_EQ(s->Items[2], TSampleTick{});
    const TSampleTick& a = s->Items[0];
    EXPECT_EQ(a.Amplitude, 15);
    EXPECT_TRUE(a.MixerTone);
    EXPECT_TRUE(a.MixerNoise);
    EXPECT_TRUE(a.EnvelopeEnabled);
    EXPECT_EQ(a.EnvNoiseShift, 3);
    EXPECT_EQ(a.ToneShift, 16);
    // The second tick is the opposite of the first in its flags and in the sign of its tone shift,
    // so a flag read the wrong way round fails on one of them.
    const TSampleTick& b = s->Items[1];
    EXPECT_EQ(b.Amplitude, 10);
    EXPECT_FALSE(b.MixerTone);
    EXPECT_FALSE(b.MixerNoise);
    EXPECT_FALSE(b.EnvelopeEnabled);
    EXPECT_EQ(b.EnvNoiseShift, 0);
    EXPECT_EQ(b.ToneShift, -16);

    // A full sample without a loop gives up its last tick for the silence.
    const TSample* full = r.Module.Samples.find(2);
    ASSERT_TRUE(full);
    // 64 ticks is the limit, so the silent tick replaces tick 63 instead of becoming a 65th.
    EXPECT_EQ(full->Length, 64);
    EXPECT_EQ(full->Loop, 63);
    EXPECT_EQ(full->Items[63], TSampleTick{});

    const TOrnament* o = r.Module.Ornaments.find(1);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->Length, 3);
    EXPECT_EQ(o->Loop, 1);
    EXPECT_EQ(o->Items[1], 12);
}

// The tables hold memory addresses here, so the reader has to turn them into buffer offsets before
// it can follow them. The note and the amplitude below come out right just when the pattern and
// sample tables were both resolved.
TEST(SoundTrackerPro, MemoryImageWithAddressesInTheTables) {
    const test::TImported r = Import(ReadSoundTrackerProModule, HexFixture("stp/image.hex"));
    ASSERT_TRUE(r.Checked);
    EXPECT_EQ(r.Module.Title, "");
    EXPECT_EQ(r.Module.Patterns[0]->Length, 1);
    EXPECT_EQ(Cell(r.Module, 0, 0, 0).Note, 12);
    ASSERT_TRUE(r.Module.Samples.find(1));
    EXPECT_EQ(r.Module.Samples.find(1)->Items[0].Amplitude, 15);
}

}  // namespace
}  // namespace brisko

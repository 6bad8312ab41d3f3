// Flash Tracker modules: memory images saved from any address.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "formats/importers2.h"
#include "formats/importtest.h"
#include "formats/loader.h"

namespace brisko {
namespace {

// A module image as the tracker leaves it in memory at `address`: every
// pointer of the header, the pattern, ornament and sample tables holds an
// address.
std::string Image(uint16_t address) {
    std::string f(312, '\0');
    const auto put = [&](std::size_t at, std::initializer_list<int> bytes) {
        for (int b : bytes) f[at++] = static_cast<char>(b);
    };
    const auto pointer = [&](std::size_t at, int offset) {
        const int v = (offset + address) & 0xFFFF;
        put(at, {v & 0xFF, v >> 8});
    };
    pointer(0, 30);   // positions
    pointer(2, 18);   // ornament table
    pointer(4, 22);   // sample table
    pointer(6, 35);   // pattern 1: channels A, B, C
    pointer(8, 42);
    pointer(10, 47);
    pointer(12, 50);  // pattern 2
    pointer(14, 54);
    pointer(16, 55);
    pointer(18, 56);  // ornament 1
    pointer(20, 88);  // ornament 2: its 32 offsets lie just before sample 1
    put(22, {5, 2});  // sample 1: repeat start 5, repeat length 2
    pointer(24, 120);
    put(26, {0, 0});  // sample 2: no repeat
    pointer(28, 216);
    put(30, {5, 1, 2, 1, 0});                     // delay 5; patterns 1, 2, 1
    put(35, {0x60, 0x71, 0xA1, 0x18, 0x80, 0x19, 0xFF});  // sample 1, ornament 1, skip 0, note; release; note
    put(42, {0x85, 0x10, 0x81, 0x81, 0x81});       // envelope 5 with period 0x10
    put(47, {0xA3, 0x30});                        // skip 2, note 48
    put(50, {0x61, 0xA1, 0x20, 0xFF});
    put(54, {0x81});
    put(55, {0x81});
    for (int i = 0; i < 32; ++i) f[static_cast<std::size_t>(56 + i)] = static_cast<char>(i);
    for (int i = 0; i < 32; ++i) f[static_cast<std::size_t>(88 + i)] = 12;
    for (int t = 0; t < 32; ++t) {
        put(120 + 3 * static_cast<std::size_t>(t), {0x0F, 0xA0, t});  // amplitude 15, noise off, tone shift +t
        put(216 + 3 * static_cast<std::size_t>(t), {0x08, 0x40, 0});  // amplitude 8, tone off
    }
    return f;
}

using test::Cell;

TEST(FlashTracker, ImagesFromAnyAddressImportTheSame) {
    const TLoadResult first = LoadTrackerModuleFromBytes("song.fls", Image(0x6000));
    ASSERT_TRUE(first.Ok) << first.ErrorLine();
    EXPECT_EQ(first.Format, FormatFLS);
    for (uint16_t address : {0x0040, 0x8123, 0xC000, 0xFE00}) {
        SCOPED_TRACE(address);
        const TLoadResult r = LoadTrackerModuleFromBytes("song.fls", Image(address));
        ASSERT_TRUE(r.Ok) << r.ErrorLine();
        EXPECT_TRUE(r.Module.sameContent(first.Module));
    }

    const TModule& m = first.Module;
    EXPECT_EQ(m.Speed, 5);
    ASSERT_EQ(m.Positions.Length, 3);
    EXPECT_EQ(m.Positions.Value[0], 1);
    EXPECT_EQ(m.Positions.Value[1], 2);
    EXPECT_EQ(m.Positions.Value[2], 1);
    EXPECT_EQ(m.Patterns[1]->Length, 3);
    EXPECT_EQ(m.Patterns[2]->Length, 1);
    EXPECT_EQ(Cell(m, 1, 0, 0).Note, 24);
    EXPECT_EQ(Cell(m, 1, 0, 0).Sample, 1);
    EXPECT_EQ(Cell(m, 1, 0, 0).Ornament, 1);
    EXPECT_EQ(Cell(m, 1, 0, 0).EnvelopeType, 15);
    EXPECT_EQ(Cell(m, 1, 1, 0).Note, NoteRelease);
    EXPECT_EQ(Cell(m, 1, 2, 0).Note, 25);
    EXPECT_EQ(Cell(m, 1, 0, 1).EnvelopeType, 5);
    EXPECT_EQ(m.Patterns[1]->Items[0].Envelope, 0x10);
    EXPECT_EQ(Cell(m, 1, 0, 2).Note, 48);

    // The repeat from tick 5 for 3 ticks moves behind the 32 ticks, for the
    // sample and for the ornament played with it.
    const TSample& s = *m.Samples[1];
    EXPECT_EQ(s.Loop, 32);
    EXPECT_EQ(s.Length, 35);
    EXPECT_EQ(s.Items[32].ToneShift, 5);
    EXPECT_EQ(s.Items[34].ToneShift, 7);
    EXPECT_FALSE(s.Items[0].MixerNoise);
    const TOrnament& o = *m.Ornaments[1];
    EXPECT_EQ(o.Loop, 32);
    EXPECT_EQ(o.Length, 35);
    EXPECT_EQ(o.Items[33], 6);
    EXPECT_EQ(m.Samples[2]->Length, 33);  // no repeat: it ends in silence
    EXPECT_FALSE(m.Ornaments.find(2));    // not played
}

TEST(FlashTracker, DataThatPassesNoAddressIsNotAModule) {
    std::string junk(4000, '\0');
    std::iota(junk.begin(), junk.end(), 0);
    const TLoadResult r = LoadTrackerModuleFromBytes("song.fls", junk);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.ErrorText.find("Module not found"), 0u) << r.ErrorText;

    // A broken image: channel A of pattern 1 does not end where B starts.
    std::string image = Image(0x6000);
    image[41] = 0x20;
    EXPECT_EQ(LoadTrackerModuleFromBytes("song.fls", image).ErrorText.find("Module not found"), 0u);
}

}  // namespace
}  // namespace brisko

// Output tables, channel allocations, global volume and the FIR of engine 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "chip/mixer.h"

namespace brisko {
namespace {

// Calculates the tables from the given settings. They are indexed by channel, side (0 left, 1
// right) and level step, and the defaults stand for 16-bit stereo at the highest global volume.
TOutputTables TablesFor(std::array<uint8_t, 3> pan, TChipType type = TChipType::YM, int channels = 2, int bits = 16,
                        int volume = GlobalVolumeMax) {
    TMixSettings m;
    m.Pan = pan;
    m.ChipType = type;
    m.Channels = channels;
    m.SampleBits = bits;
    m.GlobalVolume = volume;
    TOutputTables t;
    t.Calc(m);
    return t;
}

TEST(ChannelAllocation, Table) {
    const auto& a = ChannelAllocations();
    // The order matters too, since the index of an allocation is compared as well as its name.
    const char* names[] = {"Mono", "ABC", "ACB", "BAC", "BCA", "CAB", "CBA"};
    for (int i = 0; i < ChannelAllocationCount; ++i) {
        const auto& e = a[static_cast<std::size_t>(i)];
        EXPECT_EQ(e.Name, names[i]);
        EXPECT_EQ(FindChannelAllocation(names[i]), i);
        // Mono names no channels, so the letter checks do not apply to it.
        if (i == 0) continue;
        // The name reads the channels from left to right: pans 64, 128, 192.
        for (int pos = 0; pos < 3; ++pos) {
            // For ACB the middle letter is C, so channel 2 must have pan 128 and stand second in
            // the display order.
            const int channel = e.Name[static_cast<std::size_t>(pos)] - 'A';
            EXPECT_EQ(e.Pan[static_cast<std::size_t>(channel)], 64 * (pos + 1)) << e.Name;
            EXPECT_EQ(e.DisplayOrder[static_cast<std::size_t>(pos)], channel) << e.Name;
        }
        EXPECT_EQ(e.TestLineChannel, e.Name[1] - 'A') << e.Name;
    }
    EXPECT_EQ(a[0].Pan, (std::array<uint8_t, 3>{128, 128, 128}));
    EXPECT_EQ(a[0].TestLineChannel, 0);
    // The search ignores case and reports an unknown name as -1.
    EXPECT_EQ(FindChannelAllocation("abc"), 1);
    EXPECT_EQ(FindChannelAllocation("ABD"), -1);
    // Going on from the last of the seven wraps round to Mono.
    EXPECT_EQ(NextChannelAllocation(6), 0);
}

TEST(OutputTables, FullLevelOfOneChipFitsSixteenBits) {
    for (TChipType type : {TChipType::AY, TChipType::YM})
        for (const auto& alloc : ChannelAllocations()) {
            const TOutputTables t = TablesFor(alloc.Pan, type);
            for (std::size_t side = 0; side < 2; ++side) {
                const int32_t sum = t.Table[0][side][31] + t.Table[1][side][31] + t.Table[2][side][31];
                EXPECT_LE(sum, 32767);
                // The lower bound shows that the range is really used. Even the lighter side
                // passes it: for ABC the left weights add up to 381 against 384, which gives about
                // 32511.
                EXPECT_GT(sum, 32000) << alloc.Name;
            }
        }
    const TOutputTables t8 = TablesFor({64, 128, 192}, TChipType::YM, 2, 8);
    EXPECT_LE(t8.Table[0][1][31] + t8.Table[1][1][31] + t8.Table[2][1][31], 127);
}

TEST(OutputTables, KnownValues) {
    // ABC: right weights 64+128+192 = 384 are the larger sum; r = 8355585 div 384.
    const TOutputTables t = TablesFor({64, 128, 192}, TChipType::YM);
    // 8355585 is 255 * 32767, so dividing by the larger weight sum makes that side reach full
    // scale; here r is 21759.
    const int64_t r = 8355585 / 384;
    // Entry for channel C right at step 31: nearest(nearest(192/255*65535)/65535*r).
    const double inner = std::nearbyint(192.0 / 255.0 * 65535.0);
    // Rounded in two stages like the table itself: inner is 49344, and 49344 / 65535 * 21759 =
    // 16383.2 gives 16383.
    EXPECT_EQ(t.Table[2][1][31], static_cast<int32_t>(std::nearbyint(inner / 65535.0 * static_cast<double>(r))));
    // Centre channel: weight 127 left, 128 right.
    EXPECT_EQ(t.Table[1][1][31], 10922);  // nearest(nearest(128/255*65535)/65535*21759)
}

TEST(OutputTables, MonoAllocationGivesEqualSidesUpToOneWeightUnit) {
    // Pan 128 weighs 127 on the left and 128 on the right.
    const TOutputTables t = TablesFor({128, 128, 128});
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t e = 0; e < 32; ++e) {
            const int32_t l = t.Table[c][0][e], r = t.Table[c][1][e];
            EXPECT_LE(l, r);
            // The two sides stand in the ratio 127 to 128; 255 allows each entry to be one unit
            // off. At step 31, 10837 * 128 and 10922 * 127 differ by only 42.
            EXPECT_LE(std::abs(l * 128 - r * 127), 255) << c << " " << e;
        }
}

TEST(OutputTables, AllLeftLeavesTheRightSilent) {
    // Pan 0 weighs 255 on the left and nothing on the right.
    const TOutputTables t = TablesFor({0, 0, 0});
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(*std::max_element(t.Table[c][1].begin(), t.Table[c][1].end()), 0);
        EXPECT_GT(t.Table[c][0][31], 0);
    }
    // m = 765: each channel gets a third of the range.
    EXPECT_EQ(t.Table[0][0][31], 8355585 / 765);
}

TEST(OutputTables, MonoOutputUsesFullWeights) {
    // With one output channel the pans have no effect, although they differ here.
    const TOutputTables t = TablesFor({64, 128, 192}, TChipType::YM, 1);
    // Every channel sounds alike in mono: weight 255, divisor 765.
    for (std::size_t e = 0; e < 32; ++e) {
        EXPECT_EQ(t.Table[0][0][e], t.Table[1][0][e]);
        EXPECT_EQ(t.Table[0][0][e], t.Table[2][0][e]);
    }
    EXPECT_EQ(t.Table[0][0][31], 8355585 / 765);
}

TEST(OutputTables, GlobalVolume) {
    EXPECT_DOUBLE_EQ(GlobalVolumeFactor(0), 0.0);
    EXPECT_DOUBLE_EQ(GlobalVolumeFactor(64), 1.0);
    // The curve is 2^(v / 64) - 1, which gives about 0.834 for 56.
    EXPECT_NEAR(GlobalVolumeFactor(56), std::exp2(56.0 / 64) - 1, 1e-15);
    const TOutputTables full = TablesFor({64, 128, 192}, TChipType::YM, 2, 16, 64);
    const TOutputTables off = TablesFor({64, 128, 192}, TChipType::YM, 2, 16, 0);
    const TOutputTables mid = TablesFor({64, 128, 192}, TChipType::YM, 2, 16, 56);
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t e = 0; e < 32; ++e) {
            EXPECT_EQ(off.Table[c][0][e], 0);
            // The volume scales the finished entry and rounds once more, so an entry of 10922
            // becomes 9109.
            EXPECT_EQ(mid.Table[c][1][e],
                      static_cast<int32_t>(std::nearbyint(full.Table[c][1][e] * GlobalVolumeFactor(56))));
        }
}

TEST(OutputTables, EnvelopeRampLevels) {
    // The AY has 16 distinct levels across the 32 steps, the YM 31 (steps 0
    // and 1 are both silent).
    for (auto [type, distinct] : {std::pair{TChipType::AY, 16u}, std::pair{TChipType::YM, 31u}}) {
        const TOutputTables t = TablesFor({64, 128, 192}, type);
        // Channel C on the right has the largest weight, which keeps low steps from rounding to
        // the same value.
        const std::set<int32_t> levels(t.Table[2][1].begin(), t.Table[2][1].end());
        EXPECT_EQ(levels.size(), distinct);
        EXPECT_EQ(t.Table[2][1][0], 0);
        if (type == TChipType::AY) {
            // On the AY two neighbouring steps share one level.
            for (std::size_t n = 0; n < 16; ++n) EXPECT_EQ(t.Table[2][1][2 * n], t.Table[2][1][2 * n + 1]);
        }
    }
}

TEST(Fir, Coefficients) {
    TFirFilter f;
    f.SetLength(64);
    f.CalcCoefficients(44100, 1750000);
    const auto& k = f.Coefficients();
    ASSERT_EQ(k.size(), 65u);
    // Normalised to unity gain (2^24) up to rounding; symmetric except for
    // the first tap, whose window value differs from the last.
    const int64_t sum = std::accumulate(k.begin(), k.end(), int64_t{0});
    // Each of the 65 rounded taps may be off by up to one unit.
    EXPECT_NEAR(static_cast<double>(sum), 16777216.0, 65.0);
    // Compares the taps on both sides of the centre at 32, leaving out tap 0.
    for (std::size_t i = 1; i < 32; ++i) EXPECT_EQ(k[i], k[64 - i]) << i;
    EXPECT_EQ(*std::max_element(k.begin(), k.end()), k[32]);
    // h[c] = w = pi * 44100 / 218750, normalised.
    EXPECT_GT(k[32], 0);
}

TEST(Fir, PassesDcAndClearsOnLengthChange) {
    TFirFilter f;
    f.SetLength(32);
    f.CalcCoefficients(44100, 1750000);
    int32_t l = 0, r = 0;
    for (int i = 0; i < 100; ++i) {
        // Step replaces both values with its output, so the input has to be set again each time.
        l = 10000;
        r = -10000;
        f.Step(l, r);
    }
    EXPECT_NEAR(l, 10000, 2);
    // Opposite signs show that the two sides do not mix.
    EXPECT_NEAR(r, -10000, 2);
    f.SetLength(64);
    f.CalcCoefficients(44100, 1750000);
    l = 0;
    r = 0;
    // With silence going in, a sound left in the history would be the only source of a non-zero
    // output.
    f.Step(l, r);
    EXPECT_EQ(l, 0) << "no stale samples after a length change";
    EXPECT_EQ(r, 0);
    EXPECT_EQ(f.Length(), 64);
    f.SetLength(100);
    // 100 is raised to 128, the next power of two.
    EXPECT_EQ(f.Length(), 128);
}

}  // namespace
}  // namespace brisko

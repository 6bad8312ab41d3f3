#include "model/notetables.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/module.h"

namespace brisko {
namespace {

TEST(NoteTables, SpotValuesFromEachTable) {
    struct Case { int table, note, period; };
    const Case cases[] = {
        {0, 0, 3106}, {0, 95, 12}, {1, 23, 1021}, {1, 35, 504}, {2, 45, 249}, {2, 93, 15},
        {2, 95, 13},  {3, 0, 3290}, {3, 1, 3106}, {3, 95, 13}, {4, 0, 2880}, {4, 11, 1536},
        {4, 18, 1013}, {4, 37, 338}, {7, 0, 2880},  // above 4 behaves as 4
    };
    for (const Case& c : cases) EXPECT_EQ(NoteToPeriod(c.table, c.note), c.period) << c.table << "/" << c.note;
}

TEST(NoteTables, Table2IsEqualTemperamentExceptTheLastThree) {
    for (int n = 0; n < 93; ++n) {
        double p = 1750000.0 / (16 * 440.0 * std::pow(2.0, (n - 45) / 12.0));
        EXPECT_EQ(NoteToPeriod(2, n), static_cast<int>(std::lround(p))) << n;
    }
}

TEST(NoteTables, EnvelopePeriodToNote) {
    // Exact match: first note whose period/16 (halves to even) equals it.
    EXPECT_EQ(EnvelopePeriodToNote(2, NoteEnvelopePeriod(2, 36)), 36);
    // 3106/16 = 194.125 -> 194 for note 0 of table 0.
    EXPECT_EQ(NoteEnvelopePeriod(0, 0), 194);
    // 24/16 = 1.5 -> 2 (even); 23/16 -> 1; so period 1 is first reached by note 85.
    EXPECT_EQ(NoteEnvelopePeriod(0, 84), 2);
    EXPECT_EQ(EnvelopePeriodToNote(0, 1), 85);
    // No exact match: nearest, lower note on a tie; far above table -> note 0.
    EXPECT_EQ(EnvelopePeriodToNote(0, 5000), 0);
    EXPECT_EQ(EnvelopePeriodToNote(0, 0), 85);
}

TEST(NoteTables, ConvertEnvelopesOnlyBelowLengthAndOnlyWhenTableChanges) {
    TModule m = NewModule();
    TPattern& p = EnsurePattern(m, 0);
    p.Length = 2;
    p.Items[0].Envelope = NoteEnvelopePeriod(2, 36);
    p.Items[1].Envelope = 5000;  // nearest note 0: scaled by the entries 0
    p.Items[2].Envelope = 7;     // beyond the length: untouched
    ConvertEnvelopesForTable(m, 2, 2);
    EXPECT_EQ(p.Items[0].Envelope, NoteEnvelopePeriod(2, 36));
    ConvertEnvelopesForTable(m, 2, 0);
    EXPECT_EQ(p.Items[0].Envelope, NoteEnvelopePeriod(0, 36));
    EXPECT_EQ(p.Items[1].Envelope, RoundHalfEvenDiv(5000 * 3106, 3344));
    EXPECT_EQ(p.Items[2].Envelope, 7);
}

TEST(NoteTables, RoundHalfEven) {
    EXPECT_EQ(RoundHalfEvenDiv(24, 16), 2);
    EXPECT_EQ(RoundHalfEvenDiv(40, 16), 2);
    EXPECT_EQ(RoundHalfEvenDiv(41, 16), 3);
    EXPECT_EQ(RoundHalfEvenDiv(7, 2), 4);
    EXPECT_EQ(RoundHalfEvenDiv(5, 2), 2);
}

TEST(NoteTables, Presets) {
    EXPECT_EQ(ChipFreqPresetIndex(1773400), 2);
    EXPECT_EQ(ChipFreqPresetIndex(3041280), 20);
    EXPECT_EQ(ChipFreqPresetIndex(1234567), 21);
    for (int k = 0; k <= 12; ++k)
        EXPECT_EQ(ChipFreqPresets()[static_cast<std::size_t>(8 + k)].Value,
                  std::lround(1520640.0 * std::pow(2.0, k / 12.0)));
    EXPECT_EQ(IntFreqPresetIndex(48828), 0);
    EXPECT_EQ(IntFreqPresetIndex(12345), 6);
}

}  // namespace
}  // namespace brisko

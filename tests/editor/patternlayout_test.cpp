/*
 * Fixes the column map of a pattern line and the cursor moves, digit limits and hints that depend
 * on it. The envelope takes columns 0 to 3, noise 5 and 6, and three channel blocks of equal shape
 * start at 8, 22 and 36, so a change of one width shifts the numbers in all the tests.
 */
#include "editor/patternlayout.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(PatternLayout, StopsOfEveryColumn) {
    std::string kinds;
    for (int x = 0; x <= LastStop; ++x) {
        switch (StopInfo(x).Kind) {
            // Gap covers both the blanks between fields and the last two characters of a note,
            // where the cursor cannot stop; IsInnerNoteColumn tells them apart.
            case TStopKind::Gap: kinds += IsInnerNoteColumn(x) ? 'i' : '_'; break;
            case TStopKind::Envelope: kinds += 'e'; break;
            case TStopKind::Noise: kinds += 'n'; break;
            case TStopKind::Note: kinds += 'N'; break;
            case TStopKind::Sample: kinds += 's'; break;
            case TStopKind::EnvelopeType: kinds += 't'; break;
            case TStopKind::Ornament: kinds += 'o'; break;
            case TStopKind::Volume: kinds += 'v'; break;
            case TStopKind::Command: kinds += 'c'; break;
            case TStopKind::CommandDelay: kinds += 'd'; break;
            case TStopKind::CommandParam: kinds += 'p'; break;
        }
    }
    EXPECT_EQ(kinds, "eeee_nn_Nii_stov_cdpp_Nii_stov_cdpp_Nii_stov_cdpp");
    EXPECT_EQ(StopInfo(19).Digit, 0);
    EXPECT_EQ(StopInfo(48).Digit, 1);
    // Blocks count from 0 and repeat every 14 columns: (40 - 8) / 14 gives 2.
    EXPECT_EQ(StopInfo(40).Block, 2);
    for (int gap : {4, 7, 11, 16, 21, 25, 30, 35, 39, 44}) EXPECT_TRUE(IsGapColumn(gap)) << gap;
}

TEST(PatternLayout, StopAndSectionMoves) {
    // Right skips gaps and the inner note columns; Left comes back the same way.
    const std::pair<int, int> right[] = {{3, 5}, {6, 8}, {8, 12}, {15, 17}, {20, 22}, {34, 36}, {48, 48}};
    for (const auto& [from, to] : right) EXPECT_EQ(NextStop(from), to) << from;
    const std::pair<int, int> left[] = {{5, 3}, {8, 6}, {12, 8}, {22, 20}, {0, 0}};
    for (const auto& [from, to] : left) EXPECT_EQ(PrevStop(from), to) << from;

    EXPECT_EQ(NextSectionStart(0), 5);
    EXPECT_EQ(NextSectionStart(14), 17);
    // -1 means there is no further section on that side, whereas NextStop and PrevStop stay where
    // they are at the ends.
    EXPECT_EQ(NextSectionStart(45), -1);
    // From the middle of a section: the previous one, not its own start.
    EXPECT_EQ(PrevSectionStart(14), 8);
    EXPECT_EQ(PrevSectionStart(12), 8);
    EXPECT_EQ(PrevSectionStart(3), -1);
    EXPECT_EQ(NextSectionEnd(8), 15);
    // The note section ends at 8, not 10, because its inner columns are no stops.
    EXPECT_EQ(PrevSectionEnd(15), 8);
    // Unlike PrevSectionStart, which gives 8 from here, this one returns the start of the section
    // the cursor is in.
    EXPECT_EQ(PrevSectionStartBefore(14), 12);
}

TEST(PatternLayout, DigitLimits) {
    // A sample number is a single character, 0 to 9 and then A to V, hence 31.
    EXPECT_EQ(StopDigitLimit(12, false), 31);
    EXPECT_EQ(StopDigitLimit(5, false), 1);
    // Limits hold for one digit at a time: tens up to 3 and units up to 9 would allow 39, so the
    // whole noise value needs its own cap of 31.
    EXPECT_EQ(StopDigitLimit(5, true), 3);
    EXPECT_EQ(StopDigitLimit(6, false), 15);
    EXPECT_EQ(StopDigitLimit(6, true), 9);
    EXPECT_EQ(StopDigitLimit(43, false), 15);
    EXPECT_EQ(StopDigitLimit(0, true), 15);
}

TEST(PatternLayout, HintTexts) {
    EXPECT_EQ(StopHint(8, false),
              "Note from C-1 to B-8.\rNumpad 1-8 to octave.\rA to R-- (release).\r\r"
              "Ctrl + Space to Autostep On/Off\rCtrl + 0..9 - Step for Autostep.\rNumpad 0 to Autoenvelope.");
    EXPECT_EQ(StopHint(6, true).substr(0, 50), "Noise generator base period (decimal range 0-31).\r");
    // The parameter digits carry no auto-step lines.
    EXPECT_EQ(StopHint(34, false), "Lo digit for commands 1-5, 9-B. Hex: 0-F\rOR second parameter for command 6 "
                                   "(Vibrato)\r(1-F to sound off period, 0 to stop after sound on period).");
    // Column 11 is a gap, which has no hint.
    EXPECT_EQ(StopHint(11, false), "");
}

}  // namespace
}  // namespace brisko

/*
 * Checks the length and seek calculations, which work on a module without playing it, against sums
 * done by hand and against the interpreter itself. PositionTicks counts ticks within one position,
 * LengthBefore those ahead of it, SongLength the whole order, and TimeToPosition goes the other
 * way from a tick to a place. The speed has to be carried from position to position, because a
 * speed command stays in force after its pattern ends.
 */
#include "engine/timing.h"

#include <gtest/gtest.h>

#include "enginetest.h"

namespace brisko {
namespace {

constexpr const char* Empty = "--- .... ....";

std::string Line(const std::string& a = Empty, const std::string& b = Empty, const std::string& c = Empty) {
    return "....|..|" + a + "|" + b + "|" + c + "\n";
}

std::string Lines(int n, const std::string& line = Line()) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

TEST(SongTiming, SixtyFourLinesAtSpeedThree) {
    TModule m = test::SmallModule("Speed=3\nIntFreq=50000\nPlayOrder=0", "", "[Pattern0]\n" + Lines(64));
    // 64 lines of 3 ticks. IntFreq is in thousandths of a hertz, so 192 ticks at 50 per second
    // last 3.84 s, shown as 0:04.
    EXPECT_EQ(SongLength(m), 192);
    EXPECT_EQ(TotalTimeText(SongLength(m), m.IntFreq), "0:04");
    EXPECT_EQ(TicksToTimeText(192, 50000), "0:04");
}

TEST(SongTiming, TimeTexts) {
    struct Case {
        int64_t ticks;
        int32_t intFreq;
        const char* text;
    };
    // 75 ticks are 1.5 s and round to the even 2; 3049 ticks are 60.98 s and round to 1:01; 49
    // ticks at 48.828 per second are just over 1 s.
    const Case cases[] = {
        {0, 50000, "0:00"},     {25, 50000, "0:00"},     // 0.5 s: halves to even
        {75, 50000, "0:02"},    {3000, 50000, "1:00"},   {3049, 50000, "1:01"},
        {49, 48828, "0:01"},    {98, 48828, "0:02"},     {1000, 100000, "0:10"},
    };
    for (const Case& c : cases) EXPECT_EQ(TicksToTimeText(c.ticks, c.intFreq), c.text) << c.ticks;
    // A total of zero ticks reads 0:04, unlike TicksToTimeText, which gives 0:00.
    EXPECT_EQ(TotalTimeText(0, 50000), "0:04");
}

TEST(SongTiming, SpeedCommandsAndAbsentPatterns) {
    // Pattern 0: 4 lines, the second sets speed 5 in B and 2 in C (C wins).
    // Pattern 1 is absent: 64 lines at the speed in force.
    TModule m = test::SmallModule(
        "Speed=3\nPlayOrder=0,1,0", "",
        "[Pattern0]\n" + Line() + Line(Empty, "--- .... B.05", "--- .... B.02") + Line() + Line("--- .... B...") +
            "[Pattern2]\n" + Line());
    m.Patterns[1].reset();
    EXPECT_EQ(PositionTicks(m, 0, 3, 4).Ticks, 3 + 2 + 2 + 2);
    EXPECT_EQ(PositionTicks(m, 0, 3, 4).Speed, 2);
    EXPECT_EQ(PositionTicks(m, 0, 3, 1).Ticks, 3);
    // Asking for 256 lines still counts only 64, at 2 ticks each.
    EXPECT_EQ(PositionTicks(m, 1, 2, 256).Ticks, 128);
    EXPECT_EQ(LengthBefore(m, 2).Ticks, 9 + 128);
    EXPECT_EQ(LengthBefore(m, 2).Speed, 2);
    // The second visit to pattern 0 enters at speed 2, so it takes 4 * 2 = 8 ticks instead of 9.
    EXPECT_EQ(SongLength(m), 9 + 128 + 8);
    EXPECT_EQ(TimeToPosition(m, 9 + 5).Position, 1);
    EXPECT_EQ(TimeToPosition(m, 9 + 5).Line, 2);
    // The song's last tick is SongLength - 1; from SongLength on there is no place to return.
    EXPECT_EQ(TimeToPosition(m, SongLength(m)).Position, -1);
}

TEST(SongTiming, AgreesWithTheInterpreter) {
    // Every line starts at the tick on which the interpreter decodes it.
    TModule m = test::SmallModule(
        "Speed=2\nPlayOrder=0,1,0,2", "",
        "[Pattern0]\n" + Line() + Line(Empty, Empty, "--- .... B.04") + Line() + "[Pattern1]\n" +
            Line("--- .... B.01") + Line() + Line("--- .... B.03", "--- .... B.07") + "[Pattern2]\n" + Line());
    // Playback writes to the module it is given, so the calculations get the untouched one.
    TModule copy = m;
    const std::vector<test::TTick> pass = test::PlayPass(copy);
    EXPECT_EQ(static_cast<int64_t>(pass.size()), SongLength(m));
    int lines = 0;
    for (std::size_t i = 0; i < pass.size(); ++i) {
        // Only ticks that start a line are compared.
        if (pass[i].Result == TickNoLine) continue;
        ++lines;
        const TSongPlace place = TimeToPosition(m, static_cast<int64_t>(i));
        EXPECT_EQ(place.Position, pass[i].Position) << i;
        EXPECT_EQ(place.Line, pass[i].Line) << i;
        const TTicksAndSpeed before = LengthBefore(m, pass[i].Position);
        // Ticks of the earlier positions plus those of the earlier lines in this one must give the
        // current tick index.
        EXPECT_EQ(before.Ticks + PositionTicks(m, pass[i].Position, before.Speed, pass[i].Line).Ticks,
                  static_cast<int64_t>(i));
    }
    // 3 + 3 + 3 + 1 lines; without this count a pass that reported too few line starts could go
    // unnoticed.
    EXPECT_EQ(lines, 10);
}

TEST(SongTiming, ModuleWithoutPositions) {
    TModule m = test::SmallModule("PlayOrder=0", "", "[Pattern0]\n" + Line());
    m.Positions.Length = 0;
    EXPECT_EQ(SongLength(m), 0);
    EXPECT_EQ(TimeToPosition(m, 0).Position, -1);
    EXPECT_EQ(TotalTimeText(SongLength(m), m.IntFreq), "0:04");
}

}  // namespace
}  // namespace brisko

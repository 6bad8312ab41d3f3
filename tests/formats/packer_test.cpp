/*
 * Checks that packing a block of pattern lines shortens it without moving any music in time. A
 * small player model steps through a pattern, follows its speed commands and notes the tick of
 * each line that holds music; tests play the pattern before and after packing and compare. Speed
 * commands are left out of the compared lines, since the packer has to add and change them. The
 * speed a pattern is entered with matters throughout, so it is passed from line to line and from
 * position to position.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/PatternPacker.h"
#include "formats/loader.h"
#include "testutil.h"

namespace brisko {
namespace {

// Command 11 sets the speed. The search runs from channel 2 down, so the highest channel with a
// nonzero parameter wins; a parameter of 0 is passed over, and without any command the old speed
// stays.
int LineSpeed(const TPatternLine& l, int speed) {
    for (int c = 2; c >= 0; --c)
        if (l.Channel[static_cast<std::size_t>(c)].Command == 11 && l.Channel[static_cast<std::size_t>(c)].CommandParam)
            return l.Channel[static_cast<std::size_t>(c)].CommandParam;
    return speed;
}

// A line without its speed commands: what the packer must not move in time.
TPatternLine Music(TPatternLine l) {
    // All three command fields are cleared together, since a leftover delay or parameter would
    // make the line look like music.
    for (TChannelLine& c : l.Channel)
        if (c.Command == 11) c.Command = c.CommandDelay = c.CommandParam = 0;
    return l;
}

// Equality covers both tick and content, so a note that is moved or altered fails the comparison.
struct TTimed {
    int64_t Tick;
    TPatternLine Line;
    friend bool operator==(const TTimed&, const TTimed&) = default;
};

struct TPlayed {
    std::vector<TTimed> Lines;  // every line that holds music, at the tick that decodes it
    // Length of the pattern in ticks, and below it the speed left for whatever plays next.
    int64_t Ticks = 0;
    int EndSpeed = 0;
};

TPlayed Play(const TPattern& p, int speed) {
    TPlayed r;
    for (int i = 0; i < p.Length; ++i) {
        const TPatternLine& l = p.Items[static_cast<std::size_t>(i)];
        if (Music(l) != TPatternLine{}) r.Lines.push_back({r.Ticks, Music(l)});
        speed = LineSpeed(l, speed);
        r.Ticks += speed;
    }
    r.EndSpeed = speed;
    return r;
}

// Plays the positions once in order, without the loop. The end speed of one pattern is the entry
// speed of the next, so a packed pattern that left the wrong speed behind would change the total.
int64_t SongTicks(const TModule& m) {
    int64_t ticks = 0;
    int speed = m.Speed;
    for (int i = 0; i < m.Positions.Length; ++i) {
        const TPattern* p = m.Patterns.find(m.Positions.Value[static_cast<std::size_t>(i)]);
        if (!p) continue;
        const TPlayed played = Play(*p, speed);
        ticks += played.Ticks;
        speed = played.EndSpeed;
    }
    return ticks;
}

TModule OnePattern(int length, int speed = 3) {
    TModule m = NewModule();
    m.Speed = static_cast<uint8_t>(speed);
    m.Positions.Length = 1;
    EnsurePattern(m, 0).Length = length;
    return m;
}

TChannelLine& Cell(TModule& m, int line, int channel = 0) {
    return m.Patterns[0]->Items[static_cast<std::size_t>(line)].Channel[static_cast<std::size_t>(channel)];
}

const TChannelLine& Cell(const TPattern& p, int line, int channel = 0) {
    return p.Items[static_cast<std::size_t>(line)].Channel[static_cast<std::size_t>(channel)];
}

// Packs lines first..last and checks that every line keeps its tick.
TPackOutcome PackKeepingTime(TModule& m, int first, int last, int speed) {
    // The pattern must be played before the call, because packing edits it in place.
    const TPlayed before = Play(*m.Patterns[0], speed);
    const TPackOutcome out = PackPatternBlock(m, 0, first, last);
    const TPlayed after = Play(*m.Patterns[0], speed);
    EXPECT_EQ(after.Lines, before.Lines);
    EXPECT_EQ(after.Ticks, before.Ticks);
    EXPECT_EQ(after.EndSpeed, before.EndSpeed);
    return out;
}

TEST(PatternPacker, NotesEveryFourLinesAtSpeed3) {
    TModule m = OnePattern(64);
    for (int i = 0; i <= 60; i += 4) Cell(m, i).Note = static_cast<int8_t>(24 + i / 4);
    ASSERT_TRUE(PackKeepingTime(m, 0, 63, 3).Packed);
    const TPattern& p = *m.Patterns[0];
    EXPECT_EQ(p.Length, 18);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Cell(p, i).Note, 24 + i);
    auto speed = [&](int line) { return Cell(p, line).Command == 11 ? Cell(p, line).CommandParam : 0; };
    EXPECT_EQ(speed(0), 12);
    EXPECT_EQ(speed(15), 3);
    EXPECT_EQ(speed(16), 6);
    EXPECT_EQ(speed(17), 3);
    for (int i = 1; i < 15; ++i) EXPECT_EQ(Cell(p, i).Command, 0) << i;
    EXPECT_EQ(Play(p, 3).Ticks, 192);
}

TEST(PatternPacker, SmallOrFullBlocksAreLeftAlone) {
    TModule m = OnePattern(16);
    Cell(m, 0).Note = 1;
    Cell(m, 4).Note = 2;
    const TPattern before = *m.Patterns[0];
    TPackOutcome out = PackPatternBlock(m, 0, 3, 4);
    EXPECT_FALSE(out.Packed);
    // A block of two lines is refused with a message; one that is large enough but has nothing to
    // gain is left alone silently.
    EXPECT_EQ(out.Message, PatternBlockTooSmall);
    EXPECT_EQ(PackPatternBlock(m, 0, 5, 5).Message, PatternBlockTooSmall);
    // Lines 4..6 and an empty block: nothing between used lines to drop.
    out = PackPatternBlock(m, 0, 4, 6);
    EXPECT_FALSE(out.Packed);
    EXPECT_TRUE(out.Message.empty());
    EXPECT_FALSE(PackPatternBlock(m, 0, 5, 12).Packed);
    EXPECT_EQ(*m.Patterns[0], before);
    EXPECT_FALSE(PackPatternBlock(m, 7, 0, 10).Packed);  // no such pattern

    TPatternsPacker packer(m);
    packer.SetPattern(3);
    packer.SetBlock(0, 10);
    EXPECT_EQ(packer.Check(), TPackCheck::NoPattern);
    packer.SetPattern(0);
    // The pattern has 16 lines, so a block starting at 20 lies wholly outside it.
    packer.SetBlock(20, 30);
    EXPECT_EQ(packer.Check(), TPackCheck::NoBlock);
}

TEST(PatternPacker, SpeedGoesToTheFirstChannelWithoutCommand) {
    TModule m = OnePattern(8);
    // In these initializers the note comes first, and the last three values are command, delay and
    // parameter.
    Cell(m, 0, 0) = {30, 0, 0, 0, 0, 6, 0, 0x11};
    Cell(m, 0, 1) = {31, 0, 0, 0, 0, 4, 0, 2};
    Cell(m, 4, 0).Note = 32;
    PackKeepingTime(m, 0, 7, 3);
    const TPattern& p = *m.Patterns[0];
    EXPECT_EQ(Cell(p, 0, 0).Command, 6);
    EXPECT_EQ(Cell(p, 0, 1).Command, 4);
    EXPECT_EQ(Cell(p, 0, 2).Command, 11);
    // 4 lines at speed 3 become one line of 12 ticks.
    EXPECT_EQ(Cell(p, 0, 2).CommandParam, 12);
    // A line whose three channels all carry commands takes no speed: it stays unpacked.
    Cell(m, 0, 2) = {NoNote, 0, 0, 0, 0, 5, 0, 1};
    // The first packing shortened the pattern, so its length is put back for the block 0..7 to
    // exist again.
    m.Patterns[0]->Length = 8;
    const TPattern before = *m.Patterns[0];
    PackKeepingTime(m, 0, 7, 3);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_EQ(Cell(*m.Patterns[0], 0, static_cast<int>(c)), Cell(before, 0, static_cast<int>(c)));
}

// Used lines off the grid of the smallest distance, and empty stretches
// whose length the grid does not divide, keep their ticks.
TEST(PatternPacker, IrregularLinesKeepTheirTicks) {
    const std::vector<std::vector<int>> layouts = {
        {0, 4, 7},           // 7 is off the grid of 4, 3
        {0, 3, 8, 11},       // 8 just before a grid line
        {0, 2, 5},           //
        {0, 5, 6, 13, 20},   // two used lines in a row
        {3, 9, 10, 11, 30},  // leading empty lines
        {0, 31},
    };
    // Speed 3 and 32 lines give 96 ticks for each layout, which the helper compares along with the
    // tick of each note.
    for (const auto& notes : layouts) {
        TModule m = OnePattern(32);
        for (int n : notes) Cell(m, n).Note = static_cast<int8_t>(n);
        PackKeepingTime(m, 0, 31, 3);
        EXPECT_LT(m.Patterns[0]->Length, 32) << notes.size();
    }
}

TEST(PatternPacker, SpeedChangesInsideTheBlock) {
    TModule m = OnePattern(32);
    Cell(m, 0).Note = 1;
    Cell(m, 8) = {2, 0, 0, 0, 0, 11, 0, 6};  // speed 6 from line 8
    Cell(m, 16).Note = 3;
    Cell(m, 20, 1) = {4, 0, 0, 0, 0, 11, 0, 0};  // a speed command of 0 changes nothing
    Cell(m, 24).Note = 5;
    PackKeepingTime(m, 0, 31, 3);
    EXPECT_LT(m.Patterns[0]->Length, 16);
}

// The notes are 8 lines of 100 ticks apart, but 800 doesn't fit the byte that holds the parameter,
// and neither does 300. Joining two lines at 200 is the most that fits, so empty lines remain
// between the notes.
TEST(PatternPacker, PackedSpeedStaysWithinAByte) {
    TModule m = OnePattern(64, 100);
    for (int i = 0; i < 64; i += 8) Cell(m, i).Note = 1;
    PackKeepingTime(m, 0, 63, 100);
    // Steps of 2 at speed 200: 29 lines for lines 0..56, 4 for the 7 after.
    EXPECT_EQ(Cell(*m.Patterns[0], 0).CommandParam, 200);
    EXPECT_EQ(m.Patterns[0]->Length, 33);
}

TEST(PatternPacker, BlockInsideAPattern) {
    TModule m = OnePattern(40);
    Cell(m, 2).Note = 10;
    for (int i = 8; i <= 24; i += 4) Cell(m, i).Note = static_cast<int8_t>(i);
    Cell(m, 30).Note = 11;
    Cell(m, 39).Note = 12;
    PackKeepingTime(m, 6, 27, 3);
    const TPattern& p = *m.Patterns[0];
    EXPECT_EQ(Cell(p, 2).Note, 10);  // before the block: unchanged
    EXPECT_EQ(Cell(p, 8).Note, 8);   // the block starts at its first used line
    EXPECT_EQ(Cell(p, 12).Note, 24);
    // Lines 8..27: 5 notes on 17 lines become 5, the 3 empty lines after them 2.
    EXPECT_EQ(p.Length, 40 - 20 + 7);
    EXPECT_EQ(Cell(p, 17).Note, 11);  // after the block: moved up by 13
}

// Pattern 0 is played second, after pattern 1 has set speed 5. Its lines therefore join to 4 * 5 =
// 20 ticks, not to 4 * 3 = 12 as the module's starting speed would suggest.
TEST(PatternPacker, SpeedComesFromWhereThePatternPlays) {
    TModule m = OnePattern(8);
    m.Positions.Length = 2;
    m.Positions.Value[0] = 1;
    EnsurePattern(m, 1).Items[0].Channel[0] = {1, 0, 0, 0, 0, 11, 0, 5};
    Cell(m, 0).Note = 2;
    Cell(m, 4).Note = 3;
    const int64_t ticks = SongTicks(m);
    ASSERT_TRUE(PackPatternBlock(m, 0, 0, 7).Packed);
    EXPECT_EQ(Cell(*m.Patterns[0], 0).CommandParam, 20);
    EXPECT_EQ(SongTicks(m), ticks);
}

// On real songs: packing any used pattern keeps the song's length and the
// tick of every line that holds music.
TEST(PatternPacker, CorpusPatternsKeepTheirTiming) {
    const std::string dir = test::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << "no corpus";
    int packed = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/pt3")) {
        const TLoadResult r = LoadTrackerModule(e.path().string());
        ASSERT_TRUE(r.Ok);
        const TModule& song = r.Module;
        // Entry speed of every position.
        std::vector<int> entry;
        int speed = song.Speed;
        for (int i = 0; i < song.Positions.Length; ++i) {
            entry.push_back(speed);
            // The pattern is used without a test for absence: the load succeeded, and the module
            // check refuses positions that name an absent pattern.
            speed = Play(*song.Patterns[song.Positions.Value[static_cast<std::size_t>(i)]], speed).EndSpeed;
        }
        for (int pos = 0; pos < song.Positions.Length; ++pos) {
            const int n = song.Positions.Value[static_cast<std::size_t>(pos)];
            // A pattern is tried only at its first position. `sameEntry` tells whether it is
            // entered at one speed throughout: packed speeds are worked out for one entry speed,
            // so a pattern entered at 3 and later at 6 can't be held to the song's total length.
            bool firstTime = true, sameEntry = true;
            for (int q = 0; q < song.Positions.Length; ++q) {
                if (song.Positions.Value[static_cast<std::size_t>(q)] != n) continue;
                if (q < pos) firstTime = false;
                if (entry[static_cast<std::size_t>(q)] != entry[static_cast<std::size_t>(pos)]) sameEntry = false;
            }
            if (!firstTime) continue;
            const int length = song.Patterns[n]->Length;
            // The whole pattern and its middle part; for 64 lines these are 0..63 and 16..48.
            for (auto [first, last] : {std::pair{0, length - 1}, std::pair{length / 4, length * 3 / 4}}) {
                // Packing works on a copy, so each attempt starts from the song as loaded.
                TModule m = song;
                const TPlayed before = Play(*m.Patterns[n], entry[static_cast<std::size_t>(pos)]);
                // `pos` goes along so that the packing and the two plays refer to the same place
                // in the song.
                if (!PackPatternBlock(m, n, first, last, pos).Packed) continue;
                ++packed;
                const TPlayed after = Play(*m.Patterns[n], entry[static_cast<std::size_t>(pos)]);
                const std::string what = e.path().filename().string() + " pattern " + std::to_string(n) + " lines " +
                                         std::to_string(first) + ".." + std::to_string(last);
                EXPECT_EQ(after.Lines, before.Lines) << what;
                EXPECT_EQ(after.Ticks, before.Ticks) << what;
                EXPECT_LE(m.Patterns[n]->Length, song.Patterns[n]->Length) << what;
                if (sameEntry) {
                    EXPECT_EQ(SongTicks(m), SongTicks(song)) << what;
                }
            }
        }
    }
    // Guards against a run in which no block was packed and nothing was compared.
    EXPECT_GT(packed, 0);
}

}  // namespace
}  // namespace brisko

// `brisko play` on the simulated device, which plays in real time without
// sound: the status lines, the start places, stopping, the option errors.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "cli/cli.h"
#include "clitest.h"
#include "testutil.h"

namespace brisko::cli {
namespace {

// Positions of 8 lines at speed 1 and 50 Hz: 160 ms each, playing
// patterns 0, 1, ...
std::string ShortSong(int positions = 1) {
    // The comma goes before every entry but the first, so three positions give "PlayOrder=0,1,2".
    std::string order = "PlayOrder=";
    for (int p = 0; p < positions; ++p) order += (p ? "," : "") + std::to_string(p);
    std::string text = "[Module]\nIntFreq=50000\nSpeed=1\n" + order + "\n[Ornament1]\n0\n[Sample1]\nT.. +000_ +00_ F_ L\n";
    for (int p = 0; p < positions; ++p) {
        text += "[Pattern" + std::to_string(p) + "]\n";
        for (const char* note : {"C-4", "D-4", "E-4", "F-4", "G-4", "A-4", "B-4", "C-5"})
            text += std::string("....|..|") + note + " 1... ....|--- .... ....|--- .... ....\n";
    }
    const std::string path = test::TempDir() + "/short.zk2";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    // A newline at the very end adds no empty entry, so the last element is the last status line
    // itself.
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
}

TEST(PlayCommand, PlaysToTheEndAndShowsEachLineHeard) {
    const auto start = std::chrono::steady_clock::now();
    TRun r = Brisko({"play", ShortSong(), "--device", "null", "--buffer-ms", "20"});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.Status, ExitOk) << r.Err;
    // Returns only once the song has been heard to its end.
    EXPECT_GE(elapsed, std::chrono::milliseconds(150));
    const auto lines = Lines(r.Out);
    ASSERT_FALSE(lines.empty());
    // The song lasts 160 ms, so the elapsed and total times both show as 0:00 throughout, and the
    // line number is the one part of the text that changes.
    EXPECT_EQ(lines.front(), "Position 0/1  Pattern 0  Line 0  0:00 / 0:00");
    EXPECT_EQ(lines.back(), "Position 0/1  Pattern 0  Line 7  0:00 / 0:00");
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_LT(lines[i - 1], lines[i]);  // only forwards
}

TEST(PlayCommand, StartsAtALine) {
    TRun r = Brisko({"play", ShortSong(), "--device", "null", "--line", "0:5", "--buffer-ms", "20"});
    ASSERT_EQ(r.Status, ExitOk) << r.Err;
    const auto lines = Lines(r.Out);
    ASSERT_FALSE(lines.empty());
    // The first 31 characters end with the one-digit line number, which leaves the times out of
    // the comparison.
    EXPECT_EQ(lines.front().substr(0, 31), "Position 0/1  Pattern 0  Line 5");
    EXPECT_EQ(lines.back().substr(0, 31), "Position 0/1  Pattern 0  Line 7");
}

TEST(PlayCommand, PatternModePlaysOnePatternOnly) {
    const std::string song = ShortSong(3);
    TRun whole = Brisko({"play", song, "--device", "null", "--buffer-ms", "20"});
    ASSERT_EQ(whole.Status, ExitOk) << whole.Err;
    // Three positions take 480 ms, still under a second, so the times stay at 0:00.
    EXPECT_EQ(Lines(whole.Out).back(), "Position 2/3  Pattern 2  Line 7  0:00 / 0:00");

    // Position 1 has a neighbour on each side, so starting too early or running on into position 2
    // would both show up in the lines.
    TRun one = Brisko({"play", song, "--device", "null", "--buffer-ms", "20", "--position", "1", "--pattern-mode"});
    ASSERT_EQ(one.Status, ExitOk) << one.Err;
    const auto lines = Lines(one.Out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Position 1/3  Pattern 1  Line 0  0:00 / 0:00");
    EXPECT_EQ(lines.back(), "Position 1/3  Pattern 1  Line 7  0:00 / 0:00");
    // The 24th character is the space after the pattern number, so a number that merely begins
    // with 1 would not match.
    for (const std::string& l : lines) EXPECT_EQ(l.substr(0, 24), "Position 1/3  Pattern 1 ");
}

TEST(PlayCommand, InterruptStopsALoopingSong) {
    // The looping command does not return by itself, so it needs its own thread. The async policy
    // forces that; a deferred task would not start until get() was called.
    auto run = std::async(std::launch::async, [] {
        return Brisko({"play", ShortSong(), "--device", "null", "--loop", "--buffer-ms", "20"});
    });
    // Long enough for the command to be playing, round the loop more than once.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // The signal goes to the whole test process. Until the command has its handler in place, the
    // default action of SIGINT would end the test program, which is another reason for the wait
    // above.
    kill(getpid(), SIGINT);
    ASSERT_EQ(run.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    TRun r = run.get();
    EXPECT_EQ(r.Status, ExitOk) << r.Err;
    const auto lines = Lines(r.Out);
    EXPECT_GT(std::count(lines.begin(), lines.end(), "Position 0/1  Pattern 0  Line 0  0:00 / 0:00"), 1);
}

TEST(PlayCommand, ListsTheSimulatedDevice) {
    // Listing needs no song argument.
    TRun r = Brisko({"play", "--list-devices", "--device", "null"});
    EXPECT_EQ(r.Status, ExitOk);
    EXPECT_EQ(r.Out, "0: Null output (plays nothing) (default)\n");
}

TEST(PlayCommand, OptionErrors) {
    const std::string song = ShortSong();
    const std::vector<std::vector<std::string>> cases = {
        {"play"},
        {"play", song, "--position", "0", "--line", "0:0"},
        {"play", song, "--position", "1"},
        {"play", song, "--line", "0:8"},
        {"play", song, "--line", "3"},
        {"play", song, "--rate", "12345"},
        {"play", song, "--rate", "192000", "--engine", "quality"},
        {"play", song, "--engine", "fast"},
        {"play", song, "--buffer-ms", "4"},
        {"play", song, "--buffers", "11"},
        {"play", song, "--device", "speakers"},
    };
    for (const auto& args : cases) {
        TRun r = Brisko(args);
        EXPECT_EQ(r.Status, ExitUsage) << args.back();
        EXPECT_NE(r.Err.find("usage: brisko play"), std::string::npos) << args.back();
    }
    // A well-formed command with an unreadable song has a status of its own, apart from the usage
    // errors above.
    EXPECT_EQ(Brisko({"play", "/nonexistent/song.zk2", "--device", "null"}).Status, ExitFileError);
}

}  // namespace
}  // namespace brisko::cli

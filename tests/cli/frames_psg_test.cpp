/*
 * Runs the frames and psg commands on a bundled demo song and checks what they print and write.
 * The tick count that info reports is the expected number of frame lines, so the two commands are
 * held against each other. A failing command is expected to give its own exit status and to leave
 * no output file behind.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "cli/cli.h"
#include "clitest.h"
#include "formats/filesys.h"
#include "testutil.h"

namespace brisko::cli {
namespace {

// Both strings are overwritten on every call, so a check on them sees just the latest run.
int BriskoInto(const std::vector<std::string>& args, std::string& out, std::string& err) {
    TRun r = Brisko(args);
    out = r.Out;
    err = r.Err;
    return r.Status;
}

std::string Demo() { return test::SourceDir() + "/src/resources/demosongs/2026_Harbour_Lights.zk2"; }

TEST(CliFrames, OneLinePerTickOfOnePass) {
    std::string out, err;
    ASSERT_EQ(BriskoInto({"info", Demo(), "--json"}, out, err), ExitOk);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("\"ticks\": ([0-9]+)")));
    const long ticks = std::stol(m[1]);
    ASSERT_EQ(BriskoInto({"frames", Demo()}, out, err), ExitOk) << err;
    std::istringstream lines(out);
    std::string line;
    long count = 0;
    // Four decimal fields, thirteen hex bytes, and a last column that may hold two dashes instead
    // of a byte.
    const std::regex form("[0-9]+ [0-9]+ [0-9]+ [0-9]+( [0-9A-F]{2}){13} ([0-9A-F]{2}|--)");
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_TRUE(std::regex_match(line, form)) << line;
        if (count == 1) {
            EXPECT_EQ(line.rfind("1 0 ", 0), 0u) << line;
        }
    }
    EXPECT_EQ(count, ticks);
    ASSERT_EQ(BriskoInto({"frames", Demo(), "--ticks", "5", "--position", "1"}, out, err), ExitOk);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);
    // Searching backwards from index 0 can match only at the start, so this is a prefix test.
    // Ticks still count from 1 when playback starts at position 1.
    EXPECT_EQ(out.rfind("1 1 0 ", 0), 0u) << out;
    EXPECT_EQ(BriskoInto({"frames", Demo(), "--chip", "3"}, out, err), ExitUsage);
}

TEST(CliPsg, WritesTheDumpAndFailsCleanly) {
    const std::string dir = test::TempDir();
    std::string out, err;
    ASSERT_EQ(BriskoInto({"psg", Demo(), dir + "/song.psg"}, out, err), ExitOk) << err;
    const std::string psg = *ReadWholeFile(dir + "/song.psg");
    ASSERT_GE(psg.size(), 16u);
    EXPECT_EQ(psg.substr(0, 4), "PSG\x1a");
    EXPECT_EQ(BriskoInto({"psg", dir + "/missing.zk2", dir + "/x.psg"}, out, err), ExitFileError);
    EXPECT_FALSE(FileExists(dir + "/x.psg"));
}

}  // namespace
}  // namespace brisko::cli

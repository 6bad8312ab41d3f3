// The export command of the command-line tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/savemodule.h"
#include "testutil.h"

namespace brisko::test {
namespace {

// Status is the exit code, or -1 when the tool could not be started or did not exit normally.
// Output holds stdout and stderr interleaved.
struct TRun {
    int Status;
    std::string Output;
};

TRun Brisko(const std::string& args) {
    // The command goes through the shell, so callers must quote whatever it would expand.
    FILE* p = popen((std::string(BRISKO_CLI_PATH) + " " + args + " 2>&1").c_str(), "r");
    TRun r{-1, {}};
    if (!p) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.Output += buf;
    // Output is read to its end first, so the tool cannot block on a full pipe while pclose waits
    // for it.
    const int status = pclose(p);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string SongFile(const std::string& dir) {
    TModule m = NewModule();
    m.Title = "Cli";
    m.Positions.Length = 1;
    TPattern& p = EnsurePattern(m, 0);
    p.Items[0].Channel[0].Note = 40;
    p.Items[0].Channel[0].Sample = 1;
    m.Samples[1].emplace().Items[0].Amplitude = 15;
    const std::string path = dir + "/song.pt3";
    EXPECT_TRUE(SaveModuleFile(path, m, nullptr, false).Ok);
    return path;
}

TEST(ExportCommand, FormatFromTheExtensionAndTheDialogsHints) {
    const std::string dir = TempDir();
    const std::string in = SongFile(dir);
    // The single quotes stop the shell from replacing $c with a variable's value.
    const TRun r = Brisko("export " + in + " '" + dir + "/out.$c'");
    ASSERT_EQ(r.Status, 0) << r.Output;
    EXPECT_NE(r.Output.find("Format: Hobeta with player"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("INIT: 49152 (#C000)"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("PLAY: 49157 (#C005)"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("Second module: ----"), std::string::npos) << r.Output;
    std::ifstream f(dir + "/out.$c", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    // A Hobeta header takes 17 bytes and opens with the name padded by spaces to eight characters,
    // then the type letter: "out", five spaces, "C".
    ASSERT_GT(bytes.size(), 17u);
    EXPECT_EQ(bytes.substr(0, 9), "out     C");
}

TEST(ExportCommand, AddressIsLoweredToFitAndFormatsCanBeNamed) {
    const std::string dir = TempDir();
    const std::string in = SongFile(dir);
    // 0xFFF0 is 65520, which leaves 16 bytes below the top of memory, too few for the player, so
    // INIT must be reported elsewhere.
    const TRun r = Brisko("export " + in + " " + dir + "/x.bin --format ay --address 0xFFF0");
    ASSERT_EQ(r.Status, 0) << r.Output;
    EXPECT_EQ(r.Output.find("INIT: 65520"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("Format: .AY-file"), std::string::npos) << r.Output;
    const TRun s = Brisko("export " + in + " " + dir + "/x.snd --year 2026");
    EXPECT_EQ(s.Status, 0) << s.Output;
    std::ifstream f(dir + "/x.snd", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    // The explicit length 9 makes the closing zero byte part of the search.
    EXPECT_NE(bytes.find(std::string("YEAR2026\0", 9)), std::string::npos);
}

TEST(ExportCommand, BadRequestsAreUsageErrors) {
    const std::string dir = TempDir();
    const std::string in = SongFile(dir);
    // Status 2 marks a request that cannot be understood, status 1 a well-formed one whose input
    // file is missing.
    EXPECT_EQ(Brisko("export " + in + " " + dir + "/x.wav").Status, 2);
    EXPECT_EQ(Brisko("export " + in + " " + dir + "/x.tap --format zip").Status, 2);
    EXPECT_EQ(Brisko("export " + in + " " + dir + "/x.tap --address 70000").Status, 2);
    EXPECT_EQ(Brisko("export " + in + " " + dir + "/x.tap --address 0xZZ").Status, 2);
    EXPECT_EQ(Brisko("export " + dir + "/missing.pt3 " + dir + "/x.tap").Status, 1);
    // The four commands that name x.tap all fail, and none may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.tap"));
}

}  // namespace
}  // namespace brisko::test

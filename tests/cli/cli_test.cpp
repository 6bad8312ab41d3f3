#include "cli/cli.h"
#include "clitest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "formats/filesys.h"
#include "testutil.h"

namespace brisko::cli {
namespace {

std::string DemoSong() {
    for (const auto& e : std::filesystem::directory_iterator(test::SourceDir() + "/src/resources/demosongs"))
        if (e.path().extension() == ".zk2") return e.path().string();
    return {};
}

std::string WriteFile(const std::string& dir, const std::string& name, const std::string& data) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

constexpr const char* Pair =
    "[Module]\nTitle=One \"quoted\"\nSpeed=6\nPlayOrder=L1,0\n[Ornament1]\n0\n[Sample1]\nT\n[Pattern0]\n"
    "....|..|--- .... ....|--- .... ....|--- .... ....\n"
    "[Module]\nTitle=Two\nPlayOrder=0\n[Ornament2]\n1,2\n[Sample3]\nT\n[Pattern0]\n"
    "....|..|--- .... ....|--- .... ....|--- .... B.01\n";

TEST(Cli, HelpAndUsageErrors) {
    TRun r = Brisko({"--help"});
    EXPECT_EQ(r.Status, ExitOk);
    for (const char* cmd : {"info", "convert"}) EXPECT_NE(r.Out.find(cmd), std::string::npos);
    EXPECT_EQ(Brisko({"info", "--help"}).Status, ExitOk);
    EXPECT_NE(Brisko({"info", "--help"}).Out.find("--json"), std::string::npos);
    EXPECT_EQ(Brisko({}).Status, ExitUsage);
    EXPECT_EQ(Brisko({"nonsense"}).Status, ExitUsage);
    EXPECT_EQ(Brisko({"info"}).Status, ExitUsage);
    EXPECT_EQ(Brisko({"info", "a", "--bogus"}).Status, ExitUsage);
    EXPECT_EQ(Brisko({"convert", DemoSong(), "/tmp/x.unknown"}).Status, ExitUsage);
}

TEST(Cli, InfoDescribesAPair) {
    const std::string dir = test::TempDir();
    const std::string path = WriteFile(dir, "pair.zk2", Pair);
    TRun r = Brisko({"info", path});
    ASSERT_EQ(r.Status, ExitOk) << r.Err;
    EXPECT_NE(r.Out.find("TurboSound pair"), std::string::npos);
    EXPECT_NE(r.Out.find("Module 2"), std::string::npos);
    r = Brisko({"info", path, "--json"});
    ASSERT_EQ(r.Status, ExitOk) << r.Err;
    // Second line 0 sets speed 1 on channel C: one line of one tick.
    EXPECT_EQ(r.Out,
              "{\"format\": \"Text module\", \"modules\": ["
              "{\"title\": \"One \\\"quoted\\\"\", \"author\": \"\", \"featuresLevel\": 1, \"nativeHeader\": true, "
              "\"noteTable\": 2, \"chipFreq\": 1750000, \"intFreq\": 48828, \"speed\": 6, \"positions\": [1, 0], "
              "\"loop\": 0, \"patterns\": [{\"number\": 0, \"length\": 1}, {\"number\": 1, \"length\": 64}], "
              "\"samples\": [1], \"ornaments\": [1], \"ticks\": 390, \"time\": \"0:08\"}, "
              "{\"title\": \"Two\", \"author\": \"\", \"featuresLevel\": 1, \"nativeHeader\": true, "
              "\"noteTable\": 2, \"chipFreq\": 1750000, \"intFreq\": 48828, \"speed\": 3, \"positions\": [0], "
              "\"loop\": 0, \"patterns\": [{\"number\": 0, \"length\": 1}], "
              "\"samples\": [3], \"ornaments\": [2], \"ticks\": 1, \"time\": \"0:00\"}]}\n");
}

TEST(Cli, ConvertWritesCanonicalTextAndKeepsPairs) {
    const std::string dir = test::TempDir();
    const std::string in = WriteFile(dir, "pair.zk2", Pair);
    const std::string out = dir + "/out.zk2";
    ASSERT_EQ(Brisko({"convert", in, out}).Status, ExitOk);
    const std::string once = *ReadWholeFile(out);
    EXPECT_EQ(once.rfind("[Module]\r\n", 0), 0u);
    EXPECT_NE(once.find("\r\n[Module]\r\n"), std::string::npos);
    const std::string again = dir + "/again.zk2";
    ASSERT_EQ(Brisko({"convert", out, again}).Status, ExitOk);
    EXPECT_EQ(*ReadWholeFile(again), once);
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
}

TEST(Cli, ErrorsUseTheSystemTextsAndLeaveNoOutput) {
    const std::string dir = test::TempDir();
    const std::string bad = WriteFile(dir, "bad.zk2", "[Module]\nSpeed=1\n[Ornament1]\n0\n[Sample1]\nT\n"
                                                      "[Pattern0]\n....|..|--- .... ....\n");
    const std::string out = dir + "/out.zk2";
    WriteFile(dir, "out.zk2", "old contents");
    TRun r = Brisko({"convert", bad, out});
    EXPECT_EQ(r.Status, ExitFileError);
    EXPECT_EQ(r.Err, "Text module loader error: Bad pattern structure (line: 8)\n");
    EXPECT_EQ(*ReadWholeFile(out), "old contents");

    r = Brisko({"info", dir + "/x.zk2"});
    EXPECT_EQ(r.Status, ExitFileError);
    EXPECT_EQ(r.Err, "Can't open file: File not found: \"" + dir + "/x.zk2\"\n");

    // An output folder that does not exist: an error, no stray file.
    r = Brisko({"convert", WriteFile(dir, "ok.zk2", Pair), dir + "/no/such/dir/o.zk2"});
    EXPECT_EQ(r.Status, ExitFileError);
    EXPECT_NE(r.Err.find("Can't write file"), std::string::npos);
}

TEST(Cli, TheRealProgramRunsTheDemoSong) {
    const std::string cmd = std::string(BRISKO_CLI_PATH) + " info \"" + DemoSong() + "\" > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::string missing = std::string(BRISKO_CLI_PATH) + " info /nonexistent.zk2 2> /dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(missing.c_str())), ExitFileError);
}

}  // namespace
}  // namespace brisko::cli

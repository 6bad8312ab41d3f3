// The load options and PT3 output of `info` and `convert`.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/cli.h"
#include "clitest.h"
#include "formats/filesys.h"
#include "formats/pt3_builder.h"
#include "testutil.h"

namespace brisko::cli {
namespace {

// The explicit size matters: the data holds zero bytes, which would cut it short if it were
// written as a C string.
std::string WriteBytes(const std::string& path, const test::TBytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
}

// A 3.6 file shaped like a TurboSound file.
test::TBytes TurboSound36() {
    // The position list names just patterns 24 and 25, yet 22 and 23 are stored as well. Patterns
    // present without being played directly are what raises the question in the test below.
    test::TPT3Builder f;
    f.Positions = {24, 25};
    for (int p : {22, 23, 24, 25}) f.Pattern(p, {0xB1, 0x01, 0x61, 0x00});
    return f.Build();
}

TEST(PT3Cli, TurboSoundQuestion) {
    const std::string path = WriteBytes(test::TempDir() + "/ts36.pt3", TurboSound36());
    auto isPair = [](const TRun& r) { return r.Out.find("TurboSound pair") != std::string::npos; };
    EXPECT_TRUE(isPair(Brisko({"info", path, "--turbosound", "yes"})));
    EXPECT_FALSE(isPair(Brisko({"info", path, "--turbosound", "no"})));
    // Not on a terminal, "ask" (the default) answers No without asking.
    TRun r = Brisko({"info", path}, "y\n");
    EXPECT_FALSE(isPair(r));
    // The empty error stream is the proof that nothing was asked, since the question is printed
    // there and not in the report.
    EXPECT_TRUE(r.Err.empty()) << r.Err;
    // The last argument makes the input count as a terminal, so the "y" is read as the answer this
    // time.
    r = Brisko({"info", path, "--turbosound", "ask"}, "y\n", true);
    EXPECT_TRUE(isPair(r));
    EXPECT_NE(r.Err.find("This PT 3.6 module may contain Turbo Sound data. Try to import?"), std::string::npos);
    // An empty answer counts as No, so the import has to be confirmed explicitly.
    EXPECT_FALSE(isPair(Brisko({"info", path}, "\n", true)));
    EXPECT_FALSE(isPair(Brisko({"info", path}, "", true)));  // end of input: No
}

TEST(PT3Cli, FeaturesLevelAndHeaderOptions) {
    test::TPT3Builder f;
    // The same text opens the files that convert writes, and it is what gets this file recognized
    // as having a native header when no option says otherwise.
    f.Header = "Brisko Tracker II 1.0 module: ";
    f.Positions = {0};
    f.Pattern(0, {0xB1, 0x40, 0xD0, 0x00});
    const std::string path = WriteBytes(test::TempDir() + "/native.pt3", f.Build());
    // Each call loads the same file afresh, so the options of one call cannot carry over to the
    // next.
    auto json = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"info", path, "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        const TRun r = Brisko(args);
        EXPECT_EQ(r.Status, ExitOk) << r.Err;
        return r.Out;
    };
    // Both keys are matched in one string, so the check also fixes their order and spacing in the
    // JSON.
    EXPECT_NE(json({}).find("\"featuresLevel\": 1, \"nativeHeader\": true"), std::string::npos);
    // Explicit options win over what the file itself suggests: without them this file gives level
    // 1 and a native header.
    EXPECT_NE(json({"--features-level", "2", "--header", "pt"}).find("\"featuresLevel\": 2, \"nativeHeader\": false"),
              std::string::npos);
    // Asking for detection gives the same level as leaving the option out.
    EXPECT_NE(
        json({"--features-level", "detect", "--header", "native"}).find("\"featuresLevel\": 1, \"nativeHeader\": true"),
        std::string::npos);
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"--features-level", "3"}, {"--header", "vortex"}, {"--turbosound", "maybe"}}) {
        std::vector<std::string> args = {"info", path};
        args.insert(args.end(), bad.begin(), bad.end());
        const TRun r = Brisko(args);
        EXPECT_NE(r.Status, ExitOk);
        // The message has to name the offending option, which is the first element of each case.
        EXPECT_NE(r.Err.find(bad[0]), std::string::npos) << r.Err;
    }
}

// Takes a pair from text to PT3 and back to text, asking info after each step whether both modules
// are still there.
TEST(PT3Cli, ConvertWritesPT3AndPairsWithTheFooter) {
    const std::string dir = test::TempDir();
    const std::string text = dir + "/pair.zk2";
    // A second [Module] section in one text file makes the pair. The notes sit in different
    // channels and the titles differ, so the two modules can be told apart.
    std::ofstream(text) << "[Module]\nTitle=One\nSpeed=6\nPlayOrder=L0\n[Ornament1]\n0\n[Sample1]\nT\n[Pattern0]\n"
                           "....|..|C-4 1..F ....|--- .... ....|--- .... ....\n"
                           "[Module]\nTitle=Two\nPlayOrder=L0\n[Ornament1]\n0\n[Sample1]\nT\n[Pattern0]\n"
                           "....|..|--- .... ....|D-4 1..F ....|--- .... ....\n";
    const std::string pt3 = dir + "/pair.pt3";
    TRun r = Brisko({"convert", text, pt3});
    ASSERT_EQ(r.Status, ExitOk) << r.Err;
    const std::string bytes = *ReadWholeFile(pt3);
    // The mark of a pair sits in the last four bytes of the file, after both modules.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "02TS");
    EXPECT_EQ(bytes.substr(0, 30), "Brisko Tracker II 1.0 module: ");
    r = Brisko({"info", pt3});
    ASSERT_EQ(r.Status, ExitOk) << r.Err;
    EXPECT_NE(r.Out.find("Pro Tracker 3, TurboSound pair"), std::string::npos);
    // The title of the second module appears in the report, so it was read as a module and not
    // merely noticed in the footer. The spaces are part of the column layout.
    EXPECT_NE(r.Out.find("Title:           Two"), std::string::npos);
    // And back to text: still a pair.
    const std::string again = dir + "/again.zk2";
    ASSERT_EQ(Brisko({"convert", pt3, again}).Status, ExitOk);
    r = Brisko({"info", again});
    EXPECT_NE(r.Out.find("Text module, TurboSound pair"), std::string::npos);
    EXPECT_NE(r.Out.find("Title:           Two"), std::string::npos);
}

}  // namespace
}  // namespace brisko::cli

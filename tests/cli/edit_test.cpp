// `brisko edit`: key scripts applied to a module file from outside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli.h"
#include "clitest.h"
#include "formats/loader.h"
#include "formats/trfuncs.h"
#include "testutil.h"

namespace brisko::cli {
namespace {

// Positions 0, 1 play patterns 1 (4 lines) and 0 (2 lines).
constexpr const char* Song =
    "[Module]\nSpeed=3\nPlayOrder=L1,0\n[Ornament1]\n0\n[Sample1]\nT.. +000_ +00_ F_ L\n"
    "[Pattern0]\n"
    "....|..|G-4 1... ....|--- .... ....|--- .... ....\n"
    "....|..|--- .... ....|--- .... ....|--- .... ....\n"
    "[Pattern1]\n"
    "....|..|--- .... ....|C-5 2.1F ....|--- .... ....\n"
    "....|..|--- .... ....|--- .... ....|--- .... ....\n"
    "....|..|D-4 .... ....|--- .... ....|--- .... ....\n"
    "....|..|--- .... ....|--- .... ....|--- .... ....\n";

class EditCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::TempDir();
        in_ = dir_ + "/in.zk2";
        std::ofstream(in_, std::ios::binary) << Song;
    }
    // Runs the script and reads the written module back.
    TRun Edit(const std::string& keys, std::vector<std::string> extra = {}, const std::string& out = "out.zk2") {
        std::vector<std::string> args = {"edit", in_, dir_ + "/" + out, "--keys", keys};
        args.insert(args.end(), extra.begin(), extra.end());
        TRun r = Brisko(args);
        if (r.Status == ExitOk) {
            TLoadResult l = LoadTrackerModule(dir_ + "/" + out);
            EXPECT_TRUE(l.Ok) << l.ErrorLine();
            module_ = std::move(l.Module);
        }
        return r;
    }
    std::string Line(int pattern, int line) const {
        const TPattern* p = module_.Patterns.find(pattern);
        return p ? FormatPatternLine(p->Items[static_cast<std::size_t>(line)]) : "(absent)";
    }

    std::string dir_, in_;
    TModule module_;
};

TEST_F(EditCommand, ScriptOfTheIssue) {
    const TRun r = Edit("Z S Shift+Z Down Down Ctrl+Insert 3 5 Backspace Ctrl+Z Ctrl+Shift+Z", {"--show-cursor"});
    ASSERT_EQ(r.Status, ExitOk) << r.Err;
    // Z, S, then Shift+Z overwrite line 0; "3" and "5" enter D#4 and F#4 on line 2,
    // Backspace takes F#4 out again, undone and redone.
    EXPECT_EQ(Line(1, 0), "....|..|C-4 .... ....|C-5 2.1F ....|--- .... ....");
    EXPECT_EQ(Line(1, 2), "....|..|--- .... ....|--- .... ....|--- .... ....");
    EXPECT_EQ(Line(0, 0), "....|..|G-4 1... ....|--- .... ....|--- .... ....");
    EXPECT_EQ(r.Out, "window 1 position 0 pattern 1 line 2 stop 8\n");
}

TEST_F(EditCommand, OptionsOfTheWindow) {
    TRun r = Edit("Z X C", {"--octave", "5", "--auto-step", "2"});
    ASSERT_EQ(r.Status, ExitOk) << r.Err;
    EXPECT_EQ(Line(1, 0), "....|..|C-5 .... ....|C-5 2.1F ....|--- .... ....");
    // The step from line 2 would leave the 4-line pattern: E-5 overwrites D-5 there.
    EXPECT_EQ(Line(1, 2), "....|..|E-5 .... ....|--- .... ....|--- .... ....");
    EXPECT_EQ(Line(1, 3), "....|..|--- .... ....|--- .... ....|--- .... ....");

    // Auto envelope 1:1 with envelope type 8: C-4's period 418 / 16.
    r = Edit("Right Right 8 Left Left Shift+Z", {"--auto-envelope", "1:1"});
    ASSERT_EQ(r.Status, ExitOk) << r.Err;
    EXPECT_EQ(Line(1, 0), "..1A|..|C-4 .8.. ....|C-5 2.1F ....|--- .... ....");

    // CBA: the third block shows channel A, and the cursor starts on its note (stop 36).
    r = Edit("Right 7 Home Right Right Right Right 3 Right 1",
             {"--options", "DecBaseNoise=1,ChanAllocIndex=6", "--show-cursor"});
    ASSERT_EQ(r.Status, ExitOk) << r.Err;
    EXPECT_EQ(Line(1, 0), "....|1F|--- 7... ....|C-5 2.1F ....|--- .... ....");
    EXPECT_EQ(r.Out, "window 1 position 0 pattern 1 line 0 stop 6\n");
}

TEST_F(EditCommand, MovesIntoTheNextPositionAndWritesPt3) {
    const TRun r = Edit("Down Down Down Down Z", {}, "out.pt3");
    ASSERT_EQ(r.Status, ExitOk) << r.Err;
    // Only the note of G-4 changes; its sample stays.
    EXPECT_EQ(Line(0, 0), "....|..|C-3 1... ....|--- .... ....|--- .... ....");
}

TEST_F(EditCommand, BadInputWritesNothing) {
    const std::string out = dir_ + "/never.zk2";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"edit", in_, out, "--keys", "Z Foo"},
             {"edit", in_, out},
             {"edit", in_, out, "--keys", "Z", "--octave", "9"},
             {"edit", in_, out, "--keys", "Z", "--auto-envelope", "1:0"},
             {"edit", in_, out, "--keys", "Z", "--auto-step", "65"},
             {"edit", in_, out, "--keys", "Z", "--options", "Bogus=1"},
             {"edit", in_, dir_ + "/never.xyz", "--keys", "Z"},
         }) {
        const TRun r = Brisko(args);
        EXPECT_EQ(r.Status, ExitUsage) << args.back() << r.Err;
    }
    EXPECT_NE(Brisko({"edit", in_, out, "--keys", "Z Foo"}).Err.find("unknown key \"Foo\""), std::string::npos);
    EXPECT_EQ(Brisko({"edit", dir_ + "/missing.zk2", out, "--keys", "Z"}).Status, ExitFileError);
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace brisko::cli

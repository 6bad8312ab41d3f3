// Real modules of Global Tracker, Fast Tracker, SQ-Tracker, Pro Sound
// Creator and Pro Sound Maker by third-party musicians: each loads, passes
// the module check, and survives saving as text and as PT3.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "formats/loader.h"
#include "formats/pt3.h"
#include "formats/trfuncs.h"
#include "formats/importtest.h"
#include "testutil.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

// Modules that need more ornaments than a module holds: they are refused
// with a message saying so.
const std::map<std::string, std::string> Unrepresentable = {
    {"Children.ftc", "The module uses 17 different ornaments; a module holds at most 15."},
    {"tiden_CHILDREN.ftc", "The module uses 17 different ornaments; a module holds at most 15."},
    {"ay_Unused01_1296.sqt", "The module uses 19 different ornaments; a module holds at most 15."},
};

TEST(CorpusImport2Files, LoadAndSurviveSavingAsTextAndPT3) {
    const std::vector<fs::path> files = test::CorpusFiles({"gtr", "ftc", "sqt", "psc", "psm", "fls"});
    if (files.empty()) GTEST_SKIP() << "no corpus";
    for (const fs::path& path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        const TLoadResult r = LoadTrackerModule(path.string());
        if (const auto it = Unrepresentable.find(name); it != Unrepresentable.end()) {
            EXPECT_FALSE(r.Ok);
            EXPECT_EQ(r.ErrorText, it->second);
            continue;
        }
        ASSERT_TRUE(r.Ok) << r.ErrorLine();
        EXPECT_EQ(r.Format, FormatCodeForExtension(path.string()));
        EXPECT_TRUE(CheckModule(r.Module));
        EXPECT_GT(r.Module.Positions.Length, 0);

        TModule text = NewModule();
        const TTextReadResult tr = ReadTextModule(WriteTextModule(r.Module), text, {});
        ASSERT_TRUE(tr.ok()) << tr.Message();
        ASSERT_TRUE(CheckModule(text));
        CleanUpLoadedModule(text);
        test::ExpectSameThroughText(r.Module, text);

        TModule pt3;
        std::string why;
        ASSERT_TRUE(test::ThroughPT3(r.Module, pt3, why)) << why;
        ASSERT_EQ(pt3.Positions.Length, r.Module.Positions.Length);
        EXPECT_EQ(pt3.Positions.Loop, r.Module.Positions.Loop);
    }
}

}  // namespace
}  // namespace brisko

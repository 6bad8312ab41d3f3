// Real modules of the five imported formats by third-party musicians: each
// loads, passes the module check, and survives saving as text and as PT3.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/loader.h"
#include "formats/pt3.h"
#include "formats/trfuncs.h"
#include "formats/importtest.h"
#include "testutil.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

// A memory image whose tables point nowhere in the file; the reader cannot
// place it, and the module check refuses what comes out.
bool KnownUnreadable(const std::string& name) { return name == "ay_3D-POOL.stp"; }

TEST(CorpusImportFiles, LoadAndSurviveSavingAsTextAndPT3) {
    const std::vector<fs::path> files = test::CorpusFiles({"stc", "stp", "pt1", "pt2", "asc"});
    if (files.empty()) GTEST_SKIP() << "no corpus";
    for (const fs::path& path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        TLoadResult r = LoadTrackerModule(path.string());
        if (KnownUnreadable(name)) {
            EXPECT_FALSE(r.Ok);
            EXPECT_EQ(r.ErrorText, ModuleLoadingError);
            continue;
        }
        ASSERT_TRUE(r.Ok) << r.ErrorLine();
        EXPECT_EQ(r.Format, FormatCodeForExtension(path.string()));
        EXPECT_FALSE(r.Second);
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
        for (int i = 0; i < pt3.Positions.Length; ++i) {
            const auto at = static_cast<std::size_t>(i);
            EXPECT_EQ(pt3.Patterns[pt3.Positions.Value[at]]->Length,
                      r.Module.Patterns[r.Module.Positions.Value[at]]->Length);
        }
    }
}

}  // namespace
}  // namespace brisko

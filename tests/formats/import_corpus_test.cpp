// Real modules of the five imported formats by third-party musicians: each
// loads, passes the module check, and survives saving as text and as PT3.
#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<fs::path> CorpusFiles() {
    std::vector<fs::path> files;
    const std::string dir = test::CorpusDir();
    if (dir.empty()) return files;
    for (const char* folder : {"stc", "stp", "pt1", "pt2", "asc"})
        for (const auto& e : fs::directory_iterator(dir + "/" + folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string TrimLeft(const std::string& s) { return s.substr(std::min(s.size(), s.find_first_not_of(' '))); }

// The text form keeps everything an import produces; it writes every
// sample and ornament slot (an absent one comes back empty) and trims titles.
void ExpectSameThroughText(const TModule& m, const TModule& back) {
    EXPECT_EQ(TrimLeft(back.Title), TrimLeft(m.Title));
    EXPECT_EQ(back.Author, m.Author);
    EXPECT_EQ(back.Speed, m.Speed);
    EXPECT_EQ(back.NoteTable, m.NoteTable);
    EXPECT_EQ(back.FeaturesLevel, m.FeaturesLevel);
    EXPECT_EQ(back.NativeHeader, m.NativeHeader);
    EXPECT_TRUE(back.Positions == m.Positions);
    for (int p = 0; p <= MaxPatternNumber; ++p) EXPECT_TRUE(back.Patterns[p] == m.Patterns[p]) << "pattern " << p;
    for (int s = 1; s <= MaxSampleNumber; ++s) {
        if (m.Samples[s]) {
            EXPECT_TRUE(back.Samples[s] == m.Samples[s]) << "sample " << s;
        }
    }
    for (int o = 1; o <= MaxOrnamentNumber; ++o) {
        if (m.Ornaments[o]) {
            EXPECT_TRUE(back.Ornaments[o] == m.Ornaments[o]) << "ornament " << o;
        }
    }
}

TEST(CorpusImportFiles, LoadAndSurviveSavingAsTextAndPT3) {
    const std::vector<fs::path> files = CorpusFiles();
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
        ExpectSameThroughText(r.Module, text);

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

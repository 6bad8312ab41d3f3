#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "formats/ExportZX.h"
#include "resources/players/players.h"
#include "testutil.h"
#include "zxrun.h"

namespace brisko::test {
namespace {

TEST(ZXPlayerCorpus, OneChipSongsPlayAsTheEditorPlaysThem) {
    const auto files = CorpusPT3Files();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    int64_t worst = 0;
    std::string worstFile;
    for (const std::string& f : files) {
        auto song = LoadSong(f);
        if (!song) continue;
        song->Second.reset();
        const TZXRun r = RunZX(*song, 0xC000);
        EXPECT_TRUE(r.Ok) << f << ": " << r.Failure;
        if (r.MaxPlayTStates > worst) {
            worst = r.MaxPlayTStates;
            worstFile = f;
        }
    }
    std::printf("worst %lld T-states: %s\n", static_cast<long long>(worst), worstFile.c_str());
}

}  // namespace
}  // namespace brisko::test

namespace brisko::test {
namespace {

TEST(ZXPlayerCorpus, TurboSoundPairsPlayAsTheEditorPlaysThem) {
    const auto files = CorpusPT3Files();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    int pairs = 0;
    int64_t worst = 0;
    for (const std::string& f : files) {
        auto song = LoadSong(f);
        if (!song || !song->Second) continue;
        ++pairs;
        const TZXRun r = RunZX(*song, 0x8001);
        EXPECT_TRUE(r.Ok) << f << ": " << r.Failure;
        worst = std::max(worst, r.MaxPlayTStates);
    }
    EXPECT_GT(pairs, 0);
    std::printf("TurboSound: %d pairs, worst %lld T-states\n", pairs, static_cast<long long>(worst));
}

}  // namespace
}  // namespace brisko::test

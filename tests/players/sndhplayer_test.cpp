#include <gtest/gtest.h>

#include <cstdio>

#include "sndhrun.h"

namespace brisko::test {
namespace {

// The emulator's chip ports are slow to reach, so every song is compared for
// its first minute or so, and a few songs through their loop.
constexpr int64_t FirstTicks = 1500;

TEST(SNDHPlayerCorpus, SongsPlayAsTheEditorPlaysThem) {
    const auto files = CorpusPT3Files();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    int64_t worst = 0;
    std::string worstFile;
    int n = 0;
    for (const std::string& f : files) {
        auto song = LoadSong(f);
        if (!song) continue;
        // Two load addresses in turn; SNDH files load at even addresses.
        const TSNDHRun r = RunSNDH(song->First, (n++ % 2) ? 0x10000 : 0x23456, FirstTicks, true);
        EXPECT_TRUE(r.Ok) << f << ": " << r.Failure;
        if (r.MaxPlayCycles > worst) {
            worst = r.MaxPlayCycles;
            worstFile = f;
        }
    }
    std::printf("68000: worst %lld cycles (estimated): %s\n", static_cast<long long>(worst), worstFile.c_str());
}

TEST(SNDHPlayerCorpus, ShortSongsPlayThroughTheirLoop) {
    const auto files = CorpusPT3Files();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    int done = 0;
    for (const std::string& f : files) {
        auto song = LoadSong(f);
        if (!song || PassAndLoopTicks(song->First, nullptr) > 8000) continue;
        const TSNDHRun r = RunSNDH(song->First, 0x10000);
        EXPECT_TRUE(r.Ok) << f << ": " << r.Failure;
        if (++done == 4) break;
    }
    EXPECT_GT(done, 0);
}

}  // namespace
}  // namespace brisko::test

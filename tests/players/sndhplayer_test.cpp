#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "sndhrun.h"

namespace brisko::test {
namespace {

// Counting cycles slows the emulator down, so the timed sweep compares every
// song for its first minute or so; whole songs are compared untimed.
constexpr int64_t FirstTicks = 1500;

TEST(SNDHPlayerCorpus, SongsPlayAsTheEditorPlaysThem) {
    const auto files = SweepFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    const auto runs = ParallelMap<std::optional<TSNDHRun>>(files.size(), [&](std::size_t i) -> std::optional<TSNDHRun> {
        auto song = LoadSong(files[i]);
        if (!song) return std::nullopt;
        // Two load addresses in turn; SNDH files load at even addresses.
        return RunSNDH(song->First, (i % 2) ? 0x10000 : 0x23456, FirstTicks, true);
    });
    int64_t worst = 0;
    std::string worstAt;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!runs[i]) continue;
        EXPECT_TRUE(runs[i]->Ok) << files[i] << ": " << runs[i]->Failure;
        if (runs[i]->MaxPlayCycles > worst) {
            worst = runs[i]->MaxPlayCycles;
            worstAt = "tick " + std::to_string(runs[i]->MaxTick) + " of " + files[i];
        }
    }
    std::printf("68000: worst %lld cycles, %s\n", static_cast<long long>(worst), worstAt.c_str());
}

TEST(SNDHPlayerCorpus, WholeSongsPlayThroughTheirLoop) {
    const auto files = SweepFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    const auto runs = ParallelMap<std::optional<TSNDHRun>>(files.size(), [&](std::size_t i) -> std::optional<TSNDHRun> {
        auto song = LoadSong(files[i]);
        if (!song) return std::nullopt;
        return RunSNDH(song->First, 0x10000);
    });
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!runs[i]) continue;
        EXPECT_TRUE(runs[i]->Ok) << files[i] << ": " << runs[i]->Failure;
    }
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

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// Tools for tuning the routine, run by hand and skipped otherwise:
//   M68K_QUANTILES=limit [M68K_TICKS=n]
//     the distribution of play calls over the corpus, whole songs unless a
//     count of calls is given, and per file the calls over the limit
//   M68K_PROFILE=song.pt3 [M68K_PROFILE_TICK=n] [M68K_PROFILE_OUT=file]
//     the cycles of one play call (the song's slowest unless a tick is
//     given, all calls for -1) by routine offset, "offset cycles" in
//     hexadecimal and decimal
//   M68K_CALLS=song.pt3 [M68K_TICKS=n]
//     the cycles of every play call of one song, in order (how a heavy
//     stretch drains what is computed ahead, and how light ones refill it)
TEST(M68kTuning, QuantilesOverTheCorpus) {
    const char* given = std::getenv("M68K_QUANTILES");
    if (!given) GTEST_SKIP() << "set M68K_QUANTILES";
    const int32_t limit = std::atoi(given);
    const char* count = std::getenv("M68K_TICKS");
    const int64_t ticks = count ? std::atoll(count) : -1;
    const auto files = CorpusPT3Files();
    const auto runs = ParallelMap<std::optional<TSNDHRun>>(files.size(), [&](std::size_t i) -> std::optional<TSNDHRun> {
        auto song = LoadSong(files[i]);
        if (!song) return std::nullopt;
        return RunSNDH(song->First, 0x10000, ticks, true);
    });
    std::vector<int32_t> all;
    int64_t worst = 0;
    std::string worstAt;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!runs[i]) continue;
        EXPECT_TRUE(runs[i]->Ok) << files[i] << ": " << runs[i]->Failure;
        const auto& c = runs[i]->TickCycles;
        all.insert(all.end(), c.begin(), c.end());
        if (runs[i]->MaxPlayCycles > worst) {
            worst = runs[i]->MaxPlayCycles;
            worstAt = "tick " + std::to_string(runs[i]->MaxTick) + " of " + files[i];
        }
        PrintCallsOver(files[i], c, limit);
    }
    ASSERT_FALSE(all.empty());
    PrintQuantiles(all);
    const auto overLimit = all.end() - std::upper_bound(all.begin(), all.end(), limit);
    int64_t sum = 0, excess = 0;
    for (int32_t c : all) {
        sum += c;
        excess += std::max(0, c - limit);
    }
    const auto mean = sum / static_cast<int64_t>(all.size());
    std::printf("mean %lld, %lld cycles over the limit in all\n", static_cast<long long>(mean),
                static_cast<long long>(excess));
    std::printf("%lld of %zu calls over %d; worst %lld cycles, %s\n", static_cast<long long>(overLimit), all.size(),
                limit, static_cast<long long>(worst), worstAt.c_str());
}

TEST(M68kTuning, ProfileOfOneCall) {
    const char* file = std::getenv("M68K_PROFILE");
    if (!file) GTEST_SKIP() << "set M68K_PROFILE";
    auto song = LoadSong(file);
    ASSERT_TRUE(song) << file;
    const TSNDHRun whole = RunSNDH(song->First, 0x10000, -1, true);
    ASSERT_TRUE(whole.Ok) << whole.Failure;
    const char* given = std::getenv("M68K_PROFILE_TICK");
    const int64_t tick = given ? std::atoll(given) : whole.MaxTick;
    ASSERT_TRUE(tick >= 1 || tick == -1);
    const TSNDHRun one = RunSNDH(song->First, 0x10000, tick, true, tick);
    ASSERT_TRUE(one.Ok) << one.Failure;
    const char* out = std::getenv("M68K_PROFILE_OUT");
    std::ofstream f(out ? out : "m68kprofile.txt");
    for (const auto& [at, cycles] : one.Profile) f << std::hex << at << ' ' << std::dec << cycles << '\n';
    std::printf("tick %lld: %d cycles (slowest %lld at tick %lld)\n", static_cast<long long>(tick),
                tick > 0 ? one.TickCycles.back() : 0, static_cast<long long>(whole.MaxPlayCycles),
                static_cast<long long>(whole.MaxTick));
}

TEST(M68kTuning, CallsOfOneSong) {
    const char* file = std::getenv("M68K_CALLS");
    if (!file) GTEST_SKIP() << "set M68K_CALLS";
    auto song = LoadSong(file);
    ASSERT_TRUE(song) << file;
    const char* count = std::getenv("M68K_TICKS");
    const TSNDHRun run = RunSNDH(song->First, 0x10000, count ? std::atoll(count) : -1, true);
    ASSERT_TRUE(run.Ok) << run.Failure;
    for (std::size_t t = 0; t < run.TickCycles.size(); ++t)
        std::printf("%zu %d\n", t + 1, run.TickCycles[t]);
}

}  // namespace
}  // namespace brisko::test

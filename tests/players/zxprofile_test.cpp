// Tools for tuning the Z80 routine, run by hand and skipped otherwise:
//   Z80_PROFILE=song.pt3 [Z80_PROFILE_TICK=n] [Z80_PROFILE_OUT=file]
//   [Z80_PROFILE_TS=1]
//     the T-states of one PLAY call (the song's slowest unless a tick is
//     given) by routine offset, "offset T-states" in hexadecimal and decimal;
//     scripts/z80profile.py sums them by label. With Z80_PROFILE_TS a
//     TurboSound pair is played as a pair (symbols: ZXTSPLAYER_0.sym)
//   Z80_QUANTILES=1
//     the distribution of PLAY calls over the corpus, one chip
//   Z80_OVER=limit
//     per corpus file, the calls over the limit (one chip)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "zxrun.h"

namespace brisko::test {
namespace {

constexpr uint16_t Base = 0xC000;

TEST(Z80Tuning, ProfileOfOneCall) {
    const char* file = std::getenv("Z80_PROFILE");
    if (!file) GTEST_SKIP() << "set Z80_PROFILE";
    auto song = LoadSong(file);
    ASSERT_TRUE(song) << file;
    // A pair is placed lower, where both modules fit.
    const bool pair = std::getenv("Z80_PROFILE_TS") && song->Second;
    if (!pair) song->Second.reset();
    const uint16_t base = pair ? 0x6000 : Base;
    const TZXRun whole = RunZX(*song, base);
    ASSERT_TRUE(whole.Ok) << whole.Failure;
    const char* given = std::getenv("Z80_PROFILE_TICK");
    const int64_t tick = given ? std::atoll(given) : whole.MaxTick;
    ASSERT_GE(tick, 1);
    // The profiles add up over the calls: one call is the difference.
    const TZXRun before = RunZX(*song, base, tick - 1, false, true);
    const TZXRun upTo = RunZX(*song, base, tick, false, true);
    const char* out = std::getenv("Z80_PROFILE_OUT");
    std::ofstream f(out ? out : "z80profile.txt");
    for (std::size_t a = 0; a < upTo.Profile.size(); ++a) {
        const int64_t t = upTo.Profile[a] - (before.Profile.empty() ? 0 : before.Profile[a]);
        if (t) f << std::hex << ((a - base) & 0xFFFF) << ' ' << std::dec << t << '\n';
    }
    std::printf("tick %lld: %d T-states (slowest %lld at tick %lld)\n", static_cast<long long>(tick),
                whole.TickTStates[static_cast<std::size_t>(tick - 1)], static_cast<long long>(whole.MaxPlayTStates),
                static_cast<long long>(whole.MaxTick));
}

// The T-states of every call of each file's whole song (one chip).
std::vector<std::vector<int32_t>> OneChipTStates(const std::vector<std::string>& files) {
    return ParallelMap<std::vector<int32_t>>(files.size(), [&](std::size_t i) {
        auto song = LoadSong(files[i]);
        if (!song) return std::vector<int32_t>{};
        song->Second.reset();
        return RunZX(*song, Base).TickTStates;
    });
}

TEST(Z80Tuning, QuantilesOverTheCorpus) {
    if (!std::getenv("Z80_QUANTILES")) GTEST_SKIP() << "set Z80_QUANTILES";
    const auto files = CorpusPT3Files();
    const auto runs = OneChipTStates(files);
    std::vector<int32_t> all;
    for (const auto& r : runs) all.insert(all.end(), r.begin(), r.end());
    ASSERT_FALSE(all.empty());
    PrintQuantiles(all);
}

// Z80_OVER=limit: per corpus file (one chip), the calls over the limit: how
// many, the worst, and the first few ticks with their T-states.
TEST(Z80Tuning, CallsOverALimit) {
    const char* given = std::getenv("Z80_OVER");
    if (!given) GTEST_SKIP() << "set Z80_OVER";
    const int32_t limit = std::atoi(given);
    const auto files = CorpusPT3Files();
    const auto runs = OneChipTStates(files);
    for (std::size_t i = 0; i < files.size(); ++i) PrintCallsOver(files[i], runs[i], limit);
}

}  // namespace
}  // namespace brisko::test

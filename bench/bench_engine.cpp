// Speed of the interpreter with the frame computation: player ticks per
// second of one core ("ticks" counter), on the demo song and on real PT3
// modules, and the cost of a seek to the last position.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "engine/playback.h"
#include "engine/player.h"
#include "formats/loader.h"
#include "formats/trfuncs.h"

namespace brisko {
namespace {

std::optional<TModule> DemoSong() {
    std::ifstream in(std::string(BRISKO_SOURCE_DIR) + "/src/resources/demosongs/2026_Harbour_Lights.zk2",
                     std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    TModule m = NewModule();
    if (!ReadTextModule(ss.str(), m, TCoreSettings{}).ok()) return std::nullopt;
    return m;
}

std::optional<TModule> CorpusSong(const char* name) {
    TLoadResult r = LoadTrackerModule(std::string(BRISKO_CORPUS_DIR) + "/pt3/" + name);
    if (!r.Ok) return std::nullopt;
    return std::move(r.Module);
}

void RunTicks(benchmark::State& state, std::optional<TModule> song) {
    if (!song) {
        state.SkipWithError("module not available");
        return;
    }
    TModule& m = *song;
    TPlayer p;
    p.SelectModule(m, 1);
    p.InitPlayer(true);
    p.SetSpeed(m.Speed);
    p.SetPosition(0);
    for (auto _ : state) {
        // The song loops on by itself; the register frame is the result.
        p.ModuleTick();
        benchmark::DoNotOptimize(p.Chip().Regs);
    }
    state.counters["ticks"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TicksDemoSong(benchmark::State& state) { RunTicks(state, DemoSong()); }
void BM_TicksWhiteStars(benchmark::State& state) { RunTicks(state, CorpusSong("white-stars_music.pt3")); }
void BM_TicksHypergy(benchmark::State& state) { RunTicks(state, CorpusSong("hypergy.pt3")); }

void BM_SeekToLastPosition(benchmark::State& state) {
    std::optional<TModule> song = CorpusSong("white-stars_music.pt3");
    if (!song) {
        state.SkipWithError("module not available");
        return;
    }
    TPlayback pb;
    pb.SetPlayingSet(&*song);
    const int last = song->Positions.Length - 1;
    for (auto _ : state) benchmark::DoNotOptimize(pb.RerollToPos(1, last));
    state.counters["ticks"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * pb.Player().Chip(1).IntCnt, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TicksDemoSong);
BENCHMARK(BM_TicksWhiteStars);
BENCHMARK(BM_TicksHypergy);
BENCHMARK(BM_SeekToLastPosition)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brisko

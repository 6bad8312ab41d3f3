// Cost of real-time playback: the render thread (interpreter, synthesizer,
// history) and the position reporter, fed through the simulated device as
// fast as they can go. "core_percent" is the processor time those threads
// take per second of sound, in percent of one core: what playback costs at
// real time. Run with 3 buffers of 100 ms at 44100 Hz, as the defaults are.
#include <benchmark/benchmark.h>
#include <time.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "audio/playbackcontrol.h"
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

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void RunPlayback(benchmark::State& state, TRenderEngine engine, bool pair) {
    std::optional<TModule> a = DemoSong(), b = DemoSong();
    if (!a || !b) {
        state.SkipWithError("demo song not available");
        return;
    }
    TNullDevice device(TNullDevice::TClock::Manual);
    TWaveOut out(device);
    TSynthSettings s;
    s.Engine = engine;
    out.Synth().Configure(s);
    TPlayRequest r;
    r.Chip1 = &*a;
    r.Chip2 = pair ? &*b : nullptr;
    r.Looping = true;
    if (!StartPlaying(out, r).empty()) {
        state.SkipWithError("cannot start");
        return;
    }
    const int samples = SamplesPerBuffer(out.Settings.BufLenMs, s.SampleRate);
    auto refilled = [&] {
        for (int i = 0; i < device.BufferCount(); ++i)
            if (device.Done(i)) return false;
        return true;
    };
    while (!refilled()) std::this_thread::yield();

    uint64_t played = 0;
    double others = 0;  // processor time of the output threads
    for (auto _ : state) {
        const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID), self = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        played += device.Advance(static_cast<std::size_t>(samples));
        while (!refilled()) std::this_thread::yield();
        others += (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process) - (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - self);
    }
    out.StopWaveOut();
    const double sound = static_cast<double>(played) / s.SampleRate;
    state.counters["core_percent"] = sound > 0 ? 100.0 * others / sound : 0;
    state.counters["x_realtime"] = others > 0 ? sound / others : 0;
}

void BM_PlaybackPairHiFi(benchmark::State& state) { RunPlayback(state, TRenderEngine::HiFi, true); }
void BM_PlaybackHiFi(benchmark::State& state) { RunPlayback(state, TRenderEngine::HiFi, false); }
void BM_PlaybackPairQuality(benchmark::State& state) { RunPlayback(state, TRenderEngine::Quality, true); }
void BM_PlaybackPairPerformance(benchmark::State& state) { RunPlayback(state, TRenderEngine::Performance, true); }

BENCHMARK(BM_PlaybackPairHiFi)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaybackHiFi)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaybackPairQuality)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaybackPairPerformance)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brisko

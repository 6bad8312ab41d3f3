// Speed of the three render engines: one chip, 44100 Hz stereo 16-bit, a busy
// register stream (every frame changes tones and levels; noise drums, an
// envelope bass restarted every line), and the frames of the demo song.
// Engine 0 runs without its FIR, with the 32 taps it starts with and with the
// 64 of the configuration's default. The "x_realtime" counter is seconds of
// sound rendered per second of one core.
#include <benchmark/benchmark.h>

#include <type_traits>
#include <vector>

#include "chip/synth.h"
#include "engine/player.h"
#include "formats/filesys.h"
#include "formats/trfuncs.h"

namespace {

using namespace brisko;

// Register generator without a song file, driven by Render through the callback. Tick counts
// interrupts, so the same call number yields the same registers and runs stay comparable. Synth
// must stay the first member, because RenderEngine sets it by position with TStream{&synth}.
struct TBusyStream {
    TSynthesizer* Synth = nullptr;
    int Tick = 0;

    static bool OnInterrupt(void* ctx) {
        auto* s = static_cast<TBusyStream*>(ctx);
        const int i = s->Tick++;
        const int line = i / 3;
        TChipRegisters r;
        // A melody on A with vibrato, chords on B, a bass on C.
        r.SetTonePeriod(0, static_cast<uint16_t>(150 + (line * 37) % 400 + (i & 1) * 2));
        // The base period moves every 4 lines and i % 3 adds 0, 40 or 80, an arpeggio that writes
        // a new period on each tick. The result stays within 300 to 879.
        r.SetTonePeriod(1, static_cast<uint16_t>(300 + ((line / 4) * 53) % 500 + (i % 3) * 40));
        r.SetTonePeriod(2, static_cast<uint16_t>(900 + ((line / 8) * 71) % 1200));
        // The drum sounds on the first two ticks of every fourth line, that is on ticks 0 and 1 of
        // each 12.
        const bool drum = line % 4 == 0 && i % 3 < 2;
        r.R[6] = static_cast<uint8_t>(drum ? 1 + i % 3 : 12);
        // Mixer bits are active low. The two values differ in bit 5, so a drum opens the noise of
        // channel C while the three tones stay on.
        r.SetMixerRegister(drum ? 0b011000 : 0b111000);
        // Falls from 15 to 4 over 12 ticks, then jumps back to 15.
        r.SetAmplitudeRegister(0, static_cast<uint8_t>(15 - (i % 12)));
        r.SetAmplitudeRegister(1, static_cast<uint8_t>(10 + (i & 3)));
        // Bit 4 hands the level of channel C to the envelope generator.
        r.SetAmplitudeRegister(2, 0x10);
        r.SetEnvelopePeriod(static_cast<uint16_t>(56 + ((line / 8) * 4) % 75));
        if (i % 3 == 0) r.SetEnvelopeShape(i % 6 ? 10 : 12);
        s->Synth->LoadRegisters(0, r);
        return true;
    }
};

// The register frames of one pass of the demo song, replayed in a loop.
struct TSongStream {
    TSynthesizer* Synth = nullptr;
    std::vector<TChipRegisters> Frames;
    std::size_t Next = 0;

    // Plays the song once and keeps the frames in a function-local static, so later benchmarks
    // reuse them and the interpreter stays out of the timing. The result is empty if the file
    // cannot be read or parsed.
    static const std::vector<TChipRegisters>& DemoFrames() {
        static const std::vector<TChipRegisters> frames = [] {
            std::vector<TChipRegisters> out;
            const auto text =
                ReadWholeFile(std::string(BRISKO_SOURCE_DIR) + "/src/resources/demosongs/2026_Harbour_Lights.zk2");
            TModule m = NewModule();
            if (!text || !ReadTextModule(*text, m, TCoreSettings{}).ok()) return out;
            TPlayer p;
            p.SelectModule(m, 1);
            p.InitPlayer(true);
            p.SetSpeed(m.Speed);
            p.SetPosition(0);
            // The tick that reports the song end is not stored. The cap of 100000 frames bounds
            // the loop should that report not come.
            while (p.ModuleTick() != TickSongEnd && out.size() < 100000) {
                out.push_back(p.Chip().Regs);
                // Cleared after the copy, so a later frame carries the flag only if its own tick
                // sets it. A stale flag would restart the envelope on replay.
                p.Chip().Regs.EnvelopeShapeWritten = false;
            }
            return out;
        }();
        return frames;
    }

    static bool OnInterrupt(void* ctx) {
        auto* s = static_cast<TSongStream*>(ctx);
        TChipRegisters r = s->Frames[s->Next];
        // Needs a non-empty Frames, which RenderEngine checks before the first Render.
        s->Next = (s->Next + 1) % s->Frames.size();
        s->Synth->LoadRegisters(0, r);
        return true;
    }
};

template <class TStream>
void RenderEngine(benchmark::State& state, TRenderEngine engine, bool fir, int firLength = 64) {
    TSynthSettings set;
    set.Engine = engine;
    set.Filtering = fir;
    set.FilterQ = firLength;
    set.SampleRate = 44100;
    set.Channels = 2;
    set.SampleBits = 16;
    TSynthesizer synth;
    synth.Configure(set);
    TStream stream{&synth};
    // Only TSongStream has Frames, so this branch must be discarded at compile time for
    // TBusyStream.
    if constexpr (std::is_same_v<TStream, TSongStream>) {
        stream.Frames = TSongStream::DemoFrames();
        if (stream.Frames.empty()) {
            state.SkipWithError("the demo song does not load");
            return;
        }
    }
    constexpr std::size_t Frames = 4410;  // 100 ms buffers
    // Sized after Configure, since the bytes per frame follow from the channels and sample bits
    // set above.
    std::vector<uint8_t> buf(Frames * synth.BytesPerFrame());
    int64_t frames = 0;
    for (auto _ : state) {
        // Render calls OnInterrupt for new registers as it goes. The stream lives outside the
        // loop, so the music continues from one buffer to the next.
        frames += static_cast<int64_t>(synth.Render(buf.data(), Frames, &TStream::OnInterrupt, &stream));
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(frames);
    // kIsRate divides by the measured time: 441000 frames are 10 s of sound, and rendered in 0.05
    // s they give 200.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}

void BM_HiFi(benchmark::State& s) { RenderEngine<TBusyStream>(s, TRenderEngine::HiFi, false); }
void BM_Quality(benchmark::State& s) { RenderEngine<TBusyStream>(s, TRenderEngine::Quality, false); }
void BM_QualityFir32(benchmark::State& s) { RenderEngine<TBusyStream>(s, TRenderEngine::Quality, true, 32); }
void BM_QualityFir64(benchmark::State& s) { RenderEngine<TBusyStream>(s, TRenderEngine::Quality, true, 64); }
void BM_Performance(benchmark::State& s) { RenderEngine<TBusyStream>(s, TRenderEngine::Performance, false); }
void BM_HiFi_DemoSong(benchmark::State& s) { RenderEngine<TSongStream>(s, TRenderEngine::HiFi, false); }
void BM_Quality_DemoSong(benchmark::State& s) { RenderEngine<TSongStream>(s, TRenderEngine::Quality, false); }
void BM_QualityFir32_DemoSong(benchmark::State& s) { RenderEngine<TSongStream>(s, TRenderEngine::Quality, true, 32); }
void BM_QualityFir64_DemoSong(benchmark::State& s) { RenderEngine<TSongStream>(s, TRenderEngine::Quality, true, 64); }
void BM_Performance_DemoSong(benchmark::State& s) { RenderEngine<TSongStream>(s, TRenderEngine::Performance, false); }

BENCHMARK(BM_HiFi);
BENCHMARK(BM_Quality);
BENCHMARK(BM_QualityFir32);
BENCHMARK(BM_QualityFir64);
BENCHMARK(BM_Performance);
BENCHMARK(BM_HiFi_DemoSong);
BENCHMARK(BM_Quality_DemoSong);
BENCHMARK(BM_QualityFir32_DemoSong);
BENCHMARK(BM_QualityFir64_DemoSong);
BENCHMARK(BM_Performance_DemoSong);

}  // namespace

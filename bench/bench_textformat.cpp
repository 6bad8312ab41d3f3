// Reading and writing a full text module: 85 patterns of 256 lines,
// 31 samples of 64 ticks, 15 ornaments of 255 steps.
#include <benchmark/benchmark.h>

#include "formats/trfuncs.h"

namespace brisko {
namespace {

// Builds the same module on every call: the values come from a generator with a fixed seed, so
// timings of different runs compare.
TModule FullModule() {
    TModule m = NewModule();
    m.Positions.Length = 256;
    // Cycles through patterns 0 to 84 three times; the last position, 255, is pattern 0 again.
    for (int i = 0; i < 256; ++i) m.Positions.Value[static_cast<std::size_t>(i)] = i % 85;
    uint32_t x = 12345;
    // A linear congruential generator that wraps modulo 2^32. Its low bits repeat after short
    // periods, which is why the callers shift the value right before masking it.
    auto next = [&] { return x = x * 1103515245u + 12345u; };
    for (int n = 0; n <= MaxPatternNumber; ++n) {
        TPattern& p = EnsurePattern(m, n);
        p.Length = 256;
        for (TPatternLine& l : p.Items) {
            l.Envelope = static_cast<uint16_t>(next() >> 8);
            l.Noise = static_cast<uint8_t>((next() >> 8) & 31);
            for (TChannelLine& c : l.Channel) {
                // Gives notes 0 to 95; the value is still unsigned at the remainder, so it cannot
                // turn negative.
                c.Note = static_cast<int8_t>((next() >> 8) % 96);
                c.Sample = static_cast<uint8_t>((next() >> 8) & 31);
                c.Volume = static_cast<uint8_t>((next() >> 8) & 15);
                c.Command = static_cast<uint8_t>((next() >> 8) & 15);
                c.CommandParam = static_cast<uint8_t>(next() >> 8);
            }
        }
    }
    // Samples and ornaments count from 1, patterns from 0.
    for (int n = 1; n <= MaxSampleNumber; ++n) {
        TSample& s = m.Samples[n].emplace();
        s.Length = 64;
        for (TSampleTick& t : s.Items) {
            // The top 16 bits reinterpreted as signed cover the whole range: 0xFFFF becomes -1.
            t.ToneShift = static_cast<int16_t>(next() >> 16);
            t.Amplitude = static_cast<uint8_t>((next() >> 8) & 15);
            t.MixerTone = true;
        }
    }
    for (int n = 1; n <= MaxOrnamentNumber; ++n) {
        TOrnament& o = m.Ornaments[n].emplace();
        o.Length = 255;
        for (int8_t& v : o.Items) v = static_cast<int8_t>(next() >> 8);
    }
    return m;
}

void BM_WriteTextModule(benchmark::State& state) {
    const TModule m = FullModule();
    for (auto _ : state) benchmark::DoNotOptimize(WriteTextModule(m));
}
BENCHMARK(BM_WriteTextModule)->Unit(benchmark::kMillisecond);

// The text is made once, outside the timing.
void BM_ReadTextModule(benchmark::State& state) {
    const std::string text = WriteTextModule(FullModule());
    for (auto _ : state) {
        // Each pass reads into a fresh module, so nothing is left over from the pass before.
        // Creating and destroying it is part of the measured time.
        TModule m = NewModule();
        benchmark::DoNotOptimize(ReadTextModule(text, m, TCoreSettings{}));
    }
}
BENCHMARK(BM_ReadTextModule)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brisko

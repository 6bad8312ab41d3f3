// Any module the interpreter may meet, however malformed (values out of their
// ranges, lengths and loops past the arrays, absent instruments), plays and
// seeks without a fault; the sanitizer build checks the memory accesses.
#include <gtest/gtest.h>

#include <random>

#include "engine/playback.h"

namespace brisko {
namespace {

// Takes the generator by reference, so successive calls continue one random sequence and give
// different modules. The order of the draws is part of the result: adding or moving one changes
// every value drawn after it.
TModule RandomModule(std::mt19937& rng) {
    // Both bounds are inclusive.
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    TModule m = NewModule();
    m.Speed = static_cast<uint8_t>(any(0, 6));
    m.NoteTable = static_cast<uint8_t>(any(0, 7));
    m.FeaturesLevel = any(-1, 3);
    m.Positions.Length = any(1, 6);
    // Up to six positions exist, so a loop of -2 or 8 lies outside the order on either side.
    m.Positions.Loop = any(-2, 8);
    // Value 5 leads to the absent pattern.
    for (int i = 0; i < m.Positions.Length; ++i) m.Positions.Value[static_cast<std::size_t>(i)] = any(0, 5);
    for (int n = 0; n <= 4; ++n) {  // pattern 5 stays absent
        TPattern& p = EnsurePattern(m, n);
        p.Length = any(-1, 300);
        for (TPatternLine& l : p.Items) {
            l.Envelope = static_cast<uint16_t>(any(0, 65535));
            l.Noise = static_cast<uint8_t>(any(0, 255));
            for (TChannelLine& c : l.Channel) {
                c.Note = static_cast<int8_t>(any(-128, 127));
                c.Sample = static_cast<uint8_t>(any(0, 40));
                c.Ornament = static_cast<uint8_t>(any(0, 20));
                c.Volume = static_cast<uint8_t>(any(0, 20));
                c.EnvelopeType = static_cast<uint8_t>(any(0, 20));
                c.Command = static_cast<uint8_t>(any(0, 20));
                c.CommandDelay = static_cast<uint8_t>(any(0, 255));
                c.CommandParam = static_cast<uint8_t>(any(0, 255));
            }
        }
    }
    // Steps of 1 to 3 leave gaps between the samples, and cells ask for numbers up to 40, so
    // playback meets absent samples as well as numbers beyond 32. Sample 1 is present in each
    // module.
    for (int s = 1; s <= 32; s += any(1, 3)) {
        TSample& smp = m.Samples[s].emplace();
        smp.Length = static_cast<uint8_t>(any(0, 255));
        smp.Loop = static_cast<uint8_t>(any(0, 255));
        smp.Enabled = any(0, 1);
        for (TSampleTick& t : smp.Items) {
            t.ToneShift = static_cast<int16_t>(any(-32768, 32767));
            t.ToneAccumulation = any(0, 1);
            t.Amplitude = static_cast<uint8_t>(any(0, 255));
            t.AmplitudeSliding = any(0, 1);
            t.AmplitudeSlideUp = any(0, 1);
            t.EnvelopeEnabled = any(0, 1);
            t.EnvNoiseAccumulation = any(0, 1);
            t.EnvNoiseShift = static_cast<int8_t>(any(-128, 127));
            t.MixerTone = any(0, 1);
            t.MixerNoise = any(0, 1);
        }
    }
    // Gaps arise here as well, but ornament 0 is present in each module.
    for (int o = 0; o <= 16; o += any(1, 3)) {
        TOrnament& orn = m.Ornaments[o].emplace();
        orn.Length = any(-1, 400);
        orn.Loop = any(-1, 400);
        for (int8_t& v : orn.Items) v = static_cast<int8_t>(any(-128, 127));
    }
    for (TChannelState& k : m.ChannelState) {
        k.AllowTone = static_cast<uint8_t>(any(0, 1));
        k.AllowNoise = static_cast<uint8_t>(any(0, 1));
        k.AllowEnvelope = static_cast<uint8_t>(any(0, 1));
    }
    return m;
}

TEST(EngineRobustness, MalformedModulesPlayAndSeek) {
    // The fixed seed repeats the same modules from run to run with a given standard library, so a
    // failing round can be played again.
    std::mt19937 rng(20261221);
    for (int i = 0; i < 40; ++i) {
        TModule m = RandomModule(rng);
        TModule pair = RandomModule(rng);
        TPlayback pb;
        // Both modules are passed by address; being declared before pb, they outlive it.
        pb.SetPlayingSet(&m, &pair);
        pb.SetLooping(true);
        // Positions.Length is at least 1 here, so playback must be able to start. The calls after
        // this have no expectations of their own and only need to return.
        ASSERT_TRUE(pb.PlayFromStart());
        for (int t = 0; t < 2000; ++t) pb.Tick();
        pb.Player().SelectModule(m, 1);
        // Alternates the argument so that both of its values are tried from many positions.
        for (int t = 0; t < 50; ++t) pb.Player().NextPosition(t % 2 == 0);
        pb.RerollToPos(1, m.Positions.Length - 1);
        pb.RerollToLine0(1, 0, 3);
        pb.Mode = TPlayMode::Pattern;
        // A line is sought only if the start of the pattern was found.
        if (pb.RerollToPatternStart(1, m.Positions.Length - 1, 5)) pb.RerollToPatternLine(1, 1);
        for (int t = 0; t < 200; ++t) pb.Tick();
        pb.Player().TestLineChannel = 7;
        pb.AuditionLine(m, TestLinePattern, 300);
        pb.AuditionLine(m, 3, -5);
        for (int t = 0; t < 20; ++t) pb.Tick();
    }
}

}  // namespace
}  // namespace brisko

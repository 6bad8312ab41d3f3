// The buffer renderer of all three engines, checked on the sound it makes:
// pitch, levels and clamps, stereo placement, and interrupts that straddle
// buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "chip/synth.h"

namespace brisko {
namespace {

// Feeds the synthesizer one frame per interrupt from a generator function.
struct TSource {
    TSynthesizer* Synth = nullptr;
    int Chips = 1;
    int Interrupts = 0;
    int Limit = -1;  // stop after this many interrupts (-1: never)
    std::function<TChipRegisters(int chip, int interrupt)> Frame;

    static bool OnInterrupt(void* ctx) {
        auto* s = static_cast<TSource*>(ctx);
        if (s->Limit >= 0 && s->Interrupts >= s->Limit) return false;
        for (int c = 0; c < s->Chips; ++c) {
            TChipRegisters r = s->Frame(c, s->Interrupts);
            s->Synth->LoadRegisters(c, r);
        }
        ++s->Interrupts;
        return true;
    }
};

int32_t ReadPcm(const uint8_t* p, int bits) {
    switch (bits) {
        case 8: return p[0];
        case 16: return static_cast<int16_t>(p[0] | (p[1] << 8));
        case 24: return (static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) << 8) >> 8;
        default: return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
    }
}

struct TRendered {
    std::vector<int32_t> Left, Right;
};

TRendered Render(TSynthesizer& s, TSource& src, std::size_t frames, std::size_t chunk = 0) {
    const TSynthSettings& set = s.Settings();
    std::vector<uint8_t> buf(frames * s.BytesPerFrame());
    std::size_t done = 0;
    if (chunk == 0) chunk = frames;
    while (done < frames) {
        const std::size_t n = s.Render(buf.data() + done * s.BytesPerFrame(), std::min(chunk, frames - done),
                                       &TSource::OnInterrupt, &src);
        if (n == 0) break;
        done += n;
    }
    TRendered out;
    const std::size_t bytes = static_cast<std::size_t>(set.SampleBits / 8);
    for (std::size_t i = 0; i < done; ++i) {
        const uint8_t* p = buf.data() + i * s.BytesPerFrame();
        out.Left.push_back(ReadPcm(p, set.SampleBits));
        out.Right.push_back(set.Channels == 2 ? ReadPcm(p + bytes, set.SampleBits) : out.Left.back());
    }
    return out;
}

// Frequency from the rising crossings of the mean, interpolated.
double MeasureFrequency(const std::vector<int32_t>& x, int rate) {
    double mean = 0;
    for (int32_t v : x) mean += v;
    mean /= static_cast<double>(x.size());
    double first = -1, last = -1;
    int count = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        const double a = x[i - 1] - mean, b = x[i] - mean;
        if (a < 0 && b >= 0) {
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0) first = t;
            last = t;
            ++count;
        }
    }
    if (count < 2) return 0;
    return (count - 1) / (last - first) * rate;
}

TChipRegisters Tone(int period, int volume = 15) {
    TChipRegisters r;
    r.SetTonePeriod(0, static_cast<uint16_t>(period));
    r.SetMixerRegister(0x3E);  // tone A only
    r.SetAmplitudeRegister(0, static_cast<uint8_t>(volume));
    return r;
}

TSynthSettings Settings(TRenderEngine engine, bool fir = true) {
    TSynthSettings s;
    s.Engine = engine;
    s.Filtering = fir;
    s.GlobalVolume = GlobalVolumeMax;
    s.DCType = THiFi::DCOff;
    return s;
}

struct TEngineCase {
    TRenderEngine Engine;
    bool Fir;
    const char* Name;
};
const TEngineCase Engines[] = {
    {TRenderEngine::Quality, true, "quality+FIR"},
    {TRenderEngine::Quality, false, "quality"},
    {TRenderEngine::Performance, false, "performance"},
    {TRenderEngine::HiFi, false, "hifi"},
};

TEST(Synthesizer, SustainedNoteSoundsAtClockOverSixteenPeriods) {
    for (const TEngineCase& e : Engines)
        for (int period : {90, 284, 1000, 3000})
            for (int clock : {1750000, 1773400}) {
                if (clock != 1750000 && period != 284) continue;
                TSynthesizer s;
                TSynthSettings set = Settings(e.Engine, e.Fir);
                set.ChipFreq = clock;
                s.Configure(set);
                TSource src{&s};
                src.Frame = [&](int, int) { return Tone(period); };
                const TRendered out = Render(s, src, 22050);
                const double expected = clock / (16.0 * period);
                EXPECT_NEAR(MeasureFrequency(out.Left, 44100), expected, expected * 3e-4)
                    << e.Name << " period " << period << " clock " << clock;
            }
}

TEST(Synthesizer, PitchHoldsAtOutputRatesAboveTheTickRate) {
    // 700 kHz gives 87500 ticks a second, fewer than the 96000 samples.
    for (TRenderEngine engine : {TRenderEngine::Quality, TRenderEngine::Performance}) {
        TSynthesizer s;
        TSynthSettings set = Settings(engine, false);
        set.ChipFreq = 700000;
        set.SampleRate = 96000;
        s.Configure(set);
        TSource src{&s};
        src.Frame = [](int, int) { return Tone(100); };
        const TRendered out = Render(s, src, 96000);
        EXPECT_NEAR(MeasureFrequency(out.Left, 96000), 437.5, 0.2);
    }
}

TEST(Synthesizer, InterruptsFallEveryTicksPerInterrupt) {
    for (const TEngineCase& e : Engines) {
        TSynthesizer s;
        s.Configure(Settings(e.Engine, e.Fir));
        TSource src{&s};
        src.Frame = [](int, int) { return Tone(100); };
        Render(s, src, 88200);  // 2 s: 437500 ticks of 4480 each
        EXPECT_NEAR(src.Interrupts, 437500 / 4480 + 1, 1) << e.Name;
    }
}

TEST(Synthesizer, InterruptsStraddlingBuffersRenderTheSame) {
    // A register stream that changes every interrupt: a note sliding, the
    // envelope rewritten now and then, noise on some ticks.
    auto frame = [](int chip, int i) {
        TChipRegisters r;
        r.SetTonePeriod(0, static_cast<uint16_t>(200 + (i * 7) % 300));
        r.SetTonePeriod(1, static_cast<uint16_t>(50 + (i * 13) % 700));
        r.SetTonePeriod(2, static_cast<uint16_t>(1000 - i % 900));
        r.R[6] = static_cast<uint8_t>(i % 32);
        r.SetMixerRegister(static_cast<uint8_t>(i % 3 == 0 ? 0x30 : 0x38));
        r.SetAmplitudeRegister(0, static_cast<uint8_t>(15 - i % 16));
        r.SetAmplitudeRegister(1, 0x10);
        r.SetAmplitudeRegister(2, static_cast<uint8_t>(chip ? 9 : 12));
        r.SetEnvelopePeriod(static_cast<uint16_t>(1 + i % 40));
        if (i % 10 == 0) r.SetEnvelopeShape(static_cast<uint8_t>(8 + i % 8));
        return r;
    };
    for (const TEngineCase& e : Engines)
        for (int chips : {1, 2}) {
            TSynthSettings set = Settings(e.Engine, e.Fir);
            set.NumChips = chips;
            TSynthesizer a, b;
            a.Configure(set);
            b.Configure(set);
            TSource sa{&a, chips}, sb{&b, chips};
            sa.Frame = sb.Frame = frame;
            const TRendered whole = Render(a, sa, 30000);
            const TRendered pieces = Render(b, sb, 30000, 333);
            EXPECT_EQ(whole.Left, pieces.Left) << e.Name << " chips " << chips;
            EXPECT_EQ(whole.Right, pieces.Right) << e.Name << " chips " << chips;
            EXPECT_EQ(sa.Interrupts, sb.Interrupts) << e.Name;
            // An interrupt of 4480 ticks covers about 903 samples, so chunks of
            // 333 always end inside one.
        }
}

TEST(Synthesizer, StopsWhenTheCallbackReportsTheEnd) {
    for (const TEngineCase& e : Engines) {
        TSynthesizer s;
        s.Configure(Settings(e.Engine, e.Fir));
        TSource src{&s};
        src.Limit = 3;
        src.Frame = [](int, int) { return Tone(100); };
        const TRendered out = Render(s, src, 44100);
        // Three interrupts of 4480 ticks, 4.96 ticks per sample.
        EXPECT_NEAR(static_cast<double>(out.Left.size()), 3 * 4480 / (325079 / 65536.0), 2) << e.Name;
    }
}

TChipRegisters FullLevel() {
    TChipRegisters r;
    r.SetMixerRegister(0x3F);
    for (int c = 0; c < 3; ++c) r.SetAmplitudeRegister(c, 15);
    return r;
}

TEST(Synthesizer, FullLevelAndTheClampOfTwoChips) {
    for (const TEngineCase& e : Engines)
        for (int bits : {8, 16}) {
            if (e.Engine == TRenderEngine::HiFi && bits == 8) continue;
            for (int chips : {1, 2}) {
                TSynthSettings set = Settings(e.Engine, e.Fir);
                set.SampleBits = bits;
                set.NumChips = chips;
                TSynthesizer s;
                s.Configure(set);
                TSource src{&s, chips};
                src.Frame = [](int, int) { return FullLevel(); };
                const TRendered out = Render(s, src, 2000);
                const int32_t l = out.Left.back(), r = out.Right.back();
                if (e.Engine == TRenderEngine::HiFi) {
                    // One chip sums to about 1.5 per side; two reach the 1.6 clamp.
                    if (chips == 2) {
                        EXPECT_EQ(l, 32766);
                        EXPECT_EQ(r, 32766);
                    } else {
                        EXPECT_NEAR(l, 1.494 * 20479, 40);
                    }
                } else if (bits == 16) {
                    if (chips == 2) {
                        EXPECT_EQ(l, 32767) << e.Name;
                        EXPECT_EQ(r, 32767) << e.Name;
                    } else {
                        EXPECT_GT(r, 32000) << e.Name;
                        EXPECT_LE(r, 32767) << e.Name;
                    }
                } else {
                    // 8 bits are unsigned around 128.
                    if (chips == 2) {
                        EXPECT_EQ(r, 255) << e.Name;
                    } else {
                        EXPECT_GE(r, 250) << e.Name;
                        EXPECT_LE(r, 255) << e.Name;
                    }
                }
            }
        }
}

TEST(Synthesizer, HiFiWidths) {
    for (int bits : {24, 32}) {
        TSynthSettings set = Settings(TRenderEngine::HiFi);
        set.SampleBits = bits;
        set.NumChips = 2;
        TSynthesizer s;
        s.Configure(set);
        EXPECT_EQ(s.BytesPerFrame(), static_cast<std::size_t>(2 * bits / 8));
        TSource src{&s, 2};
        src.Frame = [](int, int) { return FullLevel(); };
        const TRendered out = Render(s, src, 500);
        EXPECT_EQ(out.Left.back(), bits == 24 ? 8388606 : 2147483646);
    }
    TSynthSettings set = Settings(TRenderEngine::HiFi);
    set.SampleBits = 8;
    EXPECT_EQ(NormalizeSynthSettings(set).SampleBits, 16);
    set.Engine = TRenderEngine::Performance;
    set.SampleBits = 24;
    set.SampleRate = 192000;
    EXPECT_EQ(NormalizeSynthSettings(set).SampleBits, 16);
    EXPECT_EQ(NormalizeSynthSettings(set).SampleRate, 96000);
}

TEST(Synthesizer, MonoAllocationGivesEqualSides) {
    for (const TEngineCase& e : Engines) {
        TSynthSettings set = Settings(e.Engine, e.Fir);
        set.Pan = ChannelAllocations()[0].Pan;
        TSynthesizer s;
        s.Configure(set);
        TSource src{&s};
        src.Frame = [](int, int) {
            TChipRegisters r = Tone(150);
            r.SetTonePeriod(1, 222);
            r.SetMixerRegister(0x3C);
            r.SetAmplitudeRegister(1, 12);
            return r;
        };
        const TRendered out = Render(s, src, 5000);
        // Pan 128 weighs 127 left and 128 right: equal up to that unit.
        for (std::size_t i = 0; i < out.Left.size(); ++i)
            ASSERT_NEAR(out.Left[i], out.Right[i], std::abs(out.Right[i]) / 100.0 + 2) << e.Name << " " << i;
    }
}

TEST(Synthesizer, AllocationPlacesChannels) {
    // Channel A alone: left of centre in "ABC", right of centre in "CBA".
    for (const TEngineCase& e : Engines) {
        for (int alloc : {1, 6}) {
            TSynthesizer s;
            s.Configure(Settings(e.Engine, e.Fir));
            s.SetChannelsAllocation(alloc);
            TSource src{&s};
            src.Frame = [](int, int) { return Tone(150); };
            const TRendered out = Render(s, src, 5000);
            double l = 0, r = 0;
            for (std::size_t i = 1000; i < out.Left.size(); ++i) {
                l += std::abs(out.Left[i] - out.Left[999]);
                r += std::abs(out.Right[i] - out.Right[999]);
            }
            if (alloc == 1)
                EXPECT_NEAR(l / r, 191.0 / 64, 0.1) << e.Name;
            else
                EXPECT_NEAR(r / l, 191.0 / 64, 0.1) << e.Name;
        }
    }
}

TEST(Synthesizer, MonoOutputAveragesTheHiFiSides) {
    TSynthSettings set = Settings(TRenderEngine::HiFi);
    TSynthesizer stereo, mono;
    stereo.Configure(set);
    set.Channels = 1;
    mono.Configure(set);
    TSource a{&stereo}, b{&mono};
    a.Frame = b.Frame = [](int, int) { return Tone(150); };
    const TRendered s = Render(stereo, a, 3000), m = Render(mono, b, 3000);
    for (std::size_t i = 0; i < s.Left.size(); ++i)
        ASSERT_NEAR(m.Left[i], (s.Left[i] + s.Right[i]) / 2.0, 1.0) << i;
}

TEST(Synthesizer, GlobalVolumeZeroIsSilent) {
    for (const TEngineCase& e : Engines) {
        TSynthSettings set = Settings(e.Engine, e.Fir);
        set.GlobalVolume = 0;
        TSynthesizer s;
        s.Configure(set);
        TSource src{&s};
        src.Frame = [](int, int) { return Tone(150); };
        const TRendered out = Render(s, src, 2000);
        EXPECT_EQ(*std::max_element(out.Left.begin(), out.Left.end()), 0) << e.Name;
        EXPECT_EQ(*std::min_element(out.Left.begin(), out.Left.end()), 0) << e.Name;
    }
}

TEST(Synthesizer, EnvelopeRampOnTheAYHasSixteenSteps) {
    // Engine 1 at a low envelope rate: count the distinct output levels of
    // one decay.
    for (auto [type, distinct] : {std::pair{TChipType::AY, 16u}, std::pair{TChipType::YM, 31u}}) {
        TSynthSettings set = Settings(TRenderEngine::Performance);
        set.ChipType = type;
        TSynthesizer s;
        s.Configure(set);
        TSource src{&s};
        src.Frame = [](int, int i) {
            TChipRegisters r;
            r.SetMixerRegister(0x3F);
            r.SetAmplitudeRegister(0, 0x10);
            r.SetEnvelopePeriod(200);
            if (i == 0) r.SetEnvelopeShape(0);
            return r;
        };
        const TRendered out = Render(s, src, 44100 / 4);
        std::vector<int32_t> v = out.Left;
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        EXPECT_EQ(v.size(), distinct);
    }
}

}  // namespace
}  // namespace brisko

namespace brisko {
namespace {

// Engine 0 as the plain tick loop: every chip ticks, the levels of the
// sounding channels are summed, optionally filtered (64-bit sums, truncated),
// and averaged over the ticks of each sample. The renderer's runs of ticks
// must give exactly this.
std::vector<int32_t> ReferenceQuality(const TSynthSettings& set, int frames, bool fir,
                                      const std::function<TChipRegisters(int, int)>& frame) {
    TSynthesizer tables;  // for the output tables, FIR coefficients and timing
    tables.Configure(set);
    const auto& t = tables.Tables().Table;
    std::vector<int64_t> k(tables.Filter().Coefficients().begin(), tables.Filter().Coefficients().end());
    const std::size_t span = k.size();
    std::vector<int64_t> lineL(span), lineR(span);
    std::size_t idx = 0;
    std::array<TSoundChip, 2> chips;
    const int64_t tps = tables.TicksPerSample();
    const int64_t tpi = tables.TicksPerInterrupt();
    int64_t acc = tps, since = 0, intTicks = tpi, interrupt = 0;
    int64_t totL = 0, totR = 0;
    std::vector<int32_t> out;
    while (static_cast<int>(out.size()) < 2 * frames) {
        if (intTicks == tpi) {
            for (int c = 0; c < set.NumChips; ++c) {
                TChipRegisters r = frame(c, static_cast<int>(interrupt));
                chips[static_cast<std::size_t>(c)].LoadRegisters(r);
            }
            ++interrupt;
            intTicks = 0;
        }
        int64_t l = 0, r = 0;
        for (int c = 0; c < set.NumChips; ++c) {
            TSoundChip& s = chips[static_cast<std::size_t>(c)];
            s.Tick();
            for (int ch = 0; ch < 3; ++ch) {
                const int level = s.ChannelLevel(ch);
                if (level < 0) continue;
                l += t[static_cast<std::size_t>(ch)][0][static_cast<std::size_t>(level)];
                r += t[static_cast<std::size_t>(ch)][1][static_cast<std::size_t>(level)];
            }
        }
        if (fir) {
            lineL[idx] = l;
            lineR[idx] = r;
            int64_t yl = 0, yr = 0;
            for (std::size_t j = 0; j < span; ++j) {
                yl += k[j] * lineL[(idx + j) % span];
                yr += k[j] * lineR[(idx + j) % span];
            }
            idx = idx == 0 ? span - 1 : idx - 1;
            l = yl / (1 << 24);
            r = yr / (1 << 24);
        }
        totL += l;
        totR += r;
        ++since;
        ++intTicks;
        if (since >= (acc >> 16)) {
            out.push_back(static_cast<int32_t>(std::clamp<int64_t>(totL / since, -32768, 32767)));
            out.push_back(static_cast<int32_t>(std::clamp<int64_t>(totR / since, -32768, 32767)));
            acc += tps - (since << 16);
            since = 0;
            totL = totR = 0;
        }
    }
    return out;
}

TEST(Synthesizer, QualityRunsEqualTheTickLoop) {
    auto frame = [](int chip, int i) {
        TChipRegisters r;
        const int line = i / 3;
        r.SetTonePeriod(0, static_cast<uint16_t>(150 + (line * 37) % 400 + (i & 1) * 2));
        r.SetTonePeriod(1, static_cast<uint16_t>(1 + (line * 53) % 40));
        r.SetTonePeriod(2, static_cast<uint16_t>(i % 7 == 0 ? 0 : 900 + (line * 71) % 1200));
        const bool drum = line % 4 == 0;
        r.R[6] = static_cast<uint8_t>(drum ? i % 3 : 12);
        r.SetMixerRegister(static_cast<uint8_t>(drum ? 0b011000 : (i % 5 == 0 ? 0b111111 : 0b111000)));
        r.SetAmplitudeRegister(0, static_cast<uint8_t>(15 - (i % 12)));
        r.SetAmplitudeRegister(1, static_cast<uint8_t>(i % 9 == 0 ? 0x10 : 10 + (i & 3)));
        r.SetAmplitudeRegister(2, 0x10);
        r.SetEnvelopePeriod(static_cast<uint16_t>(i % 11 == 0 ? 0 : 1 + ((line / 8) * 4) % 75));
        if (i % 3 == 0) r.SetEnvelopeShape(static_cast<uint8_t>((i / 3 + chip) % 16));
        return r;
    };
    // Every register at random on every interrupt: silent channels with
    // noise on, tones switched in and out, envelopes at rest.
    auto random = [](int chip, int i) {
        uint32_t seed = static_cast<uint32_t>(i * 2 + chip) * 2654435761u + 12345u;
        auto rnd = [&](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        TChipRegisters r;
        for (int c = 0; c < 3; ++c) {
            r.SetTonePeriod(c, static_cast<uint16_t>(rnd(4) == 0 ? rnd(3) : rnd(1500)));
            r.SetAmplitudeRegister(c, static_cast<uint8_t>(rnd(3) == 0 ? 0x10 : rnd(4) == 0 ? 0 : rnd(16)));
        }
        r.R[6] = static_cast<uint8_t>(rnd(32));
        r.SetMixerRegister(static_cast<uint8_t>(rnd(64)));
        r.SetEnvelopePeriod(static_cast<uint16_t>(rnd(4) == 0 ? rnd(3) : rnd(200)));
        if (rnd(3) == 0) r.SetEnvelopeShape(static_cast<uint8_t>(rnd(16)));
        return r;
    };
    const std::function<TChipRegisters(int, int)> sources[] = {frame, random};
    for (const auto& source : sources)
        for (int fir : {0, 16, 64})
            for (int chips : {1, 2})
                for (int rate : {22050, 44100}) {
                    TSynthSettings set = Settings(TRenderEngine::Quality, fir != 0);
                    set.NumChips = chips;
                    set.SampleRate = rate;
                    set.FilterQ = fir ? fir : TFirFilter::DefaultLength;
                    TSynthesizer s;
                    s.Configure(set);
                    TSource src{&s, chips};
                    src.Frame = source;
                    const int frames = 20000;
                    const TRendered got = Render(s, src, static_cast<std::size_t>(frames), 777);
                    const std::vector<int32_t> want = ReferenceQuality(set, frames, fir != 0, source);
                    std::vector<int32_t> interleaved;
                    for (std::size_t i = 0; i < got.Left.size(); ++i) {
                        interleaved.push_back(got.Left[i]);
                        interleaved.push_back(got.Right[i]);
                    }
                    ASSERT_EQ(interleaved.size(), want.size());
                    std::size_t diff = 0;
                    while (diff < want.size() && interleaved[diff] == want[diff]) ++diff;
                    EXPECT_EQ(diff, want.size()) << "first difference at value " << diff << " source "
                                                 << (&source - sources) << " fir " << fir << " chips " << chips
                                                 << " rate " << rate;
                }
}

}  // namespace
}  // namespace brisko

#include "chip/synth.h"

#include <algorithm>
#include <cmath>

namespace brisko {

namespace {

// num / den to the nearest integer, halves to the even neighbour (num >= 0).
uint64_t RoundHalfEven(uint64_t num, uint64_t den) {
    uint64_t q = num / den;
    const uint64_t twice = 2 * (num % den);
    if (twice > den || (twice == den && (q & 1))) ++q;
    return q;
}

// Truncating division by a tick count without a divide instruction:
// (x * (floor(2^40 / d) + 1)) >> 40 is exact for 0 <= x < 2^32 / 256 and
// d <= 256, which covers every sum of one sample's ticks.
struct TTickDivisors {
    std::array<uint64_t, 257> M{};
    constexpr TTickDivisors() {
        for (uint64_t d = 1; d <= 256; ++d) M[d] = (uint64_t{1} << 40) / d + 1;
    }
};
constexpr TTickDivisors TickDivisors;
inline int32_t DivideByTicks(int32_t x, int32_t d) {
    if (d > 256) return x / d;
    const uint64_t m = TickDivisors.M[static_cast<std::size_t>(d)];
    const uint64_t a = x < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(x)) : static_cast<uint64_t>(x);
    const int32_t q = static_cast<int32_t>((a * m) >> 40);
    return x < 0 ? -q : q;
}

constexpr std::array<int, 7> SampleRates = {11025, 22050, 44100, 48000, 88200, 96000, 192000};

}  // namespace

TSynthSettings NormalizeSynthSettings(TSynthSettings s) {
    if (s.Engine != TRenderEngine::Quality && s.Engine != TRenderEngine::Performance) s.Engine = TRenderEngine::HiFi;
    const bool hifi = s.Engine == TRenderEngine::HiFi;
    if (std::find(SampleRates.begin(), SampleRates.end(), s.SampleRate) == SampleRates.end()) s.SampleRate = 44100;
    if (!hifi && s.SampleRate > 96000) s.SampleRate = 96000;
    if (hifi)
        s.SampleBits = (s.SampleBits == 24 || s.SampleBits == 32) ? s.SampleBits : 16;
    else
        s.SampleBits = s.SampleBits == 8 ? 8 : 16;
    s.Channels = s.Channels == 1 ? 1 : 2;
    s.ChipFreq = std::clamp(s.ChipFreq, MinChipFreq, MaxChipFreq);
    s.IntFreq = std::clamp(s.IntFreq, MinIntFreq, MaxIntFreq);
    s.NumChips = std::clamp(s.NumChips, 1, MaxChips);
    if (s.ChipType != TChipType::AY) s.ChipType = TChipType::YM;
    s.GlobalVolume = std::clamp(s.GlobalVolume, 0, GlobalVolumeMax);
    s.DCType = std::clamp(s.DCType, THiFi::DCOff, THiFi::DCHighPass);
    if (s.DCCutOff < THiFi::MinDCCutOff || s.DCCutOff > THiFi::MaxDCCutOff) s.DCCutOff = THiFi::MinDCCutOff;
    s.FilterQ = std::clamp(s.FilterQ, TFirFilter::MinLength, TFirFilter::MaxLength);
    return s;
}

double HiFiScale(int bits) {
    switch (bits) {
        case 24: return 5242879.0;
        case 32: return 1342177279.0;
        default: return 20479.0;
    }
}

void TSynthesizer::Configure(const TSynthSettings& s) {
    set_ = NormalizeSynthSettings(s);
    fir_.SetLength(set_.FilterQ);
    CalcTiming();
    CalcTables();
    ConfigureHiFi();
    SelectRenderer();
    Reset();
}

void TSynthesizer::CalcTiming() {
    const uint64_t f = static_cast<uint64_t>(set_.ChipFreq);
    ticksPerSample_ = static_cast<uint32_t>(RoundHalfEven(8192 * f, static_cast<uint64_t>(set_.SampleRate)));
    ticksPerInterrupt_ = static_cast<uint32_t>(RoundHalfEven(f * 1000, 8 * static_cast<uint64_t>(set_.IntFreq)));
    if (ticksPerInterrupt_ == 0) ticksPerInterrupt_ = 1;
    fir_.CalcCoefficients(set_.SampleRate, set_.ChipFreq);
}

void TSynthesizer::CalcTables() {
    TMixSettings m;
    m.Pan = set_.Pan;
    m.ChipType = set_.ChipType;
    m.SampleBits = set_.SampleBits == 8 ? 8 : 16;
    m.Channels = set_.Channels;
    m.GlobalVolume = set_.GlobalVolume;
    tables_.Calc(m);
    hifiVolume_ = GlobalVolumeFactor(set_.GlobalVolume);
    for (std::size_t c = 0; c < MaxChips; ++c) UpdateLevels(c);
}

void TSynthesizer::ConfigureHiFi() {
    for (THiFi& h : hifi_) {
        h.Configure(set_.ChipType == TChipType::YM, set_.SampleRate, set_.DCType, set_.ChipFreq);
        h.SetDCCutOff(set_.DCCutOff);
        for (int c = 0; c < 3; ++c) h.SetPan(c, set_.Pan[static_cast<std::size_t>(c)] / 255.0);
    }
}

void TSynthesizer::SelectRenderer() {
    const bool mono = set_.Channels == 1;
    switch (set_.Engine) {
        case TRenderEngine::Quality:
            if (set_.Filtering)
                render_ = mono ? (set_.SampleBits == 8 ? &TSynthesizer::RenderQuality<1, 8, true>
                                                       : &TSynthesizer::RenderQuality<1, 16, true>)
                               : (set_.SampleBits == 8 ? &TSynthesizer::RenderQuality<2, 8, true>
                                                       : &TSynthesizer::RenderQuality<2, 16, true>);
            else
                render_ = mono ? (set_.SampleBits == 8 ? &TSynthesizer::RenderQuality<1, 8, false>
                                                       : &TSynthesizer::RenderQuality<1, 16, false>)
                               : (set_.SampleBits == 8 ? &TSynthesizer::RenderQuality<2, 8, false>
                                                       : &TSynthesizer::RenderQuality<2, 16, false>);
            break;
        case TRenderEngine::Performance:
            render_ = mono ? (set_.SampleBits == 8 ? &TSynthesizer::RenderPerformance<1, 8>
                                                   : &TSynthesizer::RenderPerformance<1, 16>)
                           : (set_.SampleBits == 8 ? &TSynthesizer::RenderPerformance<2, 8>
                                                   : &TSynthesizer::RenderPerformance<2, 16>);
            break;
        case TRenderEngine::HiFi:
            switch (set_.SampleBits) {
                case 24:
                    render_ = mono ? &TSynthesizer::RenderHiFi<1, 24> : &TSynthesizer::RenderHiFi<2, 24>;
                    break;
                case 32:
                    render_ = mono ? &TSynthesizer::RenderHiFi<1, 32> : &TSynthesizer::RenderHiFi<2, 32>;
                    break;
                default:
                    render_ = mono ? &TSynthesizer::RenderHiFi<1, 16> : &TSynthesizer::RenderHiFi<2, 16>;
                    break;
            }
            break;
    }
}

bool TSynthesizer::SetChipFreq(int hz) {
    if (hz < MinChipFreq || hz > MaxChipFreq) return false;
    set_.ChipFreq = hz;
    CalcTiming();
    for (THiFi& h : hifi_) h.SetClock(hz);
    return true;
}

bool TSynthesizer::SetIntFreq(int millihertz) {
    if (millihertz < MinIntFreq || millihertz > MaxIntFreq) return false;
    set_.IntFreq = millihertz;
    const uint64_t f = static_cast<uint64_t>(set_.ChipFreq);
    ticksPerInterrupt_ = static_cast<uint32_t>(RoundHalfEven(f * 1000, 8 * static_cast<uint64_t>(millihertz)));
    if (ticksPerInterrupt_ == 0) ticksPerInterrupt_ = 1;
    return true;
}

void TSynthesizer::SetChannelsAllocation(int index) {
    if (index < 0 || index >= ChannelAllocationCount) return;
    const auto& a = ChannelAllocations()[static_cast<std::size_t>(index)];
    for (int c = 0; c < 3; ++c) SetPan(c, a.Pan[static_cast<std::size_t>(c)]);
}

void TSynthesizer::SetPan(int channel, int pan) {
    if (channel < 0 || channel > 2) return;
    set_.Pan[static_cast<std::size_t>(channel)] = static_cast<uint8_t>(std::clamp(pan, 0, 255));
    CalcTables();
    for (THiFi& h : hifi_) h.SetPan(channel, set_.Pan[static_cast<std::size_t>(channel)] / 255.0);
}

void TSynthesizer::SetGlobalVolume(int volume) {
    set_.GlobalVolume = std::clamp(volume, 0, GlobalVolumeMax);
    CalcTables();
}

void TSynthesizer::SetChipType(TChipType type) {
    set_.ChipType = type == TChipType::AY ? TChipType::AY : TChipType::YM;
    CalcTables();
    for (THiFi& h : hifi_) h.SetChipType(set_.ChipType == TChipType::YM);
}

void TSynthesizer::SetFilter(bool on, int length) {
    const int before = fir_.Length();
    fir_.SetLength(length);
    if (on == set_.Filtering && fir_.Length() == before) return;
    set_.Filtering = on;
    set_.FilterQ = fir_.Length();
    if (fir_.Length() != before) fir_.CalcCoefficients(set_.SampleRate, set_.ChipFreq);
    SelectRenderer();
}

void TSynthesizer::SetDCFilter(int type, int cutOff) {
    set_.DCType = std::clamp(type, THiFi::DCOff, THiFi::DCHighPass);
    for (THiFi& h : hifi_) {
        h.SetDCType(set_.DCType);
        h.SetDCCutOff(cutOff);
    }
    set_.DCCutOff = hifi_[0].DCCutOff();
}

void TSynthesizer::Reset() {
    for (std::size_t c = 0; c < MaxChips; ++c) {
        chips_[c].ResetChip();
        hifi_[c].Reset();
        UpdateLevels(c);
    }
    midInterrupt_ = false;
    interruptTicks_ = 0;
    ticksSinceSample_ = 0;
    sampleAccumulator_ = ticksPerSample_;
    totalLeft_ = totalRight_ = 0;
    lastLeft_ = lastRight_ = 0;
    fir_.Clear();
}

void TSynthesizer::LoadRegisters(int chip, TChipRegisters& frame) {
    if (chip < 0 || chip >= MaxChips) return;
    const std::size_t c = static_cast<std::size_t>(chip);
    const bool shapeWritten = frame.EnvelopeShapeWritten;
    chips_[c].LoadRegisters(frame);
    frame.EnvelopeShapeWritten = shapeWritten;
    hifi_[c].TransferRegisters(frame);
    UpdateLevels(c);
    untilOther_[c] = 0;
}

void TSynthesizer::UpdateLevels(std::size_t chip) {
    const TSoundChip& s = chips_[chip];
    for (uint32_t noise = 0; noise < 2; ++noise) {
        int32_t l = 0, r = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const uint32_t v = (s.ToneOut[c] | !s.ToneOn[c]) & (noise | !s.NoiseOn[c]);
            const int32_t mask = -static_cast<int32_t>(v);
            const std::size_t level = s.FixedAmp[c] ? 2u * (s.Regs.R[8 + c] & 15u) + 1u : (s.EnvLevel & 31u);
            const auto& t = tables_.Table[c];
            l += t[0][level] & mask;
            r += t[1][level] & mask;
        }
        levelsByNoise_[chip][noise] = {l, r};
    }
    levels_[chip] = levelsByNoise_[chip][s.NoiseOut()];
}

std::size_t TSynthesizer::Render(uint8_t* out, std::size_t frames, TInterruptFn onInterrupt, void* context) {
    return (this->*render_)(out, frames, onInterrupt, context);
}

bool TSynthesizer::SampleEndsInterrupt() {
    interruptTicks_ += ticksPerSample_;
    const uint64_t target = static_cast<uint64_t>(ticksPerInterrupt_) << 16;
    if (interruptTicks_ < target) return false;
    // The excess counts towards the next interrupt, so the tempo does not drift.
    interruptTicks_ -= target;
    return true;
}

template <bool PerTick>
void TSynthesizer::RunChip(std::size_t chip, uint32_t ticks, int32_t* left, int32_t* right) {
    TSoundChip& s = chips_[chip];
    uint32_t& toNoise = untilNoise_[chip];
    uint32_t& toOther = untilOther_[chip];
    if (toOther == 0) {
        toNoise = s.TicksToNoise();
        toOther = s.TicksToOther();
    }
    // Adds the current levels for `n` ticks.
    auto add = [&](uint32_t n) {
        const int32_t l = levels_[chip][0], r = levels_[chip][1];
        if constexpr (PerTick) {
            for (uint32_t i = 0; i < n; ++i) {
                left[i] += l;
                right[i] += r;
            }
            left += n;
            right += n;
        } else {
            *left += l * static_cast<int32_t>(n);
            *right += r * static_cast<int32_t>(n);
        }
    };
    for (;;) {
        const uint32_t until = toNoise < toOther ? toNoise : toOther;
        if (ticks < until) break;
        // The ticks before the next event change nothing; the event tick
        // sounds with the levels it makes.
        if (const uint32_t quiet = until - 1) {
            s.SkipTicks(quiet);
            add(quiet);
        }
        ticks -= until;
        if (toNoise < toOther) {
            // The busiest case: only the noise steps, and the levels for
            // either noise bit are ready.
            s.NoiseTick();
            levels_[chip] = levelsByNoise_[chip][s.NoiseOut()];
            add(1);
            toOther -= until;
            toNoise = s.TicksToNoise();
        } else {
            if (s.Tick()) UpdateLevels(chip);
            add(1);
            toNoise = s.TicksToNoise();
            toOther = s.TicksToOther();
        }
    }
    if (ticks) {
        s.SkipTicks(ticks);
        add(ticks);
        toNoise -= ticks;
        toOther -= ticks;
    }
}

template <int Channels, int Bits>
bool TSynthesizer::QuietSamples(uint8_t*& p, std::size_t& produced, std::size_t frames) {
    constexpr int32_t Lo = Bits == 8 ? -128 : -32768;
    constexpr int32_t Hi = Bits == 8 ? 127 : 32767;
    constexpr int32_t Offset = Bits == 8 ? 128 : 0;
    // Every sample needs a tick of its own here.
    if (ticksPerSample_ < 2 * TickOne) return false;
    const std::size_t chips = static_cast<std::size_t>(set_.NumChips);
    const uint64_t target = static_cast<uint64_t>(ticksPerInterrupt_) << 16;
    uint64_t budget = (target - interruptTicks_ + TickOne - 1) >> 16;
    int32_t l = 0, r = 0;
    for (std::size_t c = 0; c < chips; ++c) {
        if (untilOther_[c] == 0) {
            untilNoise_[c] = chips_[c].TicksToNoise();
            untilOther_[c] = chips_[c].TicksToOther();
        }
        budget = std::min<uint64_t>(budget, std::min(untilNoise_[c], untilOther_[c]) - 1);
        l += levels_[c][0];
        r += levels_[c][1];
    }
    // No generator that is heard acts within `budget` ticks: the levels
    // hold, and whole samples need no stepping until the budget is spent.
    uint64_t used = 0;
    std::size_t made = 0;
    while (produced + made < frames) {
        const int64_t due = (sampleAccumulator_ >> 16) - static_cast<int64_t>(ticksSinceSample_);
        const uint64_t need = due > 1 ? static_cast<uint64_t>(due) : 1;
        if (used + need > budget) break;
        used += need;
        const int32_t count = static_cast<int32_t>(ticksSinceSample_ + need);
        totalLeft_ += l * static_cast<int32_t>(need);
        totalRight_ += r * static_cast<int32_t>(need);
        lastLeft_ = DivideByTicks(totalLeft_, count);
        lastRight_ = DivideByTicks(totalRight_, count);
        p = StorePcm(p, std::clamp(lastLeft_, Lo, Hi) + Offset, Bits);
        if constexpr (Channels == 2) p = StorePcm(p, std::clamp(lastRight_, Lo, Hi) + Offset, Bits);
        sampleAccumulator_ += static_cast<int64_t>(ticksPerSample_) - (static_cast<int64_t>(count) << 16);
        ticksSinceSample_ = 0;
        totalLeft_ = totalRight_ = 0;
        ++made;
    }
    if (made == 0) return false;
    for (std::size_t c = 0; c < chips; ++c) {
        chips_[c].SkipTicks(static_cast<uint32_t>(used));
        untilNoise_[c] -= static_cast<uint32_t>(used);
        untilOther_[c] -= static_cast<uint32_t>(used);
    }
    produced += made;
    interruptTicks_ += used << 16;
    if (interruptTicks_ >= target) {
        interruptTicks_ -= target;
        midInterrupt_ = false;
    }
    return true;
}

template <int Channels, int Bits, bool Fir>
std::size_t TSynthesizer::RenderQuality(uint8_t* out, std::size_t frames, TInterruptFn fn, void* ctx) {
    constexpr int32_t Lo = Bits == 8 ? -128 : -32768;
    constexpr int32_t Hi = Bits == 8 ? 127 : 32767;
    constexpr int32_t Offset = Bits == 8 ? 128 : 0;
    constexpr uint32_t MaxRun = 256;  // ticks per stretch through the FIR scratch
    const std::size_t chips = static_cast<std::size_t>(set_.NumChips);
    const uint64_t target = static_cast<uint64_t>(ticksPerInterrupt_) << 16;
    // The counters may have been moved by another engine since the last call.
    untilOther_ = {};
    std::size_t produced = 0;
    uint8_t* p = out;
    while (produced < frames) {
        if (!midInterrupt_) {
            if (!fn(ctx)) break;
            midInterrupt_ = true;
        }
        while (produced < frames) {
            if constexpr (!Fir) {
                if (QuietSamples<Channels, Bits>(p, produced, frames)) {
                    if (!midInterrupt_) break;
                    continue;
                }
            }
            // The stretch of ticks before the next sample falls due or the
            // interrupt ends.
            const int64_t toSample = (sampleAccumulator_ >> 16) - static_cast<int64_t>(ticksSinceSample_);
            uint64_t n = toSample > 1 ? static_cast<uint64_t>(toSample) : 1;
            const uint64_t toEnd = (target - interruptTicks_ + TickOne - 1) >> 16;
            if (toEnd < n) n = toEnd;
            if (n > MaxRun) n = MaxRun;
            if (n == 0) n = 1;
            const uint32_t ticks = static_cast<uint32_t>(n);
            if constexpr (Fir) {
                std::array<int32_t, MaxRun> l, r;
                std::fill_n(l.begin(), ticks, 0);
                std::fill_n(r.begin(), ticks, 0);
                for (std::size_t c = 0; c < chips; ++c) RunChip<true>(c, ticks, l.data(), r.data());
                for (uint32_t i = 0; i < ticks; ++i) {
                    if constexpr (Channels == 2)
                        fir_.Step(l[i], r[i]);
                    else
                        l[i] = fir_.StepMono(l[i]);
                    totalLeft_ += l[i];
                    totalRight_ += r[i];
                }
            } else {
                int32_t l = 0, r = 0;
                for (std::size_t c = 0; c < chips; ++c) RunChip<false>(c, ticks, &l, &r);
                totalLeft_ += l;
                totalRight_ += r;
            }
            ticksSinceSample_ += ticks;
            // More than one sample falls due per tick only when the output
            // rate is above the tick rate; those repeat the last value.
            while (produced < frames && static_cast<int64_t>(ticksSinceSample_) >= (sampleAccumulator_ >> 16)) {
                const int32_t count = static_cast<int32_t>(ticksSinceSample_);
                if (count > 0) {
                    lastLeft_ = DivideByTicks(totalLeft_, count);
                    lastRight_ = DivideByTicks(totalRight_, count);
                }
                p = StorePcm(p, std::clamp(lastLeft_, Lo, Hi) + Offset, Bits);
                if constexpr (Channels == 2) p = StorePcm(p, std::clamp(lastRight_, Lo, Hi) + Offset, Bits);
                sampleAccumulator_ += static_cast<int64_t>(ticksPerSample_) - (static_cast<int64_t>(count) << 16);
                ticksSinceSample_ = 0;
                totalLeft_ = totalRight_ = 0;
                ++produced;
            }
            interruptTicks_ += static_cast<uint64_t>(ticks) << 16;
            if (interruptTicks_ >= target) {
                interruptTicks_ -= target;
                midInterrupt_ = false;
                break;
            }
        }
    }
    return produced;
}

template <int Channels, int Bits>
std::size_t TSynthesizer::RenderPerformance(uint8_t* out, std::size_t frames, TInterruptFn fn, void* ctx) {
    constexpr int32_t Start = Bits == 8 ? 128 : 0;
    constexpr int32_t Hi = Bits == 8 ? 255 : 32767;
    const std::size_t chips = static_cast<std::size_t>(set_.NumChips);
    std::size_t produced = 0;
    uint8_t* p = out;
    while (produced < frames) {
        if (!midInterrupt_) {
            if (!fn(ctx)) break;
            midInterrupt_ = true;
        }
        while (produced < frames) {
            int32_t l = Start, r = Start;
            for (std::size_t c = 0; c < chips; ++c) {
                TSoundChip& s = chips_[c];
                s.Advance(ticksPerSample_);
                for (int ch = 0; ch < 3; ++ch) {
                    const int level = s.ChannelLevel(ch);
                    if (level < 0) continue;
                    const auto& t = tables_.Table[static_cast<std::size_t>(ch)];
                    l += t[0][static_cast<std::size_t>(level)];
                    if constexpr (Channels == 2) r += t[1][static_cast<std::size_t>(level)];
                }
            }
            p = StorePcm(p, std::min(l, Hi), Bits);
            if constexpr (Channels == 2) p = StorePcm(p, std::min(r, Hi), Bits);
            ++produced;
            if (SampleEndsInterrupt()) {
                midInterrupt_ = false;
                break;
            }
        }
    }
    return produced;
}

template <int Channels, int Bits>
std::size_t TSynthesizer::RenderHiFi(uint8_t* out, std::size_t frames, TInterruptFn fn, void* ctx) {
    const double scale = HiFiScale(Bits);
    const std::size_t chips = static_cast<std::size_t>(set_.NumChips);
    std::size_t produced = 0;
    uint8_t* p = out;
    while (produced < frames) {
        if (!midInterrupt_) {
            if (!fn(ctx)) break;
            midInterrupt_ = true;
        }
        while (produced < frames) {
            double l = 0, r = 0;
            for (std::size_t c = 0; c < chips; ++c) {
                THiFi& h = hifi_[c];
                h.Process();
                h.RemoveDC();
                l += h.Left;
                r += h.Right;
            }
            l = std::clamp(l * hifiVolume_, -HiFiLimit, HiFiLimit);
            r = std::clamp(r * hifiVolume_, -HiFiLimit, HiFiLimit);
            if constexpr (Channels == 1) {
                p = StorePcm(p, HiFiToPcm((l + r) / 2, scale), Bits);
            } else {
                p = StorePcm(p, HiFiToPcm(l, scale), Bits);
                p = StorePcm(p, HiFiToPcm(r, scale), Bits);
            }
            ++produced;
            if (SampleEndsInterrupt()) {
                midInterrupt_ = false;
                break;
            }
        }
    }
    return produced;
}

}  // namespace brisko

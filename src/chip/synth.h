#pragma once
// The synthesizer of a chip set (one chip, or the two of a TurboSound pair):
// register frames in, interleaved PCM out, one buffer at a time. The caller's
// interrupt callback runs whenever an interrupt (one player tick) falls due
// and loads the new frames; an interrupt may straddle two buffers.
//
// Engines: 0 "ZK quality" (chip-tick loop, averaging, optional FIR),
// 1 "ZK perfomance" (one step per output sample), 2 the Hi-Fi model.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "chip/AY.h"
#include "chip/hifi.h"
#include "chip/mixer.h"
#include "chip/quality.h"

namespace brisko {

enum class TRenderEngine : int { Quality = 0, Performance = 1, HiFi = 2 };

inline constexpr int MaxChips = 2;

struct TSynthSettings {
    int ChipFreq = 1750000;        // Hz
    int IntFreq = 48828;           // thousandths of a hertz
    int SampleRate = 44100;
    int Channels = 2;              // 1 or 2
    int SampleBits = 16;           // 8, 16 (engines 0, 1); 16, 24, 32 (engine 2)
    TChipType ChipType = TChipType::YM;
    TRenderEngine Engine = TRenderEngine::Quality;
    int NumChips = 1;
    std::array<uint8_t, 3> Pan{64, 128, 192};
    int GlobalVolume = GlobalVolumeDefault;
    bool Filtering = true;
    int FilterQ = TFirFilter::DefaultLength;
    int DCType = THiFi::DCMovingAverage;
    int DCCutOff = THiFi::MinDCCutOff;
};

// Brings settings into the ranges the synthesizer supports (rates, widths,
// clock and interrupt limits; 8 bits become 16 with the Hi-Fi engine, 24 and
// 32 become 16 with the others; rates above 96000 only with the Hi-Fi engine).
TSynthSettings NormalizeSynthSettings(TSynthSettings s);

// Hi-Fi output conversion: clamp to -1.6..1.6, scale, round (halves to even).
inline constexpr double HiFiLimit = 1.6;
double HiFiScale(int bits);  // 20479, 5242879 or 1342177279
inline int32_t HiFiToPcm(double v, double scale) {
    v = std::min(std::max(v, -HiFiLimit), HiFiLimit);
    // Adding and removing 1.5 x 2^52 rounds to the nearest integer, halves
    // to even, for any |x| < 2^51, without a library call.
    constexpr double Magic = 6755399441055744.0;
    return static_cast<int32_t>((v * scale + Magic) - Magic);
}

// Stores one sample of `bits` (8 unsigned, 16/24/32 signed) little-endian.
inline uint8_t* StorePcm(uint8_t* p, int32_t v, int bits) {
    switch (bits) {
        case 8: *p++ = static_cast<uint8_t>(v); break;
        case 16: *p++ = static_cast<uint8_t>(v); *p++ = static_cast<uint8_t>(v >> 8); break;
        case 24:
            *p++ = static_cast<uint8_t>(v);
            *p++ = static_cast<uint8_t>(v >> 8);
            *p++ = static_cast<uint8_t>(v >> 16);
            break;
        default:
            *p++ = static_cast<uint8_t>(v);
            *p++ = static_cast<uint8_t>(v >> 8);
            *p++ = static_cast<uint8_t>(v >> 16);
            *p++ = static_cast<uint8_t>(v >> 24);
            break;
    }
    return p;
}

class TSynthesizer {
public:
    // Runs one interrupt's player tick(s) and loads the frames with
    // LoadRegisters; returns false when there is nothing more to play.
    using TInterruptFn = bool (*)(void* context);

    TSynthesizer() { Configure(TSynthSettings{}); }

    // Applies every setting (normalized) and resets the chips.
    void Configure(const TSynthSettings& s);
    const TSynthSettings& Settings() const { return set_; }

    // Setters that keep the running state; out-of-range values are ignored
    // (return false).
    bool SetChipFreq(int hz);
    bool SetIntFreq(int millihertz);
    void SetChannelsAllocation(int index);
    void SetPan(int channel, int pan);
    void SetGlobalVolume(int volume);
    void SetChipType(TChipType type);
    // Nothing when unchanged; a new length clears the history.
    void SetFilter(bool on, int length);
    void SetDCFilter(int type, int cutOff);

    // ResetChip for every chip, the Hi-Fi instances and the sample-loop
    // bookkeeping.
    void Reset();
    // One player tick's frame for chip 0 or 1 (consumes its shape-write mark).
    void LoadRegisters(int chip, TChipRegisters& frame);

    // Fills up to `frames` sample frames; returns the number written, fewer
    // only when the callback reported the end.
    std::size_t Render(uint8_t* out, std::size_t frames, TInterruptFn onInterrupt, void* context);

    std::size_t BytesPerFrame() const {
        return static_cast<std::size_t>(set_.Channels) * static_cast<std::size_t>(set_.SampleBits / 8);
    }
    uint32_t TicksPerSample() const { return ticksPerSample_; }
    uint32_t TicksPerInterrupt() const { return ticksPerInterrupt_; }
    bool InInterrupt() const { return midInterrupt_; }

    // The chip model of engine 1 (engine 0 keeps its chips in event steps;
    // both take every frame).
    TSoundChip& Chip(int i) { return chips_[static_cast<std::size_t>(i)]; }
    THiFi& HiFi(int i) { return hifi_[static_cast<std::size_t>(i)]; }
    const TOutputTables& Tables() const { return tables_; }
    const TFirFilter& Filter() const { return fir_; }

private:
    using TRenderFn = std::size_t (TSynthesizer::*)(uint8_t*, std::size_t, TInterruptFn, void*);
    // Engine 0: the events of every chip from tick `now` to before `end`,
    // into the FIR, or (without it) with the levels of those ticks into the
    // totals.
    template <bool Fir>
    void RunEvents(int64_t now, int64_t end, int32_t& totalLeft, int32_t& totalRight);
    // Tells the FIR of level changes made between runs of ticks.
    void SyncFilterInput();
    template <int Channels, int Bits, bool Fir>
    std::size_t RenderQuality(uint8_t* out, std::size_t frames, TInterruptFn fn, void* ctx);
    template <int Channels, int Bits>
    std::size_t RenderPerformance(uint8_t* out, std::size_t frames, TInterruptFn fn, void* ctx);
    template <int Channels, int Bits, std::size_t Chips>
    std::size_t RenderPerformanceOf(uint8_t* out, std::size_t frames, TInterruptFn fn, void* ctx);
    template <int Channels, int Bits>
    std::size_t RenderHiFi(uint8_t* out, std::size_t frames, TInterruptFn fn, void* ctx);

    void CalcTiming();
    void CalcTables();
    void ConfigureHiFi();
    void SelectRenderer();

    TSynthSettings set_;
    std::array<TSoundChip, MaxChips> chips_;
    std::array<TQualityChip, MaxChips> quality_;
    std::array<THiFi, MaxChips> hifi_;
    TOutputTables tables_;
    TFirFilter fir_;
    double hifiVolume_ = 1;
    TRenderFn render_ = nullptr;

    uint32_t ticksPerSample_ = 0;     // 16.16
    uint32_t ticksPerInterrupt_ = 0;

    // Sample-loop bookkeeping.
    bool midInterrupt_ = false;
    uint64_t interruptTicks_ = 0;     // engine 0: whole ticks; engines 1, 2: 16.16
    uint32_t ticksSinceSample_ = 0;   // engine 0
    int64_t sampleAccumulator_ = 0;   // engine 0, 16.16
    int32_t totalLeft_ = 0, totalRight_ = 0;  // engine 0: at most ~41 ticks of 2 x 32767
    int32_t lastLeft_ = 0, lastRight_ = 0;
    int64_t now_ = 0;                 // engine 0: the next chip tick
    // Engine 1: each chip's level sums with noise output 0 and 1, formed
    // again when a tone or the envelope moves or the registers or tables
    // change.
    std::array<std::array<TQualityChip::TLevel, 2>, MaxChips> performanceLevels_{};
    std::array<bool, MaxChips> performanceStale_{};
    void CalcPerformanceLevels(std::size_t chip);
};

}  // namespace brisko

#pragma once
// One AY-3-8910 / YM2149 chip for render engines 0 and 1: three square-wave
// tone generators, the noise shift register, the envelope generator and the
// mixer flags, stepped either one chip tick at a time (engine 0) or one output
// sample at a time with fractional counters (engine 1). Registers in, channel
// level indices out; the output tables that turn levels into sound live with
// the renderer (mixer.h).
#include <array>
#include <cstdint>

#include "chip/registers.h"

namespace brisko {

// The emulated chip type.
enum class TChipType : int { AY = 1, YM = 2 };

// Chip clock and interrupt rate limits of the synthesizer.
inline constexpr int32_t MinChipFreq = 700000;
inline constexpr int32_t MaxChipFreq = 3546800;
inline constexpr int32_t MinIntFreq = 1000;      // thousandths of a hertz
inline constexpr int32_t MaxIntFreq = 2000000;

// One step of envelope shape `shape` (0..15) on level and running flag.
void StepEnvelope(uint8_t shape, int32_t& level, bool& running);
// Whether the shape has come to rest: a one-shot shape that has ended holds
// its level for good; the repeating shapes 8, 10, 12 and 14 never rest.
inline bool EnvelopeAtRest(uint8_t shape, bool running) {
    return !running && ((0x5500u >> shape) & 1u) == 0;
}
// `steps` envelope steps at once (a repeating shape comes round every 64
// steps at most, so long runs are cut short).
void StepEnvelope(uint8_t shape, int32_t& level, bool& running, uint64_t steps);

// The noise shift register after `steps` steps.
inline uint32_t NoiseAfter(uint32_t reg, uint64_t steps) {
    // Up to 14 steps at once: the taps (bits 13 and 16) still read old bits,
    // so the new low bits are the complement of old[13 - j] xor old[16 - j].
    while (steps > 0) {
        const uint32_t k = steps < 14 ? static_cast<uint32_t>(steps) : 14u;
        const uint32_t fresh = ~((reg >> (14 - k)) ^ (reg >> (17 - k))) & ((1u << k) - 1u);
        reg = ((reg << k) & 0x1FFFFu) | fresh;
        steps -= k;
    }
    return reg;
}

class TSoundChip {
public:
    TSoundChip() { ResetChip(); }

    TChipRegisters Regs;
    bool EnvRunning = false;
    int32_t EnvLevel = 0;
    // Counters in ticks, 16.16 fixed point (engine 0 keeps the fraction 0).
    std::array<uint32_t, 3> ToneCounter{};
    uint32_t NoiseCounter = 0;
    // Integer part in the upper 32 bits.
    uint64_t EnvCounter = 0;
    std::array<uint32_t, 3> ToneOut{};
    // 17-bit shift register; the noise output is bit 16.
    uint32_t NoiseShift = 65535;
    // The shape whose stepping rule EnvStep applies (R13 & 15).
    uint8_t EnvShape = 0;
    // Derived from R7: the mixer bit is 0.
    std::array<bool, 3> ToneOn{};
    std::array<bool, 3> NoiseOn{};
    // Derived from R8..R10: bit 4 is 0, the channel plays its fixed amplitude.
    std::array<bool, 3> FixedAmp{};

    void SetMixerRegister(uint8_t value);
    void SetAmplitudeRegister(int channel, uint8_t value);
    // Always restarts the envelope, also with the shape already in use.
    void SetEnvelopeShape(uint8_t shape);
    void ResetChip();

    // Takes the frame of one player tick: copies R0..R13, refreshes the mixer
    // and amplitude flags, and restarts the envelope when the tick wrote R13
    // (clearing the frame's flag, as its consumer).
    void LoadRegisters(TChipRegisters& frame);

    // One step of the current envelope shape.
    void EnvStep() { StepEnvelope(EnvShape, EnvLevel, EnvRunning); }
    void NoiseSteps(uint32_t steps) { NoiseShift = NoiseAfter(NoiseShift, steps); }
    void NoiseStep() {
        const uint32_t old = NoiseShift;
        NoiseShift = (((old << 1) & 0x1FFFFu) + 1u) ^ (((old >> 13) ^ (old >> 16)) & 1u);
    }
    uint32_t NoiseOut() const { return (NoiseShift >> 16) & 1u; }

    // The periods of the registers (cached when they are loaded).
    uint32_t TonePeriod(int channel) const { return tonePeriod_[static_cast<std::size_t>(channel)]; }
    uint32_t NoisePeriod() const { return noisePeriod_; }
    uint32_t EnvelopePeriod() const { return envPeriod_; }

    // Engine 0: one chip tick. True when a generator changed its output
    // (tone flip, noise step or envelope step), so the levels may differ.
    bool Tick();
    // Engine 1: one output sample of `ticksPerSample` (16.16) ticks. True
    // when a tone output that can be heard flipped or the envelope stepped
    // while a channel plays it (the noise output is read apart).
    bool Advance(uint32_t ticksPerSample);

    // The output-table index a channel sounds at now, or -1 when silent
    // (the tone/noise mix is 0). Fixed amplitude a plays entry 2a + 1.
    int ChannelLevel(int channel) const {
        const std::size_t c = static_cast<std::size_t>(channel);
        const uint32_t v = (ToneOn[c] ? ToneOut[c] : 1u) & (NoiseOn[c] ? NoiseOut() : 1u);
        if (!v) return -1;
        // Between a shape write and its first step the level is out of range
        // for a moment; the mask keeps a premature look inside the table.
        return FixedAmp[c] ? 2 * (Regs.R[8 + c] & 15) + 1 : (EnvLevel & 31);
    }

private:
    // Regs is written through LoadRegisters and the setters, which keep
    // these derived values.
    void Derive();
    std::array<uint32_t, 3> tonePeriod_{};
    uint32_t noisePeriod_ = 0;
    uint32_t envPeriod_ = 0;
    // Engine 1's periods, 0 counting as 1 (the noise's doubled).
    std::array<uint32_t, 3> toneSpan_{};
    uint32_t noiseSpan_ = 2;
    uint32_t envSpan_ = 1;
    // A tone mixed out or at fixed amplitude 0 cannot be heard; the
    // envelope only when a channel plays it.
    std::array<bool, 3> toneHeard_{};
    bool envHeard_ = false;
};

// The stepping rules sit here so the render loops can inline them.

inline constexpr uint32_t TickOne = 1u << 16;  // one tick in 16.16

inline bool TSoundChip::Tick() {
    bool changed = false;
    for (std::size_t c = 0; c < 3; ++c) {
        ToneCounter[c] += TickOne;
        // Period 0 reaches at once, as period 1. A counter already past a
        // period made shorter also wraps at once.
        if ((ToneCounter[c] >> 16) >= TonePeriod(static_cast<int>(c))) {
            ToneCounter[c] = 0;
            ToneOut[c] ^= 1u;
            changed = true;
        }
    }
    NoiseCounter += TickOne;
    const uint32_t n = NoiseCounter >> 16;
    if ((n & 1u) == 0 && n >= 2 * NoisePeriod()) {
        NoiseCounter = 0;
        NoiseStep();
        changed = true;
    }
    uint32_t e = static_cast<uint32_t>(EnvCounter >> 32);
    if (e == 0) {
        EnvStep();
        changed = true;
    }
    ++e;
    if (e >= envPeriod_) e = 0;
    EnvCounter = (static_cast<uint64_t>(e) << 32) | (EnvCounter & 0xFFFFFFFFull);
    return changed;
}

[[gnu::always_inline]] inline bool TSoundChip::Advance(uint32_t ticksPerSample) {
    const uint32_t s = ticksPerSample;
    bool moved = false;
#pragma GCC unroll 3
    for (std::size_t c = 0; c < 3; ++c) {
        const uint32_t period = toneSpan_[c];
        uint32_t counter = ToneCounter[c] + s;
        if ((counter >> 16) >= period) {
            uint32_t ip = (counter >> 16) - period, turns = 1;
            if (ip >= period) {
                // Period 1 (or 0) turns every tick; skip the division for it.
                if (period == 1) {
                    turns += ip;
                    ip = 0;
                } else {
                    turns += ip / period;
                    ip %= period;
                }
            }
            ToneOut[c] ^= turns & 1u;
            moved |= (turns & 1u) != 0 && toneHeard_[c];
            counter = (ip << 16) | (counter & 0xFFFFu);
        }
        ToneCounter[c] = counter;
    }
    uint32_t noise = NoiseCounter + s;
    if ((noise >> 16) >= noiseSpan_) {
        uint32_t ip = (noise >> 16) - noiseSpan_;
        if (ip >= noiseSpan_) ip %= noiseSpan_;
        noise = (ip << 16) | (noise & 0xFFFFu);
        NoiseStep();
    }
    NoiseCounter = noise;
    const uint64_t period = envSpan_;
    if ((EnvCounter >> 32) == 0) EnvCounter |= period << 32;
    while ((EnvCounter >> 32) >= period) {
        EnvCounter -= period << 32;
        EnvStep();
        moved |= envHeard_;
    }
    EnvCounter += static_cast<uint64_t>(s) << 16;
    return moved;
}

}  // namespace brisko

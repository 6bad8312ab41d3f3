#pragma once
// The chip of render engine 0 ("ZK quality") stepped from one heard event to
// the next instead of tick by tick. It runs the generators of
// TSoundChip::Tick, but each keeps the tick of its last step and the tick it
// is due next, so that the ticks on which nothing audible happens cost
// nothing: a tone nobody hears, noise that cannot change the sound and an
// envelope at rest are caught up only when they matter again. Between two
// events the chip's level (what the output tables give for its three
// channels) holds.
//
// Time is counted in chip ticks by the caller; "tick t" is the t-th tick of
// the synthesizer, and an event on tick t sounds from that tick on.
#include <array>
#include <bit>
#include <cstdint>

#include "chip/AY.h"
#include "chip/mixer.h"

namespace brisko {

class TQualityChip {
public:
    using TLevel = std::array<int32_t, 2>;  // left, right
    static constexpr int64_t Never = INT64_MAX;

    // ResetChip, with `now` the next tick to run.
    void Reset(int64_t now, const TOutputTables& tables);
    // Takes a frame before tick `now` (consuming its shape-write mark), as
    // TSoundChip::LoadRegisters.
    void Load(TChipRegisters& frame, int64_t now, const TOutputTables& tables);
    // The output tables changed (before tick `now`).
    void Retable(const TOutputTables& tables, int64_t now) {
        CalcLevels(tables);
        Settle(now - 1);
    }

    // The next tick on which a generator that may be heard acts (Never: none).
    int64_t NextEvent() const { return next_; }
    // Runs tick NextEvent(): what is due then acts, and Level() becomes what
    // that tick and the following ones sound.
    void RunEvent(const TOutputTables& tables);
    const TLevel& Level() const { return level_; }

    // The generator state as TSoundChip keeps it, after the ticks before
    // `now` (for tests and inspection).
    void CopyTo(TSoundChip& chip, int64_t now);

private:
    // Steps that fell due up to tick t (inclusive).
    void CatchUpTone(std::size_t c, int64_t t);
    void CatchUpNoise(int64_t t);
    void CatchUpEnvelope(int64_t t);
    // The next noise step that changes the noise output (or the 16th step).
    void ScheduleNoise();
    void ScheduleOther();
    // byNoise_ and noiseMatters_ from the generator outputs.
    void CalcLevels(const TOutputTables& tables);
    // Level and next event once the state holds from tick t on.
    void Settle(int64_t t);
    void Derive();

    TChipRegisters regs_;
    std::array<uint32_t, 3> tonePeriod_{};  // 0 counts as 1
    uint32_t noiseSpan_ = 2;                // ticks between noise steps: 2 x R6, at least 2
    uint32_t noisePeriod2_ = 0;             // 2 x R6
    uint32_t envPeriod_ = 1;                // 0 counts as 1
    std::array<bool, 3> fixedAmp_{};
    // Mixer bits: 1 when the tone or noise is switched off (the channel
    // then sounds as if it were 1).
    std::array<uint32_t, 3> toneOff_{}, noiseOff_{};
    // A tone that is mixed out or plays at fixed amplitude 0 cannot be heard.
    std::array<bool, 3> toneHeard_{};
    // Some channel plays the envelope.
    bool envUsed_ = false;

    // Tick of each generator's last step (its counter was 0 after it) and
    // the tick its next step falls due.
    std::array<int64_t, 3> toneLast_{}, toneDue_{};
    std::array<uint32_t, 3> toneOut_{};
    int64_t noiseLast_ = 0, noiseDue_ = 0;
    uint32_t noiseShift_ = 65535;
    int64_t envLast_ = 0, envDue_ = 0;
    int32_t envLevel_ = 0;
    bool envRunning_ = false;
    uint8_t envShape_ = 0;

    // The level with noise output 0 and 1; whether they differ, and if so
    // the tick of the next noise step that flips the output and how many
    // steps that is from the register as it stands.
    std::array<TLevel, 2> byNoise_{};
    TLevel level_{};
    bool noiseMatters_ = false;
    int64_t noiseEvent_ = Never;
    uint32_t noiseEventSteps_ = 0;
    // The next tone or envelope step that may be heard, and the next event.
    int64_t otherNext_ = Never;
    int64_t next_ = Never;
};

inline void TQualityChip::RunEvent(const TOutputTables& tables) {
    const int64_t e = next_;
    if (noiseMatters_ && noiseEvent_ == e) {
        noiseShift_ = NoiseAfter(noiseShift_, noiseEventSteps_);
        noiseLast_ = e;
        noiseDue_ = e + noiseSpan_;
        ScheduleNoise();
        if (otherNext_ != e) {
            // The busiest case, the noise alone: the levels for either
            // output are ready.
            level_ = byNoise_[(noiseShift_ >> 16) & 1u];
            next_ = otherNext_ < noiseEvent_ ? otherNext_ : noiseEvent_;
            return;
        }
    }
    for (std::size_t c = 0; c < 3; ++c)
        if (toneHeard_[c] && toneDue_[c] == e) {
            toneOut_[c] ^= 1u;
            toneLast_[c] = e;
            toneDue_[c] = e + tonePeriod_[c];
        }
    if (envUsed_ && envDue_ == e && !EnvelopeAtRest(envShape_, envRunning_)) {
        StepEnvelope(envShape_, envLevel_, envRunning_);
        envLast_ = e;
        envDue_ = e + envPeriod_;
    }
    ScheduleOther();
    CalcLevels(tables);
    Settle(e);
}

inline void TQualityChip::Settle(int64_t t) {
    if (noiseMatters_ && noiseEvent_ == Never) {
        // The noise matters from now on: bring it up to this tick.
        CatchUpNoise(t);
        ScheduleNoise();
    }
    level_ = byNoise_[(noiseShift_ >> 16) & 1u];
    next_ = otherNext_;
    if (noiseMatters_ && noiseEvent_ < next_) next_ = noiseEvent_;
}

inline void TQualityChip::ScheduleNoise() {
    // After j more steps the output is bit 16 - j of the register as it
    // stands: the first of those bits that differs from bit 16 is the next
    // change. With none among the next 16, the 16th step is looked at anew.
    const uint32_t r = noiseShift_;
    const uint32_t differ = (r ^ (0u - ((r >> 16) & 1u))) & 0xFFFFu;
    const uint32_t steps = differ ? 17u - static_cast<uint32_t>(std::bit_width(differ)) : 16u;
    noiseEventSteps_ = steps;
    noiseEvent_ = noiseDue_ + static_cast<int64_t>(steps - 1) * noiseSpan_;
}

inline void TQualityChip::ScheduleOther() {
    int64_t n = Never;
    for (std::size_t c = 0; c < 3; ++c)
        if (toneHeard_[c] && toneDue_[c] < n) n = toneDue_[c];
    if (envUsed_ && envDue_ < n && !EnvelopeAtRest(envShape_, envRunning_)) n = envDue_;
    otherNext_ = n;
}

inline void TQualityChip::CatchUpNoise(int64_t t) {
    if (noiseDue_ > t) return;
    const uint64_t late = static_cast<uint64_t>(t - noiseDue_);
    const uint64_t steps = late < noiseSpan_ ? 1 : late / noiseSpan_ + 1;
    noiseShift_ = NoiseAfter(noiseShift_, steps);
    noiseLast_ = noiseDue_ + static_cast<int64_t>((steps - 1) * noiseSpan_);
    noiseDue_ = noiseLast_ + noiseSpan_;
}

inline void TQualityChip::CalcLevels(const TOutputTables& tables) {
    int32_t l0 = 0, r0 = 0, l1 = 0, r1 = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        const uint32_t index = fixedAmp_[c] ? 2u * (regs_.R[8 + c] & 15u) + 1u : static_cast<uint32_t>(envLevel_) & 31u;
        const int32_t tl = tables.Table[c][0][index], tr = tables.Table[c][1][index];
        // Sounding with noise output 1, and with 0.
        const uint32_t v1 = toneOut_[c] | toneOff_[c];
        const int32_t m1 = -static_cast<int32_t>(v1), m0 = -static_cast<int32_t>(v1 & noiseOff_[c]);
        l1 += tl & m1;
        r1 += tr & m1;
        l0 += tl & m0;
        r0 += tr & m0;
    }
    byNoise_[0] = {l0, r0};
    byNoise_[1] = {l1, r1};
    noiseMatters_ = l0 != l1 || r0 != r1;
    if (!noiseMatters_) noiseEvent_ = Never;
}

}  // namespace brisko

/*
 * Decodes register frames for the event-driven chip and keeps its tones, noise and envelope as
 * pairs of ticks, the last step and the next one due. Load and CopyTo first catch every generator
 * up to the tick before `now`, since steps of unheard generators are left pending and belong to
 * the old periods. Load then takes the new registers and moves the due ticks. Like Reset, it ends
 * with ScheduleOther, CalcLevels and Settle, in that order, because Settle combines what the other
 * two leave behind.
 */
#include "chip/quality.h"

namespace brisko {

void TQualityChip::Derive() {
    const auto& r = regs_.R;
    for (std::size_t c = 0; c < 3; ++c) {
        const uint32_t p = regs_.TonePeriod(static_cast<int>(c)) & 0x0FFFu;
        tonePeriod_[c] = p ? p : 1;
        toneOff_[c] = (r[7] >> c) & 1u;
        noiseOff_[c] = (r[7] >> (c + 3)) & 1u;
        fixedAmp_[c] = (r[8 + c] & 0x10u) == 0;
        // Fixed amplitude 0 is level 0 on either chip type.
        toneHeard_[c] = !toneOff_[c] && !(fixedAmp_[c] && (r[8 + c] & 15u) == 0);
    }
    noisePeriod2_ = 2u * (r[6] & 0x1Fu);
    noiseSpan_ = noisePeriod2_ > 2 ? noisePeriod2_ : 2;
    const uint32_t e = regs_.EnvelopePeriod();
    envPeriod_ = e ? e : 1;
    envUsed_ = !fixedAmp_[0] || !fixedAmp_[1] || !fixedAmp_[2];
}

void TQualityChip::Reset(int64_t now, const TOutputTables& tables) {
    regs_ = TChipRegisters{};
    Derive();
    // Every counter 0 after the tick before `now`; tone period 0 flips on
    // the next tick, the envelope (shape 0, stopped) steps on it.
    for (std::size_t c = 0; c < 3; ++c) {
        toneLast_[c] = now - 1;
        toneDue_[c] = now;
        toneOut_[c] = 0;
    }
    noiseLast_ = now - 1;
    noiseDue_ = now + 1;
    noiseShift_ = 65535;
    envShape_ = 0;
    envRunning_ = false;
    envLevel_ = 0;
    envLast_ = now - 1;
    envDue_ = now;
    ScheduleOther();
    noiseEvent_ = Never;
    CalcLevels(tables);
    Settle(now - 1);
}

// Takes all flips due up to t at once, since only their parity reaches the output. With period 5,
// a flip due on tick 10 and t = 22, late is 12 and flips is 3 (ticks 10, 15 and 20), so the output
// inverts and the next flip is due on tick 25.
void TQualityChip::CatchUpTone(std::size_t c, int64_t t) {
    if (toneDue_[c] > t) return;
    const uint64_t p = tonePeriod_[c];
    const uint64_t late = static_cast<uint64_t>(t - toneDue_[c]);
    const uint64_t flips = late < p ? 1 : late / p + 1;
    toneOut_[c] ^= static_cast<uint32_t>(flips & 1u);
    toneLast_[c] = toneDue_[c] + static_cast<int64_t>((flips - 1) * p);
    toneDue_[c] = toneLast_[c] + static_cast<int64_t>(p);
}

void TQualityChip::CatchUpEnvelope(int64_t t) {
    if (envDue_ > t) return;
    const uint64_t p = envPeriod_;
    const uint64_t late = static_cast<uint64_t>(t - envDue_);
    const uint64_t steps = late < p ? 1 : late / p + 1;
    StepEnvelope(envShape_, envLevel_, envRunning_, steps);
    envLast_ = envDue_ + static_cast<int64_t>((steps - 1) * p);
    envDue_ = envLast_ + static_cast<int64_t>(p);
}

void TQualityChip::Load(TChipRegisters& frame, int64_t now, const TOutputTables& tables) {
    const int64_t before = now - 1;
    for (std::size_t c = 0; c < 3; ++c) CatchUpTone(c, before);
    CatchUpNoise(before);
    CatchUpEnvelope(before);

    const bool restart = frame.EnvelopeShapeWritten;
    frame.EnvelopeShapeWritten = false;
    const uint8_t shape = regs_.R[13];
    regs_ = frame;
    regs_.EnvelopeShapeWritten = false;
    if (!restart) regs_.R[13] = shape;  // the running shape is the last one written
    Derive();

    // The counters run on at the new periods; one already at or past a
    // shorter period wraps on the next tick.
    for (std::size_t c = 0; c < 3; ++c) {
        const int64_t due = toneLast_[c] + tonePeriod_[c];
        toneDue_[c] = due > now ? due : now;
    }
    // Noise steps stay an even number of ticks apart. With the last step on tick 100 and now =
    // 107, R6 = 3 leaves m at 7, which is raised to 8 and falls due on 108; R6 = 10 gives 20 and
    // tick 120.
    uint64_t m = static_cast<uint64_t>(now - noiseLast_);
    if (m < noisePeriod2_) m = noisePeriod2_;
    m += m & 1u;
    noiseDue_ = noiseLast_ + static_cast<int64_t>(m);
    if (restart) {
        envShape_ = regs_.R[13] & 15u;
        envRunning_ = true;
        // The level starts one place outside 0..31, on the side that bit 2 of the shape selects;
        // CalcLevels masks it with 31, so the table index stays in range.
        envLevel_ = (regs_.R[13] & 4u) ? -1 : 32;
        envDue_ = now;  // counter 0: the first step comes on the next tick
    } else if (envDue_ != now) {
        // An envelope counter already past the new period steps one tick later than a tone would:
        // last step 100, now = 110 and period 5 give tick 111.
        const int64_t due = envLast_ + envPeriod_;
        envDue_ = due > now ? due : now + 1;
    }
    ScheduleOther();
    noiseEvent_ = Never;
    CalcLevels(tables);
    Settle(before);
}

void TQualityChip::CopyTo(TSoundChip& chip, int64_t now) {
    const int64_t before = now - 1;
    for (std::size_t c = 0; c < 3; ++c) CatchUpTone(c, before);
    CatchUpNoise(before);
    CatchUpEnvelope(before);
    if (noiseMatters_) ScheduleNoise();  // the register moved: the same change, fewer steps to it
    chip.Regs = regs_;
    chip.SetMixerRegister(regs_.R[7]);
    for (int c = 0; c < 3; ++c) chip.SetAmplitudeRegister(c, regs_.R[8 + static_cast<std::size_t>(c)]);
    for (std::size_t c = 0; c < 3; ++c) {
        chip.ToneCounter[c] = static_cast<uint32_t>(before - toneLast_[c]) << 16;
        chip.ToneOut[c] = toneOut_[c];
    }
    chip.NoiseCounter = static_cast<uint32_t>(before - noiseLast_) << 16;
    chip.NoiseShift = noiseShift_;
    // A step due on `now` means the counter has already wrapped to 0.
    chip.EnvCounter = envDue_ == now ? 0 : static_cast<uint64_t>(now - envLast_) << 32;
    chip.EnvLevel = envLevel_;
    chip.EnvRunning = envRunning_;
    chip.EnvShape = envShape_;
}

}  // namespace brisko

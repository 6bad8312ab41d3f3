/*
 * Keeps a chip's mixer flags, generator periods and envelope state in step with its registers, for
 * the inline stepping code to read. A player frame enters through LoadRegisters, which passes the
 * mixer and amplitude values to the setters; these end in Derive, so the cached values match the
 * registers. The envelope restarts only on a shape write, and its level then moves by the
 * StepEnvelope rules.
 */
#include "chip/AY.h"

namespace brisko {

void TSoundChip::Derive() {
    for (std::size_t c = 0; c < 3; ++c) {
        tonePeriod_[c] = Regs.TonePeriod(static_cast<int>(c)) & 0x0FFFu;
        toneSpan_[c] = tonePeriod_[c] ? tonePeriod_[c] : 1;
        // Fixed amplitude 0 is level 0 on either chip type.
        toneHeard_[c] = ToneOn[c] && !(FixedAmp[c] && (Regs.R[8 + c] & 15) == 0);
    }
    noisePeriod_ = Regs.R[6] & 0x1Fu;
    envPeriod_ = Regs.EnvelopePeriod();
    // Noise steps once per two periods: R6 = 5 gives a span of 10 ticks, R6 = 0 gives 2.
    noiseSpan_ = 2 * (noisePeriod_ ? noisePeriod_ : 1);
    envSpan_ = envPeriod_ ? envPeriod_ : 1;
    envHeard_ = !FixedAmp[0] || !FixedAmp[1] || !FixedAmp[2];
}

// A clear bit switches a source on: 0x38 leaves the three tones on and the three noise inputs off.
void TSoundChip::SetMixerRegister(uint8_t value) {
    Regs.R[7] = value;
    for (std::size_t c = 0; c < 3; ++c) {
        ToneOn[c] = ((value >> c) & 1u) == 0;
        NoiseOn[c] = ((value >> (c + 3)) & 1u) == 0;
    }
    Derive();
}

void TSoundChip::SetAmplitudeRegister(int channel, uint8_t value) {
    const std::size_t c = static_cast<std::size_t>(channel);
    Regs.R[8 + c] = value;
    FixedAmp[c] = (value & 0x10u) == 0;
    Derive();
}

void TSoundChip::SetEnvelopeShape(uint8_t shape) {
    Regs.R[13] = shape;
    // With integer part 0, the next Tick or Advance steps the envelope at once, bringing the level
    // set below into range.
    EnvCounter &= 0xFFFFFFFFull;  // integer part 0, the fraction stays
    EnvRunning = true;
    EnvShape = shape & 15u;
    // The first step then lands on 31 (decaying start) or 0 (attacking start).
    EnvLevel = (shape & 4u) ? -1 : 32;
}

void TSoundChip::ResetChip() {
    Regs = TChipRegisters{};
    SetEnvelopeShape(0);
    // Must follow SetEnvelopeShape, which leaves the envelope running at level 32.
    EnvRunning = false;
    EnvLevel = 0;
    SetMixerRegister(0);
    for (int c = 0; c < 3; ++c) SetAmplitudeRegister(c, 0);
    ToneCounter = {};
    NoiseCounter = 0;
    EnvCounter = 0;
    ToneOut = {};
    // Bit 16 starts clear; with all 17 bits set the feedback would shift in ones forever.
    NoiseShift = 65535;
    Derive();
}

void TSoundChip::LoadRegisters(TChipRegisters& frame) {
    const bool restart = frame.EnvelopeShapeWritten;
    frame.EnvelopeShapeWritten = false;
    // Saved first, because copying the frame overwrites R13.
    const uint8_t shape = Regs.R[13];
    Regs = frame;
    Regs.EnvelopeShapeWritten = false;
    SetMixerRegister(frame.R[7]);
    for (int c = 0; c < 3; ++c) SetAmplitudeRegister(c, frame.R[8 + static_cast<std::size_t>(c)]);
    if (restart)
        SetEnvelopeShape(frame.R[13]);
    else
        Regs.R[13] = shape;  // without a write the running shape is still the last one written
    Derive();
}

// For one-shot shapes `r` means still moving. Shapes 10 and 14 use it as direction, true being
// down for 10 and up for 14, and hold each end for two steps. Shapes 8 and 12 ignore it and wrap
// through the mask.
void StepEnvelope(uint8_t shape, int32_t& l, bool& r) {
    switch (shape) {
        case 0: case 1: case 2: case 3: case 9:
            if (r && --l <= 0) {
                l = 0;
                r = false;
            }
            break;
        case 4: case 5: case 6: case 7: case 15:
            if (r && ++l >= 32) {
                l = 0;
                r = false;
            }
            break;
        case 8:
            l = (l - 1) & 31;
            break;
        case 10:
            if (r) {
                if (--l < 0) {
                    r = false;
                    l = 0;
                }
            } else if (++l >= 32) {
                r = true;
                l = 31;
            }
            break;
        case 11:
            if (r && --l < 0) {
                r = false;
                l = 31;
            }
            break;
        case 12:
            l = (l + 1) & 31;
            break;
        case 13:
            if (r && ++l >= 32) {
                r = false;
                l = 31;
            }
            break;
        case 14:
            if (!r) {
                if (--l < 0) {
                    r = true;
                    l = 0;
                }
            } else if (++l >= 32) {
                r = false;
                l = 31;
            }
            break;
        default:
            break;
    }
}

// Keeping at least 64 steps lets a one-shot shape finish, which takes at most 33. For example, 200
// steps become 64 + 136 % 64 = 72, two full 64-step cycles fewer.
void StepEnvelope(uint8_t shape, int32_t& level, bool& running, uint64_t steps) {
    // After the first step every shape is at rest or in a cycle of 32 or 64
    // steps, so beyond 128 steps only the remainder modulo 64 counts.
    if (steps > 128) steps = 64 + (steps - 64) % 64;
    for (; steps > 0 && !EnvelopeAtRest(shape, running); --steps) StepEnvelope(shape, level, running);
}

}  // namespace brisko

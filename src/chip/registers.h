#pragma once
// The register frame of one chip for one player tick: the seam between the
// interpreter, which writes it, and everything that consumes it (synthesizers,
// WAV export, register dumps, tests).
#include <array>
#include <cstdint>

namespace brisko {

struct TChipRegisters {
    // R0..R13 in chip order.
    std::array<uint8_t, 14> R{};
    // Set when the tick wrote R13: a synthesizer restarts its envelope then,
    // and a dump records the shape; cleared by whoever consumes the frame.
    bool EnvelopeShapeWritten = false;

    uint16_t TonePeriod(int channel) const {
        return static_cast<uint16_t>(R[static_cast<std::size_t>(2 * channel)] |
                                     (R[static_cast<std::size_t>(2 * channel + 1)] << 8));
    }
    void SetTonePeriod(int channel, uint16_t period) {
        R[static_cast<std::size_t>(2 * channel)] = static_cast<uint8_t>(period);
        R[static_cast<std::size_t>(2 * channel + 1)] = static_cast<uint8_t>(period >> 8);
    }
    uint16_t EnvelopePeriod() const { return static_cast<uint16_t>(R[11] | (R[12] << 8)); }
    void SetEnvelopePeriod(uint16_t period) {
        R[11] = static_cast<uint8_t>(period);
        R[12] = static_cast<uint8_t>(period >> 8);
    }
    void SetMixerRegister(uint8_t v) { R[7] = v; }
    void SetAmplitudeRegister(int channel, uint8_t v) { R[static_cast<std::size_t>(8 + channel)] = v; }
    void SetEnvelopeShape(uint8_t shape) {
        R[13] = shape;
        EnvelopeShapeWritten = true;
    }

    friend bool operator==(const TChipRegisters&, const TChipRegisters&) = default;
};

}  // namespace brisko

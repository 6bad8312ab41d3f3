// The Hi-Fi chip model: envelope segments, noise, the shape-write convention,
// DC filters and output scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chip/hifi.h"
#include "chip/synth.h"

namespace brisko {
namespace {

// A clock of 64 x the rate makes one output sample exactly 8 chip updates.
constexpr int Clock = 1792000;
constexpr int Rate = Clock / 64;

THiFi MakeUnitStep(int dcType = THiFi::DCOff) {
    THiFi h;
    h.Configure(true, Rate, dcType, Clock);
    h.Reset();
    return h;
}

std::vector<int> Ramp(int from, int to) {
    std::vector<int> v;
    for (int i = from;; i += (to > from ? 1 : -1)) {
        v.push_back(i);
        if (i == to) break;
    }
    return v;
}
std::vector<int> Cat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}
std::vector<int> Hold(int level, int n) { return std::vector<int>(static_cast<std::size_t>(n), level); }

TEST(HiFi, EnvelopeSegments) {
    // Levels after each envelope step of period 8 (one step per sample); the
    // shape write itself sets the first segment's start level.
    struct Case {
        std::vector<int> shapes;
        int start;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {{0, 1, 2, 3, 9}, 31, Cat({Ramp(30, 0), Hold(0, 40)})},
        {{4, 5, 6, 7, 15}, 0, Cat({Ramp(1, 31), Hold(0, 40)})},
        {{8}, 31, Cat({Ramp(30, 0), Ramp(31, 0), Ramp(31, 25)})},
        {{10}, 31, Cat({Ramp(30, 0), Ramp(0, 31), Ramp(31, 0), Ramp(0, 5)})},
        {{11}, 31, Cat({Ramp(30, 0), Hold(31, 40)})},
        {{12}, 0, Cat({Ramp(1, 31), Ramp(0, 31), Ramp(0, 5)})},
        {{13}, 0, Cat({Ramp(1, 31), Hold(31, 40)})},
        {{14}, 0, Cat({Ramp(1, 31), Ramp(31, 0), Ramp(0, 31), Ramp(31, 25)})},
    };
    for (const Case& c : cases)
        for (int shape : c.shapes) {
            THiFi h = MakeUnitStep();
            h.SetEnvelopePeriod(8);
            h.SetEnvelopeShape(shape);
            EXPECT_EQ(h.EnvelopeLevel(), c.start) << "shape " << shape;
            std::vector<int> trace;
            for (std::size_t i = 0; i < c.expected.size(); ++i) {
                h.Process();
                trace.push_back(h.EnvelopeLevel());
            }
            EXPECT_EQ(trace, c.expected) << "shape " << shape;
        }
}

TEST(HiFi, ShapeOnlyOnWriteAndRestartsWithTheSameShape) {
    THiFi h = MakeUnitStep();
    TChipRegisters r;
    r.SetEnvelopePeriod(8);
    r.SetEnvelopeShape(12);
    h.TransferRegisters(r);
    EXPECT_FALSE(r.EnvelopeShapeWritten);
    for (int i = 0; i < 5; ++i) h.Process();
    EXPECT_EQ(h.EnvelopeLevel(), 5);
    // A tick without a shape write leaves the envelope running.
    h.TransferRegisters(r);
    h.Process();
    EXPECT_EQ(h.EnvelopeLevel(), 6);
    // Writing the same shape again restarts it.
    r.SetEnvelopeShape(12);
    h.TransferRegisters(r);
    EXPECT_EQ(h.EnvelopeLevel(), 0);
}

uint32_t NoiseModel(uint32_t r, int steps) {
    for (int i = 0; i < steps; ++i) r = (r >> 1) | (((r ^ (r >> 3)) & 1u) << 16);
    return r;
}

TEST(HiFi, NoiseRegister) {
    for (auto [period, updatesPerStep] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{3, 6}}) {
        THiFi h = MakeUnitStep();
        h.SetNoise(period);
        EXPECT_EQ(h.NoiseRegister(), 1u);
        for (int i = 0; i < 30; ++i) h.Process();
        EXPECT_EQ(h.NoiseRegister(), NoiseModel(1, 30 * 8 / updatesPerStep)) << "period " << period;
    }
}

TEST(HiFi, DCCutOffOutsideThreeToTenIsIgnored) {
    THiFi h;
    EXPECT_EQ(h.DCCutOff(), 3);
    h.SetDCCutOff(7);
    EXPECT_EQ(h.DCCutOff(), 7);
    h.SetDCCutOff(2);
    EXPECT_EQ(h.DCCutOff(), 7);
    h.SetDCCutOff(11);
    EXPECT_EQ(h.DCCutOff(), 7);
    h.SetDCCutOff(10);
    EXPECT_EQ(h.DCCutOff(), 10);
}

// A constant full level (tone and noise off, volume 15) on all channels.
TChipRegisters FullLevel() {
    TChipRegisters r;
    r.SetMixerRegister(0x3F);
    for (int c = 0; c < 3; ++c) r.SetAmplitudeRegister(c, 15);
    return r;
}

TEST(HiFi, ConstantLevelPassesThePanGains) {
    THiFi h = MakeUnitStep();
    h.SetPan(0, 0.0);
    h.SetPan(1, 0.5);
    h.SetPan(2, 1.0);
    TChipRegisters r = FullLevel();
    h.TransferRegisters(r);
    for (int i = 0; i < 100; ++i) h.Process();
    // The decimation filter has unity gain at DC.
    EXPECT_NEAR(h.Left, 1.5, 1e-4);
    EXPECT_NEAR(h.Right, 1.5, 1e-4);
}

TEST(HiFi, DCFiltersRemoveAConstantLevel) {
    for (int type : {THiFi::DCMovingAverage, THiFi::DCHighPass}) {
        THiFi h = MakeUnitStep(type);
        TChipRegisters r = FullLevel();
        h.TransferRegisters(r);
        double peak = 0;
        for (int i = 0; i < 20000; ++i) {
            h.Process();
            h.RemoveDC();
            peak = std::max(peak, std::abs(h.Left));
        }
        EXPECT_GT(peak, 0.5) << type;
        EXPECT_NEAR(h.Left, 0.0, 1e-3) << type;
        EXPECT_NEAR(h.Right, 0.0, 1e-3) << type;
    }
}

TEST(HiFi, PanGains) {
    THiFi h = MakeUnitStep();
    TChipRegisters r;
    r.SetMixerRegister(0x3F);
    r.SetAmplitudeRegister(0, 15);
    h.TransferRegisters(r);
    h.SetPan(0, 0.25, true);
    for (int i = 0; i < 100; ++i) h.Process();
    EXPECT_NEAR(h.Left, std::sqrt(0.75), 1e-4);
    EXPECT_NEAR(h.Right, std::sqrt(0.25), 1e-4);
}

TEST(HiFi, OutputScale) {
    EXPECT_EQ(HiFiToPcm(1.6, HiFiScale(16)), 32766);
    EXPECT_EQ(HiFiToPcm(5.0, HiFiScale(16)), 32766);
    EXPECT_EQ(HiFiToPcm(-5.0, HiFiScale(16)), -32766);
    EXPECT_EQ(HiFiToPcm(1.6, HiFiScale(24)), 8388606);
    EXPECT_EQ(HiFiToPcm(1.6, HiFiScale(32)), 2147483646);
    EXPECT_EQ(HiFiToPcm(-1.6, HiFiScale(32)), -2147483646);
    EXPECT_EQ(HiFiToPcm(0.5 / 20479, HiFiScale(16)), 0) << "halves to even";
    EXPECT_EQ(HiFiToPcm(1.5 / 20479, HiFiScale(16)), 2);
}

}  // namespace
}  // namespace brisko

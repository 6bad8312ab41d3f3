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
// 1792000 / 64 = 28000 samples per second.
constexpr int Rate = Clock / 64;

// A reset model in which each Process call runs 8 chip updates, which lets the tests count
// envelope and noise steps exactly. The DC filter is off unless asked for, so constant levels stay
// in the output.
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
        // Shapes listed together must give the same trace.
        std::vector<int> shapes;
        // The level right after the shape write, before any sample is made.
        int start;
        std::vector<int> expected;
    };
    // The start level is checked apart, so the first ramp has 31 entries, 30 to 0 or 1 to 31,
    // while later passes have all 32.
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
            // Period 8 equals the 8 updates of one sample, hence exactly one envelope step per
            // Process call.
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
    // Shape 12 starts at 0 and climbs one level per sample, so five samples reach 5.
    for (int i = 0; i < 5; ++i) h.Process();
    EXPECT_EQ(h.EnvelopeLevel(), 5);
    // A tick without a shape write leaves the envelope running.
    h.TransferRegisters(r);
    h.Process();
    EXPECT_EQ(h.EnvelopeLevel(), 6);
    // Writing the same shape again restarts it.
    r.SetEnvelopeShape(12);
    h.TransferRegisters(r);
    // Checked without another Process call: the restart happens in the transfer itself.
    EXPECT_EQ(h.EnvelopeLevel(), 0);
}

// A plain 17-bit register shifting right, with bit 0 xor bit 3 entering at bit 16. Starting from
// 1, the first step gives 65536.
uint32_t NoiseModel(uint32_t r, int steps) {
    for (int i = 0; i < steps; ++i) r = (r >> 1) | (((r ^ (r >> 3)) & 1u) << 16);
    return r;
}

TEST(HiFi, NoiseRegister) {
    // A step takes twice the period in updates, but period 0 steps on every update, so here it is
    // not the same as period 1.
    for (auto [period, updatesPerStep] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{3, 6}}) {
        THiFi h = MakeUnitStep();
        h.SetNoise(period);
        EXPECT_EQ(h.NoiseRegister(), 1u);
        for (int i = 0; i < 30; ++i) h.Process();
        // 30 samples are 240 updates, which makes 240, 120 and 40 steps for the three periods,
        // with no remainder.
        EXPECT_EQ(h.NoiseRegister(), NoiseModel(1, 30 * 8 / updatesPerStep)) << "period " << period;
    }
}

TEST(HiFi, DCCutOffOutsideThreeToTenIsIgnored) {
    THiFi h;
    EXPECT_EQ(h.DCCutOff(), 3);
    h.SetDCCutOff(7);
    EXPECT_EQ(h.DCCutOff(), 7);
    h.SetDCCutOff(2);
    // A value out of range keeps the previous setting of 7; it is not moved to the nearest limit.
    EXPECT_EQ(h.DCCutOff(), 7);
    h.SetDCCutOff(11);
    EXPECT_EQ(h.DCCutOff(), 7);
    h.SetDCCutOff(10);
    EXPECT_EQ(h.DCCutOff(), 10);
}

// A constant full level (tone and noise off, volume 15) on all channels.
TChipRegisters FullLevel() {
    TChipRegisters r;
    // All six mixer bits set switch tone and noise off, which leaves each channel at its steady
    // level.
    r.SetMixerRegister(0x3F);
    for (int c = 0; c < 3; ++c) r.SetAmplitudeRegister(c, 15);
    return r;
}

TEST(HiFi, ConstantLevelPassesThePanGains) {
    THiFi h = MakeUnitStep();
    // The pans 0, 0.5 and 1 give left gains of 1, 0.5 and 0 and right gains of 0, 0.5 and 1, so
    // both sides add up to 1.5.
    h.SetPan(0, 0.0);
    h.SetPan(1, 0.5);
    h.SetPan(2, 1.0);
    TChipRegisters r = FullLevel();
    h.TransferRegisters(r);
    // Enough samples to fill the filter window with the constant level; until then the output is
    // still rising.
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
        // 20000 samples are about 0.7 seconds at 28000 Hz, time for either filter to settle.
        for (int i = 0; i < 20000; ++i) {
            h.Process();
            // Works on Left and Right in place, so it is called once after every sample.
            h.RemoveDC();
            peak = std::max(peak, std::abs(h.Left));
        }
        // The onset must pass through first; otherwise a silent model would satisfy the two checks
        // that follow.
        EXPECT_GT(peak, 0.5) << type;
        EXPECT_NEAR(h.Left, 0.0, 1e-3) << type;
        EXPECT_NEAR(h.Right, 0.0, 1e-3) << type;
    }
}

TEST(HiFi, PanGains) {
    THiFi h = MakeUnitStep();
    TChipRegisters r;
    r.SetMixerRegister(0x3F);
    // The other two channels stay at volume 0 and add nothing, so the output is the gain of this
    // channel alone.
    r.SetAmplitudeRegister(0, 15);
    h.TransferRegisters(r);
    // With the last argument true the gains are square roots, so their squares add up to 1: 0.866
    // on the left and 0.5 on the right for a pan of 0.25.
    h.SetPan(0, 0.25, true);
    for (int i = 0; i < 100; ++i) h.Process();
    EXPECT_NEAR(h.Left, std::sqrt(0.75), 1e-4);
    EXPECT_NEAR(h.Right, std::sqrt(0.25), 1e-4);
}

TEST(HiFi, OutputScale) {
    // 1.6 just reaches the limit, as 1.6 * 20479 = 32766.4; larger values are clipped there. The
    // limits are the same in both directions.
    EXPECT_EQ(HiFiToPcm(1.6, HiFiScale(16)), 32766);
    EXPECT_EQ(HiFiToPcm(5.0, HiFiScale(16)), 32766);
    EXPECT_EQ(HiFiToPcm(-5.0, HiFiScale(16)), -32766);
    EXPECT_EQ(HiFiToPcm(1.6, HiFiScale(24)), 8388606);
    EXPECT_EQ(HiFiToPcm(1.6, HiFiScale(32)), 2147483646);
    EXPECT_EQ(HiFiToPcm(-1.6, HiFiScale(32)), -2147483646);
    EXPECT_EQ(HiFiToPcm(0.5 / 20479, HiFiScale(16)), 0) << "halves to even";
    // 0.5 goes down to 0 and 1.5 goes up to 2, which rounding halves away from zero would not do.
    EXPECT_EQ(HiFiToPcm(1.5 / 20479, HiFiScale(16)), 2);
}

}  // namespace
}  // namespace brisko

namespace brisko {
namespace {

// The Hi-Fi model written out plainly: counters ticking every update, the
// channel sums formed every update, the decimation window in its 368-value
// buffer and the FIR summed tap by tap. The engine's scheduled events and
// vector sums must sound the same, up to the rounding of a different order
// of summation.
class TPlainHiFi {
public:
    TPlainHiFi(int rate, int clock, const std::array<double, 32>& levels) : levels_(levels) {
        // Chip updates per sub-sample, with 8 sub-samples to an output sample: 1750000 Hz at a
        // rate of 44100 gives about 0.62.
        step_ = static_cast<double>(clock) / (static_cast<double>(rate) * 64.0);
    }
    void SetPan(int c, double pan) {
        panL_[static_cast<std::size_t>(c)] = 1 - pan;
        panR_[static_cast<std::size_t>(c)] = pan;
    }
    // Leaves the shape mark as it is and keeps the tone and noise counters running, so a new
    // period takes effect in the middle of a count.
    void Transfer(const TChipRegisters& r) {
        for (std::size_t c = 0; c < 3; ++c) {
            // A tone period of 0 counts as 1.
            const int p = r.TonePeriod(static_cast<int>(c)) & 0xFFF;
            tonePeriod_[c] = p ? p : 1;
            toneOff_[c] = (r.R[7] >> c) & 1;
            noiseOff_[c] = (r.R[7] >> (c + 3)) & 1;
            envOn_[c] = (r.R[8 + c] & 0x10) != 0;
            volume_[c] = r.R[8 + c] & 15;
        }
        // Zero is kept here on purpose: the limit of 2 * 0 is met at every update, so the noise
        // steps each time.
        noisePeriod_ = r.R[6] & 31;
        envPeriod_ = r.EnvelopePeriod() ? r.EnvelopePeriod() : 1;
        if (r.EnvelopeShapeWritten) {
            shape_ = r.R[13] & 15;
            segment_ = 0;
            envCounter_ = 0;
            // The new level holds at once, before the first envelope step.
            level_ = Start(Segments(shape_)[0]);
        }
    }
    void Process(double& left, double& right) {
        // The window start moves down by 8 per sample, from 176 to 0 in 23 blocks, and then jumps
        // back to 176.
        const int base = 176 - 8 * block_;
        block_ = (block_ + 1) % 23;
        for (int sub = 0; sub < 8; ++sub) {
            x_ += step_;
            // x_ is the position between two chip updates. A loop is needed because step_ can
            // exceed 1: at a rate of 22050 it is about 1.24, so some sub-samples need two updates.
            while (x_ >= 1) {
                x_ -= 1;
                // Drops the oldest sum and frees the last place, which Update fills next.
                for (auto& h : hist_) h = {h[1], h[2], h[3], 0};
                Update(hist_[0][3], hist_[1][3]);
                for (auto& h : hist_) {
                    // A parabola through the smoothed sums. At x = 0 it gives (h0 + 2 * h1 + h2) /
                    // 4 and at x = 1 (h1 + 2 * h2 + h3) / 4, which is where the next piece starts,
                    // so the curve has no jumps.
                    coef_[&h - hist_.data()] = {h[1] / 2 + (h[0] + h[2]) / 4, (h[2] - h[0]) / 2,
                                                (h[3] - h[1] - (h[2] - h[0])) / 4};
                }
            }
            for (std::size_t s = 0; s < 2; ++s) {
                const auto& c = coef_[s];
                // Newest first: the last of the 8 sub-samples lands at the window start.
                buf_[s][static_cast<std::size_t>(base + 7 - sub)] = c[2] * x_ * x_ + c[1] * x_ + c[0];
            }
        }
        double out[2];
        for (std::size_t s = 0; s < 2; ++s) {
            const double* b = buf_[s].data() + base;
            double y = 0.125 * b[96];
            // The taps mirror around the centre tap at 96, so each one serves two values; the
            // window's own index 0 has no tap.
            for (int i = 1; i <= 95; ++i) y += Coef(i) * (b[i] + b[192 - i]);
            // Copies the newest values 184 places up, where they are found again when the window
            // start jumps from 0 back to 176. This has to follow the sum, because it overwrites
            // the eight oldest values of the present window.
            for (int i = 0; i < 8; ++i) buf_[s][static_cast<std::size_t>(base + 184 + i)] = b[i];
            out[s] = y;
        }
        left = out[0];
        right = out[1];
    }

private:
    static std::array<char, 2> Segments(int shape) {
        // Two segments per shape: D falls, U rises, L holds 0 and H holds 31.
        static const char* table[16] = {"DL", "DL", "DL", "DL", "UL", "UL", "UL", "UL",
                                        "DD", "DL", "DU", "DH", "UU", "UH", "UD", "UL"};
        return {table[shape][0], table[shape][1]};
    }
    static int Start(char seg) { return seg == 'D' || seg == 'H' ? 31 : 0; }
    static double Coef(int i) {
        // The 84 non-zero taps, by index.
        static const std::array<double, 96> c = [] {
            // Starts at zero, so indices without a tap add nothing to the sum.
            std::array<double, 96> k{};
            const double taps[] = {
#include "hifi_taps.inc"
            };
            // The list holds pairs of index and value, hence the step of 2.
            for (std::size_t t = 0; t + 1 < sizeof taps / sizeof taps[0]; t += 2)
                k[static_cast<std::size_t>(taps[t])] = taps[t + 1];
            return k;
        }();
        return c[static_cast<std::size_t>(i)];
    }
    // Noise and envelope move before the channels are summed, so the sums already use their new
    // values.
    void Update(double& sumL, double& sumR) {
        if (++noiseCounter_ >= 2 * noisePeriod_) {
            noiseCounter_ = 0;
            noise_ = (noise_ >> 1) | (((noise_ ^ (noise_ >> 3)) & 1u) << 16);
        }
        const int noiseBit = static_cast<int>(noise_ & 1u);
        if (++envCounter_ >= envPeriod_) {
            envCounter_ = 0;
            const auto seg = Segments(shape_);
            const char s = seg[static_cast<std::size_t>(segment_)];
            bool flip = false;
            if (s == 'U') flip = ++level_ > 31;
            if (s == 'D') flip = --level_ < 0;
            if (flip) {
                // Switches between the two segments, so DD falls again and again. Holding segments
                // do not flip, so DH stays in H. In shape 10 the step below 0 begins the rise at
                // level 0, which is why 0 appears twice in a row.
                segment_ ^= 1;
                level_ = Start(seg[static_cast<std::size_t>(segment_)]);
            }
        }
        sumL = sumR = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            if (++toneCounter_[c] >= tonePeriod_[c]) {
                toneCounter_[c] = 0;
                toneBit_[c] ^= 1;
            }
            // A set off bit forces its input to 1, so a channel with tone and noise both off
            // sounds without a break.
            const int out = (toneBit_[c] | toneOff_[c]) & (noiseBit | noiseOff_[c]);
            // A fixed volume v uses entry 2 * v + 1, so 15 reaches 31. Silence uses entry 1, or 0
            // under the envelope; both hold level 0 in the table used by the test.
            const int index = envOn_[c] ? out * level_ : (out ? 2 * volume_[c] + 1 : 1);
            sumL += levels_[static_cast<std::size_t>(index)] * panL_[c];
            sumR += levels_[static_cast<std::size_t>(index)] * panR_[c];
        }
    }

    std::array<double, 32> levels_;
    double step_ = 0, x_ = 0;
    std::array<double, 3> panL_{}, panR_{};
    std::array<int, 3> tonePeriod_{1, 1, 1}, toneCounter_{}, toneBit_{}, toneOff_{}, noiseOff_{}, volume_{};
    std::array<bool, 3> envOn_{};
    int noisePeriod_ = 0, noiseCounter_ = 0;
    // Must not start at 0: shifting and feeding back zeros would keep the register at 0 for good.
    uint32_t noise_ = 1;
    int envPeriod_ = 1, envCounter_ = 0, shape_ = 0, segment_ = 0, level_ = 31;
    // The last four sums of each side, oldest first.
    std::array<std::array<double, 4>, 2> hist_{};
    std::array<std::array<double, 3>, 2> coef_{};
    // The highest window start of 176 plus the 192 values of a window.
    std::array<std::array<double, 368>, 2> buf_{};
    int block_ = 0;
};

TEST(HiFi, SoundsAsThePlainModel) {
    const std::array<double, 32> ym = {
        0,        0,        0.004654, 0.007721, 0.010956, 0.013962, 0.016999, 0.02002,  0.024369, 0.029694, 0.035065,
        0.040391, 0.048539, 0.058335, 0.068055, 0.077775, 0.092515, 0.111086, 0.129747, 0.148486, 0.176669, 0.211551,
        0.246387, 0.281102, 0.33373,  0.400427, 0.467384, 0.534432, 0.635172, 0.758007, 0.879927, 1};
    // The rates give about 1.24, 0.62 and 0.28 updates per sub-sample, so there are samples with
    // several updates in one sub-sample and others with none.
    for (int rate : {22050, 44100, 96000}) {
        THiFi h;
        h.Configure(true, rate, THiFi::DCOff, 1750000);
        TPlainHiFi plain(rate, 1750000, ym);
        const double pans[3] = {0.25, 0.5, 0.75};
        for (int c = 0; c < 3; ++c) {
            h.SetPan(c, pans[c]);
            plain.SetPan(c, pans[c]);
        }
        h.Reset();
        double worst = 0;
        const int samplesPerTick = rate / 50;
        for (int tick = 0; tick < 150; ++tick) {
            TChipRegisters r;
            const int line = tick / 3;
            r.SetTonePeriod(0, static_cast<uint16_t>(tick % 13 == 0 ? 0 : 20 + (line * 37) % 300));
            r.SetTonePeriod(1, static_cast<uint16_t>(1 + (line * 53) % 9));
            r.SetTonePeriod(2, static_cast<uint16_t>(400 + (line * 71) % 1200));
            r.R[6] = static_cast<uint8_t>(tick % 4 == 0 ? 0 : line % 32);
            // 7 and 64 share no factor, so 64 ticks go through all mixer settings.
            r.SetMixerRegister(static_cast<uint8_t>((tick * 7) % 64));
            r.SetAmplitudeRegister(0, static_cast<uint8_t>(15 - tick % 16));
            r.SetAmplitudeRegister(1, static_cast<uint8_t>(tick % 5 == 0 ? 0x10 : 9));
            r.SetAmplitudeRegister(2, 0x10);
            r.SetEnvelopePeriod(static_cast<uint16_t>(tick % 7 == 0 ? 0 : 1 + (line * 5) % 60));
            // The 38 writes in 150 ticks cover all 16 shapes; in between, the envelope runs on
            // through changing periods.
            if (tick % 4 == 0) r.SetEnvelopeShape(static_cast<uint8_t>(tick / 4 % 16));
            // The engine's transfer clears the shape mark, so it gets a copy and the plain model
            // still sees the mark in r.
            TChipRegisters copy = r;
            h.TransferRegisters(copy);
            plain.Transfer(r);
            for (int i = 0; i < samplesPerTick; ++i) {
                double l, rr;
                h.Process();
                plain.Process(l, rr);
                // Keeps the largest difference of either side over the whole run, so one check at
                // the end covers every sample.
                worst = std::max({worst, std::abs(h.Left - l), std::abs(h.Right - rr)});
            }
        }
        EXPECT_LT(worst, 1e-12) << "rate " << rate;
    }
}

}  // namespace
}  // namespace brisko

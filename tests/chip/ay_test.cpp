// The chip model of engines 0 and 1: envelope shapes, noise, period-0 rules,
// the envelope restart on a shape write.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chip/AY.h"
#include "chip/quality.h"
#include "chip/synth.h"

namespace brisko {
namespace {

// Both ends are included: Ramp(31, 0) has 32 values, and equal ends give a single one. The end is
// tested after the push and before the step, so the loop cannot run past it.
std::vector<int> Ramp(int from, int to) {
    std::vector<int> v;
    for (int i = from;; i += (to > from ? 1 : -1)) {
        v.push_back(i);
        if (i == to) break;
    }
    return v;
}
// Joins the parts in the order given, so an expected trace reads like the envelope's course: ramp,
// ramp, hold.
std::vector<int> Cat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}
std::vector<int> Hold(int level, int n) { return std::vector<int>(static_cast<std::size_t>(n), level); }

// Levels after each of the first `steps` envelope steps (period 1: one step
// per tick, the first on the tick after the shape write).
std::vector<int> EnvelopeTrace(int shape, int steps) {
    // A new chip for each trace keeps the generator state of one shape out of the next.
    TSoundChip chip;
    TChipRegisters r;
    r.SetEnvelopePeriod(1);
    // Setting the shape also marks it as written; LoadRegisters acts on that mark, so without this
    // call the envelope would not be started.
    r.SetEnvelopeShape(static_cast<uint8_t>(shape));
    chip.LoadRegisters(r);
    std::vector<int> out;
    for (int i = 0; i < steps; ++i) {
        chip.Tick();
        // Recorded after the tick, so the first entry is the shape's first level and not the level
        // of the idle chip.
        out.push_back(chip.EnvLevel);
    }
    return out;
}

TEST(SoundChip, EnvelopeShapes) {
    // Each ramp is a full pass of 32 levels.
    const auto down = Ramp(31, 0), up = Ramp(0, 31);
    struct Case {
        std::vector<int> shapes;
        std::vector<int> expected;
    };
    // The length of each expected trace also sets how many steps are run. A hold of 40 is longer
    // than a 32-level pass, so a shape that wrongly started another ramp would show; the repeating
    // shapes end 8 levels into a later pass to prove that it goes on.
    const std::vector<Case> cases = {
        {{0, 1, 2, 3, 9}, Cat({down, Hold(0, 40)})},
        {{4, 5, 6, 7, 15}, Cat({up, Hold(0, 40)})},
        {{8}, Cat({down, down, Ramp(31, 24)})},
        {{10}, Cat({down, up, down, Ramp(0, 7)})},
        {{11}, Cat({down, Hold(31, 40)})},
        {{12}, Cat({up, up, Ramp(0, 7)})},
        {{13}, Cat({up, Hold(31, 40)})},
        {{14}, Cat({up, down, up, Ramp(31, 24)})},
    };
    for (const Case& c : cases)
        for (int shape : c.shapes)
            EXPECT_EQ(EnvelopeTrace(shape, static_cast<int>(c.expected.size())), c.expected) << "shape " << shape;
}

TEST(SoundChip, EnvelopeStepsEveryPeriodTicks) {
    TSoundChip chip;
    TChipRegisters r;
    // The first level appears on the first tick, with no wait of a whole period, and each level
    // then lasts 5 ticks. Twelve ticks therefore give 31 five times, 30 five times and 29 twice.
    r.SetEnvelopePeriod(5);
    r.SetEnvelopeShape(8);
    chip.LoadRegisters(r);
    std::vector<int> levels;
    for (int i = 0; i < 12; ++i) {
        chip.Tick();
        levels.push_back(chip.EnvLevel);
    }
    EXPECT_EQ(levels, (std::vector<int>{31, 31, 31, 31, 31, 30, 30, 30, 30, 30, 29, 29}));
}

TEST(SoundChip, ShapeWriteRestartsEvenWithTheSameShape) {
    TSoundChip chip;
    TChipRegisters r;
    r.SetEnvelopePeriod(1);
    r.SetEnvelopeShape(13);
    chip.LoadRegisters(r);
    for (int i = 0; i < 10; ++i) chip.Tick();
    // Shape 13 rises from 0 and the first tick already shows level 0, so ten ticks end at 9. The
    // check is fatal because the later steps build on this position.
    ASSERT_EQ(chip.EnvLevel, 9);
    // A frame without a shape write leaves the envelope running...
    chip.LoadRegisters(r);
    chip.Tick();
    EXPECT_EQ(chip.EnvLevel, 10);
    // ...a write of the same shape starts it again from its first level.
    r.SetEnvelopeShape(13);
    chip.LoadRegisters(r);
    EXPECT_FALSE(r.EnvelopeShapeWritten) << "the consumer clears the mark";
    // The restarted envelope shows its first level on this tick; had the write been ignored, the
    // level would be 11.
    chip.Tick();
    EXPECT_EQ(chip.EnvLevel, 0);
}

TEST(SoundChip, NoiseShiftRegister) {
    TSoundChip chip;
    // 65535 sets bits 0 to 15 and leaves bit 16 clear.
    EXPECT_EQ(chip.NoiseShift, 65535u);
    EXPECT_EQ(chip.NoiseOut(), 0u);
    // new bit 0 = not (bit 13 xor bit 16); the value shifts left in 17 bits.
    uint32_t model = 65535;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t b13 = (model >> 13) & 1, b16 = (model >> 16) & 1;
        // The mask drops the bit that leaves the 17-bit value. In the first step bit 13 is 1 and
        // bit 16 is 0, so the new bit is 0 and 65535 becomes 131070.
        model = ((model << 1) & 0x1FFFF) | (1u ^ b13 ^ b16);
        chip.NoiseStep();
        // Fatal, because after one wrong step the following ones would differ as well and hide the
        // place where it began.
        ASSERT_EQ(chip.NoiseShift, model) << "step " << i;
    }
}

TEST(SoundChip, NoiseStepsAtOnceEqualSingleSteps) {
    // The range starts with zero steps, which must change nothing, and goes past twice the
    // register's 17 bits, so jumps that replace its whole content are covered too.
    for (uint32_t steps = 0; steps <= 40; ++steps) {
        TSoundChip a, b;
        // Both chips are first moved by the same 57 steps, so that the comparison does not begin
        // at the reset value.
        for (int warm = 0; warm < 57; ++warm) a.NoiseStep(), b.NoiseStep();
        for (uint32_t i = 0; i < steps; ++i) a.NoiseStep();
        b.NoiseSteps(steps);
        ASSERT_EQ(a.NoiseShift, b.NoiseShift) << steps;
    }
}

// Counts the ticks after which channel 0's tone output differs from the tick before. With engine1
// set the chip is moved by Advance instead of Tick, and both ways must give the same count.
int CountToneFlips(int period, int ticks, bool engine1) {
    TSoundChip chip;
    TChipRegisters r;
    r.SetTonePeriod(0, static_cast<uint16_t>(period));
    chip.LoadRegisters(r);
    int flips = 0;
    // Read before the first tick, so a flip on that very tick is counted.
    uint32_t last = chip.ToneOut[0];
    for (int i = 0; i < ticks; ++i) {
        if (engine1)
            chip.Advance(TickOne);  // one tick per sample
        else
            chip.Tick();
        flips += chip.ToneOut[0] != last;
        last = chip.ToneOut[0];
    }
    return flips;
}

TEST(SoundChip, TonePeriodZeroActsAsOne) {
    for (bool engine1 : {false, true}) {
        EXPECT_EQ(CountToneFlips(0, 100, engine1), 100) << engine1;
        EXPECT_EQ(CountToneFlips(1, 100, engine1), 100) << engine1;
        // The period is the time between two flips, half a wave: period 10 flips 10 times in 100
        // ticks, and a full wave takes 20.
        EXPECT_EQ(CountToneFlips(10, 100, engine1), 10) << engine1;
    }
}

// Counts noise steps by watching the register change. That misses none: a step leaves the value
// alone only when all 17 bits are set, and since steps can be undone uniquely, a register starting
// at 65535 does not get there.
int CountNoiseSteps(int period, int ticks, bool engine1) {
    TSoundChip chip;
    TChipRegisters r;
    r.R[6] = static_cast<uint8_t>(period);
    chip.LoadRegisters(r);
    int steps = 0;
    for (int i = 0; i < ticks; ++i) {
        const uint32_t before = chip.NoiseShift;
        if (engine1)
            chip.Advance(TickOne);
        else
            chip.Tick();
        steps += chip.NoiseShift != before;
    }
    return steps;
}

TEST(SoundChip, NoisePeriodZeroActsAsOne) {
    for (bool engine1 : {false, true}) {
        // Noise steps once every two ticks per unit of period: period 1 gives 100 / 2 = 50 steps,
        // period 5 gives 100 / 10 = 10.
        EXPECT_EQ(CountNoiseSteps(0, 100, engine1), 50) << engine1;
        EXPECT_EQ(CountNoiseSteps(1, 100, engine1), 50) << engine1;
        EXPECT_EQ(CountNoiseSteps(5, 100, engine1), 10) << engine1;
    }
}

TEST(SoundChip, ShorterPeriodWhileCountingWrapsAtOnce) {
    TSoundChip chip;
    TChipRegisters r;
    r.SetTonePeriod(0, 1000);
    chip.LoadRegisters(r);
    // 500 ticks are half of the period, so the counter is well above the next period of 10 but has
    // not yet wrapped.
    for (int i = 0; i < 500; ++i) chip.Tick();
    r.SetTonePeriod(0, 10);
    chip.LoadRegisters(r);
    const uint32_t out = chip.ToneOut[0];
    // One tick must be enough. A counter compared for equality with the new period would already
    // be past 10 and would not flip here.
    chip.Tick();
    EXPECT_NE(chip.ToneOut[0], out);
}

TEST(SoundChip, MixerAndAmplitudeFlags) {
    TSoundChip chip;
    // A clear bit switches on. Bits 0 to 2 are the tones of the three channels and read 0, 1, 1;
    // bits 3 to 5 are their noise and read 1, 0, 1.
    chip.SetMixerRegister(0b101110);
    EXPECT_EQ(chip.ToneOn, (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(chip.NoiseOn, (std::array<bool, 3>{false, true, false}));
    // Bit 4 hands the channel's level to the envelope; 0x1F and 0x0F differ in that bit alone.
    chip.SetAmplitudeRegister(1, 0x1F);
    EXPECT_FALSE(chip.FixedAmp[1]);
    chip.SetAmplitudeRegister(1, 0x0F);
    EXPECT_TRUE(chip.FixedAmp[1]);
}

TEST(SoundChip, ToneAndNoiseOffSoundsFullLevelContinuously) {
    TSoundChip chip;
    TChipRegisters r;
    r.SetMixerRegister(0x3F);
    r.SetAmplitudeRegister(0, 15);
    // A short tone period makes the tone flip many times within the 50 ticks, so a tone leaking
    // into the switched-off channel would be caught.
    r.SetTonePeriod(0, 3);
    chip.LoadRegisters(r);
    for (int i = 0; i < 50; ++i) {
        chip.Tick();
        // Volume 15 is step 2 * 15 + 1 = 31 on the 32-step scale.
        ASSERT_EQ(chip.ChannelLevel(0), 31);
    }
    // With tone on, the channel alternates between silence and its level.
    r.SetMixerRegister(0x3E);
    chip.LoadRegisters(r);
    int silent = 0;
    // 60 ticks are ten full waves of 6 ticks, so half of them are silent whatever phase the tone
    // has reached by now.
    for (int i = 0; i < 60; ++i) {
        chip.Tick();
        // A negative level means that the channel is silent on this tick.
        silent += chip.ChannelLevel(0) < 0;
    }
    EXPECT_EQ(silent, 30);
}

TEST(SoundChip, ResetState) {
    TSoundChip chip;
    TChipRegisters r;
    r.SetEnvelopeShape(12);
    r.SetMixerRegister(0);
    chip.LoadRegisters(r);
    // Runs the generators away from their start values, so that the checks below prove the reset.
    for (int i = 0; i < 33; ++i) chip.Tick();
    chip.ResetChip();
    EXPECT_EQ(chip.Regs.R, (std::array<uint8_t, 14>{}));
    EXPECT_FALSE(chip.EnvRunning);
    EXPECT_EQ(chip.EnvLevel, 0);
    EXPECT_EQ(chip.NoiseShift, 65535u);
    EXPECT_EQ(chip.ToneOut, (std::array<uint32_t, 3>{}));
    // The flags agree with cleared registers: a clear mixer bit means tone on, a clear bit 4 means
    // fixed amplitude.
    EXPECT_EQ(chip.ToneOn, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(chip.FixedAmp, (std::array<bool, 3>{true, true, true}));
}

TEST(Synthesizer, TimingConstants) {
    TSynthesizer s;
    TSynthSettings set;
    set.SampleRate = 44100;
    set.ChipFreq = 1750000;
    set.IntFreq = 48828;
    s.Configure(set);
    // The chip ticks at 1750000 / 8 = 218750 Hz. Divided by 44100 and scaled by 65536 this is
    // 325079.4, cut to 325079.
    EXPECT_EQ(s.TicksPerSample(), 325079u);
    // The interrupt rate is in thousandths of a hertz: 218750 / 48.828 is 4480.
    EXPECT_EQ(s.TicksPerInterrupt(), 4480u);
    EXPECT_FALSE(s.SetChipFreq(699999));
    EXPECT_FALSE(s.SetChipFreq(3546801));
    // A refused frequency must leave the timing in use untouched.
    EXPECT_EQ(s.TicksPerSample(), 325079u);
    EXPECT_FALSE(s.SetIntFreq(999));
    EXPECT_FALSE(s.SetIntFreq(2000001));
    EXPECT_TRUE(s.SetIntFreq(50000));
    EXPECT_EQ(s.TicksPerInterrupt(), 4375u);
}

}  // namespace
}  // namespace brisko

namespace brisko {
namespace {

// Engine 0 in event steps must sound and step exactly as tick by tick: the
// same level on every tick, and the same generator state whenever it is
// looked at.
TEST(QualityChip, EventsMatchSingleTicks) {
    // A fixed seed gives the same registers in every run, so a failing trial can be repeated.
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low 8 bits are dropped because in a generator modulo a power of two they repeat
        // after short cycles.
        return (seed >> 8) % n;
    };
    // Tables in which every channel and level adds its own amount, so the
    // sum tells all three channels apart; entries 0 and 1 are silent, as on
    // both chip types.
    TOutputTables t;
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t e = 2; e < 32; ++e) {
            // Levels stay below 33, so the factors 1, 33 and 1089 work like digits in base 33 and
            // no channel carries into the next. Levels 5, 7 and 2 add up to 5 + 231 + 2178 = 2414
            // on the left.
            t.Table[c][0][e] = static_cast<int32_t>(e * (c == 0 ? 1 : c == 1 ? 33 : 33 * 33));
            // The right side swaps the factors of the first and last channel, so mixed-up sides
            // show as well: the same levels give 2 + 231 + 5445 = 5678.
            t.Table[c][1][e] = static_cast<int32_t>(e * (c == 2 ? 1 : c == 1 ? 33 : 33 * 33));
        }
    auto reference = [&](const TSoundChip& a) {
        TQualityChip::TLevel l{};
        for (int c = 0; c < 3; ++c) {
            const int level = a.ChannelLevel(c);
            if (level < 0) continue;
            l[0] += t.Table[static_cast<std::size_t>(c)][0][static_cast<std::size_t>(level)];
            l[1] += t.Table[static_cast<std::size_t>(c)][1][static_cast<std::size_t>(level)];
        }
        return l;
    };
    auto sameState = [](const TSoundChip& a, const TSoundChip& b) {
        return a.Regs == b.Regs && a.ToneCounter == b.ToneCounter && a.ToneOut == b.ToneOut &&
               a.NoiseCounter == b.NoiseCounter && a.NoiseShift == b.NoiseShift && a.EnvCounter == b.EnvCounter &&
               a.EnvLevel == b.EnvLevel && a.EnvRunning == b.EnvRunning && a.EnvShape == b.EnvShape &&
               a.ToneOn == b.ToneOn && a.NoiseOn == b.NoiseOn && a.FixedAmp == b.FixedAmp;
    };
    for (int trial = 0; trial < 150; ++trial) {
        TSoundChip a;
        TQualityChip q;
        int64_t now = 1000 * trial;  // any starting tick
        q.Reset(now, t);
        for (int frame = 0; frame < 8; ++frame) {
            TChipRegisters r;
            for (int c = 0; c < 3; ++c) {
                // One draw in four takes a period from 0 to 3, where the zero rule and flips on
                // nearly every tick are tested.
                r.SetTonePeriod(c, static_cast<uint16_t>(rnd(4) == 0 ? rnd(4) : rnd(400)));
                r.SetAmplitudeRegister(c, static_cast<uint8_t>(rnd(3) == 0 ? 0x10 : rnd(32)));
            }
            r.R[6] = static_cast<uint8_t>(rnd(4) == 0 ? rnd(2) : rnd(32));
            r.SetMixerRegister(static_cast<uint8_t>(rnd(64)));
            r.SetEnvelopePeriod(static_cast<uint16_t>(rnd(3) == 0 ? rnd(3) : rnd(300)));
            // About half of the frames write no shape, so envelopes also run on across register
            // loads.
            if (rnd(2)) r.SetEnvelopeShape(static_cast<uint8_t>(rnd(16)));
            // Copied before the first load, because loading clears the shape mark and the second
            // chip would then miss the restart.
            TChipRegisters rq = r;
            a.LoadRegisters(r);
            q.Load(rq, now, t);
            EXPECT_FALSE(rq.EnvelopeShapeWritten);
            const uint32_t ticks = 1 + rnd(3000);
            const uint32_t look = rnd(ticks);
            for (uint32_t i = 0; i < ticks; ++i, ++now) {
                a.Tick();
                // An event behind the current tick would not be matched by the equality below and
                // the chip would stand still. It also demands that one RunEvent call deals with
                // everything due on its tick.
                ASSERT_GE(q.NextEvent(), now) << "trial " << trial;
                if (q.NextEvent() == now) q.RunEvent(t);
                ASSERT_EQ(q.Level(), reference(a)) << "trial " << trial << " frame " << frame << " tick " << i;
                if (i == look) {
                    TSoundChip copy;
                    // The tick passed is the next one to run: after tick `now` has sounded, the
                    // state to compare is the one at now + 1.
                    q.CopyTo(copy, now + 1);
                    ASSERT_TRUE(sameState(a, copy)) << "trial " << trial << " frame " << frame << " tick " << i;
                }
            }
            TSoundChip copy;
            // The loop has already advanced `now` past the last tick, so no 1 is added here; the
            // next frame loads its registers at this same tick.
            q.CopyTo(copy, now);
            ASSERT_TRUE(sameState(a, copy)) << "trial " << trial << " frame " << frame;
        }
    }
}

}  // namespace
}  // namespace brisko

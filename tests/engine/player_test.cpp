/*
 * Checks the player by building small modules from text, playing them tick by tick and comparing
 * result codes, positions and chip registers with values worked out by hand. Line and Pattern
 * assemble the pattern text, SmallModule turns it into a TModule, and PlayTicks yields one record
 * per tick, from which Tones and Amplitudes pick a single channel. Tests that look at chip state,
 * switch chips or audition a line drive a TPlayer themselves, usually by selecting the module,
 * initialising, setting speed and position, then ticking. Playing also writes channel state into
 * the module, so runs that must not affect each other need separate copies.
 */
#include "engine/player.h"

#include <gtest/gtest.h>

#include "enginetest.h"
#include "model/notetables.h"

namespace brisko {
namespace {

using test::PlayTicks;
using test::SmallModule;

// A cell reads note, then sample, envelope type, ornament and volume, then command, delay and
// two-digit parameter. In "C-4 1E.F 9201" that is sample 1, envelope type 14, no ornament, volume
// 15, and command 9 with delay 2 and parameter 1. A dot stands for zero.
constexpr const char* Empty = "--- .... ....";

// One pattern line: channel blocks A, B, C, then envelope period and noise.
std::string Line(const std::string& a, const std::string& b = Empty, const std::string& c = Empty,
                 const std::string& envelopeAndNoise = "....|..") {
    // Envelope and noise come first in the text but last in the parameter list, so that the many
    // tests without them can leave them out.
    return envelopeAndNoise + "|" + a + "|" + b + "|" + c + "\n";
}

// Patterns are simply joined one after another by the callers; the header's number identifies each
// one, and the number of lines given becomes its length.
std::string Pattern(int n, const std::vector<std::string>& lines) {
    std::string s = "[Pattern" + std::to_string(n) + "]\n";
    for (const std::string& l : lines) s += l;
    return s;
}

// Expected periods come from note table 2, so they match only while the modules under test play
// with that same table.
int Period(int note) { return NoteToPeriod(2, note); }

// Notes count semitones from C-1 = 0, so C-4 is 3 * 12 = 36, E-4 is 40, and the highest note, B-8,
// is 95.
constexpr int C4 = 36;
constexpr int E4 = 40;

// Channels are numbered 0 to 2 for A to C, here and in Amplitudes.
std::vector<int> Tones(const std::vector<test::TTick>& ticks, int channel) {
    std::vector<int> out;
    for (const test::TTick& t : ticks) out.push_back(t.Regs.TonePeriod(channel));
    return out;
}

// Returns the raw amplitude registers 8 to 10, so a channel under envelope control also shows bit
// 4: volume 15 then reads 0x1F, not 15.
std::vector<int> Amplitudes(const std::vector<test::TTick>& ticks, int channel) {
    std::vector<int> out;
    for (const test::TTick& t : ticks) out.push_back(t.Regs.R[static_cast<std::size_t>(8 + channel)]);
    return out;
}

TEST(PatternInterpreter, LinesAreDecodedEverySpeedTicksAcrossPatternBoundaries) {
    // Patterns of 1, 2 and 3 lines; each tick's result, position and line
    // follow from the speed alone: no tick is lost or doubled at a boundary.
    for (int speed : {1, 2, 3, 5}) {
        // "2,2" repeats one pattern, so the position has to move although the pattern does not;
        // "0" wraps onto itself, so each of its later line starts is a song end.
        for (const char* order : {"0,1", "1,0,2", "2,2", "0"}) {
            const std::string e = Line(Empty);
            TModule m = SmallModule("Speed=" + std::to_string(speed) + "\nPlayOrder=" + order, "",
                                    Pattern(0, {e}) + Pattern(1, {e, e}) + Pattern(2, {e, e, e}));
            // Holds one length per position rather than per pattern, because a pattern may occur
            // several times in the order.
            std::vector<int> lengths;
            for (int i = 0; i < m.Positions.Length; ++i)
                lengths.push_back(m.Patterns[m.Positions.Value[static_cast<std::size_t>(i)]]->Length);
            int total = 0;
            for (int l : lengths) total += l * speed;
            const std::vector<test::TTick> ticks = PlayTicks(m, 2 * total + 1);
            int tick = 0;
            for (int pass = 0; pass < 2; ++pass) {
                for (std::size_t pos = 0; pos < lengths.size(); ++pos) {
                    for (int line = 0; line < lengths[pos]; ++line) {
                        for (int k = 0; k < speed; ++k, ++tick) {
                            const test::TTick& t = ticks[static_cast<std::size_t>(tick)];
                            // For speed 2 and order "0,1" the first pass expects line, none, next
                            // position, none, line, none, and the second pass opens with a song
                            // end at tick index 6.
                            int expected = k == 0 ? TickLineDecoded : TickNoLine;
                            // A position's first line reports the move instead of a plain decoded
                            // line. The very first tick is exempt, since playback has not come
                            // from anywhere yet.
                            if (k == 0 && line == 0 && tick > 0)
                                expected = pos == 0 ? TickSongEnd : TickNextPosition;
                            SCOPED_TRACE("speed " + std::to_string(speed) + " order " + order + " tick " +
                                         std::to_string(tick + 1));
                            EXPECT_EQ(t.Result, expected);
                            EXPECT_EQ(t.Position, static_cast<int>(pos));
                            EXPECT_EQ(t.Line, line);
                        }
                    }
                }
            }
        }
    }
}

TEST(PatternInterpreter, WrapGoesToTheLoopPosition) {
    const std::string e = Line(Empty);
    TModule m = SmallModule("Speed=1\nPlayOrder=0,L1,2", "", Pattern(0, {e}) + Pattern(1, {e}) + Pattern(2, {e}));
    const std::vector<test::TTick> t = PlayTicks(m, 6);
    // L1 makes position 1 the loop point, so after position 2 the order goes back to 1 and
    // position 0 is heard only once.
    const int positions[] = {0, 1, 2, 1, 2, 1};
    // At speed 1 each tick decodes a line: 1 is a plain decoded line, 2 a step to the next
    // position, 3 the wrap at the song end.
    const int results[] = {1, 2, 2, 3, 2, 3};
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].Position, positions[i]) << i;
        EXPECT_EQ(t[i].Result, results[i]) << i;
    }
}

TEST(PatternInterpreter, ModuleWithoutPositionsDoesNothing) {
    TModule m = SmallModule("", "", Pattern(0, {Line(Empty)}));
    // Cleared after building, so the pattern is still there and only the play order is empty.
    m.Positions.Length = 0;
    TPlayer p;
    p.SelectModule(m, 1);
    p.InitPlayer(true);
    p.SetPosition(0);
    // The song end is reported at once, and the interrupt counter stays at 0 because no frame was
    // produced.
    EXPECT_EQ(p.ModuleTick(), TickSongEnd);
    EXPECT_EQ(p.Chip().IntCnt, 0);
}

TEST(PatternInterpreter, SpeedCommandAppliesToItsOwnLineAndChannelCWins) {
    // Channel B asks for 5, channel C (applied last) for 2.
    TModule m = SmallModule("Speed=3\nPlayOrder=0", "",
                            Pattern(0, {Line(Empty, "--- .... B.05", "--- .... B.02"), Line(Empty), Line(Empty)}));
    const std::vector<test::TTick> t = PlayTicks(m, 6);
    EXPECT_EQ(t[2].Result, TickLineDecoded);
    EXPECT_EQ(t[2].Line, 1);
    EXPECT_EQ(t[4].Result, TickLineDecoded);
    EXPECT_EQ(t[4].Line, 2);
    // Parameter 0 keeps the speed.
    TModule z = SmallModule("Speed=2\nPlayOrder=0", "", Pattern(0, {Line("--- .... B...", Empty), Line(Empty)}));
    EXPECT_EQ(PlayTicks(z, 3)[2].Line, 1);
}

TEST(PatternInterpreter, SampleNumberNeedsANoteOrARelease) {
    const std::string instruments =
        "[Sample2]\nT.. +000_ +00_ 9_ L\n[Sample3]\nT.. +000_ +00_ 5_ L\n";
    TModule m = SmallModule("Speed=1\nPlayOrder=0", instruments,
                            Pattern(0, {Line("C-4 2... ...."), Line("--- 3... ...."), Line("D-4 .... ...."),
                                        Line("R-- 3... ...."), Line("E-4 .... ....")}));
    const std::vector<int> amps = Amplitudes(PlayTicks(m, 5), 0);
    EXPECT_EQ(amps, (std::vector<int>{9, 9, 9, 0, 5}));
}

TEST(PatternInterpreter, GlissandoAtTheThreeFeaturesLevels) {
    struct Case {
        const char* version;
        const char* command;
        std::vector<int> shifts;  // tone period minus the note's, tick by tick
    };
    const Case cases[] = {
        // Delay 0: no slide at levels 0 and 1; one step on level 2.
        {"3.5", "1.04", {0, 0, 0, 0}},
        {"3.6", "1.04", {0, 0, 0, 0}},
        {"3.7", "1.04", {0, 4, 4, 4}},
        {"3.7", "2.04", {0, -4, -4, -4}},
        // A step every `delay` ticks, heard from the tick after it is taken.
        {"3.5", "1204", {0, 0, 4, 4, 8}},
        {"3.7", "1204", {0, 0, 4, 4, 8}},
        {"3.6", "2103", {0, -3, -6, -9}},
    };
    for (const Case& c : cases) {
        // Speed 16 outlasts the longest case of five ticks, so the line is not decoded again and
        // the slide is not restarted in the middle of a case.
        TModule m = SmallModule(std::string("Version=") + c.version + "\nSpeed=16\nPlayOrder=0", "",
                                Pattern(0, {Line(std::string("C-4 1... ") + c.command)}));
        const std::vector<int> tones = Tones(PlayTicks(m, static_cast<int>(c.shifts.size())), 0);
        for (std::size_t i = 0; i < c.shifts.size(); ++i)
            EXPECT_EQ(tones[i] - Period(C4), c.shifts[i]) << c.version << " " << c.command << " tick " << i + 1;
    }
}

// Command 3 slides towards the note on its own line instead of jumping to it. The empty lines
// after it carry no command, which shows that the slide continues by itself at speed 1.
TEST(PatternInterpreter, PortamentoArrivesOnTheTargetNote) {
    // C-4 to E-4 by 10 per tick: the period falls from C-4's until the
    // distance is covered, then the target note's period holds.
    TModule m = SmallModule("Speed=1\nPlayOrder=0", "",
                            Pattern(0, {Line("C-4 1... ...."), Line("E-4 .... 310A"), Line(Empty), Line(Empty),
                                        Line(Empty), Line(Empty), Line(Empty), Line(Empty), Line(Empty), Line(Empty),
                                        Line(Empty), Line(Empty)}));
    const std::vector<int> tones = Tones(PlayTicks(m, 12), 0);
    EXPECT_EQ(tones[0], Period(C4));
    // The first tick of the slide still has C-4's period, and the ninth is 80 below it.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(tones[static_cast<std::size_t>(1 + k)], Period(C4) - 10 * k) << k;
    // One more step would be 90 below C-4, but that covers the distance, so E-4's exact period is
    // used and nothing overshoots.
    EXPECT_EQ(tones[10], Period(E4));
    EXPECT_EQ(tones[11], Period(E4));
}

TEST(PatternInterpreter, PortamentoAtTheThreeFeaturesLevels) {
    // Over a running glissando of +4 per tick (16 accumulated by line 1):
    // level 0 restarts the portamento from the previous note's own period,
    // levels 1 and 2 from where the glissando has got to.
    for (const char* version : {"3.5", "3.6", "3.7"}) {
        TModule m = SmallModule(std::string("Version=") + version + "\nSpeed=4\nPlayOrder=0", "",
                                Pattern(0, {Line("C-4 1... 1104"), Line("E-4 .... 3101")}));
        const std::vector<int> tones = Tones(PlayTicks(m, 6), 0);
        const int expectedStart = version == std::string("3.5") ? Period(C4) : Period(C4) + 16;
        EXPECT_EQ(tones[4], expectedStart) << version;
        EXPECT_EQ(tones[5], expectedStart - 1) << version;
    }
    // Without a note: ignored at level 0 (the glissando runs on), a slide
    // back to the current note at levels 1 and 2.
    for (const char* version : {"3.5", "3.6", "3.7"}) {
        TModule m = SmallModule(std::string("Version=") + version + "\nSpeed=4\nPlayOrder=0", "",
                                Pattern(0, {Line("C-4 1... 1105"), Line("--- .... 3102")}));
        const std::vector<int> tones = Tones(PlayTicks(m, 7), 0);
        if (version == std::string("3.5")) {
            EXPECT_EQ(tones[4] - Period(C4), 20);
            EXPECT_EQ(tones[6] - Period(C4), 30);
        } else {
            // At levels 1 and 2 the first tick still shows the 20 reached, then each tick takes 2
            // off on the way back to C-4: 20, 18, 16.
            EXPECT_EQ(tones[4] - Period(C4), 20) << version;
            EXPECT_EQ(tones[5] - Period(C4), 18) << version;
            EXPECT_EQ(tones[6] - Period(C4), 16) << version;
        }
    }
    // Never on a release.
    TModule r = SmallModule("Version=3.7\nSpeed=1\nPlayOrder=0", "",
                            Pattern(0, {Line("C-4 1... 1105"), Line("R-- .... 3102")}));
    // Driven by hand because the slide state is read from the chip itself. At speed 1 the two
    // ticks decode the note and then the release.
    TPlayer p;
    p.SelectModule(r, 1);
    p.InitPlayer(true);
    p.SetSpeed(r.Speed);
    p.SetPosition(0);
    p.ModuleTick();
    p.ModuleTick();
    EXPECT_EQ(p.Chip().Chan[0].ToneSlideCount, 0);
    // A portamento would have replaced the slide type, so finding the glissando still there shows
    // that the command on the release line was passed over.
    EXPECT_EQ(p.Chip().Chan[0].ToneSlideType, ToneSlideGlissando);
}

TEST(PatternInterpreter, VibratoAlternatesSoundAndSilence) {
    // Command 6 with 0x21: two ticks of sound, one of silence.
    TModule m = SmallModule("Speed=16\nPlayOrder=0", "", Pattern(0, {Line("C-4 1... 6.21")}));
    // The parameter's high digit is the length of sound and the low digit that of silence, so the
    // cycle is 2 + 1 ticks and nine ticks hold three cycles. Sample 1 is not defined here;
    // SmallModule supplies one of full amplitude.
    EXPECT_EQ(Amplitudes(PlayTicks(m, 9), 0), (std::vector<int>{15, 15, 0, 15, 15, 0, 15, 15, 0}));
    // A vibrato with no silence stops after the first sound phase.
    TModule s = SmallModule("Speed=16\nPlayOrder=0", "", Pattern(0, {Line("C-4 1... 6.20")}));
    // With a low digit of 0 the channel falls silent after its two ticks and is not switched on
    // again.
    EXPECT_EQ(Amplitudes(PlayTicks(s, 5), 0), (std::vector<int>{15, 15, 0, 0, 0}));
}

TEST(PatternInterpreter, EnvelopeLinesAndSlide) {
    // Command 9 with delay 2, parameter 1: the period rises by 1 every
    // second tick, first heard two ticks after the line. A new envelope
    // line restarts from its own period without slide.
    const std::string instruments = "[Sample1]\nT.E +000_ +00_ F_ L\n";
    TModule m = SmallModule("Speed=6\nPlayOrder=0", instruments,
                            Pattern(0, {Line("C-4 1E.F 9201", Empty, Empty, "..10|.."),
                                        Line("--- .C.. ....", Empty, Empty, "..40|.."),
                                        Line("--- .... A101", Empty, Empty, "..80|..")}));
    const std::vector<test::TTick> t = PlayTicks(m, 15);
    const int periods[] = {0x10, 0x10, 0x11, 0x11, 0x12, 0x12, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x3F, 0x3E};
    for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(t[i].Regs.EnvelopePeriod(), periods[i]) << i;
    EXPECT_TRUE(t[0].Regs.EnvelopeShapeWritten);
    EXPECT_EQ(t[0].Regs.R[13], 14);
    // Writing the shape register restarts the chip's envelope even when the value is the same, so
    // a write may be reported only on ticks where a line asks for it.
    EXPECT_FALSE(t[1].Regs.EnvelopeShapeWritten);
    EXPECT_TRUE(t[6].Regs.EnvelopeShapeWritten);
    EXPECT_EQ(t[6].Regs.R[13], 12);
    // 0x1F is volume 15 plus bit 4, which hands the channel's amplitude to the envelope.
    EXPECT_EQ(t[0].Regs.R[8], 0x1F);
    // Type 15 switches the envelope off; the shape register keeps its value.
    TModule off = SmallModule("Speed=1\nPlayOrder=0", instruments,
                              Pattern(0, {Line("C-4 1E.F ....", Empty, Empty, "..10|.."), Line("--- .F.. ....")}));
    const std::vector<test::TTick> o = PlayTicks(off, 2);
    // Bit 4 is gone and the channel is back on its own volume of 15.
    EXPECT_EQ(o[1].Regs.R[8], 0x0F);
    EXPECT_FALSE(o[1].Regs.EnvelopeShapeWritten);
    EXPECT_EQ(o[1].Regs.R[13], 14);
}

TEST(PatternInterpreter, OrnamentZeroOnlyWithAnEnvelopeType) {
    // Ornament 1 adds an octave. Type 0 with ornament 0 keeps it; type 15
    // with ornament 0 switches it off.
    TModule m = SmallModule("Speed=1\nPlayOrder=0", "[Ornament1]\nL12\n",
                            Pattern(0, {Line("C-4 1.1. ...."), Line("--- .... ...."), Line("--- .F.. ...."),
                                        Line("--- ..1. ...."), Line("--- .E.. ....")}));
    const std::vector<int> tones = Tones(PlayTicks(m, 5), 0);
    // The offset of 12 holds over the empty line, type 15 removes it, a lone ornament 1 brings it
    // back without a note, and type 14 with ornament 0 removes it again.
    EXPECT_EQ(tones, (std::vector<int>{Period(C4 + 12), Period(C4 + 12), Period(C4), Period(C4 + 12), Period(C4)}));
}

TEST(FrameComputation, SampleAndOrnamentLoops) {
    // Sample: amplitudes 1, 2, 3 looping from the second tick; ornament
    // 0, 3, 7 looping from the second step; a one-tick sample repeats.
    TModule m = SmallModule("Speed=16\nPlayOrder=0",
                            "[Ornament1]\n0,L3,7\n[Sample1]\nT.. +000_ +00_ 1_\nT.. +000_ +00_ 2_ L\n"
                            "T.. +000_ +00_ 3_\n[Sample2]\nT.. +000_ +00_ 7_ L\n",
                            Pattern(0, {Line("C-4 1.1. ....", "C-4 2... ....")}));
    const std::vector<test::TTick> t = PlayTicks(m, 7);
    // After the third sample tick the position goes back to index 1, not 0, so the amplitude 1 is
    // heard only once. The ornament below behaves the same way with its first offset, 0.
    EXPECT_EQ(Amplitudes(t, 0), (std::vector<int>{1, 2, 3, 2, 3, 2, 3}));
    EXPECT_EQ(Amplitudes(t, 1), (std::vector<int>(7, 7)));
    const int offsets[] = {0, 3, 7, 3, 7, 3, 7};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(t[i].Regs.TonePeriod(0), Period(C4 + offsets[i])) << i;
}

TEST(FrameComputation, OrnamentNotesWrapAtEightBitsAndClamp) {
    struct Case {
        const char* note;
        int offset;
        // Note index after wrapping and clamping to 0..95.
        int expected;
    };
    // The 8-bit sum reads as signed: 90 + 40 = 130 counts as negative.
    const Case cases[] = {{"F#8", 40, 0}, {"B-8", 40, 0}, {"D-1", -5, 0}, {"A#8", 3, 95}, {"C-4", 5, 41}};
    // The traces are F#8: 90 + 40 = 130, read as -126, gives 0; B-8: 95 + 40 = 135, read as -121,
    // gives 0; D-1: 2 - 5 = -3 gives 0; A#8: 94 + 3 = 97 gives 95; C-4: 36 + 5 = 41 stays as it
    // is.
    for (const Case& c : cases) {
        TModule m = SmallModule("Speed=1\nPlayOrder=0", "[Ornament1]\nL" + std::to_string(c.offset) + "\n",
                                Pattern(0, {Line(std::string(c.note) + " 1.1. ....")}));
        EXPECT_EQ(PlayTicks(m, 1)[0].Regs.TonePeriod(0), Period(c.expected)) << c.note << " " << c.offset;
    }
}

TEST(FrameComputation, SampleAndOrnamentPositionsPastTheEndReturnToTheLoop) {
    const std::string instruments =
        "[Ornament1]\nL0,1,2\n[Sample1]\nT.. +000_ +00_ 1_ L\nT.. +000_ +00_ 2_\nT.. +000_ +00_ 3_\n";
    TModule m = SmallModule("Speed=16\nPlayOrder=0", instruments, Pattern(0, {Line("C-4 1... 4.05")}));
    // Command 4 sets the sample position. Position 5 lies past the three defined ticks: it gives
    // one silent tick, and only then does playback return to the loop at index 0 with amplitudes 1
    // and 2.
    EXPECT_EQ(Amplitudes(PlayTicks(m, 3), 0), (std::vector<int>{0, 1, 2}));
    TModule start = SmallModule("Speed=16\nPlayOrder=0", instruments, Pattern(0, {Line("C-4 1... 4.01")}));
    // A position inside the sample is used directly: start at index 1, play 2 and 3, then loop to
    // 1.
    EXPECT_EQ(Amplitudes(PlayTicks(start, 3), 0), (std::vector<int>{2, 3, 1}));
    TModule orn = SmallModule("Speed=16\nPlayOrder=0", instruments, Pattern(0, {Line("C-4 1.1. 5.07")}));
    // Command 5 does the same for the ornament. Position 7 gives offset 0 for one tick, then the
    // loop starts with offsets 0 and 1.
    EXPECT_EQ(Tones(PlayTicks(orn, 3), 0), (std::vector<int>{Period(C4), Period(C4), Period(C4 + 1)}));
}

TEST(FrameComputation, AmplitudeSlidingStaysWithinFifteen) {
    TModule up = SmallModule("Speed=64\nPlayOrder=0", "[Sample1]\nT.. +000_ +00_ 0+ L\n",
                             Pattern(0, {Line("C-4 1... ....")}));
    const std::vector<int> a = Amplitudes(PlayTicks(up, 20), 0);
    // The slide is applied before the tick is heard, so the first tick already has amplitude 1; 15
    // is reached at index 14 and then holds.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a[static_cast<std::size_t>(i)], std::min(i + 1, 15)) << i;

    TModule down = SmallModule("Speed=64\nPlayOrder=0", "[Sample1]\nT.. +000_ +00_ F- L\n",
                               Pattern(0, {Line("C-4 1... ....")}));
    TPlayer p;
    p.SelectModule(down, 1);
    p.InitPlayer(true);
    p.SetSpeed(down.Speed);
    p.SetPosition(0);
    // Forty ticks are far more than the fifteen needed to reach silence, so a slide counter
    // without a lower limit would show up here as -40.
    for (int i = 0; i < 40; ++i) p.ModuleTick();
    EXPECT_EQ(p.Chip().Chan[0].CurAmpSliding, -15);
    EXPECT_EQ(p.Chip().Regs.R[8], 0);
}

TEST(FrameComputation, VolumeTable) {
    // A register holds (volume * amplitude + 7) div 15. Volume 1 with amplitude 8 gives 15 div 15
    // = 1, with amplitude 7 only 14 div 15 = 0.
    TModule m = SmallModule("Speed=1\nPlayOrder=0", "[Sample1]\nT.. +000_ +00_ 8_ L\n[Sample2]\nT.. +000_ +00_ 7_ L\n",
                            Pattern(0, {Line("C-4 1..1 ....", "C-4 2..1 ....", "C-4 1..A ....")}));
    const test::TTick t = PlayTicks(m, 1)[0];
    EXPECT_EQ(t.Regs.R[8], 1);   // volume 1: 1 from amplitude 8 on
    EXPECT_EQ(t.Regs.R[9], 0);
    EXPECT_EQ(t.Regs.R[10], 5);  // (10 * 8 + 7) div 15
}

TEST(FrameComputation, NoiseIsKeptAcrossTicksAndChannelCWins) {
    const std::string instruments =
        "[Sample2]\nTN. +000_ +03_ F_ L\n[Sample3]\nTN. +000_ +01_ F_ L\n[Sample4]\nTN. +000_ +04_ F_ L\n"
        "[Sample5]\nTN. +000_ +01^ F_ L\n";
    // Channel A's noise sample, then released: its last noise value stays.
    TModule kept = SmallModule("Speed=1\nPlayOrder=0", instruments,
                               Pattern(0, {Line("C-4 2... ....", Empty, Empty, "....|.5"),
                                           Line("R-- .... ....", Empty, Empty, "....|1F")}));
    const std::vector<test::TTick> k = PlayTicks(kept, 2);
    // The line's base noise 5 plus the sample's shift of 3.
    EXPECT_EQ(k[0].Regs.R[6], 8);
    // The base is taken afresh from the second line although the channel is released; only the
    // sample's shift is left over from the first.
    EXPECT_EQ(k[1].Regs.R[6], 2);  // (31 + 3) mod 32
    // A, B and C all use noise: C's shift wins.
    TModule three = SmallModule("Speed=1\nPlayOrder=0", instruments,
                                Pattern(0, {Line("C-4 3... ....", "C-4 2... ....", "C-4 4... ....", "....|.5")}));
    // The base 5 plus C's shift of 4. The shifts are not added together, which would give 5 + 1 +
    // 3 + 4 = 13.
    EXPECT_EQ(PlayTicks(three, 1)[0].Regs.R[6], 9);
    // Accumulating noise shift.
    TModule acc = SmallModule("Speed=16\nPlayOrder=0", instruments, Pattern(0, {Line("C-4 5... ....")}));
    std::vector<int> noise;
    for (const test::TTick& t : PlayTicks(acc, 4)) noise.push_back(t.Regs.R[6]);
    // The ^ mark adds each tick's shift of 1 to a running total, already counted on the first
    // tick; the pattern's base noise is 0.
    EXPECT_EQ(noise, (std::vector<int>{1, 2, 3, 4}));
}

TEST(FrameComputation, MixerLayoutAndAbsentSample) {
    // A: tone only; B: noise only; C: a sample that does not exist.
    TModule m = SmallModule("Speed=1\nPlayOrder=0", "[Sample2]\n.N. +000_ +00_ F_ L\n",
                            Pattern(0, {Line("C-4 1... ....", "C-4 2... ....", "E-4 9... ....")}));
    const test::TTick t = PlayTicks(m, 1)[0];
    // A set bit switches a source off: bits 0 to 2 are the tones of A to C, bits 3 to 5 their
    // noises. Hence 8 + 2 = 0x0A.
    EXPECT_EQ(t.Regs.R[7], 0x0A);  // A's noise off (bit 3), B's tone off (bit 1), C untouched
    EXPECT_EQ(t.Regs.R[10], 0);
    // Without a sample the channel has amplitude 0, yet its tone period still follows the note.
    EXPECT_EQ(t.Regs.TonePeriod(2), Period(E4));
}

TEST(FrameComputation, PeriodsWrapAroundTheirRegisters) {
    // Tone: B-8 (period 13) shifted down by 32 wraps in 12 bits. Envelope:
    // base 1 with a sample shift of -2 wraps in 16 bits.
    TModule m = SmallModule("Speed=1\nPlayOrder=0", "[Sample1]\nT.. -020_ +00_ F_ L\n[Sample2]\nT.E +000_ -02_ F_ L\n",
                            Pattern(0, {Line("B-8 1... ....", "C-4 2E.. ....", Empty, "...1|..")}));
    const test::TTick t = PlayTicks(m, 1)[0];
    // Sample shifts are written in hexadecimal, so -020 is -32, and 13 - 32 = -19 becomes 4096 -
    // 19 = 4077. The envelope's 1 - 2 = -1 becomes 0xFFFF.
    EXPECT_EQ(t.Regs.TonePeriod(0), (13 - 32) & 0xFFF);
    EXPECT_EQ(t.Regs.EnvelopePeriod(), 0xFFFF);
}

TEST(FrameComputation, MuteTogglesAndDisabledSamples) {
    const std::string instruments = "[Sample1]\nT.. +000_ +00_ C_ L\n[Sample2]\nT.E +000_ +00_ C_ L\n"
                                    "[Sample3]\nTN. +000_ +00_ C_ L\n";
    struct Case {
        const char* what;
        std::string cell;
        // Copied into channel A's state in the module before playing; 0 mutes that source.
        uint8_t allowTone, allowNoise, allowEnvelope;
        bool enabled;
        int amplitude;
        int mixerBits;  // channel A's tone (1) and noise (8) bits
    };
    // A channel loses its amplitude only when nothing is left to sound. With the tone muted, a
    // tone-only sample drops to 0, while an envelope sample keeps 0x1C, that is 0x0C plus the
    // envelope bit. Muting the envelope clears just that bit and leaves the tone at 0x0C.
    const Case cases[] = {
        {"playing", "C-4 1... ....", 1, 1, 1, true, 0x0C, 0x08},
        {"tone muted, tone-only sample", "C-4 1... ....", 0, 1, 1, true, 0, 0x09},
        {"tone muted, envelope sounds on", "C-4 2E.. ....", 0, 1, 1, true, 0x1C, 0x09},
        {"envelope muted", "C-4 2E.. ....", 1, 1, 0, true, 0x0C, 0x08},
        {"noise muted, tone stays", "C-4 3... ....", 1, 0, 1, true, 0x0C, 0x08},
        {"disabled sample", "C-4 2E.. ....", 1, 1, 1, false, 0, 0x09},
    };
    for (const Case& c : cases) {
        TModule m = SmallModule("Speed=1\nPlayOrder=0", instruments, Pattern(0, {Line(c.cell, Empty, Empty, "..10|..")}));
        m.ChannelState[0].AllowTone = c.allowTone;
        m.ChannelState[0].AllowNoise = c.allowNoise;
        m.ChannelState[0].AllowEnvelope = c.allowEnvelope;
        for (int s = 1; s <= 3; ++s) m.Samples[s]->Enabled = c.enabled;
        const test::TTick t = PlayTicks(m, 1)[0];
        EXPECT_EQ(t.Regs.R[8], c.amplitude) << c.what;
        // The mask 0x09 keeps channel A's two bits, so B and C cannot influence the result.
        EXPECT_EQ(t.Regs.R[7] & 0x09, c.mixerBits) << c.what;
    }
}

TEST(PatternInterpreter, TestModeSoundsOnTheTestLineChannelUnmuted) {
    TModule m = SmallModule("Speed=1\nPlayOrder=0", "[Sample2]\nT.. +000_ +00_ 9_ L\n", Pattern(0, {Line(Empty)}));
    TPattern& test = *m.Patterns[TestLinePattern];
    // The test line's content stands in the first channel of the pattern, whichever channel it is
    // to sound on.
    test.Items[1].Channel[0] = TChannelLine{E4, 2, 0, 15, 15, 0, 0, 0};
    test.Items[1].Noise = 7;
    // Channel C is muted and the sample disabled on purpose: an audition has to be heard
    // regardless of both.
    m.ChannelState[2].AllowTone = 0;
    m.ChannelState[2].AllowNoise = 0;
    m.Samples[2]->Enabled = false;
    TPlayer p;
    p.TestLineChannel = 2;
    p.SelectModule(m, 1);
    p.InitPlayer(true);
    // Pattern and line are set directly here, because the test pattern is not part of the play
    // order.
    p.SetPattern(TestLinePattern);
    p.SetLine(1);
    // The tick reports no newly decoded line, yet the registers below already carry the test
    // line's note.
    EXPECT_EQ(p.PatternTick(), TickNoLine);
    EXPECT_EQ(p.Chip().Regs.TonePeriod(2), Period(E4));
    EXPECT_EQ(p.Chip().Regs.R[10], 9);
    // Channel A stays silent although the cell was stored in its column.
    EXPECT_EQ(p.Chip().Regs.R[8], 0);
    EXPECT_EQ(p.Chip().Regs.R[6], 7);
    EXPECT_EQ(m.ChannelState[2].CurSample, 2);
}

TEST(PatternInterpreter, ResetWritesShapeZeroAndKeepsPositionAndSpeed) {
    TModule m = SmallModule("Speed=5\nPlayOrder=0,0", "", Pattern(0, {Line("C-4 1..3 ....")}));
    TPlayer p;
    p.SelectModule(m, 1);
    p.SetSpeed(5);
    p.SetPosition(1);
    // Stops in the middle of a line, three ticks into five, so that the reset has counters to put
    // back.
    for (int i = 0; i < 3; ++i) p.ModuleTick();
    m.ChannelState[0].CurVolume = 3;
    // With false the chip is reset but the module's channel settings stay, so volume 3 survives.
    // With true they return to volume 15 and sample 1.
    p.InitPlayer(false);
    EXPECT_EQ(p.Chip().CurrentPosition, 1);
    EXPECT_EQ(p.Chip().Delay, 5);
    EXPECT_EQ(p.Chip().DelayCounter, 1);
    EXPECT_EQ(p.Chip().IntCnt, 0);
    EXPECT_TRUE(p.Chip().Regs.EnvelopeShapeWritten);
    EXPECT_EQ(p.Chip().Regs.R[13], 0);
    EXPECT_EQ(m.ChannelState[0].CurVolume, 3);
    p.InitPlayer(true);
    EXPECT_EQ(m.ChannelState[0].CurVolume, 15);
    EXPECT_EQ(m.ChannelState[0].CurSample, 1);
}

TEST(PatternInterpreter, ChipsAndPlayersAreIndependent) {
    // Two modules interleaved on the two chips of one player, and a second
    // player at the same time, give the frames of separate runs.
    TModule a = SmallModule("Speed=2\nPlayOrder=0", "[Ornament1]\n0,L3,7\n",
                            Pattern(0, {Line("C-4 1.1. 1102"), Line("E-4 .E.. ....", Empty, Empty, "..30|..")}));
    TModule b = SmallModule("Speed=3\nPlayOrder=0", "[Sample2]\nTN. +000_ +01^ A- L\n",
                            Pattern(0, {Line("G-3 2... ....", "C-5 1... 6.11"), Line("R-- .... ....")}));
    // Playing changes a module's channel state, so the reference runs use copies and leave a and b
    // fresh for the interleaved run.
    TModule a2 = a, b2 = b;
    const std::vector<test::TTick> ra = PlayTicks(a2, 30);
    const std::vector<test::TTick> rb = PlayTicks(b2, 30);

    TPlayer both, other;
    both.SelectModule(a, 1);
    both.InitPlayer(true);
    both.SetSpeed(a.Speed);
    both.SetPosition(0);
    // Selecting chip 2 makes it the target of the calls that follow; chip 1 keeps what was set up
    // above.
    both.SelectModule(b, 2);
    both.InitPlayer(true);
    both.SetSpeed(b.Speed);
    both.SetPosition(0);
    TModule a3 = a;
    other.SelectModule(a3, 1);
    other.InitPlayer(true);
    other.SetSpeed(a3.Speed);
    other.SetPosition(0);
    for (std::size_t i = 0; i < 30; ++i) {
        // Selecting a module again must only switch the target. If it reset the position or the
        // counters, the frames would stop matching after the first round.
        both.SelectModule(a, 1);
        both.ModuleTick();
        other.ModuleTick();
        both.SelectModule(b, 2);
        both.ModuleTick();
        // Module a repeats every 2 * 2 = 4 ticks and b every 2 * 3 = 6, so thirty ticks cover
        // several wraps of both, with line starts falling at different moments.
        EXPECT_EQ(both.Registers(1).R, ra[i].Regs.R) << i;
        EXPECT_EQ(both.Registers(2).R, rb[i].Regs.R) << i;
        EXPECT_EQ(other.Registers(1).R, ra[i].Regs.R) << i;
    }
}

}  // namespace
}  // namespace brisko

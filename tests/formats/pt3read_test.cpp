#include <gtest/gtest.h>

#include "formats/pt3.h"
#include "pt3_builder.h"

namespace brisko {
namespace {

using test::TBytes;
using test::TPT3Builder;

const TBytes EmptyStream = {0xB1, 0x40, 0xD0, 0x00};

struct TRead {
    TModule Module;
    std::optional<TModule> Second;
};

TRead Read(const TBytes& bytes, const TLoadOptions& options = {}) {
    TModuleBuffer buf;
    std::copy(bytes.begin(), bytes.end(), buf.Bytes.begin());
    buf.Length = bytes.size();
    TRead r{NewModule(options.Settings), {}};
    TReadContext ctx{&options, &r.Second, {}};
    EXPECT_TRUE(ReadPT3(buf, r.Module, ctx));
    return r;
}

// A one-pattern module whose channel A is `a`.
TModule ReadChannelA(const TBytes& a, TBytes b = EmptyStream, TBytes c = EmptyStream) {
    TPT3Builder f;
    f.Positions = {0};
    f.Pattern(0, a, std::move(b), std::move(c));
    return Read(f.Build()).Module;
}

const TChannelLine& Cell(const TModule& m, int line, int channel = 0, int pattern = 0) {
    return m.Patterns[pattern]->Items[static_cast<std::size_t>(line)].Channel[static_cast<std::size_t>(channel)];
}

class TAnswers final : public TLoadQuestions {
public:
    explicit TAnswers(bool yes) : yes_(yes) {}
    bool AskYesNo(std::string_view q) override {
        Asked.emplace_back(q);
        return yes_;
    }
    std::vector<std::string> Asked;

private:
    bool yes_;
};

TEST(PT3Read, FeaturesLevelAndHeaderStyleFollowTheHeaderText) {
    struct Case {
        const char* header;
        int level;
        bool native;
    };
    const Case cases[] = {
        {"Brisko Tracker II 1.0 module: ", 1, true},  {"ProTracker 3.4 compilation of ", 0, false},
        {"ProTracker 3.0 compilation of ", 0, false}, {"ProTracker 3.6 compilation of ", 1, false},
        {"ProTracker 3.x compilation of ", 1, false}, {"ProTracker 3.7 compilation of ", 2, false},
        {"ProTracker 3.9 compilation of ", 2, false}, {"Some other tracker's header  ", 0, true},
    };
    for (const Case& c : cases) {
        TPT3Builder f;
        f.Header = c.header;
        const TModule m = Read(f.Build()).Module;
        EXPECT_EQ(m.FeaturesLevel, c.level) << c.header;
        EXPECT_EQ(m.NativeHeader, c.native) << c.header;
    }
    // With detection off the configured defaults stay.
    TLoadOptions fixed;
    fixed.Settings.DetectFeaturesLevel = false;
    fixed.Settings.DetectModuleHeader = false;
    fixed.Settings.FeaturesLevel = 2;
    fixed.Settings.BriskoModuleHeader = false;
    TPT3Builder f;
    f.Header = "Brisko Tracker II 1.0 module: ";
    const TModule m = Read(f.Build(), fixed).Module;
    EXPECT_EQ(m.FeaturesLevel, 2);
    EXPECT_FALSE(m.NativeHeader);
}

TEST(PT3Read, HeaderFields) {
    TPT3Builder f;
    f.Title = "Song  with  blanks";
    f.Author = std::string(32, 'a');
    f.NoteTable = 3;
    f.Speed = 7;
    f.Loop = 1;
    f.Positions = {0, 0};
    f.Pattern(0, EmptyStream);
    const TModule m = Read(f.Build()).Module;
    EXPECT_EQ(m.Title, "Song  with  blanks");
    EXPECT_EQ(m.Author, std::string(32, 'a'));
    EXPECT_EQ(m.NoteTable, 3);
    EXPECT_EQ(m.Speed, 7);
    EXPECT_EQ(m.Positions.Loop, 1);
    EXPECT_EQ(m.Positions.Length, 2);
    EXPECT_EQ(m.Positions.Value[1], 0);
    EXPECT_TRUE(m.Patterns[TestLinePattern]);  // the record's own test line stays
}

TEST(PT3Read, EmptyStreamIsA64LinePattern) {
    const TModule m = ReadChannelA(EmptyStream);
    ASSERT_TRUE(m.Patterns[0]);
    EXPECT_EQ(m.Patterns[0]->Length, 64);
    EXPECT_EQ(*m.Patterns[0], TPattern{});
}

TEST(PT3Read, EnvelopeGroupWithSampleKeepsTheCurrentOrnament) {
    // Line 0 makes ornament 3 current; line 1 is the group of the example.
    const TModule m = ReadChannelA({0xB1, 0x01, 0x43, 0xD0, 0x1E, 0x01, 0x20, 0x04, 0x61, 0x00});
    const TChannelLine& c = Cell(m, 1);
    EXPECT_EQ(c.EnvelopeType, 14);
    EXPECT_EQ(m.Patterns[0]->Items[1].Envelope, 0x0120);
    EXPECT_EQ(c.Sample, 2);
    EXPECT_EQ(c.Note, 0x11);  // F-2
    EXPECT_EQ(NoteName(c.Note), "F-2");
    EXPECT_EQ(c.Ornament, 3);
    EXPECT_EQ(m.Patterns[0]->Length, 2);
}

TEST(PT3Read, OrnamentZeroBecomesCurrentAndSwitchesTheEnvelopeOff) {
    const TModule m = ReadChannelA({0xB1, 0x01, 0x43, 0xD0,        // ornament 3 current
                                    0x40, 0xD0,                    // ornament 0, envelope off
                                    0xB0, 0xD0,                    // envelope off, current ornament: 0
                                    0xB5, 0x00, 0x10, 0x40, 0xD0,  // an envelope set before 0x40 stays
                                    0x00});
    EXPECT_EQ(Cell(m, 0).Ornament, 3);
    EXPECT_EQ(Cell(m, 1).Ornament, 0);
    EXPECT_EQ(Cell(m, 1).EnvelopeType, 15);
    EXPECT_EQ(Cell(m, 2).Ornament, 0);
    EXPECT_EQ(Cell(m, 2).EnvelopeType, 15);
    EXPECT_EQ(Cell(m, 3).EnvelopeType, 4);
}

TEST(PT3Read, CommandsMapIntoTheRecord) {
    struct Case {
        TBytes group;  // modifiers, line byte, parameters
        uint8_t command, delay, param;
    };
    const Case cases[] = {
        {{0x01, 0xD0, 0x02, 0x05, 0x00}, 1, 2, 5},               // tone slide, positive step
        {{0x01, 0xD0, 0x02, 0xFB, 0xFF}, 2, 2, 5},               // negative step
        {{0x01, 0xD0, 0x00, 0x2C, 0x01}, 1, 0, 0x2C},            // step 300 keeps its low byte
        {{0x02, 0xD0, 0x01, 0x34, 0x12, 0xF6, 0xFF}, 3, 1, 10},  // portamento: distance skipped
        {{0x03, 0xD0, 0x07}, 4, 0, 7},
        {{0x04, 0xD0, 0x08}, 5, 0, 8},
        {{0x05, 0xD0, 0x02, 0x03}, 6, 0, 0x23},
        {{0x08, 0xD0, 0x04, 0x03, 0x00}, 9, 4, 3},
        {{0x08, 0xD0, 0x04, 0xFD, 0xFF}, 10, 4, 3},
        {{0x09, 0xD0, 0x03}, 11, 0, 3},
        {{0x01, 0x09, 0xD0, 0x07}, 11, 0, 7},  // only the last command byte counts
        {{0x06, 0x07, 0xD0}, 0, 0, 0},         // bytes without a meaning
    };
    for (const Case& c : cases) {
        TBytes a = {0xB1, 0x01};
        a.insert(a.end(), c.group.begin(), c.group.end());
        a.push_back(0x00);
        const TModule m = ReadChannelA(a);
        const TChannelLine& l = Cell(m, 0);
        EXPECT_EQ(l.Command, c.command) << int{c.group[0]};
        EXPECT_EQ(l.CommandDelay, c.delay) << int{c.group[0]};
        EXPECT_EQ(l.CommandParam, c.param) << int{c.group[0]};
        EXPECT_EQ(m.Patterns[0]->Length, 1);  // the parameters were all consumed
    }
}

TEST(PT3Read, ModifiersOfOneGroup) {
    const TModule m = ReadChannelA({0xB1, 0x02, 0xC7, 0xD5, 0x4A, 0xB0, 0x60,  // volume, sample, ornament, env off
                                    0xF2, 0x06, 0xC0,  // env off + ornament 2 + sample 3, release
                                    0x00});
    const TChannelLine& a = Cell(m, 0);
    EXPECT_EQ(a.Volume, 7);
    EXPECT_EQ(a.Sample, 5);
    EXPECT_EQ(a.Ornament, 10);
    EXPECT_EQ(a.EnvelopeType, 15);
    EXPECT_EQ(a.Note, 0x10);
    EXPECT_EQ(Cell(m, 1), TChannelLine{});  // the skip count of 2
    const TChannelLine& b = Cell(m, 2);
    EXPECT_EQ(b.Ornament, 2);
    EXPECT_EQ(b.Sample, 3);
    EXPECT_EQ(b.EnvelopeType, 15);
    EXPECT_EQ(b.Note, NoteRelease);
    EXPECT_EQ(m.Patterns[0]->Length, 4);
}

TEST(PT3Read, NoiseHoldsForTheRestOfThePattern) {
    // Channel C: five empty lines, then 0x24 on line 5.
    const TModule m = ReadChannelA(EmptyStream, EmptyStream, {0xB1, 0x05, 0xD0, 0x24, 0xB1, 0x3B, 0xD0, 0x00});
    const TPattern& p = *m.Patterns[0];
    EXPECT_EQ(p.Items[4].Noise, 0);
    for (int i = 5; i < 64; ++i) EXPECT_EQ(p.Items[static_cast<std::size_t>(i)].Noise, 4) << i;
}

TEST(PT3Read, PatternLengthsFromChannelA) {
    EXPECT_EQ(ReadChannelA({0x00}).Patterns[0]->Length, 0);  // caught by the module check
    EXPECT_EQ(ReadChannelA({0xB1, 0x00, 0xD0, 0x00}).Patterns[0]->Length, 256);
    // Channel B's 0x00 bytes mean nothing: only channel A ends a pattern.
    EXPECT_EQ(ReadChannelA({0xB1, 0x02, 0xD0, 0x00}, {0x00, 0x00, 0x60, 0x00}).Patterns[0]->Length, 2);
}

TEST(PT3Read, StreamsRunningOffTheBufferEndAsEmptyLines) {
    TPT3Builder f;
    f.Positions = {0};
    f.Pattern(0, EmptyStream);
    TBytes b = f.Build();
    // Channel B points at the zeroed rest of the buffer, channel C at its last byte.
    b[b[103] + 2] = 0xF0;
    b[b[103] + 3] = 0xFF;
    b[b[103] + 4] = 0xFF;
    b[b[103] + 5] = 0xFF;
    const TModule m = Read(b).Module;
    EXPECT_EQ(m.Patterns[0]->Length, 64);
    EXPECT_EQ(Cell(m, 0, 1), TChannelLine{});
}

TEST(PT3Read, SampleTicksAndLimits) {
    TPT3Builder f;
    // Tick: envelope on, shift -6, amplitude slide up; amplitude 9, tone off,
    // envelope-noise and tone accumulation, noise on; tone shift -3.
    f.Samples[1] = {0x00, 0x01, 0xF4, 0x79, 0xFD, 0xFF};
    f.Samples[2] = {0x01, 0x02, 0x01, 0x90, 0x10, 0x00, 0x00, 0x80, 0x00, 0x00};
    f.Samples[3] = {0x40, 0x01, 0, 0, 0, 0};  // loop 64: left out
    f.Samples[4] = {0x00, 0x41};              // length 65: left out
    f.Ornaments[1] = {0x01, 0x03, 0x00, 0x0C, 0xF4};
    f.Ornaments[2] = {0x00, 0x00};
    const TModule m = Read(f.Build()).Module;
    ASSERT_TRUE(m.Samples[1]);
    const TSampleTick& t = m.Samples[1]->Items[0];
    EXPECT_TRUE(t.EnvelopeEnabled);
    EXPECT_EQ(int{t.EnvNoiseShift}, -6);
    EXPECT_TRUE(t.AmplitudeSlideUp);
    EXPECT_TRUE(t.AmplitudeSliding);
    EXPECT_EQ(t.Amplitude, 9);
    EXPECT_FALSE(t.MixerTone);
    EXPECT_TRUE(t.EnvNoiseAccumulation);
    EXPECT_TRUE(t.ToneAccumulation);
    EXPECT_TRUE(t.MixerNoise);
    EXPECT_EQ(t.ToneShift, -3);
    ASSERT_TRUE(m.Samples[2]);
    EXPECT_EQ(m.Samples[2]->Loop, 1);
    EXPECT_EQ(m.Samples[2]->Length, 2);
    EXPECT_FALSE(m.Samples[2]->Items[0].EnvelopeEnabled);
    EXPECT_FALSE(m.Samples[2]->Items[0].MixerNoise);
    EXPECT_EQ(m.Samples[2]->Items[0].ToneShift, 16);
    EXPECT_TRUE(m.Samples[2]->Items[1].MixerTone);
    EXPECT_FALSE(m.Samples[2]->Items[1].MixerNoise);
    EXPECT_FALSE(m.Samples[3]);
    EXPECT_FALSE(m.Samples[4]);
    ASSERT_TRUE(m.Ornaments[1]);
    EXPECT_EQ(m.Ornaments[1]->Loop, 1);
    EXPECT_EQ(m.Ornaments[1]->Length, 3);
    EXPECT_EQ(m.Ornaments[1]->Items[1], 12);
    EXPECT_EQ(m.Ornaments[1]->Items[2], -12);
    ASSERT_TRUE(m.Ornaments[2]);  // length 0 stays, for the module check to refuse
    EXPECT_EQ(m.Ornaments[2]->Length, 0);
    EXPECT_FALSE(m.Ornaments[0]);
}

// A 3.6 file in the shape of a TurboSound file: first-module patterns from 24,
// their partners at 47 - d.
TPT3Builder TurboSound36() {
    TPT3Builder f;
    f.Positions = {24, 25, 24};
    f.Pattern(24, {0xB1, 0x01, 0x61, 0x00});
    f.Pattern(25, {0xB1, 0x01, 0x62, 0x00});
    f.Pattern(23, {0xB1, 0x01, 0x63, 0x00});
    f.Pattern(22, {0xB1, 0x01, 0x64, 0x00});
    return f;
}

TEST(PT3Read, TurboSound36IsImportedOnlyWhenTheUserSaysYes) {
    const TBytes file = TurboSound36().Build();
    for (bool yes : {false, true}) {
        TAnswers answers(yes);
        TLoadOptions options;
        options.Questions = &answers;
        TRead r = Read(file, options);
        ASSERT_EQ(answers.Asked.size(), 1u);
        EXPECT_EQ(answers.Asked[0], PT3TurboSoundQuestion);
        if (!yes) {
            EXPECT_FALSE(r.Second);
            EXPECT_EQ(r.Module.Positions.Value[1], 25);
            EXPECT_EQ(Cell(r.Module, 0, 0, 25).Note, 0x12);
            continue;
        }
        ASSERT_TRUE(r.Second);
        // Both use 47 - d; the first module's pattern holds PT3 pattern d.
        for (const TModule* m : {&r.Module, &*r.Second}) {
            EXPECT_EQ(m->Positions.Length, 3);
            EXPECT_EQ(m->Positions.Value[0], 23);
            EXPECT_EQ(m->Positions.Value[1], 22);
        }
        EXPECT_EQ(Cell(r.Module, 0, 0, 23).Note, 0x11);
        EXPECT_EQ(Cell(r.Module, 0, 0, 22).Note, 0x12);
        EXPECT_EQ(Cell(*r.Second, 0, 0, 23).Note, 0x13);
        EXPECT_EQ(Cell(*r.Second, 0, 0, 22).Note, 0x14);
        EXPECT_EQ(r.Second->Title, r.Module.Title);
    }
    // No one to ask: one module.
    EXPECT_FALSE(Read(file).Second);
}

TEST(PT3Read, TurboSound36QuestionNeedsEveryPositionFrom24) {
    TPT3Builder f = TurboSound36();
    f.Positions.push_back(3);
    f.Pattern(3, EmptyStream);
    TAnswers answers(true);
    TLoadOptions options;
    options.Questions = &answers;
    EXPECT_FALSE(Read(f.Build(), options).Second);
    EXPECT_TRUE(answers.Asked.empty());
    // Nor for another version.
    f = TurboSound36();
    f.Header = "ProTracker 3.5 compilation of ";
    EXPECT_FALSE(Read(f.Build(), options).Second);
    EXPECT_TRUE(answers.Asked.empty());
}

TEST(PT3Read, TurboSound37SplitsAtByte98AndSharesSpeedCommands) {
    TPT3Builder f;
    f.Header = "ProTracker 3.7 compilation of ";
    f.Byte98 = 4;  // patterns 0..3 are the second module's
    f.Positions = {3, 2};
    // PT3 pattern 3 (first module at position 0): speed 5 on line 0 in channel A,
    // vibratos in channel C.
    f.Pattern(3, {0xB1, 0x01, 0x09, 0xD0, 0x05, 0xD0, 0x00}, EmptyStream,
              {0xB1, 0x01, 0x05, 0xD0, 0x01, 0x01, 0x05, 0xD0, 0x01, 0x01, 0x00});
    // PT3 pattern 0 (second module at position 0): speed 2 on line 1 in channel B.
    f.Pattern(0, {0xB1, 0x02, 0xD0, 0x00}, {0xB1, 0x01, 0xD0, 0x09, 0xD0, 0x02, 0xB1, 0x3E, 0xD0, 0x00});
    f.Pattern(2, EmptyStream);
    f.Pattern(1, EmptyStream);
    TRead r = Read(f.Build());
    ASSERT_TRUE(r.Second);
    EXPECT_EQ(r.Module.Positions.Value[0], 0);
    EXPECT_EQ(r.Module.Positions.Value[1], 1);
    EXPECT_EQ(r.Second->Positions.Value[0], 0);
    const TPattern& one = *r.Module.Patterns[0];
    const TPattern& two = *r.Second->Patterns[0];
    EXPECT_EQ(one.Length, 2);
    EXPECT_EQ(two.Length, 2);
    // Line 0: the first module's speed 5 goes into the second's channel C.
    EXPECT_EQ(two.Items[0].Channel[2].Command, 11);
    EXPECT_EQ(two.Items[0].Channel[2].CommandParam, 5);
    // Line 1: the second's speed 2 goes into the first's channel B (C holds the vibrato).
    EXPECT_EQ(one.Items[0].Channel[2].Command, 6);
    EXPECT_EQ(one.Items[1].Channel[2].Command, 6);
    EXPECT_EQ(one.Items[1].Channel[1].Command, 11);
    EXPECT_EQ(one.Items[1].Channel[1].CommandParam, 2);
}

}  // namespace
}  // namespace brisko

// Fuxoft AY Language import on hand-made programs, and its parameters.
#include <gtest/gtest.h>

#include <string>

#include "formats/fxmparams.h"
#include "formats/importtest.h"
#include "formats/loader.h"

namespace brisko {
namespace {

// Notes the proposals, then applies the given overrides.
struct TRecorder final : TFXMParamsChooser {
    TFXMParams Proposed;
    TFXMParamsOverride Override;
    void Choose(TFXMParams& p) override {
        Proposed = p;
        Override.Choose(p);
    }
};

TLoadResult Load(const std::string& name, const std::string& bytes, TFXMParamsChooser* chooser) {
    TLoadOptions options;
    options.FXMParams = chooser;
    return LoadTrackerModuleFromBytes(name, bytes, options);
}

using test::Bytes;
using test::Cell;
using test::FXMNeverRepeats;

TEST(FuxoftAYLanguage, ProposesTheRepeatAndTheTempo) {
    TRecorder rec;
    const TLoadResult r = Load("song.fxm", Bytes(test::HexFixture("fxm/song.hex")), &rec);
    ASSERT_TRUE(r.Ok) << r.ErrorLine();
    EXPECT_EQ(r.Format, FormatFXM);
    EXPECT_EQ(rec.Proposed.Length, 16);
    EXPECT_EQ(rec.Proposed.LoopInterrupt, 0);
    EXPECT_EQ(rec.Proposed.Tempo, 8);  // two notes of 4, three of 8, one of 16
    EXPECT_EQ(rec.Proposed.PatternSize, 64);
    EXPECT_EQ(rec.Proposed.Transpose, 0);
    EXPECT_EQ(rec.Proposed.AndSix, 31);

    const TModule& m = r.Module;
    EXPECT_EQ(m.Speed, 8);
    EXPECT_EQ(m.NoteTable, 1);
    ASSERT_EQ(m.Positions.Length, 1);
    EXPECT_EQ(m.Positions.Loop, 0);
    // Lines at the interrupts where a note starts: 0, 4 and 8 (to 16).
    ASSERT_EQ(m.Patterns[0]->Length, 3);
    EXPECT_EQ(Cell(m, 0, 0, 0).Note, 36);
    EXPECT_EQ(Cell(m, 0, 0, 0).Command, 11);
    EXPECT_EQ(Cell(m, 0, 0, 0).CommandParam, 4);
    EXPECT_EQ(Cell(m, 0, 1, 0).Note, 38);
    EXPECT_EQ(Cell(m, 0, 1, 0).Command, 0);  // the same length as the line before
    EXPECT_EQ(Cell(m, 0, 2, 0).Note, 40);
    EXPECT_EQ(Cell(m, 0, 2, 0).CommandParam, 8);
    EXPECT_EQ(Cell(m, 0, 0, 1).Note, 24);
    EXPECT_EQ(Cell(m, 0, 0, 2).Note, 48);
    EXPECT_EQ(Cell(m, 0, 2, 2).Note, NoteRelease);
    EXPECT_EQ(m.Patterns[0]->Items[0].Noise, 5);

    // Instruments: channel A's sample plays 15, 15, then 10 for ever, with
    // the noise off; channel B's ornament is the running offsets 0, 12, 0.
    const TSample* a = m.Samples.find(Cell(m, 0, 0, 0).Sample ? Cell(m, 0, 0, 0).Sample : 1);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Items[0].Amplitude, 15);
    EXPECT_EQ(a->Items[1].Amplitude, 15);
    EXPECT_EQ(a->Items[2].Amplitude, 10);
    EXPECT_EQ(a->Items[a->Loop].Amplitude, 10);
    EXPECT_FALSE(a->Items[0].MixerNoise);
    EXPECT_TRUE(a->Items[0].MixerTone);
    // The loop starts here, so every first note names its ornament, and
    // ornament 0 needs an envelope type.
    EXPECT_EQ(Cell(m, 0, 0, 0).Ornament, 0);
    EXPECT_EQ(Cell(m, 0, 0, 0).EnvelopeType, 15);
    const int orn = Cell(m, 0, 0, 1).Ornament;
    ASSERT_GT(orn, 0);
    const TOrnament& o = *m.Ornaments[orn];
    EXPECT_EQ(o.Length, 4);
    EXPECT_EQ(o.Loop, 1);
    EXPECT_EQ(o.Items[1], 12);
    EXPECT_EQ(o.Items[2], 0);
    const TSample* c = m.Samples.find(Cell(m, 0, 0, 2).Sample);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->Items[0].MixerTone);
    EXPECT_TRUE(c->Items[0].MixerNoise);
    EXPECT_EQ(c->Items[1].Amplitude, 9);
}

TEST(FuxoftAYLanguage, LoopInterruptInsideAPatternStartsTheLoopPattern) {
    TRecorder rec;
    rec.Override.Given.Length = 32;
    rec.Override.Given.LoopInterrupt = 20;
    const TLoadResult r = Load("song.fxm", Bytes(test::HexFixture("fxm/song.hex")), &rec);
    ASSERT_TRUE(r.Ok) << r.ErrorLine();
    const TModule& m = r.Module;
    // Lines at 0, 4, 8, 16, 20, 24: the one at 20 starts pattern 1.
    ASSERT_EQ(m.Positions.Length, 2);
    EXPECT_EQ(m.Positions.Loop, 1);
    EXPECT_EQ(m.Patterns[0]->Length, 4);
    EXPECT_EQ(m.Patterns[1]->Length, 2);
    // Every pattern's first line says its speed; the loop pattern's first
    // notes name their instruments again.
    EXPECT_EQ(Cell(m, 1, 0, 0).Command, 11);
    EXPECT_EQ(Cell(m, 1, 0, 0).Note, 38);
    EXPECT_NE(Cell(m, 1, 0, 0).Sample, 0);
    // The same note again is not written: channel B holds its C-3.
    EXPECT_EQ(Cell(m, 0, 3, 1).Note, NoNote);
}

TEST(FuxoftAYLanguage, TooManyPatternsAreRefused) {
    TRecorder rec;
    rec.Override.Given.Length = 16 * 86;
    rec.Override.Given.PatternSize = 3;
    const TLoadResult r = Load("song.fxm", Bytes(test::HexFixture("fxm/song.hex")), &rec);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.ErrorText.find("at most 85"), std::string::npos) << r.ErrorText;
}

TEST(FuxoftAYLanguage, WithoutARepeatTheLengthMustBeGiven) {
    TRecorder rec;
    const std::string bytes = FXMNeverRepeats();
    TLoadResult r = Load("song.fxm", bytes, &rec);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.ErrorText, FXMLengthUnknown);
    EXPECT_FALSE(rec.Proposed.Length);
    EXPECT_FALSE(rec.Proposed.LoopInterrupt);
    EXPECT_FALSE(rec.Proposed.CheckAll());

    rec.Override.Given.Length = 200;
    rec.Override.Given.LoopInterrupt = 0;
    r = Load("song.fxm", bytes, &rec);
    EXPECT_TRUE(r.Ok) << r.ErrorLine();
}

TEST(FuxoftAYLanguage, ProgramsThatNeverPlayANoteFallSilent) {
    TModuleBuffer buf = test::HexFixture("fxm/song.hex");
    // Channel A jumps to itself, B calls itself until its stack is full.
    const uint8_t a[] = {0x80, 0x06, 0x80}, b[] = {0x81, 0x20, 0x80};
    std::copy(std::begin(a), std::end(a), buf.Bytes.begin() + 0x0C);
    std::copy(std::begin(b), std::end(b), buf.Bytes.begin() + 0x26);
    const TLoadResult r = Load("song.fxm", Bytes(buf), nullptr);
    ASSERT_TRUE(r.Ok) << r.ErrorLine();
    EXPECT_EQ(Cell(r.Module, 0, 0, 0).Note, NoNote);
    EXPECT_EQ(Cell(r.Module, 0, 0, 2).Note, 48);
}

// The ".ay" container of the AMAD type: big-endian, pointers relative to
// their own position.
std::string Container(const std::string& music, uint16_t address, uint8_t mask, uint8_t factor, uint16_t count) {
    std::string f(0x60, '\0');
    const auto word = [&](std::size_t at, int v) {
        f[at] = static_cast<char>((v >> 8) & 0xFF);
        f[at + 1] = static_cast<char>(v & 0xFF);
    };
    f.replace(0, 8, "ZXAYAMAD");
    word(12, 0x20 - 12);  // author text
    word(18, 0x30 - 18);  // songs
    word(0x30, 0x38 - 0x30);  // song name
    word(0x32, 0x40 - 0x32);  // song data
    f.replace(0x20, 12, "  An Author ");
    f.replace(0x38, 6, "Title ");
    word(0x40, address);
    f[0x42] = static_cast<char>(mask);
    f[0x43] = static_cast<char>(factor);
    word(0x44, count);
    f.resize(0x4C);
    return f + music;
}

TEST(FuxoftAYLanguage, AyContainerGivesNamesLengthAndNoiseMask) {
    const std::string fxm = Bytes(test::HexFixture("fxm/song.hex"));
    TRecorder rec;
    const TLoadResult r = Load("song.ay", Container(fxm.substr(6), 0x8000, 7, 3, 8), &rec);
    ASSERT_TRUE(r.Ok) << r.ErrorLine();
    EXPECT_EQ(r.Module.Title, "Title");
    EXPECT_EQ(r.Module.Author, "An Author");
    EXPECT_EQ(rec.Proposed.Length, 24);
    EXPECT_EQ(rec.Proposed.LoopInterrupt, 0);
    EXPECT_EQ(rec.Proposed.AndSix, 7);
}

TEST(FXMParams, FieldsAndTheirRanges) {
    TFXMParams p;
    p.Length = 100;
    p.LoopInterrupt = 99;
    EXPECT_TRUE(p.CheckAll());
    for (int ok : {0, 1, 3, 7, 15, 31}) {
        p.AndSix = ok;
        EXPECT_TRUE(p.CheckAll()) << ok;
    }
    for (int bad : {2, 32, -1}) {
        p.AndSix = bad;
        EXPECT_FALSE(p.CheckAll()) << bad;
    }
    p.AndSix = 31;
    p.LoopInterrupt = 100;
    EXPECT_FALSE(p.CheckAll());
    p.LoopInterrupt = 0;
    p.Length = TFXMParams::MaxLength + 1;
    EXPECT_FALSE(p.CheckAll());
    p.Length = TFXMParams::MaxLength;
    p.Tempo = 256;
    EXPECT_FALSE(p.CheckAll());
    p.Tempo = 255;
    p.PatternSize = 0;
    EXPECT_FALSE(p.CheckAll());
    p.PatternSize = 256;
    p.Transpose = -96;
    EXPECT_FALSE(p.CheckAll());
    p.Transpose = -95;
    EXPECT_TRUE(p.CheckAll());
    p.Length.reset();
    EXPECT_FALSE(p.CheckAll());

    EXPECT_EQ(TFXMParams::ParseField(" 42 "), 42);
    EXPECT_EQ(TFXMParams::ParseField("-7"), -7);
    EXPECT_FALSE(TFXMParams::ParseField(""));
    EXPECT_FALSE(TFXMParams::ParseField("4x"));
    EXPECT_FALSE(TFXMParams::ParseField("1.5"));
    EXPECT_EQ(TFXMParams::FieldText(std::nullopt), "");
    EXPECT_EQ(TFXMParams::FieldText(12), "12");
}

}  // namespace
}  // namespace brisko

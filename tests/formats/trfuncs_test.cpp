/*
 * Exercises the text form of a module in both directions, from single lines up to whole files.
 * Most tests build a text with File, pass it through Read, which starts from a fresh module, and
 * compare the fields or the error message. Others call the line parsers and formatters directly.
 * The round trips go the other way: RandomModule or a demo song supplies the content, the writer's
 * text is read back, and a second writing must give the same bytes. Random generators have fixed
 * seeds, so a failure can be repeated.
 */
#include "formats/trfuncs.h"

#include <gtest/gtest.h>

#include <random>

#include "model/notetables.h"
#include "resources/resources.h"

namespace brisko {
namespace {

// A pattern line with nothing set: envelope, noise and three channels, 49 characters in all.
// FormatPatternLine gives the same text for a default TPatternLine.
constexpr const char* EmptyLine = "....|..|--- .... ....|--- .... ....|--- .... ....";

// A minimal valid file around `header` and `sections` (LF line ends).
std::string File(const std::string& header, const std::string& sections = "") {
    return "[Module]\n" + header + "\n[Ornament1]\n0\n[Sample1]\nT.. +000_ +00_ F_ L\n[Pattern0]\n" + EmptyLine +
           "\n" + sections;
}

TTextReadResult Read(const std::string& text, TModule& m) {
    // Tests reuse one module for several texts, so it is reset here to keep fields of an earlier
    // text from showing up in a later result.
    m = NewModule();
    return ReadTextModule(text, m, TCoreSettings{});
}

TEST(TextModule, ErrorsCarryTheSystemTextAndLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"", "Module not found (line: 0)"},
        {"\n\n[Mod]\n", "Module not found (line: 3)"},
        {"[Module]\nSpeed=0\n", "Parameter out of range (line: 2)"},
        {"[Module]\nSpeed=x\n", "Syntax error (line: 2)"},
        {"[Module]\n=1\n", "Syntax error (line: 2)"},
        {"[Module]\nno equals sign\n", "Syntax error (line: 2)"},
        {"[Module]\nVersion=\n", "Syntax error (line: 2)"},
        {"[Module]\nNoteTable=5\n", "Parameter out of range (line: 2)"},
        {"[Module]\nPlayOrder=1,,2\n", "Syntax error (line: 2)"},
        {"[Module]\nPlayOrder=,1\n", "Syntax error (line: 2)"},
        {"[Module]\nPlayOrder=85\n", "Parameter out of range (line: 2)"},
        {"[Module]\n[Ornament1]\n", "Unexpected end of file (line: 2)"},
        {"[Module]\n[Ornament1]\n+\n", "Syntax error (line: 3)"},
        {"[Module]\n[Ornament0]\n1\n", "Parameter out of range (line: 2)"},
        {"[Module]\n[Ornament1\n1\n", "Syntax error (line: 2)"},
        {"[Module]\n[Sample32]\nT.. +000_ +00_ F_\n", "Parameter out of range (line: 2)"},
        {"[Module]\n[Sample1]\n[Pattern0]\n", "Bad sample structure (line: 3)"},
        {"[Module]\n[Pattern0]\n" + std::string(EmptyLine) + ".\n", "Bad pattern structure (line: 3)"},
        {"[Module]\n[Pattern0]\n\n", "Bad pattern structure (line: 3)"},
        {"[Module]\n[Pattern0]\n....|20|--- .... ....|--- .... ....|--- .... ....\n",
         "Bad pattern structure (line: 3)"},
        {"[Module]\n[Pattern0]\n....|..|--- .... ..G0|--- .... ....|--- .... ....\n",
         "Bad pattern structure (line: 3)"},
        {"[Module]\nTitle=x\n", "Ornaments not found"},
        {"[Module]\n[Ornament1]\n0\n", "Samples not found"},
        {"[Module]\n[Ornament1]\n0\n[Sample1]\nT\n", "Patterns not found"},
    };
    for (const Case& c : cases) {
        TModule m;
        TTextReadResult r = Read(c.text, m);
        EXPECT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.Title(), "Text module loader error") << c.text;
        EXPECT_EQ(r.Message(), c.message) << c.text;
    }
}

TEST(TextModule, ConversionErrorsOfFrequencies) {
    TModule m;
    TTextReadResult r = Read(File("ChipFreq=17x"), m);
    EXPECT_FALSE(r.ok());
    // A number that cannot be converted gives the conversion's own message, with the offending
    // text and no line. In a list that text is the single item, as with 'a' below.
    EXPECT_EQ(r.Message(), "'17x' is not a valid integer value");
    r = Read(File("Colors=1,a"), m);
    EXPECT_EQ(r.Message(), "'a' is not a valid integer value");
    // Cut to 10 characters before the conversion.
    ASSERT_TRUE(Read(File("ChipFreq=17734000001"), m).ok());
    // The text has 11 digits, and dropping the last one leaves 1773400000, which still fits a
    // 32-bit integer.
    EXPECT_EQ(m.ChipFreq, 1773400000);
}

TEST(TextModule, HeaderKeys) {
    TModule m;
    // Keys match in either case and may have blanks before the equals sign. In the lists a comma
    // at the end adds no item, while an empty item at the start or in the middle is a syntax
    // error, as the error cases above show.
    ASSERT_TRUE(Read(File("briskotrackerii = 0\nVERSION=3.7\nTitle=  " + std::string(40, 't') +
                          "\nShowInfo=1\nNoteTable=4\nSpeed=255\nPlayOrder=3, l1 ,2,\nColors=1,2,"),
                     m)
                    .ok());
    EXPECT_FALSE(m.NativeHeader);
    EXPECT_EQ(m.FeaturesLevel, 2);
    // Leading blanks go before the cut to 32 characters. Cutting first would leave 30 letters.
    EXPECT_EQ(m.Title, std::string(32, 't'));
    EXPECT_TRUE(m.ShowInfo);
    EXPECT_EQ(m.NoteTable, 4);
    EXPECT_EQ(m.Speed, 255);
    EXPECT_EQ(m.Positions.Length, 3);
    // The l before the second item marks the loop, so the loop is index 1 and the item still has
    // the value 1.
    EXPECT_EQ(m.Positions.Loop, 1);
    EXPECT_EQ(m.Positions.Value[1], 1);
    EXPECT_EQ(m.Positions.Colors[0], 1);
    EXPECT_EQ(m.Positions.Colors[1], 2);
    // Patterns named by the order list exist after reading.
    EXPECT_TRUE(m.Patterns[3]);
    EXPECT_TRUE(m.Patterns[1]);
    for (const char* v : {"3.6", "3.9", "abc"}) {
        ASSERT_TRUE(Read(File(std::string("Version=") + v), m).ok());
        EXPECT_EQ(m.FeaturesLevel, 1) << v;
    }
    // Defaults for absent frequencies come from the settings.
    TCoreSettings s;
    s.DefaultChipFreq = 1773400;
    s.DefaultIntFreq = 50000;
    // Read would pass default settings, so the reader is called directly here. The module is
    // created without s, which means that the two frequencies can come only from the reader's
    // settings argument.
    m = NewModule();
    ASSERT_TRUE(ReadTextModule(File(""), m, s).ok());
    EXPECT_EQ(m.ChipFreq, 1773400);
    EXPECT_EQ(m.IntFreq, 50000);
}

TEST(TextModule, ManyColorsAndPositionLimit) {
    TModule m;
    std::string colors = "Colors=";
    // The 300 colors exceed the list and the surplus is dropped without an error. Positions are
    // stricter: the 257th makes the reader fail.
    for (int i = 0; i < 300; ++i) colors += "7,";
    ASSERT_TRUE(Read(File(colors), m).ok());
    EXPECT_EQ(m.Positions.Colors[255], 7);
    std::string order = "PlayOrder=";
    // The comma goes before each item but the first, because a play order starting with a comma is
    // refused.
    for (int i = 0; i < 256; ++i) order += (i ? "," : "") + std::string("0");
    ASSERT_TRUE(Read(File(order), m).ok());
    EXPECT_EQ(m.Positions.Length, 256);
    EXPECT_EQ(Read(File(order + ",0"), m).Code, TextOutOfRange);
}

TEST(TextModule, PatternLineForms) {
    // The same line object is used for all parses, so a field left over from an earlier text would
    // show. The third argument is the note table for envelope notes and the fourth selects decimal
    // noise.
    TPatternLine l;
    // Lower-case note and digits; base-32 sample digit G = 16.
    ASSERT_TRUE(ParsePatternLine("..1f|.v|c#4 gf1f .1ff|R-- .... ....|B-8 V... ....", l, 2, false));
    EXPECT_EQ(l.Envelope, 0x1F);
    EXPECT_EQ(l.Noise, 31);
    // C# in octave 4 is 3 * 12 + 1 = 37, since octaves count from 1. The four characters after the
    // note are sample, envelope type, ornament and volume, and the next four are command, delay
    // and a two-digit parameter.
    EXPECT_EQ(l.Channel[0].Note, 37);
    EXPECT_EQ(l.Channel[0].Sample, 16);
    EXPECT_EQ(l.Channel[0].EnvelopeType, 15);
    EXPECT_EQ(l.Channel[0].Ornament, 1);
    EXPECT_EQ(l.Channel[0].Volume, 15);
    EXPECT_EQ(l.Channel[0].Command, 0);
    EXPECT_EQ(l.Channel[0].CommandDelay, 1);
    EXPECT_EQ(l.Channel[0].CommandParam, 0xFF);
    EXPECT_EQ(l.Channel[1].Note, NoteRelease);
    EXPECT_EQ(l.Channel[2].Note, 95);
    EXPECT_EQ(l.Channel[2].Sample, 31);
    // Writing settles on one form: capitals, dots for zeros, and the noise given as .v comes out
    // as 1F.
    EXPECT_EQ(FormatPatternLine(l), "..1F|1F|C#4 GF1F .1FF|R-- .... ....|B-8 V... ....");
    // E# and B# are the next notes; B#8 is beyond the table.
    ASSERT_TRUE(ParsePatternLine("....|..|E#1 .... ....|B#1 .... ....|--- .... ....", l, 2, false));
    // E-1 is 4 and B-1 is 11, so their sharps are 5 and 12. B-8 is already the top note 95, and
    // its sharp would be 96.
    EXPECT_EQ(l.Channel[0].Note, 5);
    EXPECT_EQ(l.Channel[1].Note, 12);
    EXPECT_FALSE(ParsePatternLine("....|..|B#8 .... ....|--- .... ....|--- .... ....", l, 2, false));
    // Decimal noise: "15" is fifteen.
    ASSERT_TRUE(ParsePatternLine("....|15|--- .... ....|--- .... ....|--- .... ....", l, 2, true));
    // Read as hexadecimal, the same digits would give 21.
    EXPECT_EQ(l.Noise, 15);
    // The 48-character form: an envelope period given as a note.
    ASSERT_TRUE(ParsePatternLine("C-4|..|--- .... ....|--- .... ....|--- .... ....", l, 0, false));
    EXPECT_EQ(l.Envelope, NoteEnvelopePeriod(0, 36));
    ASSERT_TRUE(ParsePatternLine("---|..|--- .... ....|--- .... ....|--- .... ....", l, 0, false));
    EXPECT_EQ(l.Envelope, 0);
    // A release has no period, so it cannot stand in the envelope column.
    EXPECT_FALSE(ParsePatternLine("R--|..|--- .... ....|--- .... ....|--- .... ....", l, 0, false));
    EXPECT_EQ(FormatPatternLine(TPatternLine{}), EmptyLine);
}

TEST(TextModule, NoteTableHeaderSetsEnvelopeNotes) {
    TModule m;
    ASSERT_TRUE(Read("[Module]\nNoteTable=1\n[Ornament1]\n0\n[Sample1]\nT\n[Pattern0]\n"
                     "A-3|..|--- .... ....|--- .... ....|--- .... ....\n",
                     m)
                    .ok());
    // A-3 is 2 * 12 + 9 = 33. The header's table has to reach the line parser, since the period
    // depends on it.
    EXPECT_EQ(m.Patterns[0]->Items[0].Envelope, NoteEnvelopePeriod(1, 33));
}

TEST(TextModule, SampleLines) {
    TSample s;
    ParseSampleLines({"TNE +001^ -01_ F+ L", "tne -FFF_ +0F^ 3-", "garbage", ".N"}, s, false);
    // The garbage line counts as a tick, so the lines behind it keep their place.
    EXPECT_EQ(s.Length, 4);
    EXPECT_EQ(s.Loop, 0);
    // Copied by value, because s is parsed into again further down while a and b are still needed
    // for the formatting checks.
    const TSampleTick a = s.Items[0];
    EXPECT_TRUE(a.MixerTone && a.MixerNoise && a.EnvelopeEnabled);
    EXPECT_EQ(a.ToneShift, 1);
    EXPECT_TRUE(a.ToneAccumulation);
    EXPECT_EQ(a.EnvNoiseShift, -1);
    EXPECT_FALSE(a.EnvNoiseAccumulation);
    EXPECT_EQ(a.Amplitude, 15);
    EXPECT_TRUE(a.AmplitudeSliding && a.AmplitudeSlideUp);
    const TSampleTick b = s.Items[1];
    // Capital mask letters switch a flag on, and small ones leave it off.
    EXPECT_FALSE(b.MixerTone || b.MixerNoise || b.EnvelopeEnabled);
    EXPECT_EQ(b.ToneShift, -0xFFF);
    EXPECT_EQ(b.EnvNoiseShift, 15);
    EXPECT_TRUE(b.EnvNoiseAccumulation);
    EXPECT_TRUE(b.AmplitudeSliding && !b.AmplitudeSlideUp);
    EXPECT_EQ(s.Items[2], TSampleTick{});  // no mask character at all
    EXPECT_TRUE(s.Items[3].MixerNoise);     // runs out early: fields so far stand
    ParseSampleLines({"T.. +000_ +00_ 1_ L", "T.. +000_ +00_ 2_ L", "T.. +000_ +00_ 3_"}, s, false);
    EXPECT_EQ(s.Loop, 1);  // the last mark wins
    // Decimal noise: a digit in column 11 starts a two-digit decimal number.
    ParseSampleLines({".N. +000_ 12_ F_"}, s, true);
    EXPECT_EQ(s.Items[0].EnvNoiseShift, 12);
    EXPECT_EQ(FormatSampleTick(a, true), "TNE +001^ -01_ F+ L");
    EXPECT_EQ(FormatSampleTick(b, false), "... -FFF_ +0F^ 3-");
}

TEST(TextModule, OrnamentLines) {
    TOrnament o;
    ASSERT_TRUE(ParseOrnamentLine("0 , 12 , L-12", o));
    EXPECT_EQ(o.Length, 3);
    EXPECT_EQ(o.Loop, 2);
    EXPECT_EQ(o.Items[2], -12);
    EXPECT_EQ(FormatOrnament(o), "0,12,L-12");
    ASSERT_TRUE(ParseOrnamentLine("300,-129,+5", o));  // wraps modulo 256
    // Values are kept in 8 signed bits: 300 - 256 = 44 and -129 + 256 = 127.
    EXPECT_EQ(o.Items[0], 44);
    EXPECT_EQ(o.Items[1], 127);
    EXPECT_EQ(o.Items[2], 5);
    EXPECT_FALSE(ParseOrnamentLine("a,b", o));
    EXPECT_FALSE(ParseOrnamentLine("1,-", o));
    std::string many;
    for (int i = 0; i < 300; ++i) many += "1,";
    ASSERT_TRUE(ParseOrnamentLine(many, o));
    // Items past the 255th are dropped, and the line is still accepted.
    EXPECT_EQ(o.Length, 255);
}

TEST(TextModule, MissingInstrumentsReadBackEmpty) {
    TModule m = NewModule();
    // The reader refuses a file without patterns. Samples and ornaments need no such help, because
    // the writer puts out empty ones for those that are missing.
    EnsurePattern(m, 0);
    const std::string text = WriteTextModule(m);
    EXPECT_NE(text.find("PlayOrder=\r\n"), std::string::npos);
    EXPECT_EQ(text.find("Colors="), std::string::npos);
    TModule back;
    ASSERT_TRUE(Read(text, back).ok());
    EXPECT_EQ(back.Positions.Length, 0);
    ASSERT_TRUE(back.Ornaments[3]);
    EXPECT_EQ(back.Ornaments[3]->Length, 1);
    EXPECT_EQ(back.Ornaments[3]->Items[0], 0);
    ASSERT_TRUE(back.Samples[7]);
    EXPECT_EQ(back.Samples[7]->Length, 1);
    EXPECT_EQ(back.Samples[7]->Items[0], TSampleTick{});
}

TEST(TextModule, PairsShareTheInfo) {
    const std::string one = File("ShowInfo=1") + "[Info]\n Line one\nLine two \n[/Info]\n";
    // The second module has neither info nor ShowInfo of its own, so what it shows below comes
    // from the first. The third has no sections at all and yet does not fail the load, unlike an
    // incomplete second one.
    const std::string text = one + "[Module]\nTitle=second\n[Ornament1]\n0\n[Sample1]\nT\n[Pattern1]\n" + EmptyLine +
                             "\n[Module]\nTitle=third\n";
    TModule m;
    TTextReadResult r = Read(text, m);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(m.Info, "Line one\nLine two");
    ASSERT_TRUE(r.Second);
    EXPECT_EQ(r.Second->Title, "second");
    EXPECT_EQ(r.Second->Info, m.Info);
    EXPECT_TRUE(r.Second->ShowInfo);
    // A failing second module fails the load.
    EXPECT_EQ(Read(one + "[Module]\n", m).Code, TextNoOrnaments);
}

// Builds the same module for the same seed. Values are taken with a plain remainder, because the
// standard fixes the numbers of mt19937 but not those of its distributions. The ranges stay inside
// what the text can hold, for instance a speed of 1 to 255, as 0 is refused.
TModule RandomModule(uint32_t seed) {
    std::mt19937 rng(seed);
    auto R = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    TModule m = NewModule();
    // The control character and the blanks around the author do not survive the text. They are
    // here to show the writer's cleaning, which the round trip checks separately from the music.
    m.Title = "Random \x01title";
    m.Author = "  someone  ";
    m.Info = "multi\r\nline";
    m.NoteTable = static_cast<uint8_t>(R(5));
    m.Speed = static_cast<uint8_t>(1 + R(255));
    m.FeaturesLevel = R(3);
    m.Positions.Length = 1 + R(256);
    // The loop is drawn below the length, so the length has to be set first. Samples and ornaments
    // follow the same order.
    m.Positions.Loop = R(m.Positions.Length);
    // Entries past the length keep their defaults, because the text has no place to carry random
    // values there.
    for (int i = 0; i < m.Positions.Length; ++i) {
        m.Positions.Value[static_cast<std::size_t>(i)] = R(85);
        m.Positions.Colors[static_cast<std::size_t>(i)] = R(14);
    }
    for (int n = 0; n <= MaxPatternNumber; ++n) {
        TPattern& p = EnsurePattern(m, n);
        p.Length = 1 + R(256);
        for (int i = 0; i < p.Length; ++i) {
            TPatternLine& l = p.Items[static_cast<std::size_t>(i)];
            l.Envelope = static_cast<uint16_t>(rng());
            l.Noise = static_cast<uint8_t>(R(32));
            for (TChannelLine& c : l.Channel) {
                // Gives -2 to 95: the notes from 0 on and two values below them.
                c.Note = static_cast<int8_t>(R(98) - 2);
                c.Sample = static_cast<uint8_t>(R(32));
                c.Ornament = static_cast<uint8_t>(R(16));
                c.Volume = static_cast<uint8_t>(R(16));
                c.EnvelopeType = static_cast<uint8_t>(R(16));
                c.Command = static_cast<uint8_t>(R(16));
                c.CommandDelay = static_cast<uint8_t>(R(16));
                c.CommandParam = static_cast<uint8_t>(R(256));
            }
        }
    }
    for (int n = 1; n <= MaxSampleNumber; ++n) {
        TSample& s = m.Samples[n].emplace();
        s.Length = static_cast<uint8_t>(1 + R(64));
        s.Loop = static_cast<uint8_t>(R(s.Length));
        for (int t = 0; t < s.Length; ++t) {
            TSampleTick& k = s.Items[static_cast<std::size_t>(t)];
            k.ToneShift = static_cast<int16_t>(rng());
            k.ToneAccumulation = R(2);
            k.Amplitude = static_cast<uint8_t>(R(16));
            k.AmplitudeSliding = R(2);
            // The text has one character for the slide, so an upward direction without sliding
            // could not be written and would be lost.
            k.AmplitudeSlideUp = k.AmplitudeSliding && R(2);
            k.EnvelopeEnabled = R(2);
            k.EnvNoiseAccumulation = R(2);
            k.EnvNoiseShift = static_cast<int8_t>(R(32) - 16);
            k.MixerTone = R(2);
            k.MixerNoise = R(2);
        }
    }
    for (int n = 1; n <= MaxOrnamentNumber; ++n) {
        TOrnament& o = m.Ornaments[n].emplace();
        o.Length = 1 + R(255);
        o.Loop = R(o.Length);
        for (int i = 0; i < o.Length; ++i) o.Items[static_cast<std::size_t>(i)] = static_cast<int8_t>(rng());
    }
    return m;
}

TEST(TextModule, WriteReadWriteIsByteIdentical) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        TModule a = RandomModule(seed);
        TModule b = RandomModule(seed + 100);
        const std::string text = WriteTextModuleFile(a, &b);
        EXPECT_EQ(text.find("\n\n"), std::string::npos);  // CR LF only
        TModule back;
        TTextReadResult r = Read(text, back);
        ASSERT_TRUE(r.ok()) << r.Message();
        ASSERT_TRUE(r.Second);
        // The texts are compared and not the whole modules, since title and author have changed in
        // the first writing. From then on nothing may change.
        EXPECT_EQ(WriteTextModuleFile(back, &*r.Second), text);
        // The music itself survives exactly.
        EXPECT_EQ(back.Patterns, a.Patterns);
        EXPECT_EQ(back.Positions, a.Positions);
        EXPECT_EQ(back.Samples, a.Samples);
        EXPECT_EQ(back.Ornaments, a.Ornaments);
        EXPECT_EQ(r.Second->Patterns, b.Patterns);
        EXPECT_EQ(back.Title, "Random  title");
        EXPECT_EQ(back.Author, "someone");
    }
}

TEST(TextModule, LineEndsOfEveryKind) {
    const std::string lf = File("Speed=7");
    std::string crlf, cr;
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    for (const std::string& t : {lf, crlf, cr}) {
        TModule m;
        ASSERT_TRUE(Read(t, m).ok());
        EXPECT_EQ(m.Speed, 7);
    }
    TModule m;
    EXPECT_EQ(Read("[Module]\r\n\r\nSpeed=0\r\n", m).Line, 3);
}

TEST(TextModule, DemoSongsReadAndWriteBackUnchanged) {
    // Without songs the loop would check nothing and the test would still pass.
    ASSERT_FALSE(DemoSongs().empty());
    for (const TResource& r : DemoSongs()) {
        TModule m;
        TTextReadResult res = Read(std::string(r.Data), m);
        ASSERT_TRUE(res.ok()) << r.Name << ": " << res.Message();
        EXPECT_EQ(WriteTextModuleFile(m, res.Second ? &*res.Second : nullptr), r.Data) << r.Name;
    }
}

TEST(TextModule, HostileInputNeverBreaksTheReader) {
    std::mt19937 rng(7);
    const std::string base(DemoSongs().front().Data);
    // The results do not matter here: a damaged text may be read or refused, and the test is that
    // the call returns.
    for (int i = 0; i < 300; ++i) {
        std::string t = base.substr(0, rng() % base.size());
        for (int k = 0; k < 20; ++k) t[rng() % t.size()] = static_cast<char>(rng());
        TModule m;
        (void)Read(t, m);
    }
    std::string noise(5000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    TModule m;
    EXPECT_FALSE(Read(noise, m).ok());
    EXPECT_FALSE(Read("[Module]\n" + std::string(1 << 20, 'x'), m).ok());
}

}  // namespace
}  // namespace brisko

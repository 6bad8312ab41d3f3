/*
 * Pins the PT3 compiler's output in two ways. Some tests follow the header's offsets to a channel
 * stream and compare its literal bytes; others compile a module, read it back and compare the
 * models, which shows what survives the trip. A typical test takes the small module from Song(),
 * edits a few cells through Cell() and compiles it. Brace lists for cells run note, sample,
 * ornament, volume, envelope, command, delay, parameter.
 */
#include <gtest/gtest.h>

#include "formats/pt3.h"
#include "model/notetables.h"
#include "pt3_builder.h"

namespace brisko {
namespace {

using test::TBytes;

// Words are stored low byte first: 0x34 0x12 reads as 0x1234. Nothing checks the index against the
// size.
std::size_t Word(const TBytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

// Offset of a channel stream of a (renumbered) pattern.
std::size_t StreamAt(const TBytes& b, int pattern, int channel) {
    // The word at 103 is the offset of the pattern table, whose entries are three words, one for
    // each channel. Pattern 1, channel 2 is thus read at table + 6 + 4.
    return Word(b, Word(b, 103) + 6 * static_cast<std::size_t>(pattern) + 2 * static_cast<std::size_t>(channel));
}

// Only the start of a stream is known, so a count past its closing 0x00 would run into whatever
// follows.
TBytes StreamBytes(const TBytes& b, int pattern, int channel, std::size_t count) {
    const std::size_t at = StreamAt(b, pattern, channel);
    return TBytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// One position, one pattern of `length` lines, sample 1 and ornament 1.
TModule Song(int length = 64) {
    // Position 0 keeps its default value, which the tests rely on to mean pattern 0. The sample
    // and the ornament exist but no line names them yet.
    TModule m = NewModule();
    m.Title = "Song";
    m.Positions.Length = 1;
    EnsurePattern(m, 0).Length = length;
    m.Samples[1].emplace();
    m.Ornaments[1].emplace();
    return m;
}

TChannelLine& Cell(TModule& m, int line, int channel = 0, int pattern = 0) {
    return m.Patterns[pattern]->Items[static_cast<std::size_t>(line)].Channel[static_cast<std::size_t>(channel)];
}

// EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. After a
// failed compile the caller still runs on with whatever bytes came back.
TBytes Compiled(const TModule& m) {
    const TPT3Compiled c = CompilePT3(m);
    EXPECT_TRUE(c.Ok) << c.Error;
    return c.Bytes;
}

// The texts are exactly 30 characters long, the size of the field. The native flag changes the
// text at level 1 alone, so at levels 0 and 2 it cannot be read back.
TEST(PT3Write, HeaderTexts) {
    struct Case {
        int level;
        bool native;
        const char* text;
    };
    const Case cases[] = {
        {0, false, "ProTracker 3.5 compilation of "}, {0, true, "ProTracker 3.5 compilation of "},
        {1, false, "ProTracker 3.6 compilation of "}, {1, true, "Brisko Tracker II 1.0 module: "},
        {2, false, "ProTracker 3.7 compilation of "}, {2, true, "ProTracker 3.7 compilation of "},
    };
    for (const Case& c : cases) {
        TModule m = Song();
        m.FeaturesLevel = c.level;
        m.NativeHeader = c.native;
        const TBytes b = Compiled(m);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 30), c.text);
        // And the reader gives the same level and style back.
        const TModule back = *test::Recompiled(m);
        EXPECT_EQ(back.FeaturesLevel, c.level);
        EXPECT_EQ(back.NativeHeader, c.native && c.level == 1);
    }
}

// The fields have fixed places: title in bytes 30 to 61, " by " in 62 to 65, author in 66 to 98.
// "Composer" has 8 letters, so 25 spaces fill the 33 bytes.
TEST(PT3Write, TitleAndAuthorFields) {
    TModule m = Song();
    m.Title = std::string(32, 'T');
    m.Author = "Composer";
    m.NoteTable = 4;
    m.Speed = 9;
    TBytes b = Compiled(m);
    EXPECT_EQ(std::string(b.begin() + 30, b.begin() + 62), std::string(32, 'T'));
    EXPECT_EQ(std::string(b.begin() + 62, b.begin() + 66), " by ");
    EXPECT_EQ(std::string(b.begin() + 66, b.begin() + 99), "Composer" + std::string(25, ' '));
    EXPECT_EQ(b[99], 4);
    EXPECT_EQ(b[100], 9);
    // 40 characters for a field of 32: the last 8 are cut, and " by " stays at 62.
    m.Title = std::string(32, 'x') + "CUT OFF!";
    b = Compiled(m);
    EXPECT_EQ(std::string(b.begin() + 30, b.begin() + 66), std::string(32, 'x') + " by ");
}

// New numbers follow the old numbers in ascending order, not the first appearance in the
// positions: 0, 5 and 9 become 0, 1 and 2.
TEST(PT3Write, PatternsAreRenumberedInTheirOrder) {
    TModule m = Song();
    m.Positions.Length = 4;
    m.Positions.Value[0] = 5;
    m.Positions.Value[1] = 0;
    m.Positions.Value[2] = 9;
    m.Positions.Value[3] = 5;
    m.Positions.Loop = 2;
    EnsurePattern(m, 5);
    EnsurePattern(m, 9);
    Cell(m, 0, 0, 9).Note = 40;
    const TBytes b = Compiled(m);
    EXPECT_EQ(b[101], 4);
    EXPECT_EQ(b[102], 2);
    // A position is stored as three times its new pattern number: 5, 0, 9, 5 become 1, 0, 2, 1 and
    // then 3, 0, 6, 3. 0xFF closes the list, and the pattern table follows at 201 + 4 + 1 = 206.
    EXPECT_EQ(TBytes(b.begin() + 201, b.begin() + 206), (TBytes{3, 0, 6, 3, 0xFF}));
    EXPECT_EQ(Word(b, 103), 4u + 202u);
    const TModule back = *test::Recompiled(m);
    EXPECT_EQ(back.Positions.Value[0], 1);
    EXPECT_EQ(back.Positions.Value[2], 2);
    EXPECT_EQ(back.Patterns[2]->Items[0].Channel[0].Note, 40);
    EXPECT_FALSE(back.Patterns[5]);
}

// Streams are shared by content, across patterns and across channels, so patching one in a
// compiled file also changes the other places that point to it.
TEST(PT3Write, EqualStreamsAreStoredOnce) {
    TModule m = Song();
    m.Positions.Length = 2;
    m.Positions.Value[1] = 1;
    EnsurePattern(m, 1);
    Cell(m, 0, 0, 0).Note = 30;
    Cell(m, 0, 0, 1).Note = 30;  // channel A equal in both patterns
    Cell(m, 3, 1, 1).Note = 31;  // channel B differs
    const TBytes b = Compiled(m);
    EXPECT_EQ(StreamAt(b, 0, 0), StreamAt(b, 1, 0));
    EXPECT_NE(StreamAt(b, 0, 1), StreamAt(b, 1, 1));
    // Empty channels share one stream too.
    EXPECT_EQ(StreamAt(b, 0, 1), StreamAt(b, 0, 2));
    EXPECT_EQ(StreamAt(b, 0, 2), StreamAt(b, 1, 2));
}

TEST(PT3Write, MissingPatternIsAnEmpty64LinePattern) {
    TModule m = Song();
    m.Positions.Length = 2;
    m.Positions.Value[1] = 7;  // not in the record
    const TBytes b = Compiled(m);
    // An empty channel is still one group: 0xB1 0x40 makes it last 64 lines, 0xD0 closes it
    // without a note, and 0x00 ends the stream.
    EXPECT_EQ(StreamBytes(b, 1, 0, 4), (TBytes{0xB1, 0x40, 0xD0, 0x00}));
    EXPECT_EQ(StreamAt(b, 1, 0), StreamAt(b, 1, 2));
}

// A sample counts as used when a line with a note names it. A used number that the module lacks
// still gets a minimal silent body, so that its offset leads somewhere; offset 0 marks an
// instrument left out.
TEST(PT3Write, UsedAndUnusedInstruments) {
    TModule m = Song();
    m.Samples[3].emplace().Length = 2;
    Cell(m, 0).Note = 20;
    Cell(m, 0).Sample = 5;  // no sample 5 in the record
    Cell(m, 4).Note = 21;
    Cell(m, 4).Sample = 3;
    Cell(m, 4).Ornament = 2;  // no ornament 2 either
    Cell(m, 8).Sample = 1;    // no note: not a use of sample 1
    const TBytes b = Compiled(m);
    const std::size_t silent = Word(b, 105 + 2 * 5);
    ASSERT_NE(silent, 0u);
    EXPECT_EQ(
        TBytes(b.begin() + static_cast<std::ptrdiff_t>(silent), b.begin() + static_cast<std::ptrdiff_t>(silent + 6)),
        (TBytes{0x00, 0x01, 0x01, 0x90, 0x00, 0x00}));
    EXPECT_NE(Word(b, 105 + 2 * 3), 0u);
    // Channel A's first note names sample 5. Without a number it would play sample 1 and bring
    // that into the file.
    EXPECT_EQ(Word(b, 105 + 2 * 1), 0u);
    EXPECT_EQ(Word(b, 105 + 2 * 2), 0u);
    const std::size_t orn0 = Word(b, 169);
    EXPECT_EQ(TBytes(b.begin() + static_cast<std::ptrdiff_t>(orn0), b.begin() + static_cast<std::ptrdiff_t>(orn0 + 3)),
              (TBytes{0x00, 0x01, 0x00}));
    const std::size_t orn2 = Word(b, 169 + 2 * 2);
    EXPECT_EQ(TBytes(b.begin() + static_cast<std::ptrdiff_t>(orn2), b.begin() + static_cast<std::ptrdiff_t>(orn2 + 3)),
              (TBytes{0x00, 0x01, 0x00}));
    EXPECT_EQ(Word(b, 169 + 2 * 1), 0u);
    // Samples and then ornaments close the file.
    EXPECT_LT(silent, orn0);
    EXPECT_EQ(b.size(), orn2 + 3);
}

TEST(PT3Write, SkipCounts) {
    // 256 lines, only line 0 set: one group of 256 lines, written as 0.
    TModule m = Song(256);
    Cell(m, 0).Note = 48;
    TBytes b = Compiled(m);
    // A group covers its own line and the empty ones after it. 256 does not fit the count byte and
    // wraps to 0. The note byte is 0x50 plus the note number.
    EXPECT_EQ(StreamBytes(b, 0, 0, 4), (TBytes{0xB1, 0x00, 0x50 + 48, 0x00}));

    // A count repeated by the next group is not written again.
    m = Song(6);
    // Three groups of 2 lines; the last one counts to the end of the pattern, 6 - 4 = 2.
    Cell(m, 0).Note = 1;
    Cell(m, 2).Note = 2;
    Cell(m, 4).Note = 3;
    b = Compiled(m);
    EXPECT_EQ(StreamBytes(b, 0, 0, 6), (TBytes{0xB1, 0x02, 0x51, 0x52, 0x53, 0x00}));
}

TEST(PT3Write, EnvelopesOrnamentsAndSamplesInOneGroup) {
    TModule m = Song();
    m.Samples[2].emplace();
    TPatternLine& l0 = m.Patterns[0]->Items[0];
    l0.Envelope = 0x0123;
    l0.Channel[0] = {40, 2, 1, 12, 8, 0, 0, 0};  // note, sample, ornament, volume, envelope 8
    TPatternLine& l1 = m.Patterns[0]->Items[1];
    l1.Channel[0] = {41, 1, 3, 0, 15, 0, 0, 0};  // envelope off with a new ornament and sample
    m.Ornaments[3].emplace();
    const TBytes b = Compiled(m);
    EXPECT_EQ(StreamBytes(b, 0, 0, 15), (TBytes{0x18, 0x01, 0x23, 0x04, 0x41, 0xCC, 0xB1, 0x01, 0x50 + 40,  //
                                                0xF3, 0x02, 0xB1, 0x3F, 0x50 + 41, 0x00}));
    const TModule back = *test::Recompiled(m);
    EXPECT_EQ(back.Patterns[0]->Items[0], l0);
    EXPECT_EQ(back.Patterns[0]->Items[1], l1);
}

// The command code opens the group, but its parameters come after the note byte. Commands 1 and 2
// share a code, as do 9 and 10, and differ by the sign of a 16-bit step: command 2 with 5 writes
// -5 as 0xFB 0xFF. Command 6 splits 0x23 into the bytes 2 and 3.
TEST(PT3Write, CommandsAndTheirParameters) {
    struct Case {
        TChannelLine cell;
        TBytes bytes;  // the group
    };
    const Case cases[] = {
        {{30, 0, 0, 0, 0, 1, 2, 5}, {0x01, 0xB1, 0x40, 0x50 + 30, 0x02, 0x05, 0x00}},
        {{30, 0, 0, 0, 0, 2, 2, 5}, {0x01, 0xB1, 0x40, 0x50 + 30, 0x02, 0xFB, 0xFF}},
        {{30, 0, 0, 0, 0, 4, 0, 7}, {0x03, 0xB1, 0x40, 0x50 + 30, 0x07}},
        {{30, 0, 0, 0, 0, 5, 0, 8}, {0x04, 0xB1, 0x40, 0x50 + 30, 0x08}},
        {{30, 0, 0, 0, 0, 6, 0, 0x23}, {0x05, 0xB1, 0x40, 0x50 + 30, 0x02, 0x03}},
        {{30, 0, 0, 0, 0, 9, 4, 3}, {0x08, 0xB1, 0x40, 0x50 + 30, 0x04, 0x03, 0x00}},
        {{30, 0, 0, 0, 0, 10, 4, 3}, {0x08, 0xB1, 0x40, 0x50 + 30, 0x04, 0xFD, 0xFF}},
        {{30, 0, 0, 0, 0, 11, 0, 6}, {0x09, 0xB1, 0x40, 0x50 + 30, 0x06}},
        {{30, 0, 0, 0, 0, 11, 0, 0}, {0xB1, 0x40, 0x50 + 30, 0x00}},  // speed 0 is no command
        {{30, 0, 0, 0, 0, 7, 0, 1}, {0xB1, 0x40, 0x50 + 30, 0x00}},   // nor is 7
    };
    for (const Case& c : cases) {
        TModule m = Song();
        Cell(m, 0) = c.cell;
        const TBytes b = Compiled(m);
        EXPECT_EQ(StreamBytes(b, 0, 0, c.bytes.size()), c.bytes) << int{c.cell.Command};
    }
}

TEST(PT3Write, PortamentoCarriesTheDistanceStillToGo) {
    TModule m = Song();
    Cell(m, 0).Note = 36;                         // C-4
    Cell(m, 1) = {38, 0, 0, 0, 0, 3, 1, 10};      // D-4, portamento: delay 1, step 10
    Cell(m, 3) = {NoNote, 0, 0, 0, 0, 3, 1, 10};  // on without a note (features level 1)
    const int distance = NoteToPeriod(m.NoteTable, 38) - NoteToPeriod(m.NoteTable, 36);
    ASSERT_LT(distance, -20);
    const TBytes b = Compiled(m);
    const TBytes a = StreamBytes(b, 0, 0, 22);
    // The distance is written without its sign, low byte first. The direction is in the step,
    // where -10 is 0xF6 0xFF.
    const uint8_t d0 = static_cast<uint8_t>(-distance), d1 = static_cast<uint8_t>(-distance >> 8);
    // Lines 1 and 2 each take one step of 10 off the distance.
    const int rest = -(distance + 20);
    const uint8_t r0 = static_cast<uint8_t>(rest), r1 = static_cast<uint8_t>(rest >> 8);
    EXPECT_EQ(a, (TBytes{0xB1, 0x01, 0x50 + 36,                                       //
                         0x02, 0xB1, 0x02,      0x50 + 38, 0x01, d0, d1, 0xF6, 0xFF,  //
                         0x02, 0xB1, 0x3D,      0xD0,      0x01, r0, r1, 0xF6, 0xFF, 0x00}));
    // At features level 0 a portamento needs a note.
    m.FeaturesLevel = 0;
    const TModule back = *test::Recompiled(m);
    EXPECT_EQ(back.Patterns[0]->Items[3].Channel[0].Command, 0);
    EXPECT_EQ(back.Patterns[0]->Items[1].Channel[0].Command, 3);
}

// The player starts every channel on sample 1: a first note without a sample
// number plays it, so sample 1 goes into the file although no line names it.
TEST(PT3Write, SampleOneIsWrittenForAFirstNoteWithoutSampleNumber) {
    TModule m = Song();
    // Amplitude 15 tells the module's own sample from the silent body written for an absent one.
    m.Samples[1]->Items[0].Amplitude = 15;
    m.Samples[2].emplace();
    Cell(m, 0, 1).Note = 30;  // channel B: no sample number
    Cell(m, 4, 0) = {30, 2, 0, 0, 0, 0, 0, 0};
    const TBytes b = Compiled(m);
    EXPECT_NE(Word(b, 105 + 2), 0u);
    const TModule back = *test::Recompiled(m);
    ASSERT_TRUE(back.Samples[1]);
    EXPECT_EQ(*back.Samples[1], *m.Samples[1]);
    // A release counts as a first note as well; a first note with a sample does not.
    Cell(m, 0, 1) = {NoteRelease, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_NE(Word(Compiled(m), 105 + 2), 0u);
    Cell(m, 0, 1) = {30, 2, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Word(Compiled(m), 105 + 2), 0u);
}

TEST(PT3Write, TwoHundredFiftySixPositionsAreAllWritten) {
    TModule m = Song();
    m.Positions.Length = 256;
    for (int i = 0; i < 256; ++i) m.Positions.Value[static_cast<std::size_t>(i)] = i % 2;
    EnsurePattern(m, 1);
    Cell(m, 0, 0, 1).Note = 50;
    m.Positions.Loop = 255;
    const TBytes b = Compiled(m);
    // One byte cannot hold 256, so the count wraps to 0, yet the list is not cut: its end mark is
    // at 201 + 256 = 457 and the pattern table at 458.
    EXPECT_EQ(b[101], 0);  // the count's low byte
    EXPECT_EQ(b[201 + 256], 0xFF);
    EXPECT_EQ(Word(b, 103), 256u + 202u);
    const TModule back = *test::Recompiled(m);
    EXPECT_EQ(back.Positions.Length, 256);
    EXPECT_EQ(back.Positions.Value[255], 1);
    EXPECT_EQ(back.Positions.Loop, 255);
}

// The volume changes on each line, so a cell costs at least a volume byte and a note byte: 85 x 3
// x 256 x 2 = 130560 bytes, more than 16-bit offsets can reach.
TEST(PT3Write, TooLargeFailsWithTheSizeMessage) {
    TModule m = NewModule();
    m.Positions.Length = 85;
    // 85 patterns of 256 lines whose every line differs in every channel.
    for (int p = 0; p < 85; ++p) {
        m.Positions.Value[static_cast<std::size_t>(p)] = p;
        TPattern& pat = EnsurePattern(m, p);
        pat.Length = 256;
        // No two streams are equal, so sharing saves nothing: channel B of pattern 0 has the notes
        // of channel A of pattern 1, but its volumes are shifted by one.
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                pat.Items[static_cast<std::size_t>(i)].Channel[static_cast<std::size_t>(c)] = {
                    static_cast<int8_t>((i + p + c) % 96), 0, 0, static_cast<uint8_t>(1 + (i + c) % 15), 0, 0, 0, 0};
    }
    const TPT3Compiled c = CompilePT3(m);
    EXPECT_FALSE(c.Ok);
    EXPECT_EQ(c.Error, PT3SizeLimitMessage);
}

// Everything a PT3 file can hold comes back as it was.
TEST(PT3Write, ModulesComeBackUnchanged) {
    TModule m = Song();
    m.Title = "Round trip";
    m.Author = "Tests";
    m.NoteTable = 1;
    m.Speed = 5;
    m.FeaturesLevel = 2;
    // At level 2 the header has no native form, and true would come back as false.
    m.NativeHeader = false;
    m.Positions.Length = 3;
    m.Positions.Value[1] = 2;
    m.Positions.Value[2] = 0;
    m.Positions.Loop = 1;
    TSample& s = m.Samples[1].emplace();
    s.Length = 3;
    s.Loop = 1;
    s.Items[0] = {-300, true, 12, true, false, true, true, -16, true, false};
    s.Items[1] = {7, false, 3, true, true, false, false, 15, false, true};
    s.Items[2] = {0, false, 0, false, false, false, false, 0, true, true};
    m.Samples[31].emplace().Length = 64;
    TOrnament& o = m.Ornaments[15].emplace();
    o.Length = 255;
    o.Loop = 200;
    for (int i = 0; i < 255; ++i) o.Items[static_cast<std::size_t>(i)] = static_cast<int8_t>(i - 128);
    m.Ornaments[1]->Length = 2;
    m.Ornaments[1]->Items[1] = -12;

    TPattern& p = *m.Patterns[0];
    p.Length = 40;
    p.Items[0].Channel[0] = {24, 1, 1, 15, 0, 11, 0, 4};
    // Naming sample 31 and ornament 15 on a line is what brings them into the file.
    p.Items[0].Channel[1] = {36, 31, 15, 8, 10, 0, 0, 0};
    p.Items[0].Envelope = 0x0456;
    p.Items[0].Noise = 5;
    p.Items[1].Channel[2] = {60, 1, 0, 3, 15, 6, 0, 0x21};
    p.Items[2].Noise = 5;
    p.Items[3].Channel[1] = {NoteRelease, 0, 0, 0, 0, 0, 0, 0};
    p.Items[3].Noise = 31;
    p.Items[5].Channel[0] = {25, 0, 0, 0, 0, 1, 3, 0x40};
    p.Items[6].Channel[0] = {26, 0, 0, 0, 0, 2, 0, 0x41};
    p.Items[7].Channel[0] = {27, 0, 0, 0, 0, 3, 2, 0x10};
    p.Items[8].Channel[0] = {NoNote, 0, 0, 0, 0, 3, 2, 0x10};
    p.Items[9].Channel[2] = {NoNote, 0, 0, 0, 14, 9, 1, 2};
    p.Items[9].Envelope = 0xFFFF;
    p.Items[10].Channel[2] = {NoNote, 0, 0, 0, 0, 10, 1, 2};
    p.Items[11].Channel[1] = {70, 0, 0, 0, 0, 4, 0, 9};
    p.Items[12].Channel[1] = {71, 0, 0, 0, 0, 5, 0, 3};
    p.Items[39].Channel[0] = {95, 0, 0, 1, 0, 0, 0, 0};
    TPattern& q = EnsurePattern(m, 2);
    q.Length = 1;
    q.Items[0].Channel[2] = {0, 1, 0, 0, 0, 0, 0, 0};
    m.Samples[31]->Items[63].Amplitude = 1;
    m.Samples[20].emplace();  // named by no line
    m.Ornaments[7].emplace();

    const std::optional<TModule> back = test::Recompiled(m);
    ASSERT_TRUE(back);
    TModule expected = m;
    // The copy has to come before slot 2 is reset.
    expected.Patterns[1].emplace(*expected.Patterns[2]);  // renumbered 0, 2 -> 0, 1
    expected.Patterns[2].reset();
    expected.Positions.Value[1] = 1;
    expected.Samples[20].reset();
    expected.Ornaments[7].reset();
    EXPECT_TRUE(back->sameContent(expected));
    // sameContent answers only yes or no; this loop names the pattern and line that differ. Slot 2
    // is empty by now and is skipped. Lines past a pattern's length are compared too, so stray
    // cells there show up.
    for (int n = 0; n <= 2; ++n) {
        if (!expected.Patterns[n] || !back->Patterns[n]) continue;
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(back->Patterns[n]->Items[static_cast<std::size_t>(i)],
                      expected.Patterns[n]->Items[static_cast<std::size_t>(i)])
                << "pattern " << n << " line " << i;
    }
    EXPECT_EQ(back->Samples, expected.Samples);
    EXPECT_EQ(back->Ornaments, expected.Ornaments);
}

TEST(PT3Write, WhatPT3CannotHoldIsDropped) {
    TModule m = Song();
    m.Ornaments[2].emplace();
    TPattern& p = *m.Patterns[0];
    p.Items[0].Channel[0] = {20, 1, 2, 9, 0, 0, 0, 0};
    p.Items[1].Channel[0] = {NoNote, 1, 0, 9, 0, 0, 0, 0};       // sample without a note, repeated volume
    p.Items[2].Envelope = 0x0100;                                // a period without an envelope type
    p.Items[3].Channel[0] = {21, 0, 2, 0, 0, 7, 1, 1};           // repeated ornament, command 7
    p.Items[4].Channel[0] = {NoteRelease, 0, 0, 0, 0, 3, 1, 1};  // portamento on a release
    const TModule back = *test::Recompiled(m);
    const TPattern& b = *back.Patterns[0];
    EXPECT_EQ(b.Items[0], p.Items[0]);
    EXPECT_EQ(b.Items[1], TPatternLine{});
    EXPECT_EQ(b.Items[2], TPatternLine{});
    EXPECT_EQ(b.Items[3].Channel[0], (TChannelLine{21, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(b.Items[4].Channel[0], (TChannelLine{NoteRelease, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PT3Write, TurboSoundFooterLayout) {
    // Two pairs of a four-letter tag and a size, then "02TS". The explicit length is needed
    // because the text contains a zero byte. The literal is split before "02TS" because the \x00
    // escape would otherwise take in the digits 0 and 2.
    EXPECT_EQ(test::AsText(TurboSoundFooter("PT3!", 0x1234, "STC!", 0x0056)), std::string("PT3!\x34\x12STC!\x56\x00"
                                                                                          "02TS",
                                                                                          16));
}

}  // namespace
}  // namespace brisko

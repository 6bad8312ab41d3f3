// The pieces every importer shares: the channel countdown model, pattern
// numbering, and the instrument conversions.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/importcommon.h"

namespace brisko::import {
namespace {

// A minimal format: 0x00..0x5F note, 0x80..0xBF skip value, 0xE0 empty
// line, 0xF0 release, 0xFF (channel A, first byte) end of the pattern,
// 0xC0 a modifier with one parameter byte that goes to the row's noise.
class TToyDecoder final : public TChannelDecoder {
public:
    bool EndsPattern(uint8_t code) const override { return code == 0xFF; }
    TGroupEnd Apply(TGroup& g, uint8_t code) override { return ApplyCode(*this, Codes, g, code); }

private:
    TGroupEnd Note(TGroup& g, uint8_t code) {
        g.Cell.Note = static_cast<int8_t>(code);
        return TGroupEnd::Note;
    }
    TGroupEnd Skip(TGroup& g, uint8_t code) {
        g.Skip = code - 0x80;
        return TGroupEnd::None;
    }
    TGroupEnd Param(TGroup& g, uint8_t) {
        g.Row.Noise = g.In.Byte() & 31;
        return TGroupEnd::None;
    }
    TGroupEnd Empty(TGroup&, uint8_t) { return TGroupEnd::Empty; }
    TGroupEnd Release(TGroup& g, uint8_t) {
        g.Cell.Note = NoteRelease;
        return TGroupEnd::Release;
    }
    static constexpr TCode<TToyDecoder> Codes[] = {
        {0x00, 0x5F, &TToyDecoder::Note},  {0x80, 0xBF, &TToyDecoder::Skip}, {0xC0, 0xC0, &TToyDecoder::Param},
        {0xE0, 0xE0, &TToyDecoder::Empty}, {0xF0, 0xF0, &TToyDecoder::Release},
    };
};

TModuleBuffer Buffer(std::initializer_list<std::pair<std::size_t, std::vector<uint8_t>>> parts) {
    TModuleBuffer buf;
    for (const auto& [at, bytes] : parts) std::memcpy(&buf.Bytes[at], bytes.data(), bytes.size());
    buf.Length = 0x400;
    return buf;
}

TEST(ChannelCountdown, SkipValueLeavesThatManyEmptyLinesAndCarriesOver) {
    const TModuleBuffer buf = Buffer({
        {0x100, {0x82, 0x10, 0x11, 0x80, 0x12, 0xFF}},  // skip 2: lines 0, 3, 6; then skip 0: the end on line 7
        {0x200, {0x10, 0x81, 0x20, 0xE0}},              // skip 0 at first: lines 0, 1 (skip 1), 3
        {0x300, {0xC0, 0x05, 0xF0}},                    // a parameter byte, release on line 0
    });
    TToyDecoder dec;
    const TPattern p = DecodePattern(buf, {0x100, 0x200, 0x300}, dec);
    EXPECT_EQ(p.Length, 7);
    const auto note = [&](int line, int ch) { return p.Items[static_cast<std::size_t>(line)].Channel[static_cast<std::size_t>(ch)].Note; };
    EXPECT_EQ(note(0, 0), 0x10);
    EXPECT_EQ(note(1, 0), NoNote);
    EXPECT_EQ(note(3, 0), 0x11);
    EXPECT_EQ(note(6, 0), 0x12);
    EXPECT_EQ(note(0, 1), 0x10);
    EXPECT_EQ(note(1, 1), 0x20);
    EXPECT_EQ(note(2, 1), NoNote);
    EXPECT_EQ(note(0, 2), NoteRelease);
    EXPECT_EQ(p.Items[0].Noise, 5);
    // Channel C's later groups are the zeros after its data: notes 0 on every line.
    EXPECT_EQ(note(1, 2), 0);
}

TEST(ChannelCountdown, PatternWithoutEndMarkerHas256Lines) {
    const TModuleBuffer buf = Buffer({{0x100, {0xBF, 0x30}}});  // skip 63
    TToyDecoder dec;
    const TPattern p = DecodePattern(buf, {0x100, 0x100, 0x100}, dec);
    EXPECT_EQ(p.Length, 256);
    EXPECT_EQ(p.Items[0].Channel[0].Note, 0x30);
    EXPECT_EQ(p.Items[64].Channel[0].Note, 0);  // the zero after the data
}

TEST(ChannelCountdown, StoredLengthNeedsNoEndMarker) {
    const TModuleBuffer buf = Buffer({{0x100, {0x81, 0x10, 0xFF, 0x11}}});
    TToyDecoder dec;
    const TPattern p = DecodePattern(buf, {0x100, 0x100, 0x100}, dec, nullptr, 5);
    EXPECT_EQ(p.Length, 5);
    EXPECT_EQ(p.Items[2].Channel[0].Note, 0x11);  // 0xFF is no end here
    EXPECT_EQ(p.Items[4].Channel[0].Note, 0);
    EXPECT_EQ(p.Items[5].Channel[0].Note, NoNote);
}

TEST(ChannelCountdown, EndMarkerOnlyCountsInChannelAAtAGroupStart) {
    const TModuleBuffer buf = Buffer({
        {0x100, {0x10, 0x11, 0xFF}},
        {0x200, {0xFF, 0x20, 0xFF}},  // in channel B 0xFF ends nothing
    });
    TToyDecoder dec;
    const TPattern p = DecodePattern(buf, {0x100, 0x200, 0x200}, dec);
    EXPECT_EQ(p.Length, 2);
    EXPECT_EQ(p.Items[0].Channel[1].Note, 0x20);
}

// A stream that reaches the end of the buffer falls silent; nothing is read
// past it and every loop ends.
TEST(ChannelCountdown, StreamRunningOffTheBufferFallsSilent) {
    TModuleBuffer buf;
    std::memset(buf.Bytes.data() + 0xFF00, 0x80, 0x100);  // skip codes up to the very end
    buf.Bytes[0x100] = 0x10;
    buf.Length = ModuleBufferSize;
    TToyDecoder dec;
    const TPattern p = DecodePattern(buf, {0xFF00, 0x100, 0x12345}, dec);
    EXPECT_EQ(p.Length, 256);
    for (int line = 0; line < 256; ++line) EXPECT_EQ(p.Items[static_cast<std::size_t>(line)].Channel[0].Note, NoNote);
    EXPECT_EQ(p.Items[0].Channel[1].Note, 0x10);
}

TEST(PatternNumbers, ByFirstUse) {
    const std::vector<uint64_t> keys = {7, 3, 7, 9, 3};
    std::string error;
    const auto n = NumberPatterns(keys, TPatternNumbering::ByFirstUse, "pairs", error);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, (std::vector<int>{0, 1, 0, 2, 1}));
}

TEST(PatternNumbers, OwnNumbersAreKeptWhenTheyFit) {
    std::string error;
    const std::vector<uint64_t> fit = {7, 3, 84, 3};
    EXPECT_EQ(*NumberPatterns(fit, TPatternNumbering::KeepWhenPossible, "patterns", error),
              (std::vector<int>{7, 3, 84, 3}));
    const std::vector<uint64_t> beyond = {7, 85, 7};
    EXPECT_EQ(*NumberPatterns(beyond, TPatternNumbering::KeepWhenPossible, "patterns", error),
              (std::vector<int>{0, 1, 0}));
}

TEST(PatternNumbers, MoreThan85AreRefusedNamingTheLimit) {
    std::vector<uint64_t> keys;
    for (uint64_t k = 0; k < 86; ++k) keys.push_back(k * 3);
    std::string error;
    EXPECT_FALSE(NumberPatterns(keys, TPatternNumbering::KeepWhenPossible, "patterns", error));
    EXPECT_EQ(error, "The module uses 86 different patterns; a module holds at most 85 patterns.");
    keys.pop_back();
    EXPECT_TRUE(NumberPatterns(keys, TPatternNumbering::ByFirstUse, "patterns", error));
}

TEST(PatternNumbers, EachPatternIsDecodedOnce) {
    TModule m = NewModule();
    TReadContext ctx;
    std::vector<int> decoded;
    const std::vector<uint64_t> keys = {5, 6, 5, 5, 6};
    ASSERT_TRUE(ReadPositions(m, keys, TPatternNumbering::ByFirstUse, "pairs", ctx, [&](int n, uint64_t key) {
        decoded.push_back(static_cast<int>(key));
        m.Patterns[n].emplace();
        return true;
    }));
    EXPECT_EQ(decoded, (std::vector<int>{5, 6}));
    EXPECT_EQ(m.Positions.Length, 5);
    EXPECT_EQ(m.Positions.Value[4], 1);

    const std::vector<uint64_t> tooMany(257, 0);
    TModule big = NewModule();
    EXPECT_FALSE(ReadPositions(big, tooMany, TPatternNumbering::ByFirstUse, "pairs", ctx,
                               [](int, uint64_t) { return true; }));
    EXPECT_NE(ctx.Error.find("256"), std::string::npos);
}

struct TRepeatCase {
    int Start, Length;          // repeat start and repeat length in the file
    int ModuleLoop, ModuleLength;
    int CopiedFrom;             // source of tick 32, -1 when the loop stays inside
};

// The Sound Tracker repeat: loop at r, end at r + rl + 1, within 32 ticks;
// a loop ending before tick 32 is played after the 32 ticks instead.
TEST(SoundTrackerRepeat, SampleLoopAndLength) {
    const TRepeatCase cases[] = {
        {1, 0, 32, 33, 1},     // one tick repeats
        {5, 2, 32, 35, 5},
        {20, 11, 20, 32, -1},  // 20 + 11 + 1 = 32: the loop stays
        {20, 200, 20, 32, -1},
        {31, 0, 31, 32, -1},
        {40, 3, 31, 32, -1},   // a start past the end holds the last tick
        {30, 0, 32, 33, 30},
    };
    for (const TRepeatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Start << "," << c.Length);
        TSample s;
        for (int t = 0; t < 32; ++t) s.Items[static_cast<std::size_t>(t)].ToneShift = static_cast<int16_t>(t);
        ApplySoundTrackerRepeat(s, c.Start, c.Length);
        EXPECT_EQ(s.Loop, c.ModuleLoop);
        EXPECT_EQ(s.Length, c.ModuleLength);
        if (c.CopiedFrom >= 0) {
            for (int t = 32; t < s.Length; ++t)
                EXPECT_EQ(s.Items[static_cast<std::size_t>(t)].ToneShift, c.CopiedFrom + t - 32);
        }
    }
}

TEST(SoundTrackerRepeat, WithoutRepeat) {
    TSample s;
    s.Items[32].Amplitude = 9;
    ApplySoundTrackerRepeat(s, 0, 5);
    EXPECT_EQ(s.Length, 33);
    EXPECT_EQ(s.Loop, 32);
    EXPECT_EQ(s.Items[32], TSampleTick{});

    TOrnament o;
    ApplySoundTrackerRepeat(o, 0, 5);
    EXPECT_EQ(o.Length, 32);
    EXPECT_EQ(o.Loop, 0);
    ApplySoundTrackerRepeat(o, 5, 2);
    EXPECT_EQ(o.Length, 35);
    EXPECT_EQ(o.Loop, 32);
}

std::vector<TOrnamentStep> Steps(std::initializer_list<int> increments) {
    std::vector<TOrnamentStep> s;
    for (int v : increments) s.push_back({v, true});
    return s;
}

TEST(OrnamentUnrolling, StableLoopStaysAsItIs) {
    const auto steps = Steps({5, 2, -2});
    const TOrnament o = UnrollOrnament(steps, 1, 85);
    EXPECT_EQ(o.Length, 3);
    EXPECT_EQ(o.Loop, 1);
    EXPECT_EQ(o.Items[2], 5);
}

TEST(OrnamentUnrolling, DriftingLoopIsUnrolledAbsoluteStepsDoNotDrift) {
    // The loop {+3, -1} drifts by +2 per pass; an absolute step resets it.
    std::vector<TOrnamentStep> steps = Steps({0, 3, -1});
    TOrnament o = UnrollOrnament(steps, 1, 85);
    EXPECT_EQ(o.Length, 85);  // 0, then pairs until the next value would pass 85
    EXPECT_EQ(o.Items[1], 3);
    EXPECT_EQ(o.Items[3], 5);
    EXPECT_EQ(o.Loop, 83);

    steps = {{0, true}, {4, false}, {1, true}};  // absolute 4, +1: the same every pass
    o = UnrollOrnament(steps, 1, 85);
    EXPECT_EQ(o.Length, 3);
    EXPECT_EQ(o.Loop, 1);
    EXPECT_EQ(o.Items[2], 5);
}

TEST(OrnamentUnrolling, StopsAt255Steps) {
    const auto steps = Steps({0, 1, -1, 1, -1, 1});  // loop of 5 steps drifting +1
    const TOrnament o = UnrollOrnament(steps, 1, 1000);
    EXPECT_EQ(o.Length, 255);
    EXPECT_EQ(o.Loop, 251);  // the last pass began there
    EXPECT_EQ(o.Items[254], 50);
}

TEST(OrnamentUnrolling, DownwardDriftStopsAtTheLimit) {
    const auto steps = Steps({-5});
    const TOrnament o = UnrollOrnament(steps, 0, 85);
    EXPECT_EQ(o.Length, 17);  // -5 .. -85
    EXPECT_EQ(o.Items[16], -85);
    EXPECT_EQ(o.Loop, 16);
}

TOrnament Orn(std::initializer_list<int8_t> values) {
    TOrnament o;
    o.Length = static_cast<int32_t>(values.size());
    std::copy(values.begin(), values.end(), o.Items.begin());
    return o;
}

TModule ModuleUsingOrnaments(int count) {
    TModule m = NewModule();
    TPattern& p = EnsurePattern(m, 0);
    for (int i = 1; i <= count; ++i) {
        p.Items[static_cast<std::size_t>(i)].Channel[0].Ornament = static_cast<uint8_t>(i);
        p.Items[static_cast<std::size_t>(i)].Channel[0].EnvelopeType = 15;
    }
    return m;
}

TEST(SpareOrnament, FirstSingleZeroGoes) {
    TModule m = ModuleUsingOrnaments(4);
    StoreOrnamentsDroppingSpare(m, {Orn({1, 2}), Orn({0}), Orn({0}), Orn({3})});
    EXPECT_EQ(m.Ornaments.find(1)->Items[1], 2);
    EXPECT_EQ(m.Ornaments.find(2)->Length, 1);  // the second single 0 stays
    EXPECT_EQ(m.Ornaments.find(3)->Items[0], 3);
    EXPECT_FALSE(m.Ornaments.find(4));
    const TPattern& p = *m.Patterns[0];
    EXPECT_EQ(p.Items[1].Channel[0].Ornament, 1);
    EXPECT_EQ(p.Items[2].Channel[0].Ornament, 0);
    EXPECT_EQ(p.Items[3].Channel[0].Ornament, 2);
    EXPECT_EQ(p.Items[4].Channel[0].Ornament, 3);
}

TEST(SpareOrnament, OtherwiseTheSixteenthGoes) {
    TModule m = ModuleUsingOrnaments(16);
    std::vector<TOrnament> orns;
    for (int i = 1; i <= 16; ++i) orns.push_back(Orn({static_cast<int8_t>(i)}));
    StoreOrnamentsDroppingSpare(m, orns);
    EXPECT_EQ(m.Ornaments.find(15)->Items[0], 15);
    EXPECT_FALSE(m.Ornaments.find(16));
    EXPECT_EQ(m.Patterns[0]->Items[15].Channel[0].Ornament, 15);
    EXPECT_EQ(m.Patterns[0]->Items[16].Channel[0].Ornament, 0);

    TModule few = ModuleUsingOrnaments(2);
    StoreOrnamentsDroppingSpare(few, {Orn({1}), Orn({2})});
    EXPECT_TRUE(few.Ornaments.find(2));
}

TEST(InstrumentUse, FollowsTheChannelsCurrentSampleAndOrnament) {
    TInstrumentUse use;
    TChannelLine orn;
    orn.Ornament = 3;
    orn.EnvelopeType = 15;
    use.Observe(0, orn);  // no note yet: ornament 3 is named but no sample played with it
    EXPECT_TRUE(use.OrnamentUsed(3));
    EXPECT_EQ(use.SampleWithOrnament(3), 0);
    TChannelLine note;
    note.Note = 10;
    use.Observe(0, note);  // every channel starts on sample 1
    EXPECT_TRUE(use.SampleUsed(1));
    EXPECT_EQ(use.SampleWithOrnament(3), 1);
    TChannelLine other;
    other.Note = 12;
    other.Sample = 4;
    use.Observe(0, other);
    EXPECT_EQ(use.SampleWithOrnament(3), 1);  // the first one stays
    TChannelLine off;
    off.EnvelopeType = 15;  // ornament 0 with an envelope type switches it off
    use.Observe(0, off);
    TChannelLine keep;
    keep.Note = 1;
    keep.Sample = 5;
    use.Observe(1, keep);
    EXPECT_TRUE(use.SampleUsed(5));
    EXPECT_FALSE(use.SampleUsed(2));
}

TEST(FirstUseNumbers, NumbersInOrderAndStopsAtTheLimit) {
    TFirstUseNumbers n(1, 2);
    EXPECT_EQ(n.Number(7), 1);
    EXPECT_EQ(n.Number(3), 2);
    EXPECT_EQ(n.Number(7), 1);
    EXPECT_FALSE(n.Overflowed());
    EXPECT_EQ(n.Number(9), 0);
    EXPECT_TRUE(n.Overflowed());
    EXPECT_EQ(n.Sources(), (std::vector<int>{7, 3}));
}

TEST(VolumeSlide, StepsPerLine) {
    TVolumeSlide up;
    up.Start(3);
    EXPECT_EQ(up.Step(5, 4), 6);   // 4 / 3: one step, 1 left
    EXPECT_EQ(up.Step(6, 4), 7);   // 5 / 3
    EXPECT_EQ(up.Step(7, 4), 9);   // 6 / 3
    EXPECT_EQ(up.Step(15, 4), 15);
    TVolumeSlide down;
    down.Start(-1);
    EXPECT_EQ(down.Step(2, 6), 0);
    TVolumeSlide none;
    EXPECT_EQ(none.Step(8, 6), 8);
}

TEST(ImportText, FieldsAreOneLineWithoutTrailingBlanks) {
    TModuleBuffer buf;
    std::memcpy(&buf.Bytes[10], "AB\rC\0D   ", 9);
    EXPECT_EQ(TextField(buf, 10, 9), "AB C D");
    EXPECT_EQ(TextField(buf, 65530, 10), "");  // past the buffer: nothing
    EXPECT_EQ(TransposedNote(90, 12), 95);
    EXPECT_EQ(TransposedNote(3, -12), 0);
    EXPECT_EQ(Signed5(0x1F), -1);
    EXPECT_EQ(Signed5(0x0F), 15);
    EXPECT_EQ(Signed6(0x3E), -2);
}

}  // namespace
}  // namespace brisko::import

// Two rules of the compiler that differ from a literal reading of its
// description, each with a fixture that the literal reading corrupts.
#include <gtest/gtest.h>

#include "formats/pt3.h"
#include "pt3_builder.h"
#include "testutil.h"

namespace brisko {
namespace {

using test::TBytes;

TModule Fixture(const std::string& name) {
    TLoadResult r = LoadTrackerModule(test::FixturesDir() + "/formats/pt3/" + name);
    EXPECT_TRUE(r.Ok) << r.ErrorLine();
    return std::move(r.Module);
}

std::size_t Word(const TBytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

TModule ReadBack(const TBytes& b) {
    TLoadResult r = test::LoadBytes(b);
    EXPECT_TRUE(r.Ok) << r.ErrorLine();
    return std::move(r.Module);
}

// Channel A's first group fills lines 0..254. Starting from a current skip of
// 255, that group would carry no skip count; the reader starts at 1 and takes
// the next group for line 1.
TEST(PT3CompilerRules, FirstGroupAlwaysWritesItsSkipCount) {
    const TModule m = Fixture("rule3-first-group-255-lines.zk2");
    const TBytes b = CompilePT3(m).Bytes;
    const std::size_t a = Word(b, Word(b, 103));
    // The first group: sample, volume, skip count, note.
    ASSERT_EQ(TBytes(b.begin() + static_cast<std::ptrdiff_t>(a), b.begin() + static_cast<std::ptrdiff_t>(a + 5)),
              (TBytes{0xD1, 0xCF, 0xB1, 0xFF, 0x50 + 36}));
    const TModule back = ReadBack(b);
    EXPECT_EQ(*back.Patterns[0], *m.Patterns[0]);

    // The group without the count, as the literal reading writes it (two
    // bytes that mean nothing keep the layout).
    TBytes literal = b;
    literal[a + 2] = 0x06;
    literal[a + 3] = 0x07;
    const TModule wrong = ReadBack(literal);
    EXPECT_EQ(wrong.Patterns[0]->Items[1].Channel[0].Note, 38);  // line 255's note on line 1
    EXPECT_EQ(wrong.Patterns[0]->Length, 2);
}

// Channel A's first note names no sample: it plays sample 1, where every
// channel starts. No line changes to sample 1, so the literal reading of
// "used" leaves it out and the note falls silent.
TEST(PT3CompilerRules, SampleOneIsKeptForAFirstNoteWithoutSample) {
    const TModule m = Fixture("rule4-first-note-without-sample.zk2");
    ASSERT_EQ(m.Patterns[0]->Items[0].Channel[0].Sample, 0);
    const TBytes b = CompilePT3(m).Bytes;
    ASSERT_NE(Word(b, 105 + 2), 0u);
    const TModule back = ReadBack(b);
    ASSERT_TRUE(back.Samples[1]);
    EXPECT_EQ(*back.Samples[1], *m.Samples[1]);

    // No line of the stream selects sample 1 (0xD1, or 2 after an envelope byte).
    TBytes literal = b;
    literal[105 + 2] = literal[106 + 2] = 0;
    EXPECT_FALSE(ReadBack(literal).Samples[1]);
}

}  // namespace
}  // namespace brisko

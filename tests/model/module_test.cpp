/*
 * Checks the starting state of a module, how patterns are created and copied, and the text of
 * notes. NewModule takes its frequencies, feature level and header flag from the settings and
 * leaves its instruments and ordinary patterns empty. The pattern at TestLinePattern is the
 * exception and comes ready with two lines.
 */
#include "model/module.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(Module, NewModuleDefaults) {
    TCoreSettings s;
    s.DefaultChipFreq = 1773400;
    s.DefaultIntFreq = 50000;
    s.FeaturesLevel = 2;
    s.BriskoModuleHeader = false;
    TModule m = NewModule(s);
    EXPECT_EQ(m.ChipFreq, 1773400);
    EXPECT_EQ(m.IntFreq, 50000);
    EXPECT_EQ(m.FeaturesLevel, 2);
    EXPECT_FALSE(m.NativeHeader);
    EXPECT_EQ(m.NoteTable, 2);
    EXPECT_EQ(m.Speed, 3);
    EXPECT_EQ(m.Positions.Length, 0);
    for (int i = 1; i <= PreviewSample; ++i) EXPECT_FALSE(m.Samples[i]);
    for (int i = 0; i <= PreviewOrnament; ++i) EXPECT_FALSE(m.Ornaments[i]);
    for (int i = 0; i <= MaxPatternNumber; ++i) EXPECT_FALSE(m.Patterns[i]);
    for (const TChannelState& c : m.ChannelState) EXPECT_EQ(c, TChannelState{});
    EXPECT_EQ(m.ChannelState[0].CurSample, 1);
    EXPECT_EQ(m.ChannelState[0].CurVolume, 15);
}

TEST(Module, TestLinePattern) {
    TModule m = NewModule();
    ASSERT_TRUE(m.Patterns[TestLinePattern]);
    const TPattern& t = *m.Patterns[TestLinePattern];
    EXPECT_EQ(t.Length, 2);
    for (int line = 0; line < 2; ++line) {
        const TChannelLine& a = t.Items[static_cast<std::size_t>(line)].Channel[0];
        EXPECT_EQ(a.Note, 36);
        EXPECT_EQ(a.Sample, 1);
        // Only the first line names an ornament; the second repeats the note with 0 in that field.
        EXPECT_EQ(a.Ornament, line == 0 ? 1 : 0);
        EXPECT_EQ(a.Volume, 15);
        EXPECT_EQ(a.EnvelopeType, 15);
        EXPECT_EQ(t.Items[static_cast<std::size_t>(line)].Channel[1], TChannelLine{});
    }
    EXPECT_EQ(t.Items[2], TPatternLine{});
}

TEST(Module, CopiesAreDeepAndEnsurePatternCreatesOnce) {
    TModule a = NewModule();
    TPattern& p = EnsurePattern(a, 5);
    EXPECT_EQ(p.Length, 64);
    p.Items[0].Noise = 3;
    // Addresses are compared: a second call must return the existing pattern, or the noise set
    // above would be lost.
    EXPECT_EQ(&EnsurePattern(a, 5), &p);
    TModule b = a;
    b.Patterns[5]->Items[0].Noise = 4;
    EXPECT_EQ(a.Patterns[5]->Items[0].Noise, 3);
    EXPECT_FALSE(a.sameContent(b));
    // With the value put back the modules are equal again, although their patterns are separate
    // objects.
    b.Patterns[5]->Items[0].Noise = 3;
    EXPECT_TRUE(a.sameContent(b));
}

TEST(Module, NoteNames) {
    EXPECT_EQ(NoteName(0), "C-1");
    EXPECT_EQ(NoteName(95), "B-8");
    // 37 = 3 * 12 + 1, and octaves are written from 1, hence 4.
    EXPECT_EQ(NoteName(37), "C#4");
    EXPECT_EQ(NoteName(NoNote), "---");
    EXPECT_EQ(NoteName(NoteRelease), "R--");
}

}  // namespace
}  // namespace brisko

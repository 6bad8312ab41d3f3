/*
 * Pins down what makes a loaded module acceptable, what the clean-up after a load changes, and
 * which format a file name selects. The check is tested by spoiling one property at a time in a
 * module known to pass, so a failure points to a single rule.
 */
#include <gtest/gtest.h>

#include "formats/loader.h"

namespace brisko {
namespace {

TEST(ModuleCheck, EachRuleFailsTheCheck) {
    auto valid = [] {
        TModule m = NewModule();
        EnsurePattern(m, 0);
        m.Positions.Length = 1;
        m.Samples[1].emplace();
        m.Ornaments[1].emplace();
        return m;
    };
    // Without this, a base module that already failed would make all the cases below pass for
    // nothing.
    EXPECT_TRUE(CheckModule(valid()));
    struct Case {
        const char* what;
        void (*spoil)(TModule&);
    };
    const Case cases[] = {
        {"pattern length 0", [](TModule& m) { m.Patterns[0]->Length = 0; }},
        {"pattern length 257", [](TModule& m) { m.Patterns[0]->Length = 257; }},
        {"position names an absent pattern", [](TModule& m) { m.Positions.Value[0] = 5; }},
        {"position names pattern 85", [](TModule& m) { m.Positions.Value[0] = 85; }},
        {"sample length 0", [](TModule& m) { m.Samples[1]->Length = 0; }},
        {"sample length 65", [](TModule& m) { m.Samples[1]->Length = 65; }},
        {"ornament length 256", [](TModule& m) { m.Ornaments[1]->Length = 256; }},
        {"speed 0", [](TModule& m) { m.Speed = 0; }},
        {"note table 5", [](TModule& m) { m.NoteTable = 5; }},
    };
    for (const Case& c : cases) {
        // A fresh module for each case, so one fault can't hide that another goes unnoticed.
        TModule m = valid();
        c.spoil(m);
        EXPECT_FALSE(CheckModule(m)) << c.what;
    }
}

TEST(ModuleCheck, CleanUpClearsBeyondLengthsAndEnables) {
    TModule m = NewModule();
    TSample& s = m.Samples[2].emplace();
    s.Length = 2;
    s.Enabled = false;
    // With length 2 the valid ticks are 0 and 1, so index 2 is the first that must be cleared.
    s.Items[2].Amplitude = 9;
    TOrnament& o = m.Ornaments[3].emplace();
    o.Length = 1;
    o.Items[1] = 5;
    CleanUpLoadedModule(m);
    EXPECT_TRUE(s.Enabled);
    EXPECT_EQ(s.Items[2], TSampleTick{});
    EXPECT_EQ(o.Items[1], 0);
}

TEST(FormatChoice, ByExtension) {
    EXPECT_EQ(FormatCodeForExtension("a.PT3"), FormatPT3);
    // The dot in the folder name must not be taken for the start of the extension.
    EXPECT_EQ(FormatCodeForExtension("dir.x/a.ay"), FormatFXM);
    EXPECT_EQ(FormatCodeForExtension("a.fxm"), FormatFXM);
    EXPECT_EQ(FormatCodeForExtension("a.psm"), FormatPSM);
    EXPECT_EQ(FormatCodeForExtension("a.zk2"), FormatText);
    EXPECT_EQ(FormatCodeForExtension("a.whatever"), FormatText);
    EXPECT_EQ(FormatCodeForExtension("noextension"), FormatText);
}

}  // namespace
}  // namespace brisko

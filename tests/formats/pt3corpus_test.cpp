// Every PT3 file of the corpus: it loads, passes the module check, and comes
// back from the compiler as the same module, apart from what PT3 itself does
// not keep (pattern numbers, unused instruments, settings that repeat the
// current value).
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/pt3.h"
#include "formats/savemodule.h"
#include "pt3_builder.h"
#include "testutil.h"

namespace brisko {
namespace {

// Returns an empty list when no corpus directory is set, which the test takes as a reason to skip.
// Only files directly in the pt3 folder are listed.
std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    const std::string dir = test::CorpusDir();
    if (dir.empty()) return files;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/pt3"))
        if (e.path().extension() == ".pt3") files.push_back(e.path().string());
    // Directory iteration has no fixed order. Sorting makes every run visit the files, and report
    // failures, in the same order.
    std::sort(files.begin(), files.end());
    return files;
}

// Writes the module and its second one, if there is one, to bytes in memory and loads them again.
// A save that drops the second module counts as a failure. The load result is returned unchecked,
// so the caller must test Ok before using it.
TLoadResult RoundTrip(const TLoadResult& r) {
    std::string bytes;
    const TSaveResult s = ComposeModuleFile(r.Module, r.Second ? &*r.Second : nullptr, false, "x.pt3", bytes);
    EXPECT_TRUE(s.Ok && !s.SecondDropped) << s.ErrorText;
    return LoadTrackerModuleFromBytes("x.pt3", bytes);
}

// The compiler's renumbering: used patterns keep their order without gaps.
std::array<int, MaxPatternNumber + 1> Renumbering(const TModule& m) {
    // -1 marks a pattern no position uses. The first pass sets used ones to 0, the second counts
    // them up in number order, not in order of play: positions 5, 2, 5 give 2 the number 0 and 5
    // the number 1.
    std::array<int, MaxPatternNumber + 1> to;
    to.fill(-1);
    for (int i = 0; i < m.Positions.Length; ++i)
        to[static_cast<std::size_t>(m.Positions.Value[static_cast<std::size_t>(i)])] = 0;
    int next = 0;
    for (int& n : to)
        if (n == 0) n = next++;
    return to;
}

// What a channel has set so far in a pattern: PT3 writes a value only when
// it changes this state, so a repeated value may come back empty.
struct TChannelSoFar {
    // -1 means nothing set yet. No cell holds that value, so a first setting can never pass as a
    // repeat.
    int Volume = -1;
    int Ornament = -1;
    int Envelope = 0;  // the last envelope type
    int Sample = -1;

    // Tells whether y is an acceptable return of the original cell x. Each setting must be equal,
    // or empty for a reason the format allows; a different non-empty value fails. With volume 7
    // current, an x of 7 may come back as 0 but not as 5. The note has no such allowance. Call it
    // before Update, while the state is still that of the cells above.
    bool MayDrop(const TChannelLine& x, const TChannelLine& y, int featuresLevel) const {
        const bool note = x.Note >= 0;
        const bool sounds = x.Note != NoNote;
        const bool volume = y.Volume == x.Volume || (y.Volume == 0 && x.Volume == Volume);
        const bool ornament = y.Ornament == x.Ornament || (y.Ornament == 0 && x.Ornament == Ornament);
        // Only a repeated envelope off, type 15, may vanish. Types 1 to 14 must come back even
        // when they repeat the last one.
        const bool envelope =
            y.EnvelopeType == x.EnvelopeType || (y.EnvelopeType == 0 && x.EnvelopeType == 15 && Envelope == 15);
        // A sample may also vanish from a cell with neither note nor release, where nothing would
        // play it.
        const bool sample = y.Sample == x.Sample || (y.Sample == 0 && (!sounds || x.Sample == Sample));
        // A command may come back empty when PT3 has no code for it (7, 8, 12 and up), when it
        // sets speed 0, or when it is a portamento without a note, on a release or at features
        // level 0.
        const bool command =
            (y.Command == x.Command && y.CommandDelay == x.CommandDelay && y.CommandParam == x.CommandParam) ||
            (y.Command == 0 && y.CommandParam == 0 && y.CommandDelay == 0 &&
             ((x.Command >= 12 || x.Command == 7 || x.Command == 8) || (x.Command == 11 && x.CommandParam == 0) ||
              (x.Command == 3 && !note && (x.Note == NoteRelease || featuresLevel == 0))));
        return x.Note == y.Note && volume && ornament && envelope && sample && command;
    }
    void Update(const TChannelLine& x) {
        if (x.Volume) Volume = x.Volume;
        // Ornament 0 alone means no setting, but next to an envelope type it really selects
        // ornament 0. Without the second test the old ornament would stay current and a later
        // repeat would be judged wrongly.
        if (x.Ornament || x.EnvelopeType) Ornament = x.Ornament;
        if (x.EnvelopeType) Envelope = x.EnvelopeType;
        // A sample on a cell that sounds nothing may be lost, so it must not become the current
        // one.
        if (x.Note != NoNote && x.Sample) Sample = x.Sample;
    }
};

// Compares the original a with b, which came back from the compiler. Pattern numbers are
// translated first, then lines are compared under the rules of TChannelSoFar. Instruments come
// last, because the pattern loop has to collect first which ones are named.
void ExpectSameMusic(const TModule& a, const TModule& b, const std::string& what) {
    EXPECT_EQ(a.Title, b.Title) << what;
    EXPECT_EQ(a.Author, b.Author) << what;
    EXPECT_EQ(a.NoteTable, b.NoteTable) << what;
    EXPECT_EQ(a.Speed, b.Speed) << what;
    EXPECT_EQ(a.FeaturesLevel, b.FeaturesLevel) << what;
    EXPECT_EQ(a.NativeHeader, b.NativeHeader) << what;
    EXPECT_EQ(a.Positions.Length, b.Positions.Length) << what;
    EXPECT_EQ(a.Positions.Loop, b.Positions.Loop) << what;
    const auto to = Renumbering(a);
    for (int i = 0; i < a.Positions.Length; ++i)
        EXPECT_EQ(b.Positions.Value[static_cast<std::size_t>(i)],
                  to[static_cast<std::size_t>(a.Positions.Value[static_cast<std::size_t>(i)])])
            << what;

    // Indexed directly by the number in the cell, with slot 0 taking the cells that name no
    // instrument.
    std::array<bool, 33> namedSample{};
    std::array<bool, 17> namedOrnament{};
    int mismatches = 0;
    for (int n = 0; n <= MaxPatternNumber; ++n) {
        const TPattern* pa = a.Patterns.find(n);
        if (!pa) continue;
        const TPattern* pb = b.Patterns.find(to[static_cast<std::size_t>(n)]);
        ASSERT_TRUE(pb) << what << " pattern " << n;
        EXPECT_EQ(pa->Length, pb->Length) << what << " pattern " << n;
        // The state starts afresh for each pattern, so the first setting in a pattern is never
        // excused as a repeat from the one before.
        std::array<TChannelSoFar, 3> soFar{};
        for (int i = 0; i < pa->Length; ++i) {
            const TPatternLine& la = pa->Items[static_cast<std::size_t>(i)];
            const TPatternLine& lb = pb->Items[static_cast<std::size_t>(i)];
            bool periodUsed = false;
            for (const TChannelLine& x : la.Channel)
                periodUsed = periodUsed || (x.EnvelopeType >= 1 && x.EnvelopeType <= 14);
            // The period matters only when a channel on this line starts an envelope of type 1 to
            // 14. Otherwise it may come back as 0, but not as some other value.
            bool same = la.Noise == lb.Noise && (la.Envelope == lb.Envelope || (!periodUsed && lb.Envelope == 0));
            for (std::size_t c = 0; c < 3; ++c) {
                const TChannelLine& x = la.Channel[c];
                if (x.Note != NoNote) namedSample[x.Sample] = true;
                namedOrnament[x.Ornament] = true;
                same = same && soFar[c].MayDrop(x, lb.Channel[c], a.FeaturesLevel);
                soFar[c].Update(x);
            }
            // One early difference can spoil many lines after it, so only the first three of a
            // module are reported.
            if (!same && ++mismatches <= 3) ADD_FAILURE() << what << " pattern " << n << " line " << i;
        }
    }
    for (int s = 1; s <= MaxSampleNumber; ++s) {
        const TSample* sa = a.Samples.find(s);
        const TSample* sb = b.Samples.find(s);
        if (sb && sa) {
            EXPECT_EQ(*sa, *sb) << what << " sample " << s;
        } else if (sa) {
            // A sample may be missing from b only if no note or release in a names it.
            EXPECT_FALSE(namedSample[static_cast<std::size_t>(s)]) << what << " sample " << s;
        } else if (sb) {
            EXPECT_EQ(sb->Length, 1) << what << " sample " << s;  // the silent stand-in
        }
    }
    for (int o = 1; o <= MaxOrnamentNumber; ++o) {
        const TOrnament* oa = a.Ornaments.find(o);
        const TOrnament* ob = b.Ornaments.find(o);
        if (oa && ob) {
            EXPECT_EQ(*oa, *ob) << what << " ornament " << o;
        } else if (oa) {
            EXPECT_FALSE(namedOrnament[static_cast<std::size_t>(o)]) << what << " ornament " << o;
        }
    }
}

TEST(PT3Corpus, EveryFileLoadsAndSurvivesTheCompiler) {
    const std::vector<std::string> files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    int pairs = 0;
    for (const std::string& path : files) {
        const std::string name = std::filesystem::path(path).filename().string();
        const TLoadResult a = LoadTrackerModule(path);
        ASSERT_TRUE(a.Ok) << name << ": " << a.ErrorLine();
        EXPECT_EQ(a.Format, FormatPT3);
        EXPECT_TRUE(a.SecondProblem.empty()) << name;
        if (a.Second) {
            ++pairs;
            EXPECT_TRUE(a.SecondPassedCheck) << name;
        }
        // The first trip may renumber patterns and drop repeats, so a and b are compared by the
        // looser rules. Exact equality is asked only of the second trip.
        const TLoadResult b = RoundTrip(a);
        ASSERT_TRUE(b.Ok) << name << ": " << b.ErrorLine();
        // Stops here if just one side has a second module, because both are dereferenced below.
        ASSERT_EQ(a.Second.has_value(), b.Second.has_value()) << name;
        ExpectSameMusic(a.Module, b.Module, name);
        if (a.Second) ExpectSameMusic(*a.Second, *b.Second, name + " (second)");

        // What came back from PT3 is a fixed point: the same module, the same bytes.
        const TLoadResult c = RoundTrip(b);
        ASSERT_TRUE(c.Ok) << name;
        EXPECT_TRUE(c.Module.sameContent(b.Module)) << name;
        EXPECT_EQ(CompilePT3(c.Module).Bytes, CompilePT3(b.Module).Bytes) << name;
        if (b.Second) {
            EXPECT_TRUE(c.Second && c.Second->sameContent(*b.Second)) << name;
        }
    }
    // This count is tied to the corpus: adding or removing a file with a second module means
    // changing it.
    EXPECT_EQ(pairs, 3);  // the files with a footer
}

}  // namespace
}  // namespace brisko

/*
 * Checks how the loader picks a reader, splits a file holding two modules and reports what it
 * refuses. Small PT3 files are built in memory, joined with a footer where a pair is needed, and
 * loaded from bytes; one test goes through the disk. The first note tells the modules of a pair
 * apart, so each test file gets its own note number. Trouble with the first module fails the load,
 * while trouble with the second leaves the load successful and shows up in separate result fields.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "formats/pt3.h"
#include "pt3_builder.h"
#include "testutil.h"

namespace brisko {
namespace {

using test::TBytes;

// The note is stored as 0x50 plus its number: 40 becomes 0x78 and must read back as 40.
TBytes Module(int note) {
    test::TPT3Builder f;
    f.Positions = {0};
    f.Pattern(0, {0xB1, 0x01, static_cast<uint8_t>(0x50 + note), 0x00});
    return f.Build();
}

TBytes Footer(std::string_view tag1, std::size_t len1, std::string_view tag2, std::size_t len2) {
    return TurboSoundFooter(tag1, static_cast<uint16_t>(len1), tag2, static_cast<uint16_t>(len2));
}

// The layout is first module, second module, footer, with both lengths taken from the real sizes.
// An empty `two` gives a second length of 0, which stands for no second module.
TBytes Pair(const TBytes& one, const TBytes& two, std::string_view tag1 = "PT3!", std::string_view tag2 = "PT3!") {
    TBytes b = one;
    b.insert(b.end(), two.begin(), two.end());
    const TBytes f = Footer(tag1, one.size(), tag2, two.size());
    b.insert(b.end(), f.begin(), f.end());
    return b;
}

int FirstNote(const TModule& m) { return m.Patterns[0]->Items[0].Channel[0].Note; }

// A format the footer may name whose reader is not there yet, if any.
int FormatWithoutReader() {
    // The result is -1 once each footer tag has a reader; the "not supported yet" parts of the
    // tests are then skipped.
    for (const TFormatInfo& f : FormatTable())
        if (!f.FooterTag.empty() && !FindReader(f.Code)) return f.Code;
    return -1;
}

TEST(Loader, PT3ByExtension) {
    const TLoadResult r = test::LoadBytes(Module(40));
    ASSERT_TRUE(r.Ok) << r.ErrorLine();
    EXPECT_EQ(r.Format, FormatPT3);
    EXPECT_EQ(FirstNote(r.Module), 40);
    EXPECT_FALSE(r.Second);
}

TEST(Loader, FooterPairGivesTwoModules) {
    const TLoadResult r = test::LoadBytes(Pair(Module(40), Module(41)));
    ASSERT_TRUE(r.Ok) << r.ErrorLine();
    ASSERT_TRUE(r.Second);
    EXPECT_TRUE(r.SecondPassedCheck);
    EXPECT_EQ(FirstNote(r.Module), 40);
    EXPECT_EQ(FirstNote(*r.Second), 41);
}

TEST(Loader, FooterNamesTheFormatWhateverTheExtension) {
    const TBytes one = Module(40);
    // The name says STC but the footer says PT3, and the footer must win.
    TLoadResult r = test::LoadBytes(Pair(one, {}, "PT3!", "PT3!"), {}, "song.stc");
    ASSERT_TRUE(r.Ok) << r.ErrorLine();
    EXPECT_EQ(r.Format, FormatPT3);
    EXPECT_FALSE(r.Second);  // a second length of 0: none

    // A tag that is in no row: the text reader gets the file.
    r = test::LoadBytes(Pair(one, one, "XYZ!"));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.ErrorText.find("Module not found"), 0u) << r.ErrorText;

    // Here the tag is known but has no reader, so the error names the format instead of coming
    // from the text reader.
    if (const int code = FormatWithoutReader(); code >= 0) {
        r = test::LoadBytes(Pair(one, one, FindFormat(code)->FooterTag));
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.ErrorTitle, ProductName);
        EXPECT_EQ(r.ErrorText, std::string(FindFormat(code)->Name) + ": format not supported yet");
    }
}

TEST(Loader, SecondModuleProblemsDoNotStopTheLoad) {
    const TBytes one = Module(40);
    // Cut short: the footer promises more than the file holds.
    TBytes cut = one;
    const TBytes two = Module(41);
    // Only 50 bytes of the second module are present, while the footer below claims 300.
    const TBytes half(two.begin(), two.begin() + 50);
    cut.insert(cut.end(), half.begin(), half.end());
    const TBytes f = Footer("PT3!", one.size(), "PT3!", 300);
    cut.insert(cut.end(), f.begin(), f.end());
    TLoadResult r = test::LoadBytes(cut);
    ASSERT_TRUE(r.Ok) << r.ErrorLine();
    EXPECT_FALSE(r.Second);
    EXPECT_FALSE(r.SecondProblem.empty());

    // A second module that fails the check is kept, marked as failed.
    TBytes bad = Module(41);
    // The damage is a value the reader accepts and only the module check rejects, so the second
    // module exists but is marked.
    bad[100] = 0;  // speed 0
    r = test::LoadBytes(Pair(one, bad));
    ASSERT_TRUE(r.Ok);
    ASSERT_TRUE(r.Second);
    EXPECT_FALSE(r.SecondPassedCheck);

    if (const int code = FormatWithoutReader(); code >= 0) {
        r = test::LoadBytes(Pair(one, one, "PT3!", FindFormat(code)->FooterTag));
        ASSERT_TRUE(r.Ok);
        EXPECT_FALSE(r.Second);
        EXPECT_NE(r.SecondProblem.find("not supported yet"), std::string::npos);
    }
}

TEST(Loader, ShortFilesGoToTheTextReader) {
    for (std::size_t size : {0, 1, 16}) {
        const TLoadResult r = test::LoadBytes(TBytes(size, 'x'));
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.ErrorText.find("Module not found"), 0u) << size << ": " << r.ErrorText;
    }
    // 17 bytes is the first size that no longer ends in the text reader's message, which puts the
    // boundary between 16 and 17.
    EXPECT_FALSE(test::LoadBytes(TBytes(17, 'x')).ErrorText.find("Module not found") == 0);
}

TEST(Loader, BadModulesFailTheCheck) {
    TBytes noOrnament = Module(40);
    // The ornament pointers start at offset 169 with two bytes each, low byte first, so ornament 1
    // is at 171. It must be set before the insert below, while size() is still the offset where
    // the two zero bytes will land.
    noOrnament[169 + 2] = static_cast<uint8_t>(noOrnament.size());  // ornament 1: length 0
    noOrnament[169 + 3] = static_cast<uint8_t>(noOrnament.size() >> 8);
    noOrnament.insert(noOrnament.end(), {0x00, 0x00});
    TBytes noteTable = Module(40);
    noteTable[99] = 5;
    test::TPT3Builder zeroLength;
    zeroLength.Positions = {0};
    // The pattern data ends at once, which leaves a pattern of no lines.
    zeroLength.Pattern(0, {0x00});
    test::TPT3Builder turbo;  // 3.7 pair whose split leaves a position without a pattern
    turbo.Header = "ProTracker 3.7 compilation of ";
    turbo.Byte98 = 1;
    turbo.Positions = {2};
    turbo.Pattern(2, {0xB1, 0x40, 0xD0, 0x00});
    // The four files fail for different reasons but must give the same title and text.
    for (const TBytes& b : {noOrnament, noteTable, zeroLength.Build(), turbo.Build()}) {
        const TLoadResult r = test::LoadBytes(b);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.ErrorTitle, ProductName);
        EXPECT_EQ(r.ErrorText, ModuleLoadingError);
    }
}

TEST(Loader, AyLanguageFilesNeedTheirTag) {
    // The first four letters match the tag used further down, but the last four differ, so the
    // file goes to the text reader.
    TBytes ay = {'Z', 'X', 'A', 'Y', 'E', 'M', 'U', 'L'};
    ay.resize(64, 0);
    TLoadResult r = test::LoadBytes(ay, {}, "song.ay");
    EXPECT_EQ(r.ErrorText.find("Module not found"), 0u) << r.ErrorText;
    EXPECT_EQ(test::LoadBytes({'F', 'X', 'S', 'M', 0}, {}, "song.fxm").ErrorText.find("Module not found"), 0u);
    if (!FindReader(FormatFXM)) {
        // Overwrites just the eight tag bytes; the zeros after them stay.
        std::copy_n("ZXAYAMAD", 8, ay.begin());
        r = test::LoadBytes(ay, {}, "song.ay");
        EXPECT_EQ(r.ErrorText, "Fuxoft AY Language: format not supported yet");
    }
}

TEST(Loader, ReadsFilesFromDisk) {
    const std::string dir = test::TempDir();
    const std::string path = dir + "/pair.PT3";
    const TBytes b = Pair(Module(40), Module(41));
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the load opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    const TLoadResult r = LoadTrackerModule(path);
    ASSERT_TRUE(r.Ok) << r.ErrorLine();
    ASSERT_TRUE(r.Second);
    EXPECT_EQ(FirstNote(*r.Second), 41);

    const TLoadResult missing = LoadTrackerModule(dir + "/none.pt3");
    EXPECT_FALSE(missing.Ok);
    EXPECT_EQ(missing.ErrorTitle, "Can't open file");
    EXPECT_EQ(missing.ErrorText, "File not found: \"" + dir + "/none.pt3\"");
}

TEST(Loader, FormatCodesOfFooterTags) {
    EXPECT_EQ(FormatCodeForTag("PT3!"), FormatPT3);
    EXPECT_EQ(FormatCodeForTag("STC!"), FormatSTC);
    EXPECT_EQ(FormatCodeForTag("PSM!"), FormatPSM);
    // Tags are matched with their case, unlike file extensions; one that is unknown or empty gives
    // the text format.
    EXPECT_EQ(FormatCodeForTag("pt3!"), FormatText);
    EXPECT_EQ(FormatCodeForTag(""), FormatText);
}

}  // namespace
}  // namespace brisko

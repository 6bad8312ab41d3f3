/*
 * Tests saving one module or a pair, as PT3 or as text, and the names given to saved files and
 * backups. Files go into a temporary folder and are then compared as raw bytes or loaded again.
 * SaveModuleFile takes the second module as a pointer, null for a single one, and its last
 * argument picks text over PT3. Its result tells apart a full save, a save without the second
 * module, and a failure.
 */
#include "formats/savemodule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "formats/filesys.h"
#include "formats/loader.h"
#include "formats/pt3.h"
#include "testutil.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

// The note tells the modules of a pair apart after loading. It names no sample and so plays sample
// 1, which is why that one is created.
TModule Song(int note) {
    TModule m = NewModule();
    m.Positions.Length = 1;
    EnsurePattern(m, 0).Items[0].Channel[0].Note = static_cast<int8_t>(note);
    m.Samples[1].emplace();
    return m;
}

// Too large for PT3: every line of 85 long patterns differs.
TModule Huge() {
    TModule m = NewModule();
    m.Positions.Length = 85;
    for (int p = 0; p < 85; ++p) {
        m.Positions.Value[static_cast<std::size_t>(p)] = p;
        TPattern& pat = EnsurePattern(m, p);
        pat.Length = 256;
        // The volume differs from the line above, so it has to be written again on each line.
        for (int i = 0; i < 256; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                pat.Items[static_cast<std::size_t>(i)].Channel[c] = {
                    static_cast<int8_t>((i + p + static_cast<int>(c)) % 96),
                    0,
                    0,
                    static_cast<uint8_t>(1 + (i + c) % 15),
                    0,
                    0,
                    0,
                    0};
    }
    return m;
}

std::string Write(const std::string& path, const std::string& data) {
    // The temporary stream is closed at the end of this statement, so the data is on file before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

TEST(SaveModule, PT3PairWithFooter) {
    const std::string path = test::TempDir() + "/pair.pt3";
    const TModule one = Song(40), two = Song(41);
    const TSaveResult r = SaveModuleFile(path, one, &two, false);
    ASSERT_TRUE(r.Ok) << r.ErrorText;
    EXPECT_FALSE(r.SecondDropped);
    const std::string file = *ReadWholeFile(path);
    const std::size_t n1 = CompilePT3(one).Bytes.size(), n2 = CompilePT3(two).Bytes.size();
    // Must hold before the footer is cut out, since substr throws on a start beyond the end. The
    // modules follow each other without padding.
    ASSERT_EQ(file.size(), n1 + n2 + 16);
    const std::string footer = file.substr(n1 + n2);
    EXPECT_EQ(footer.substr(0, 4), "PT3!");
    // The cast matters where char is signed: a byte of 0x80 or more would turn negative and spoil
    // the sum.
    EXPECT_EQ(static_cast<uint8_t>(footer[4]) | static_cast<uint8_t>(footer[5]) << 8, static_cast<int>(n1));
    EXPECT_EQ(footer.substr(6, 4), "PT3!");
    EXPECT_EQ(static_cast<uint8_t>(footer[10]) | static_cast<uint8_t>(footer[11]) << 8, static_cast<int>(n2));
    EXPECT_EQ(footer.substr(12), "02TS");

    const TLoadResult back = LoadTrackerModule(path);
    ASSERT_TRUE(back.Ok) << back.ErrorLine();
    ASSERT_TRUE(back.Second);
    EXPECT_EQ(back.Second->Patterns[0]->Items[0].Channel[0].Note, 41);
}

TEST(SaveModule, TextPair) {
    const std::string path = test::TempDir() + "/pair.zk2";
    const TModule one = Song(40), two = Song(41);
    ASSERT_TRUE(SaveModuleFile(path, one, &two, true).Ok);
    const TLoadResult back = LoadTrackerModule(path);
    ASSERT_TRUE(back.Ok) << back.ErrorLine();
    ASSERT_TRUE(back.Second);
    EXPECT_EQ(back.Module.Patterns[0]->Items[0].Channel[0].Note, 40);
    EXPECT_EQ(back.Second->Patterns[0]->Items[0].Channel[0].Note, 41);
}

TEST(SaveModule, TooLargeForPT3) {
    const std::string dir = test::TempDir();
    const std::string path = Write(dir + "/old.pt3", "old contents");
    const TModule huge = Huge(), small = Song(40);
    TSaveResult r = SaveModuleFile(path, huge, nullptr, false);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.ErrorTitle, "old.pt3");
    EXPECT_EQ(r.ErrorText, PT3SizeLimitMessage);
    // A module that does not fit must fail without touching the file already there.
    EXPECT_EQ(*ReadWholeFile(path), "old contents");

    // The second of a pair does not fit: the file keeps the first alone.
    r = SaveModuleFile(path, small, &huge, false);
    // Ok is true although ErrorText is set, so a caller that looks at Ok alone misses the loss of
    // the second module.
    EXPECT_TRUE(r.Ok);
    EXPECT_TRUE(r.SecondDropped);
    EXPECT_EQ(r.ErrorText, PT3SizeLimitMessage);
    const std::string file = *ReadWholeFile(path);
    const std::vector<uint8_t> first = CompilePT3(small).Bytes;
    // The file equals the first module's bytes, so it has no footer either.
    EXPECT_EQ(file, std::string(first.begin(), first.end()));

    // As text it fits.
    EXPECT_TRUE(SaveModuleFile(dir + "/huge.zk2", huge, nullptr, true).Ok);
}

TEST(SaveModule, ReadOnlyFilesAreMadeWritable) {
    const std::string path = Write(test::TempDir() + "/ro.zk2", "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const TSaveResult r = SaveModuleFile(path, Song(40), nullptr, true);
    ASSERT_TRUE(r.Ok) << r.ErrorText;
    // rfind from position 0 can match only at the start, so this checks how the text begins.
    EXPECT_EQ(ReadWholeFile(path)->rfind("[Module]", 0), 0u);
}

TEST(SaveModule, AFailedWriteLeavesNothingBehind) {
    const std::string dir = test::TempDir();
    const TSaveResult r = SaveModuleFile(dir + "/no/such/folder/x.pt3", Song(40), nullptr, false);
    EXPECT_FALSE(r.Ok);
    // A disk error carries the product's name as its title, while a module that is too large
    // carries the file's name.
    EXPECT_EQ(r.ErrorTitle, ProductName);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(SaveModule, FileNamesAndBackups) {
    EXPECT_EQ(SaveFileName("dir/song.txt", true), "dir/song.zk2");
    EXPECT_EQ(SaveFileName("dir/song.zk2", false), "dir/song.pt3");
    EXPECT_EQ(SaveFileName("song", false), "song.pt3");
    // A backup gets the text extension even for a PT3 song. An existing version suffix is
    // replaced, not extended, and the number is padded to three digits.
    EXPECT_EQ(BackupFileName("dir/My song.pt3", 1), "dir/My song ver 001.zk2");
    EXPECT_EQ(BackupFileName("dir/My song ver 004.zk2", 12), "dir/My song ver 012.zk2");

    const std::string dir = test::TempDir();
    const std::string song = dir + "/tune.zk2";
    // The song itself was never written here; numbering starts at 1 when there are no backups.
    EXPECT_EQ(NextBackupNumber(song), 1);
    Write(BackupFileName(song, 1), "x");
    Write(BackupFileName(song, 2), "x");
    EXPECT_EQ(NextBackupNumber(song), 3);
}

}  // namespace
}  // namespace brisko

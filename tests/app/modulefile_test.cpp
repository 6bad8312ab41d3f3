// The file rules of the main window that need no window: how many chosen
// files are opened and in which order, the messages, the demo-song menu.
#include <gtest/gtest.h>

#include "app/demosongs.h"
#include "app/modulefile.h"
#include "formats/filesys.h"
#include "resources/resources.h"
#include "testutil.h"

namespace brisko {
namespace {

// The list is cut to its first 17 names and then turned round: of f1 to f20 the last three are
// dropped, f17 comes first and f1 last.
TEST(FileRules, AtMostSeventeenFilesTheLastChosenFirst) {
    std::vector<std::string> chosen;
    for (int i = 1; i <= 20; ++i) chosen.push_back("f" + std::to_string(i));
    const auto open = FilesToOpen(chosen);
    ASSERT_EQ(open.size(), 17u);
    EXPECT_EQ(open.front(), "f17");
    EXPECT_EQ(open.back(), "f1");
    EXPECT_EQ(FilesToOpen({"a", "b"}), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(FilesToOpen({}).empty());
}

TEST(FileRules, MessagesAndExtensions) {
    // This message carries the bare file name, while the not-found one below keeps the whole path.
    EXPECT_EQ(AlreadyOpenedMessage("/x/song.pt3"), "Module \"song.pt3\"is already opened.");
    EXPECT_EQ(FileNotFoundMessage("/x/a.zk2"), "File not found: \"/x/a.zk2\"");
    EXPECT_EQ(SaveQuestion("New module 3"), "Edition New module 3 is changed. Save it now?");
    EXPECT_TRUE(IsModuleExtension("a.PT3"));
    EXPECT_TRUE(IsModuleExtension("a.fxm"));
    EXPECT_FALSE(IsModuleExtension("a.ay"));  // the command line takes .fxm only
    EXPECT_FALSE(IsModuleExtension("a.txt"));
    EXPECT_TRUE(IsThemeExtension("x.ZKT"));
}

TEST(FileRules, DemoSongsAreUnpackedOnceAndGrouped) {
    const std::string dir = test::TempDir() + "/Demosongs";
    ASSERT_TRUE(UnpackDemoSongs(dir));
    const auto menu = DemoSongMenu(dir);
    ASSERT_EQ(menu.size(), DemoSongs().size());
    ASSERT_FALSE(menu.empty());
    EXPECT_FALSE(menu.front().SeparatorBefore);
    for (std::size_t i = 0; i < menu.size(); ++i) {
        EXPECT_EQ(menu[i].Path, dir + "/" + menu[i].Name + ".zk2");
        EXPECT_TRUE(FileExists(menu[i].Path));
        if (i > 0) {
            // A separator stands where the first four characters of the name differ from those of
            // the entry before, so the first entry has none.
            EXPECT_EQ(menu[i].SeparatorBefore, menu[i].Name.substr(0, 4) != menu[i - 1].Name.substr(0, 4));
        }
    }
    // A file the user changed is left alone.
    std::string error;
    // The second unpacking must still succeed while it leaves this content in place.
    ASSERT_TRUE(WriteFileAtomically(menu.front().Path, "mine", error));
    ASSERT_TRUE(UnpackDemoSongs(dir));
    EXPECT_EQ(*ReadWholeFile(menu.front().Path), "mine");
    EXPECT_TRUE(IsDemoSongFile(menu.front().Path, dir));
    // The path begins with the folder's text but climbs out of it, so comparing prefixes alone
    // would give the wrong answer.
    EXPECT_FALSE(IsDemoSongFile(dir + "/../x.zk2", dir));

    TModuleFile f;
    TFolders folders;
    // Ten is the length of "/Demosongs", so this is the parent folder.
    folders.Documents = dir.substr(0, dir.size() - 10);
    folders.Config = folders.Documents;
    f.SetFileName(menu.front().Path, folders);
    EXPECT_TRUE(f.DemoSong);
    EXPECT_EQ(f.BackupNumber, 0);
    // The same object is named again, so the demo flag must be cleared and not only set.
    f.SetFileName(folders.Documents + "/mine.zk2", folders);
    EXPECT_FALSE(f.DemoSong);
    EXPECT_EQ(f.BackupNumber, 1);
    // Backup number 1 is written with three digits, between the name and the extension.
    EXPECT_EQ(BackupPath(f), folders.Documents + "/mine ver 001.zk2");
}

}  // namespace
}  // namespace brisko

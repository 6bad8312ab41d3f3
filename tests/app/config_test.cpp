// The configuration file: the INI codec, the version rule, defaults, ranges,
// first-run behaviour, a sync re-read and the writing order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/config/colortheme.h"
#include "app/config/fileassoc.h"
#include "app/config/folders.h"
#include "app/config/inifile.h"
#include "app/config/options.h"
#include "app/config/recentfiles.h"
#include "formats/filesys.h"
#include "testutil.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF and 8-bit bytes exactly as given. The stream is a temporary, so the file
// is flushed and closed by the end of the statement and can be read at once.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// ConfigInited=1 marks the text as a configuration already in use, so LoadOptions does not apply
// its first-run rules. The argument continues the [ZK] section, so it must be whole key lines.
TIniFile Ini(const std::string& zkLines) { return TIniFile::Parse("[ZK]\r\nConfigInited=1\r\n" + zkLines); }

TLoadContext Context(const std::string& dir) {
    TLoadContext c;
    c.Folders.Config = dir;
    c.Folders.Documents = dir;
    c.FallbackFolder = "/";
    return c;
}

TEST(IniFile, ReadsValuesAsTheyAreAndKeepsKeyOrderAndBytes) {
    // The literal is split after \xB4 because a hex escape takes in the hex digits that follow it,
    // and "ff0000" would become part of it.
    const std::string theme = std::string("Mine\xB4") + "ff0000";
    // The input mixes LF and CR LF line ends, blanks round "=", a lower-case section name and
    // lines that are not keys. "a=x=y" is split at the first "=" only.
    const TIniFile ini = TIniFile::Parse("junk before\n[zk]\r\nB = 2 \r\na=x=y\r\n; comment\r\nnoequals\r\nb=3\r\n"
                                         "[Themes]\n0=" + theme + "\n");
    EXPECT_EQ(ini.ReadInteger("ZK", "b", 0), 2);  // names ignore case, the first of two counts
    EXPECT_EQ(ini.ReadString("ZK", "A", ""), "x=y");
    EXPECT_EQ(ini.ReadString("Themes", "0", ""), theme);
    EXPECT_EQ(ini.Keys("ZK"), (std::vector<std::string>{"B", "a"}));

    TIniFile w;
    w.WriteString("ZK", "Zeta", "1");
    w.WriteString("ZK", "Alpha", "two\nlines");
    w.WriteInteger("ZK", "zeta", -5);
    w.WriteBool("Other", "On", true);
    EXPECT_EQ(w.Text(), "[ZK]\r\nZeta=-5\r\nAlpha=two lines\r\n\r\n[Other]\r\nOn=1\r\n");
    EXPECT_EQ(TIniFile::Parse(w.Text()).Text(), w.Text());
}

// $ and 0x both mark hexadecimal, so $1F is 16 + 15 = 31. The whole value must be a number:
// "12abc" gives the default 7, not 12.
TEST(IniFile, NumbersAndBooleans) {
    const TIniFile ini = TIniFile::Parse("[S]\nA=12\nB=-3\nC=$1F\nD=0x10\nE=12abc\nF=\nT=1\nU=2\nV=yes\n");
    EXPECT_EQ(ini.ReadInteger("S", "A", 0), 12);
    EXPECT_EQ(ini.ReadInteger("S", "B", 0), -3);
    EXPECT_EQ(ini.ReadInteger("S", "C", 0), 31);
    EXPECT_EQ(ini.ReadInteger("S", "D", 0), 16);
    EXPECT_EQ(ini.ReadInteger("S", "E", 7), 7);
    EXPECT_EQ(ini.ReadInteger("S", "F", 7), 7);
    EXPECT_EQ(ini.ReadInteger("S", "missing", 7), 7);
    EXPECT_TRUE(ini.ReadBool("S", "T", false));
    EXPECT_FALSE(ini.ReadBool("S", "U", true));  // true only for exactly 1
    EXPECT_TRUE(ini.ReadBool("S", "V", true));   // not a number: the default
    EXPECT_FALSE(ini.ReadBool("S", "missing", false));
}

// A file is kept when its version equals the program's. Otherwise ApplyVersionRule deletes it and
// returns true, and the load that follows finds nothing and counts as a first run.
TEST(ConfigVersion, OtherVersionsDeleteTheFileAndMakeAFirstRun) {
    const std::string dir = test::TempDir();
    const std::string ini = dir + "/config.ini";
    for (const char* text : {"[ZK]\r\nConfigInited=1\r\nVersion=2.6 dev 19\r\n", "[ZK]\r\nConfigInited=1\r\n",
                             "[ZK]\r\nVersion=2.6 dev 20 \r\n"}) {
        WriteText(ini, text);
        const bool trailingBlank = std::string(text).find("20 ") != std::string::npos;
        // A blank after the value is not part of it in INI files.
        EXPECT_EQ(ApplyVersionRule(ini), !trailingBlank) << text;
    }
    WriteText(ini, "[ZK]\r\nConfigInited=1\r\nVersion=2.6 dev 20\r\n");
    EXPECT_FALSE(ApplyVersionRule(ini));
    ASSERT_TRUE(FileExists(ini));
    // "2.6 dev 2" is the beginning of the current "2.6 dev 20", so this case shows that whole
    // values are compared and not prefixes.
    WriteText(ini, "[ZK]\r\nConfigInited=1\r\nVersion=2.6 dev 2\r\nStartupAction=2\r\n");
    EXPECT_TRUE(ApplyVersionRule(ini));
    EXPECT_FALSE(FileExists(ini));
    TOptions o;
    const TLoadOutcome out = LoadOptions(TIniFile::Load(ini), Context(dir), o);
    EXPECT_TRUE(out.FirstRun);
    EXPECT_EQ(o.StartupAction, StartupNewModule);
}

TEST(ConfigOptions, DefaultsOfAnEmptyFile) {
    TOptions o;
    TLoadContext c = Context("/nonexistent-folder");
    c.Screen.Height = 1040;
    c.Screen.Width = 1920;
    const TLoadOutcome out = LoadOptions(TIniFile{}, c, o);
    EXPECT_TRUE(out.FirstRun);
    EXPECT_EQ(o.StartupAction, 1);
    EXPECT_EQ(o.AutoBackupsMins, 1);
    EXPECT_EQ(o.ChanAllocIndex, 1);
    EXPECT_EQ(o.PanoramB, 128);
    EXPECT_EQ(o.DefaultIntFreq, 48828);
    EXPECT_EQ(o.ChipType, 2);
    EXPECT_EQ(o.RenderEngine, 2);
    EXPECT_EQ(o.LoopMode, LoopSong);
    EXPECT_EQ(o.GlobalVolume, 56);
    EXPECT_EQ(o.TrackFontName, "Consolas");
    EXPECT_EQ(o.TrackFontSize, 16);
    EXPECT_EQ(o.ColorThemeName, "Default");
    EXPECT_EQ(o.SamplesDir, "/");  // the documents' instrument folder does not exist
    EXPECT_TRUE(o.MoveBetweenPatrns);
    EXPECT_EQ(FileAssocToText(o.FileAssoc), "11000000000000");
    // Window geometry: 16 x 52 - 208 wide, work area height - 60 high.
    EXPECT_EQ(o.WindowWidth, 624);
    EXPECT_EQ(o.WindowHeight, 980);
    // Half the screen less half the window, then 200 further left: 1920 / 2 - 624 / 2 - 200 = 448.
    // The height is plainly centred: 1040 / 2 - 980 / 2 = 30.
    EXPECT_EQ(o.WindowX, 960 - 312 - 200);
    EXPECT_EQ(o.WindowY, 30);
}

// Bad values are handled in three ways: font size 8 is raised to 12 on loading, an association
// text of the wrong length is ignored as a whole, and backup minutes are limited only when read
// through BackupMinutes().
TEST(ConfigOptions, RangesAndFallbacksOfStoredValues) {
    TOptions o;
    LoadOptions(Ini("TrackFontSize=8\r\nChipType=5\r\nFileAssoc=1111111111111\r\nLoopMode=2\r\n"), Context("/"), o);
    EXPECT_EQ(o.TrackFontSize, 12);
    EXPECT_EQ(o.ChipTypeUsed(), 2);
    EXPECT_EQ(FileAssocToText(o.FileAssoc), "11000000000000");  // 13 characters: ignored
    EXPECT_EQ(o.LoopMode, LoopAll);
    LoadOptions(Ini("FileAssoc=00111111111111\r\nAutoBackupsMins=0\r\n"), Context("/"), o);
    EXPECT_EQ(FileAssocToText(o.FileAssoc), "00111111111111");
    EXPECT_EQ(o.AutoBackupsMins, 0);  // kept as stored ...
    EXPECT_EQ(o.BackupMinutes(), 1);  // ... and used within 1..30
}

TEST(ConfigOptions, RecentFilesThatNoLongerExistAreDropped) {
    const std::string dir = test::TempDir();
    std::string lines;
    // Six entries are listed, but song3 is not written to disk. Loading closes the gap, so song4
    // moves up to index 3 and the size is 5.
    for (int i = 0; i < 6; ++i) {
        const std::string f = dir + "/song" + std::to_string(i) + ".zk2";
        if (i != 3) WriteText(f, "x");
        lines += "Recent" + std::to_string(i) + "=" + f + "\r\n";
    }
    TOptions o;
    LoadOptions(Ini(lines), Context(dir), o);
    ASSERT_EQ(o.Recent.Size(), 5);
    EXPECT_EQ(o.Recent[0], dir + "/song0.zk2");
    EXPECT_EQ(o.Recent[2], dir + "/song2.zk2");
    EXPECT_EQ(o.Recent[3], dir + "/song4.zk2");
}

// The four fields set here must keep their running values. AutoBackupsMins=9 still comes through,
// which shows that the file itself was read.
TEST(ConfigOptions, SyncAndPlaybackLeaveTheirKeysAlone) {
    TOptions o;
    o.SampleRate = 48000;
    o.GlobalVolume = 10;
    o.ChipType = 1;
    o.WindowX = 77;
    TLoadContext c = Context("/");
    c.Sync = true;
    c.Playing = true;
    c.PlayerStopped = false;
    LoadOptions(Ini("SampleRate=22050\r\nGlobalVolume=30\r\nChipType=2\r\nWindowX=5\r\nAutoBackupsMins=9\r\n"), c, o);
    EXPECT_EQ(o.SampleRate, 48000);
    EXPECT_EQ(o.GlobalVolume, 10);
    EXPECT_EQ(o.ChipType, 1);
    EXPECT_EQ(o.WindowX, 77);
    EXPECT_EQ(o.AutoBackupsMins, 9);
    // Sync and Playing are still set and only the player's state has changed, so it is the running
    // player that holds the chip type back, not the sync.
    c.PlayerStopped = true;  // playing, but the player is in its stopped state
    LoadOptions(Ini("ChipType=2\r\n"), c, o);
    EXPECT_EQ(o.ChipType, 2);
}

TEST(ConfigOptions, FirstRunFontSizeAndWindowTopFollowTheScreen) {
    // A top of -1 stands for a centred window, which is 60 less high than the work area and so
    // leaves 30 above it.
    struct Row {
        int h, top, font;
    };
    // In these rows the font grows by one for each 200 of height above 1200: 1400 gives 17, 1600
    // gives 18 and 2000 gives 20.
    for (const Row r : {Row{600, 0, 16}, Row{768, 5, 16}, Row{800, 10, 16}, Row{900, 15, 16}, Row{1024, 20, 16},
                        Row{1200, -1, 16}, Row{1400, -1, 17}, Row{1600, -1, 18}, Row{2000, -1, 20}}) {
        TOptions o;
        TLoadContext c = Context("/");
        c.Screen.Height = r.h;
        c.Screen.MonitorHeight = r.h + 40;
        const TLoadOutcome out = LoadOptions(TIniFile{}, c, o);
        EXPECT_EQ(out.DefaultFontSize, r.font) << r.h;
        EXPECT_EQ(o.TrackFontSize, r.font) << r.h;
        EXPECT_EQ(o.WindowY, r.top >= 0 ? r.top : 30) << r.h;
    }
    TOptions later;
    TLoadContext c = Context("/");
    c.Screen.Height = 2000;
    EXPECT_EQ(LoadOptions(Ini(""), c, later).DefaultFontSize, 16);
}

TEST(ConfigOptions, OffScreenWindowIsCentredAgain) {
    TOptions o;
    TLoadContext c = Context("/");
    // The left edge lies beyond the default 1920 wide screen and the top is negative, so the
    // position is worked out anew from the stored size: 960 - 500 - 200 = 260 and 520 - 400 = 120.
    LoadOptions(Ini("WindowX=5000\r\nWindowY=-10\r\nWindowWidth=1000\r\nWindowHeight=800\r\n"), c, o);
    EXPECT_EQ(o.WindowX, 960 - 500 - 200);
    EXPECT_EQ(o.WindowY, 520 - 400);
}

TEST(ConfigOptions, WrittenInOrderAndReadBackUnchanged) {
    const std::string dir = test::TempDir();
    WriteText(dir + "/a.zk2", "x");
    TOptions o;
    o.StartupAction = 2;
    o.TemplateSongPath = dir + "/t\xE9.zk2";  // an 8-bit byte goes through untouched
    o.Recent.Add(dir + "/a.zk2");
    o.LoopMode = LoopNone;
    o.ShortCuts = "Space,F5";
    o.Themes = {ThemeToConfigText(DefaultTheme())};
    o.DecBaseLines = true;
    o.SamplesDir = dir;
    const TIniFile ini = SaveOptions(o);
    const auto keys = ini.Keys(SectionZK);
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(keys[0], "ConfigInited");
    EXPECT_EQ(keys[1], "Version");
    EXPECT_EQ(keys[2], "StartupAction");
    EXPECT_EQ(keys.back(), "OrnamentsBrowserVisible");
    // An absent key gets the position keys.size(), so the left-hand key of each comparison below
    // must be present. Recent5 is, although only one recent file was added.
    const auto pos = [&](const char* k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
    EXPECT_LT(pos("Recent5"), pos("LoopMode"));
    EXPECT_LT(pos("ShortCuts"), pos("TrackFontSize"));
    EXPECT_LT(pos("DisableSeparators"), pos("NumThemes"));
    EXPECT_EQ(ini.ReadString(SectionZK, "Version", ""), "2.6 dev 20");
    EXPECT_EQ(ini.ReadString(SectionZK, "FileAssoc", ""), "11000000000000");

    std::string error;
    ASSERT_TRUE(ini.Save(dir + "/config.ini", error)) << error;
    const auto bytes = ReadWholeFile(dir + "/config.ini");
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("\r\nVersion=2.6 dev 20\r\n"), std::string::npos);
    // What Save has written must pass the version rule, or the next start would delete the
    // configuration.
    EXPECT_FALSE(ApplyVersionRule(dir + "/config.ini"));

    TOptions back;
    const TLoadOutcome out = LoadOptions(TIniFile::Load(dir + "/config.ini"), Context(dir), back);
    EXPECT_FALSE(out.FirstRun);
    EXPECT_EQ(back.StartupAction, 2);
    EXPECT_EQ(back.TemplateSongPath, o.TemplateSongPath);
    EXPECT_EQ(back.Recent[0], dir + "/a.zk2");
    EXPECT_EQ(back.LoopMode, LoopNone);
    EXPECT_EQ(back.ShortCuts, "Space,F5");
    EXPECT_EQ(back.Themes, o.Themes);
    EXPECT_TRUE(back.DecBaseLines);
    EXPECT_EQ(back.SamplesDir, dir);

    o.WindowMaximized = true;
    EXPECT_FALSE(SaveOptions(o).HasKey(SectionZK, "WindowX"));
}

TEST(ConfigOptions, ReadOnlyFileIsMadeWritable) {
    const std::string dir = test::TempDir();
    const std::string ini = dir + "/config.ini";
    WriteText(ini, "[ZK]\r\n");
    fs::permissions(ini, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(MakeConfigWritable(ini));
    EXPECT_NE(fs::status(ini).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(MakeConfigWritable(dir + "/absent.ini"));
}

// The first predicate says whether a face is installed, the second whether it is acceptable.
// Courier New is the last resort and is returned even when the first predicate knows no face.
TEST(ConfigOptions, EditorFontFallsBack) {
    const auto have = [](std::initializer_list<const char*> faces) {
        // The names are copied into a vector that the lambda holds by value, because the
        // initializer list's array is gone once the call has ended.
        std::vector<std::string> v(faces.begin(), faces.end());
        return [v](const std::string& f) { return std::find(v.begin(), v.end(), f) != v.end(); };
    };
    const auto all = [](const std::string&) { return true; };
    EXPECT_EQ(ChooseTrackFont("Hack", have({"Hack", "Consolas"}), all), "Hack");
    EXPECT_EQ(ChooseTrackFont("Missing", have({"Consolas"}), all), "Consolas");
    EXPECT_EQ(ChooseTrackFont("Missing", have({}), all), "Courier New");
    EXPECT_EQ(ChooseTrackFont("Tiny", have({"Tiny", "Lucida Console"}),
                              [](const std::string& f) { return f != "Tiny"; }),
              "Lucida Console");
}

TEST(ConfigFolders, XdgRules) {
    const auto env = [](std::map<std::string, std::string> vars) {
        return [vars](const char* n) {
            auto it = vars.find(n);
            return it == vars.end() ? std::string() : it->second;
        };
    };
    TFolders f = ComputeFolders(env({{"HOME", "/home/u"}}));
    EXPECT_EQ(f.Config, "/home/u/.config/BriskoTracker");
    EXPECT_EQ(f.Documents, "/home/u/Documents/BriskoTracker");
    EXPECT_EQ(f.ConfigIni(), "/home/u/.config/BriskoTracker/config.ini");
    EXPECT_EQ(f.DemoSongs(), "/home/u/Documents/BriskoTracker/Demosongs");
    f = ComputeFolders(env({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}}));
    EXPECT_EQ(f.Config, "/cfg/BriskoTracker");
    // XDG paths must be absolute, so a relative value is passed over as if unset and HOME is used.
    f = ComputeFolders(env({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "relative"}}));
    EXPECT_EQ(f.Config, "/home/u/.config/BriskoTracker");
    f = ComputeFolders(env({}));
    EXPECT_EQ(f.Config, f.Documents);
}

TEST(RecentFiles, NewestFirstNoDuplicatesAtMostSix) {
    TRecentFiles r;
    for (const char* f : {"a", "b", "c", "d", "e", "f", "g"}) r.Add(f);
    EXPECT_EQ(r.Size(), 6);
    EXPECT_EQ(r[0], "g");
    EXPECT_EQ(r[5], "b");
    // A file already listed moves to the front without pushing another out. Added again while in
    // front, it changes nothing.
    r.Add("d");
    EXPECT_EQ(r.Files(), (std::array<std::string, 6>{"d", "g", "f", "e", "c", "b"}));
    r.Add("d");
    EXPECT_EQ(r.Files(), (std::array<std::string, 6>{"d", "g", "f", "e", "c", "b"}));
}

TEST(ColorThemes, ConfigTextAndColourText) {
    EXPECT_EQ(ColorText(0xFF0000), "ff0000");
    EXPECT_EQ(ParseColorText("4256A2"), 0x4256A2u);
    EXPECT_FALSE(ParseColorText("4256A"));
    const TColorTheme& d = DefaultTheme();
    EXPECT_EQ(d.Name, "Default");
    EXPECT_EQ(d.Rgb(tcSelLineBackground), 0x4256A2u);
    EXPECT_EQ(d.Rgb(tcFullScreenBackground), 0x221C1Cu);
    // The text is the name, the byte B4, then the colours separated by commas, so for "Default"
    // the colours start at character 8.
    const std::string text = ThemeToConfigText(d);
    EXPECT_EQ(text.substr(0, 8), "Default\xB4");
    EXPECT_EQ(ThemeFromConfigText(text), d);
    EXPECT_FALSE(ThemeFromConfigText(text + ",000000"));          // 37 colours
    EXPECT_FALSE(ThemeFromConfigText(" \xB4" + text.substr(8)));  // empty name
    EXPECT_FALSE(ThemeFromConfigText(text + "\xB4"));             // three parts
    TThemeList list;
    // Unreadable texts are skipped, which leaves "Dark" as the only theme. Selecting an unknown
    // name then gives that one, and with no readable text at all the built-in theme takes over.
    list.SetFromConfigTexts({"bad", std::string("Dark\xB4") + text.substr(8)});
    ASSERT_EQ(list.Themes().size(), 1u);
    list.Select("Missing");
    EXPECT_EQ(list.Current().Name, "Dark");
    list.SetFromConfigTexts({"bad"});
    EXPECT_EQ(list.Current().Name, "Default");
}

TEST(FileAssociations, StatesTextAndDesktopFiles) {
    TFileAssocStates s = DefaultFileAssocStates();
    // Fourteen digits, one for each association, set the states. The one-digit text below has the
    // wrong length and leaves them as they were.
    GetFileAssocFromText("10100000000001", s);
    EXPECT_EQ(FileAssocToText(s), "10100000000001");
    GetFileAssocFromText("1", s);
    EXPECT_EQ(FileAssocToText(s), "10100000000001");
    EXPECT_EQ(FileAssocRows()[13].Extension, ".sqt");

    const std::string dir = test::TempDir();
    TDesktopPaths p;
    p.DataHome = dir + "/share";
    p.SystemData = {dir + "/system"};
    fs::create_directories(dir + "/system/mime/packages");
    // Another program's MIME package claims *.pt3. The first-run check starts with all states on
    // and turns index 4, the row of .pt3, off, while index 3 stays on.
    WriteText(dir + "/system/mime/packages/other.xml", "<glob pattern=\"*.pt3\"/>");
    TFileAssocStates first{};
    first.fill(true);
    CheckFileAssociations(p, first);
    EXPECT_FALSE(first[4]);  // .pt3 belongs to another program
    EXPECT_TRUE(first[3]);

    EXPECT_TRUE(FileAssociationsDiffer(p, s));
    std::string error;
    ASSERT_TRUE(WriteFileAssociations(p, s, "/usr/bin/brisko-tracker", error)) << error;
    EXPECT_FALSE(FileAssociationsDiffer(p, s));
    EXPECT_TRUE(IsBriskoFileAssociation(p, 0));
    EXPECT_FALSE(IsBriskoFileAssociation(p, 1));
    const auto entry = ReadWholeFile(p.DesktopEntry());
    ASSERT_TRUE(entry);
    // The types follow the row order and include only the rows that are on: 0, 2 and 13 of
    // "10100000000001".
    EXPECT_NE(entry->find("MimeType=application/x-brisko-zk2;application/x-brisko-pt1;application/x-brisko-sqt;"),
              std::string::npos);
    EXPECT_NE(entry->find("Exec=\"/usr/bin/brisko-tracker\" %F"), std::string::npos);
    // Once ours, a first run keeps them.
    first.fill(true);
    CheckFileAssociations(p, first);
    EXPECT_TRUE(first[0]);
    // With all states off, the desktop entry is removed rather than left with an empty list.
    ASSERT_TRUE(WriteFileAssociations(p, TFileAssocStates{}, "x", error));
    EXPECT_FALSE(FileExists(p.DesktopEntry()));
}

}  // namespace
}  // namespace brisko

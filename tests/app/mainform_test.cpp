// The desktop program without a display: opening, typing through real key
// events, saving, reopening, backups, the close question, the start-up
// rules, command enabling, the status bar and playback following.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>

#include "app/childwin.h"
#include "app/commands.h"
#include "app/mainform.h"
#include "engine/timing.h"
#include "formats/filesys.h"
#include "formats/loader.h"
#include "formats/trfuncs.h"
#include "qtapp.h"
#include "testutil.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

// Returns the first file by name of a corpus folder. Directory order is unspecified, so the list
// is sorted to pick the same module on each run. With no corpus, or a folder that cannot be read
// (ec takes the error), the result is empty and the caller skips the test.
std::string CorpusModule(const char* folder) {
    const std::string dir = test::CorpusDir();
    if (dir.empty()) return {};
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir + "/" + folder, ec)) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files.empty() ? std::string() : files.front();
}

// The tests edit and save what they open, so they work on a copy, and the demo song in the source
// tree stays as it is.
std::string WriteDemoCopy(const std::string& dir, const std::string& name) {
    const std::string src = test::SourceDir() + "/src/resources/demosongs/2026_Harbour_Lights.zk2";
    const std::string dst = dir + "/" + name;
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
    return dst;
}

TEST(MainForm, TypesNotesSavesAndReopensACorpusModule) {
    const std::string module = CorpusModule("pt3");
    if (module.empty()) GTEST_SKIP() << "corpus not available";
    const std::string root = test::TempDir();
    test::TTestMain t(root);
    ui::TMainForm& form = *t.Form;
    ASSERT_TRUE(t.Show());

    ui::TMDIChild* child = form.OpenModuleWindow(module);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(form.Windows().size(), 1u);
    EXPECT_EQ(form.Options().Recent[0], fs::weakly_canonical(module).string());
    // A copy by value: the module's slots copy their contents, so the notes typed below do not
    // reach it and it can be compared with the saved file.
    const TModule original = child->Module();

    ui::TTracks& view = child->Tracks();
    view.setFocus();
    test::Pump(20);
    TEditorWindow& w = child->Editor();
    // Taken before typing. The Down keys move the cursor here and the note keys do not, so the
    // three notes land on line, line + 1 and line + 2.
    const int line = w.Tracks.CurrentLine();
    const int channel = w.Tracks.CurrentChannel();
    ASSERT_GE(channel, 0);  // a new window's cursor stands on channel A's note
    QTest::keyClick(&view, Qt::Key_Z);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_X);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_C, Qt::ShiftModifier);  // an octave up
    test::Pump(20);
    const TPattern* p = w.Module.Patterns.find(w.PatNum);
    ASSERT_NE(p, nullptr);
    // Octave 3: Z is C-3 (note 24), X is D-3, Shift+C is E-4.
    const auto noteAt = [&](int l) { return p->Items[static_cast<std::size_t>(l)].Channel[static_cast<std::size_t>(channel)].Note; };
    // Notes count semitones from C-1 = 0: C-3 is 2 x 12 = 24, D-3 is two more, and E-4 is 3 x 12 +
    // 4 = 40.
    EXPECT_EQ(noteAt(line), 24);
    EXPECT_EQ(noteAt(line + 1), 26);
    EXPECT_EQ(noteAt(line + 2), 40);
    EXPECT_TRUE(w.SongChanged);
    EXPECT_TRUE(child->windowTitle().endsWith(" *")) << child->windowTitle().toStdString();
    form.UpdateCommands();
    EXPECT_TRUE(form.Action(TCommand::Undo)->isEnabled());

    // Save as text through the save dialog's replacement.
    const std::string saved = root + "/typed.zk2";
    form.AskSaveFileName = [&](ui::TMDIChild&, bool& text) {
        text = true;
        return root + "/typed.txt";  // the extension follows the format
    };
    ASSERT_TRUE(form.SaveChildAs(*child));
    EXPECT_TRUE(FileExists(saved));
    EXPECT_FALSE(w.SongChanged);
    EXPECT_EQ(child->File.FileName, saved);
    EXPECT_FALSE(child->File.Pt3);
    EXPECT_EQ(form.Options().Recent[0], saved);

    // Read back, the file holds the edited module (as the text form states
    // it: the PT3 file's unused empty samples are not written).
    const TLoadResult back = LoadTrackerModule(saved);
    ASSERT_TRUE(back.Ok) << back.ErrorLine();
    EXPECT_EQ(WriteTextModule(back.Module), WriteTextModule(w.Module));
    EXPECT_EQ(back.Module.Patterns, w.Module.Patterns);
    // The patterns must also differ from those first loaded, which shows that the file holds the
    // edits and that two unedited modules were not compared above.
    EXPECT_NE(back.Module.Patterns, original.Patterns);

    // The same file twice: the message and no second window.
    t.Messages.clear();
    EXPECT_EQ(form.OpenModuleWindow(saved), nullptr);
    ASSERT_EQ(t.Messages.size(), 1u);
    EXPECT_EQ(t.Messages[0].Text, "Module \"typed.zk2\"is already opened.");
    EXPECT_EQ(form.Windows().size(), 1u);

    // Closed and opened again: the typed notes are there.
    const int pattern = w.PatNum;
    // w belongs to the window that goes away here, so the pattern number was copied first; back
    // has its own module and stays usable. The pump lets the close be carried out before the
    // windows are counted.
    form.CloseChild(child);
    test::Pump(20);
    ASSERT_TRUE(form.Windows().empty());
    ui::TMDIChild* again = form.OpenModuleWindow(saved);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->Module().sameContent(back.Module));
    EXPECT_EQ(again->Module().Patterns.find(pattern)->Items[static_cast<std::size_t>(line)]
                  .Channel[static_cast<std::size_t>(channel)].Note, 24);
}

TEST(MainForm, SaveKeepsTheFormatAndDemoSongsAskForANewName) {
    const std::string root = test::TempDir();
    test::TTestMain t(root);
    ui::TMainForm& form = *t.Form;
    ui::TMDIChild* child = form.OpenModuleWindow(WriteDemoCopy(root, "song.zk2"));
    ASSERT_NE(child, nullptr);
    int asked = 0;
    // Counting the calls tells saving in place from asking for a name. The name comes without an
    // extension and text is false, so SaveChildAs has to add ".pt3" itself.
    form.AskSaveFileName = [&](ui::TMDIChild&, bool& text) {
        ++asked;
        text = false;
        return root + "/song as pt3";
    };
    // Unchanged: Save writes nothing.
    EXPECT_TRUE(form.SaveChild(*child));
    EXPECT_EQ(asked, 0);
    child->Editor().ChangeNote(child->Editor().PatNum, 0, 30, 0);
    ASSERT_TRUE(form.SaveChild(*child));
    EXPECT_EQ(asked, 0);  // it has a name: saved in place, as text
    EXPECT_FALSE(child->Editor().SongChanged);

    ASSERT_TRUE(form.SaveChildAs(*child));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(child->File.FileName, root + "/song as pt3.pt3");
    EXPECT_TRUE(child->File.Pt3);
    const TLoadResult pt3 = LoadTrackerModule(root + "/song as pt3.pt3");
    ASSERT_TRUE(pt3.Ok) << pt3.ErrorLine();

    // A demo song (a file in the documents' demo folder): Save is Save As.
    const auto& demos = form.Folders().DemoSongs();
    ASSERT_TRUE(FileExists(demos + "/2026_Harbour_Lights.zk2"));  // unpacked at start
    ui::TMDIChild* demo = form.OpenModuleWindow(demos + "/2026_Harbour_Lights.zk2");
    ASSERT_NE(demo, nullptr);
    EXPECT_TRUE(demo->File.DemoSong);
    EXPECT_EQ(demo->File.BackupNumber, 0);
    demo->Editor().ChangeNote(demo->Editor().PatNum, 1, 30, 1);
    form.AskSaveFileName = [&](ui::TMDIChild&, bool& text) {
        ++asked;
        text = true;
        return std::string();  // cancelled
    };
    // A cancelled question makes SaveChild return false and leaves SongChanged set, so the edit
    // still counts as unsaved.
    EXPECT_FALSE(form.SaveChild(*demo));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(demo->Editor().SongChanged);
    // No backups of demo songs.
    demo->Editor().BackupChanged = true;
    // The flag is set just before, so the refusal comes from the window being a demo song and not
    // from a lack of changes.
    EXPECT_FALSE(demo->SaveBackup());
}

TEST(MainForm, BackupsGoToNumberedFilesBesideTheModule) {
    const std::string root = test::TempDir();
    test::TTestMain t(root);
    ui::TMainForm& form = *t.Form;
    const std::string path = WriteDemoCopy(root, "tune ver 007.zk2");
    // An earlier backup exists: the window takes the next number.
    WriteDemoCopy(root, "tune ver 001.zk2");
    ui::TMDIChild* child = form.OpenModuleWindow(path);
    ASSERT_NE(child, nullptr);
    // The result is the first free number and not one past the highest: 001 is taken, so 2 follows
    // although the opened file itself ends in 007. The backup's name also drops that " ver 007"
    // before its own number is added.
    EXPECT_EQ(child->File.BackupNumber, 2);
    form.SaveBackups();
    EXPECT_FALSE(FileExists(root + "/tune ver 002.zk2"));  // unchanged: no backup
    child->Editor().ChangeNote(child->Editor().PatNum, 2, 40, 2);
    form.SaveBackups();
    const std::string backup = root + "/tune ver 002.zk2";
    ASSERT_TRUE(FileExists(backup));
    // The two flags are independent: a backup clears BackupChanged, while SongChanged stays set
    // until a real save.
    EXPECT_FALSE(child->Editor().BackupChanged);
    EXPECT_TRUE(child->Editor().SongChanged);  // a backup is not a save
    const TLoadResult b = LoadTrackerModule(backup);
    ASSERT_TRUE(b.Ok);
    EXPECT_TRUE(b.Module.sameContent(child->Module()));
}

TEST(MainForm, CloseAsksAboutUnsavedChanges) {
    const std::string root = test::TempDir();
    test::TTestMain t(root);
    ui::TMainForm& form = *t.Form;
    ui::TMDIChild* child = form.OpenModuleWindow(WriteDemoCopy(root, "a.zk2"));
    ASSERT_NE(child, nullptr);
    child->Editor().ChangeNote(child->Editor().PatNum, 0, 30, 0);
    // The answer must be set before CloseChild, because the question is put and answered during
    // the close. Cancel keeps the window; No, further down, closes it without saving.
    t.Answer = QMessageBox::Cancel;
    form.CloseChild(child);
    test::Pump(10);
    ASSERT_EQ(form.Windows().size(), 1u);
    ASSERT_EQ(t.Messages.size(), 1u);
    EXPECT_EQ(t.Messages[0].Text, "Edition a.zk2 is changed. Save it now?");
    t.Answer = QMessageBox::No;
    form.CloseChild(child);
    test::Pump(10);
    EXPECT_TRUE(form.Windows().empty());
}

TEST(MainForm, StartupWindowGivesWayAndNewModulesAreCounted) {
    const std::string root = test::TempDir();
    test::TTestMain t(root);
    ui::TMainForm& form = *t.Form;
    ui::TMDIChild* blank = form.CreateChildWrapper("");
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->Title(), "New module 1");
    EXPECT_EQ(blank->Module().Positions.Length, 1);
    // The flag is set by hand because the test made this window itself. A window so marked gives
    // way to the next module opened, as long as it has no changes.
    blank->StartupWindow = true;
    ASSERT_NE(form.OpenModuleWindow(WriteDemoCopy(root, "b.zk2")), nullptr);
    test::Pump(10);
    ASSERT_EQ(form.Windows().size(), 1u);  // the unchanged start-up window went
    EXPECT_EQ(form.Windows()[0]->Title(), "b.zk2");

    ui::TMDIChild* second = form.CreateChildWrapper("");
    ASSERT_NE(second, nullptr);
    // The counter also goes up for windows with a file: b.zk2 took number 2, and closing "New
    // module 1" gave no number back.
    EXPECT_EQ(second->Title(), "New module 3");
    second->StartupWindow = true;
    second->Editor().ChangeNote(0, 0, 30, 0);
    // Changed: it stays (it is not the first window either).
    ASSERT_NE(form.OpenModuleWindow(WriteDemoCopy(root, "c.zk2")), nullptr);
    EXPECT_EQ(form.Windows().size(), 3u);

    // A missing file: the warning, no window.
    t.Messages.clear();
    EXPECT_EQ(form.CreateChildWrapper(root + "/missing.zk2"), nullptr);
    ASSERT_EQ(t.Messages.size(), 1u);
    EXPECT_EQ(t.Messages[0].Title, "Can't open file");
    EXPECT_EQ(t.Messages[0].Text, "File not found: \"" + root + "/missing.zk2\"");
    // A file that is not a module: the loader's message, no window.
    std::ofstream(root + "/bad.zk2") << "not a module\r\n";
    EXPECT_EQ(form.CreateChildWrapper(root + "/bad.zk2"), nullptr);
    EXPECT_EQ(form.Windows().size(), 3u);
    second->Editor().SongChanged = false;
}

TEST(MainForm, FirstRunOpensTheFirstDemoSong) {
    const std::string root = test::TempDir();
    test::TTestMain t(root, true);
    ui::TMainForm& form = *t.Form;
    EXPECT_TRUE(form.FirstRun());
    form.show();
    test::Pump(50);
    ASSERT_EQ(form.Windows().size(), 1u);
    EXPECT_TRUE(form.Windows()[0]->File.DemoSong);
    EXPECT_TRUE(form.Options().Recent[0].empty());  // demo songs stay off the recent list
    form.close();
    test::Pump(10);
    // The configuration is written at the end of the run.
    const auto ini = ReadWholeFile(root + "/config/config.ini");
    ASSERT_TRUE(ini);
    EXPECT_NE(ini->find("ConfigInited=1\r\nVersion=2.6 dev 20\r\n"), std::string::npos);
}

// CommandEnabled takes its facts from the state passed in, so the rules can be checked without a
// window. The second half checks that the form applies them to its actions.
TEST(MainForm, CommandsAreEnabledByTheirRules) {
    TCommandState none;
    EXPECT_TRUE(CommandEnabled(TCommand::FileNew1, none));
    EXPECT_TRUE(CommandEnabled(TCommand::FileOpen1, none));
    EXPECT_FALSE(CommandEnabled(TCommand::FileSave1, none));
    EXPECT_FALSE(CommandEnabled(TCommand::FileClose1, none));
    EXPECT_FALSE(CommandEnabled(TCommand::Play1, none));
    EXPECT_TRUE(CommandEnabled(TCommand::FileExit1, none));
    TCommandState one;
    one.Windows = 1;
    EXPECT_TRUE(CommandEnabled(TCommand::FileSave1, one));
    EXPECT_TRUE(CommandEnabled(TCommand::PlayStop, one));
    EXPECT_FALSE(CommandEnabled(TCommand::Undo, one));
    one.CanUndo = true;
    EXPECT_TRUE(CommandEnabled(TCommand::Undo, one));
    EXPECT_FALSE(CommandEnabled(TCommand::Redo, one));
    // Copied from a state with a window and something to undo, so ExportRunning is the only
    // difference and must be what turns the commands below off.
    TCommandState exporting = one;
    exporting.ExportRunning = true;
    for (TCommand c : {TCommand::FileNew1, TCommand::FileOpen1, TCommand::FileSave1,
                           TCommand::Play1, TCommand::Undo, TCommand::ToggleChip})
        EXPECT_FALSE(CommandEnabled(c, exporting)) << CommandInfo(c).Name;
    EXPECT_TRUE(CommandEnabled(TCommand::FileExit1, exporting));

    // The main window applies them, and the play keys come from the hot keys.
    const std::string root = test::TempDir();
    test::TTestMain t(root);
    ui::TMainForm& form = *t.Form;
    form.UpdateCommands();
    EXPECT_FALSE(form.Action(TCommand::FileSave1)->isEnabled());
    EXPECT_FALSE(form.Action(TCommand::SaveAsTemplate)->isVisible());
    EXPECT_EQ(form.Action(TCommand::PlayFromLine)->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(form.Action(TCommand::Redo)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_EQ(form.Action(TCommand::FileSaveAs1)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    form.CreateChildWrapper("");
    // No UpdateCommands() call stands in between: creating the window refreshes the actions
    // itself, and so do both export calls below.
    EXPECT_TRUE(form.Action(TCommand::FileSave1)->isEnabled());
    form.DisableControlsForExport();
    EXPECT_FALSE(form.Action(TCommand::FileOpen1)->isEnabled());
    form.EnableControlsForExport();
    EXPECT_TRUE(form.Action(TCommand::FileOpen1)->isEnabled());
}

TEST(MainForm, StatusBarShowsTicksAndTimes) {
    const std::string root = test::TempDir();
    test::TTestMain t(root);
    ui::TMainForm& form = *t.Form;
    ui::TMDIChild* c = form.CreateChildWrapper("");
    ASSERT_NE(c, nullptr);
    // One empty 64-line pattern at speed 3 and 50 Hz: 192 ticks, "0:04".
    c->Module().IntFreq = 50000;
    // IntFreq is in millihertz. 64 lines x 3 ticks make 192 ticks, and 192 / 50 = 3.84 seconds,
    // which is shown rounded as 0:04.
    form.ShowStat(*c);
    EXPECT_EQ(form.PositionText(), "0:0:192");
    EXPECT_EQ(form.TimeText(), "0:00 / 0:04");
    c->Editor().Tracks.ShownFrom = 10;  // the cursor on line 10
    form.ShowStat(*c);
    EXPECT_EQ(form.PositionText(), "30:30:192");
    c->Module().Positions.Length = 0;
    // With no positions the tick counts all fall to 0, while the time text still shows a total of
    // 0:04.
    form.ShowStat(*c);
    EXPECT_EQ(form.PositionText(), "0:0:0");
    EXPECT_EQ(form.TimeText(), "0:00 / 0:04");
    c->Editor().SongChanged = false;
}

TEST(MainForm, PlaybackFollowsTheAudibleLine) {
    const std::string root = test::TempDir();
    test::TTestMain t(root);
    ui::TMainForm& form = *t.Form;
    ASSERT_TRUE(t.Show());
    ui::TMDIChild* c = form.OpenModuleWindow(WriteDemoCopy(root, "play.zk2"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Editor().Tracks.ShownFrom, 0);
    form.Execute(TCommand::Play1);
    ASSERT_TRUE(form.Player().Running());
    // The simulated device plays in real time; the reporter's redraws reach
    // the view through the main thread's event queue.
    EXPECT_TRUE(test::PumpUntil([&] { return c->Editor().Tracks.ShownFrom > 2; }, 5000));
    // During playback the cursor is held on the centre row and the lines move under it, so
    // ShownFrom is what tells how far the song has got.
    EXPECT_EQ(c->Editor().Tracks.CursorRow, c->Editor().Tracks.CenterRow);
    EXPECT_NE(form.PositionText().toStdString().substr(0, 2), "0:");
    form.Execute(TCommand::Stop);
    EXPECT_FALSE(form.Player().Running());
    // Redraws queued before the stop must not move the view afterwards. The pump gives such late
    // events 100 ms to arrive, and the line must still be the same.
    const int stoppedAt = c->Editor().Tracks.ShownFrom;
    test::Pump(100);
    EXPECT_EQ(c->Editor().Tracks.ShownFrom, stoppedAt);
}

TEST(MainForm, TurboSoundFileOpensTwoWindowsThatPlayAndCloseTogether) {
    const std::string root = test::TempDir();
    test::TTestMain t(root);
    ui::TMainForm& form = *t.Form;
    ASSERT_TRUE(t.Show());
    const std::string path = root + "/pair.zk2";
    // This demo file holds two modules, one for each chip. Opening it returns the first window and
    // adds the second, and each points to the other as its partner.
    fs::copy_file(test::SourceDir() + "/src/resources/demosongs/2026_Twin_Engines.zk2", path);
    ui::TMDIChild* first = form.OpenModuleWindow(path);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(form.Windows().size(), 2u);
    ui::TMDIChild* second = form.Windows()[1];
    EXPECT_EQ(first->Partner(), second);
    EXPECT_EQ(second->Partner(), first);
    EXPECT_EQ(second->Module().Title, "Twin Engines (chip 2)");

    // Play1 acts on the active window. With the first one active, its partner is found as window 2
    // of the player.
    form.Activate(first);
    form.Execute(TCommand::Play1);
    ASSERT_TRUE(form.Player().Running());
    EXPECT_EQ(form.Player().PlayingWindow(2), &second->Editor());
    EXPECT_TRUE(test::PumpUntil(
        [&] { return first->Editor().Tracks.ShownFrom > 2 && second->Editor().Tracks.ShownFrom > 2; }, 5000));  // the partner follows its own chip

    // Only the second window is closed, yet its partner goes too and playback stops, so the player
    // does not go on with modules whose windows are gone.
    form.CloseChild(second);
    test::Pump(20);
    EXPECT_TRUE(form.Windows().empty());
    EXPECT_FALSE(form.Player().Running());
}

TEST(MainForm, AnotherInstanceTakesUpSavedSettings) {
    const std::string root = test::TempDir();
    // Two forms with the same root share one config folder, which is how two running programs
    // would meet.
    test::TTestMain a(root);
    test::TTestMain b(root);
    ASSERT_FALSE(b.Form->Options().DecBaseLines);
    a.Form->Options().DecBaseLines = true;
    // Besides config.ini, saving leaves the file "sync" in the config folder. The other form takes
    // up the new options and passes them on to its editor settings, and after a while the file is
    // removed.
    a.Form->SaveOptions(false);
    ASSERT_TRUE(FileExists(root + "/config/sync"));
    EXPECT_TRUE(test::PumpUntil([&] { return b.Form->Options().DecBaseLines; }, 5000));
    EXPECT_TRUE(b.Form->EditorSettings().DecBaseLines);
    EXPECT_TRUE(test::PumpUntil([&] { return !FileExists(root + "/config/sync"); }, 5000));
}

TEST(MainForm, KeysInTextFieldsStayThere) {
    const std::string root = test::TempDir();
    test::TTestMain t(root);
    ui::TMainForm& form = *t.Form;
    ASSERT_TRUE(t.Show());
    ui::TMDIChild* c = form.OpenModuleWindow(WriteDemoCopy(root, "text.zk2"));
    ASSERT_NE(c, nullptr);
    auto* title = c->findChild<QLineEdit*>(QStringLiteral("TitleBox"));
    ASSERT_NE(title, nullptr);
    title->setFocus();
    test::Pump(10);
    ASSERT_TRUE(title->hasFocus());
    QTest::keyClick(title, Qt::Key_Space);
    QTest::keyClick(title, Qt::Key_F6);
    test::Pump(10);
    EXPECT_FALSE(form.Player().Running());  // neither Space nor F6 started playback
    // The blank arrived as text: the key was passed on to the field and not just swallowed.
    EXPECT_TRUE(title->text().endsWith(' '));
    // In the pattern view Space plays.
    c->Tracks().setFocus();
    test::Pump(10);
    QTest::keyClick(&c->Tracks(), Qt::Key_Space);
    EXPECT_TRUE(form.Player().Running());
    QTest::keyClick(&c->Tracks(), Qt::Key_Escape);
    EXPECT_FALSE(form.Player().Running());
}

TEST(MainForm, ThemeFilesAreImported) {
    const std::string root = test::TempDir();
    const std::string theme = root + "/mine.zkt";
    // The name is already taken by the built-in theme, so the import has to add a number: "Default
    // 1".
    std::ofstream(theme, std::ios::binary) << "[Brisko Tracker 2.0 Theme]\r\nName=Default\r\nBackground=000000\r\n";
    // Qt needs its application object before the first widget is made, hence this call. The form
    // is built by hand here because the theme file has to be passed in Arguments.
    test::QtApp();
    ui::TStartParams p;
    p.Folders.Config = root + "/config";
    p.Folders.Documents = root + "/documents";
    p.SilentAudio = true;
    p.DesktopIntegration = false;
    p.Arguments = {theme};
    ui::TMainForm form(p);
    std::vector<std::string> messages;
    // Set before show(), so that the import's message, which comes while the form starts, is
    // caught and no real dialog waits for an answer.
    form.MessageBox = [&](ui::TMessageKind, const QString& title, const QString& text, int) {
        messages.push_back(title.toStdString() + ": " + text.toStdString());
        return 0;
    };
    form.show();
    test::Pump(50);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Success: Done. Color theme successfully imported!");
    EXPECT_EQ(form.Theme().Name, "Default 1");
    EXPECT_EQ(form.Theme().Rgb(tcBackground), 0u);
    EXPECT_EQ(form.Theme().Rgb(tcSelLineBackground), 0x4256A2u);  // the rest from the theme in use
}

TEST(MainForm, EditingWhilePlayingNeitherBlocksNorLosesNotes) {
    const std::string root = test::TempDir();
    test::TTestMain t(root);
    ui::TMainForm& form = *t.Form;
    ASSERT_TRUE(t.Show());
    ui::TMDIChild* c = form.OpenModuleWindow(WriteDemoCopy(root, "live.zk2"));
    ASSERT_NE(c, nullptr);
    ui::TTracks& view = c->Tracks();
    view.setFocus();
    // A note typed while the song plays goes in where the cursor is; the
    // line is heard while the key is down, and releasing it ends playback.
    const int channel = c->Editor().Tracks.CurrentChannel();
    // Repeated, because the song plays on while the keys are handled and each round may catch it
    // at another moment.
    for (int i = 0; i < 10; ++i) {
        form.Execute(TCommand::PlayStop);
        ASSERT_TRUE(form.Player().Running());
        test::Pump(30);
        // Read right before the key press, with no pump in between, since queued redraws would
        // move the cursor on.
        const int pattern = c->Editor().PatNum;
        const int line = c->Editor().Tracks.CurrentLine();
        // Press and release are sent apart instead of as one click, so that the state while the
        // key is down can be checked: line mode, with the player still running.
        QTest::keyPress(&view, Qt::Key_Q);  // C-4
        EXPECT_TRUE(form.Player().Running());
        EXPECT_EQ(form.Player().Mode(), TPlayMode::Line);
        QTest::keyRelease(&view, Qt::Key_Q);
        EXPECT_FALSE(form.Player().Running());
        const TPattern* p = c->Module().Patterns.find(pattern);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Items[static_cast<std::size_t>(line)].Channel[static_cast<std::size_t>(channel)].Note, 36);
    }
    // A note typed while stopped is auditioned, and the audition ends.
    QTest::keyClick(&view, Qt::Key_W);
    test::Pump(50);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(form.Player().Running());
    c->Editor().SongChanged = false;
}

TEST(MainForm, PatternViewPaintsCursorHighlightAndSelection) {
    const std::string root = test::TempDir();
    test::TTestMain t(root);
    ui::TMainForm& form = *t.Form;
    ASSERT_TRUE(t.Show());
    ui::TMDIChild* c = form.CreateChildWrapper("");
    ASSERT_NE(c, nullptr);
    ui::TTracks& view = c->Tracks();
    view.setFocus();
    test::Pump(20);
    // ui::TTracks is the widget; brisko::TTracks is its model, which holds the layout in character
    // cells.
    brisko::TTracks& m = view.Model();
    ASSERT_GT(m.VisibleRows, 8);
    EXPECT_EQ(view.width(), m.PixelWidth());
    // Down twice: line 2 in the centre row, line 4 (a highlight line, step 4) two rows below it.
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Down);
    // Render() draws into the image that Frame() returns, so pixels can be read without waiting
    // for a paint event.
    view.Render();
    const QImage& img = view.Frame();
    const TColorTheme& theme = form.Theme();
    // Samples a cell at mid-width, one pixel below its top. The mask drops the alpha byte that
    // QImage::pixel returns above the 24 colour bits.
    const auto px = [&](int column, int row) {
        return img.pixel(column * m.CharWidth + m.CharWidth / 2, row * m.CharHeight + 1) & 0xFFFFFF;
    };
    const int centre = m.CenterRow;
    EXPECT_EQ(img.pixel(1, centre * m.CharHeight + 1) & 0xFFFFFF, theme.Rgb(tcSelLineBackground));
    EXPECT_EQ(img.pixel(1, (centre + 2) * m.CharHeight + 1) & 0xFFFFFF, theme.Rgb(tcHighlBackground));
    EXPECT_EQ(img.pixel(1, (centre + 1) * m.CharHeight + 1) & 0xFFFFFF, theme.Rgb(tcBackground));
    // Above line 0 of the first position: empty rows.
    EXPECT_EQ(img.pixel(1, (centre - 3) * m.CharHeight + 1) & 0xFFFFFF, theme.Rgb(tcBackground));
    // The caret on the note stop is the inverted cell.
    const int caretColumn = m.PrefixWidth() + m.CursorX;
    ASSERT_TRUE(m.CaretVisible);
    // Inverting flips the alpha bits as well, so the result is masked to 24 bits: 0x4256A2 becomes
    // 0xBDA95D.
    EXPECT_EQ(px(caretColumn, centre), ~theme.Rgb(tcSelLineBackground) & 0xFFFFFF);
    // A selection over two lines is inverted; the caret is hidden meanwhile.
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    view.Render();
    EXPECT_EQ(view.Frame().pixel(caretColumn * m.CharWidth + m.CharWidth / 2, (centre - 1) * m.CharHeight + 1) & 0xFFFFFF,
              ~theme.Rgb(tcBackground) & 0xFFFFFF);
    EXPECT_EQ(view.Frame().pixel(caretColumn * m.CharWidth + m.CharWidth / 2, centre * m.CharHeight + 1) & 0xFFFFFF,
              ~theme.Rgb(tcSelLineBackground) & 0xFFFFFF);
    // The first separator stands after the line number.
    EXPECT_EQ(view.Frame().pixel(view.SeparatorX(0), (centre + 1) * m.CharHeight + 1) & 0xFFFFFF,
              theme.Rgb(tcSeparators));
}

TEST(MainForm, UnexpectedErrorWritesBackupsAndClosesWindows) {
    const std::string root = test::TempDir();
    test::TTestMain t(root);
    ui::TMainForm& form = *t.Form;
    bool ended = false;
    // The replacement only notes the call, so the test process lives on and can check what the
    // error handling left behind.
    form.Terminate = [&] { ended = true; };
    ui::TMDIChild* c = form.OpenModuleWindow(WriteDemoCopy(root, "crash.zk2"));
    ASSERT_NE(c, nullptr);
    c->Editor().ChangeNote(c->Editor().PatNum, 3, 50, 1);
    form.CreateChildWrapper("");  // unchanged and without a file: no backup
    // The backup has to be written before the windows close, since the edited module goes with its
    // window. The first backup of crash.zk2 gets the number 001.
    form.AppException(QStringLiteral("boom"));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(form.Windows().empty());
    EXPECT_TRUE(FileExists(root + "/crash ver 001.zk2"));
    ASSERT_FALSE(t.Messages.empty());
    EXPECT_EQ(t.Messages.back().Title, "Brisko Tracker");
    EXPECT_EQ(t.Messages.back().Text, "Application error occured. Backup file saved.");
}

TEST(MainForm, DroppedFilesAndTheRecentMenu) {
    const std::string root = test::TempDir();
    test::TTestMain t(root);
    ui::TMainForm& form = *t.Form;
    const std::string a = WriteDemoCopy(root, "a.zk2");
    const std::string b = WriteDemoCopy(root, "b.zk2");
    std::ofstream(root + "/notes.doc") << "x";
    form.DropFiles({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b)),
                    QUrl::fromLocalFile(QString::fromStdString(root + "/notes.doc")),
                    QUrl::fromLocalFile(QString::fromStdString(a))});
    // Both modules open; the drop ends at the file that is not a module.
    ASSERT_EQ(form.Windows().size(), 2u);
    // Opening a.zk2 a second time would bring the "already opened" message, so the empty list
    // shows that the last entry was not reached.
    EXPECT_TRUE(t.Messages.empty());
    EXPECT_EQ(form.RecentMenuTexts(), (QStringList{"1: b.zk2", "2: a.zk2"}));
    form.CloseChild(form.Windows()[0]);
    test::Pump(10);
    ASSERT_EQ(form.Windows().size(), 1u);
    EXPECT_EQ(form.OpenModuleWindow(a)->Title(), "a.zk2");
    EXPECT_EQ(form.RecentMenuTexts(), (QStringList{"1: a.zk2", "2: b.zk2"}));
}

TEST(MainForm, ToolbarGroupsAndLoopModeAreKept) {
    const std::string root = test::TempDir();
    {
        test::TTestMain t(root);
        ui::TMainForm& form = *t.Form;
        ASSERT_TRUE(t.Show());
        auto bars = form.findChildren<QToolBar*>();
        ASSERT_EQ(bars.size(), 3);
        for (QToolBar* b : bars)
            if (b->windowTitle() == "Play") b->toggleViewAction()->trigger();
        form.Execute(TCommand::ToggleLoopingAll);
        form.close();
    }
    const auto ini = ReadWholeFile(root + "/config/config.ini");
    ASSERT_TRUE(ini);
    // Play is the second of the three groups, so only ToolBar1 becomes 0. LoopMode=2 below is the
    // stored form of looping all.
    EXPECT_NE(ini->find("\r\nToolBar0=1\r\nToolBar1=0\r\nToolBar2=1\r\n"), std::string::npos);
    EXPECT_NE(ini->find("\r\nLoopMode=2\r\n"), std::string::npos);
    // The next run (no longer a first run: nothing opens) shows them so.
    test::QtApp();
    ui::TStartParams p;
    p.Folders.Config = root + "/config";
    p.Folders.Documents = root + "/documents";
    p.SilentAudio = true;
    p.DesktopIntegration = false;
    ui::TMainForm again(p);
    EXPECT_FALSE(again.FirstRun());
    EXPECT_TRUE(again.Player().Playback().LoopingAll());
    EXPECT_TRUE(again.Action(TCommand::ToggleLoopingAll)->isChecked());
    // isHidden() tells whether a bar was hidden explicitly, so it works on this form, which is not
    // shown; isVisible() would be false for all the bars.
    for (QToolBar* b : again.findChildren<QToolBar*>())
        EXPECT_EQ(b->isHidden(), b->windowTitle() == "Play") << b->windowTitle().toStdString();
}

}  // namespace
}  // namespace brisko

#pragma once
// The main window: the frame of the editor windows (MDI), its menus,
// toolbar, status bar and volume control, the start-up and shut-down
// sequences, opening and saving files, the recent-file list, automatic
// backups, file-type associations, the sync with other running instances
// and playback from the editor windows.
#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/commands.h"
#include "app/config/colortheme.h"
#include "app/config/options.h"
#include "app/playctl.h"
#include "audio/WaveOutAPI.h"
#include "editor/editorsettings.h"

class QMenu;
class QToolBar;

namespace brisko::ui {

class TMDIChild;

// What the program is started with; tests give their own folders and a
// silent audio device.
struct TStartParams {
    TFolders Folders = ComputeFolders();
    std::vector<std::string> Arguments;  // the command line, without the program
    bool SilentAudio = false;            // the simulated device instead of the system's
    bool DesktopIntegration = true;      // keep the file-type associations in step
};

enum class TMessageKind { Information, Warning, Error, Question };

class TMainForm final : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(TStartParams params = {});
    ~TMainForm() override;

    // Message boxes go through here; a test replaces it. Returns the
    // QMessageBox button pressed.
    std::function<int(TMessageKind, const QString& title, const QString& text, int buttons)> MessageBox;
    int Message(TMessageKind kind, const QString& title, const QString& text, int buttons = 0);
    // The save dialog; a test replaces it. Returns the chosen path ("" for
    // cancel) and sets `text` from the filter.
    std::function<std::string(TMDIChild&, bool& text)> AskSaveFileName;

    const TFolders& Folders() const { return folders_; }
    TOptions& Options() { return options_; }
    TEditorSettings& EditorSettings() { return settings_; }
    const TColorTheme& Theme() const { return themes_.Current(); }
    const QFont& TrackFont() const { return trackFont_; }
    TPlayControl& Player() { return *player_; }
    bool FirstRun() const { return firstRun_; }

    // ---- windows -------------------------------------------------------------
    const std::vector<TMDIChild*>& Windows() const { return windows_; }
    TMDIChild* ActiveChild() const;
    void Activate(TMDIChild* child);
    // The one routine that makes editor windows. Nothing (nullptr) when the
    // file is already open or cannot be loaded.
    TMDIChild* OpenModuleWindow(const std::string& path);
    // With no path or an existing file; a missing file gives a warning.
    TMDIChild* CreateChildWrapper(const std::string& path);
    void OpenFiles(const std::vector<std::string>& chosen);
    void CloseChild(TMDIChild* child);
    void ChildClosed(TMDIChild* child);
    // Places the windows side by side; `fitFrame` lets the frame take their width.
    void LayoutChildren(bool fitFrame = true);

    // ---- files -----------------------------------------------------------------
    bool SaveChild(TMDIChild& child);
    bool SaveChildAs(TMDIChild& child);
    void SaveAsTemplate(TMDIChild& child);
    void AddFileName(const std::string& path);
    void SaveBackups();
    void ChangeBackupTimer();
    void SetFileAssociations(bool force);
    // Dropped files in their order: a theme file is imported and ends the
    // drop, as does a file that is not a module; modules are opened.
    void DropFiles(const QList<QUrl>& urls);

    // ---- commands --------------------------------------------------------------
    void Execute(TCommand c);
    QAction* Action(TCommand c) const { return actions_[static_cast<std::size_t>(c)]; }
    TCommandState CommandState() const;
    void UpdateCommands();
    // A hot-key function the pattern view hands over; true when taken.
    bool RunHotKeyCommand(TMDIChild& child, THotKeyFunction f);
    void ApplyHotKeys();

    // ---- status and playback ---------------------------------------------------
    void ShowStat(TMDIChild& child);
    void ShowHint(const QString& text);
    QString PositionText() const;
    QString TimeText() const;
    void SetGlobalVolume(int volume);
    void DisableControlsForExport();
    void EnableControlsForExport();

    // ---- options -------------------------------------------------------------
    void LoadOptions(bool sync);
    void SaveOptions(bool closing);
    void ApplyOptionsToWindows();
    void SendSyncMessage();

    // The last-resort handler: backups, windows closed, message, exit.
    void AppException(const QString& what);
    // How AppException ends the program; a test replaces it.
    std::function<void()> Terminate = [] { std::_Exit(1); };
    // The recent-file entries of the File menu, as shown.
    QStringList RecentMenuTexts() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private slots:
    void DrainAudioEvents();

private:
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void FillRecentMenu();
    void FillDemoMenu();
    void StartMessage();
    void CheckCommandLine();
    void OpenDialog();
    void PlayCommand(TCommand c);
    void AfterPlaybackChange();
    void ApplyChannelAllocation(int index);
    void ApplyChipType(int type);
    void ApplyAudioSettings();
    void SyncCheckTimerTimer();
    void SyncFinishTimerTimer();
    void ReadTrackFont();
    bool ImportTheme(const std::string& path);

    TStartParams params_;
    TFolders folders_;
    TOptions options_;
    TEditorSettings settings_;
    TThemeList themes_;
    QFont trackFont_;
    bool firstRun_ = false;
    bool closing_ = false;
    bool started_ = false;
    bool exportRunning_ = false;
    bool suppressRecent_ = false;
    int newModuleCounter_ = 0;
    uint64_t instanceNumber_ = 0;

    std::unique_ptr<TAudioDevice> device_;
    std::unique_ptr<TWaveOut> waveOut_;
    std::unique_ptr<TPlayControl> player_;
    std::atomic<bool> audioWake_{false};

    QMdiArea* mdi_ = nullptr;
    std::vector<TMDIChild*> windows_;
    std::array<QAction*, CommandCount> actions_{};
    QMenu* fileMenu_ = nullptr;
    QMenu* demoMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    std::vector<QAction*> recentActions_;
    QAction* recentSeparator_ = nullptr;
    std::array<QToolBar*, 3> toolBars_{};  // "File", "Play", "Track tools"
    QSlider* volume_ = nullptr;
    QLabel* hintPanel_ = nullptr;
    QLabel* positionPanel_ = nullptr;
    QLabel* timePanel_ = nullptr;
    QTimer backupTimer_;
    QTimer syncCheckTimer_;
    QTimer syncFinishTimer_;
    std::string moduleArgument_;
    std::string themeArgument_;
    std::vector<std::string> moduleArguments_;
};

}  // namespace brisko::ui

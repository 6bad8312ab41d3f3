// The main window: start-up, shut-down, options, inter-instance sync, layout.
#include "app/mainform.h"

#include <QApplication>
#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <filesystem>
#include <atomic>
#include <fstream>
#include <unistd.h>

#include "app/childwin.h"
#include "app/config/fileassoc.h"
#include "app/demosongs.h"
#include "app/fonts.h"
#include "formats/filesys.h"

namespace brisko::ui {

namespace fs = std::filesystem;

// The order of the steps matters. MessageBox is set before the first step that may report an
// error, the audio objects and the frame exist before LoadOptions applies settings to them, and
// files from the command line are only noted here, to be opened by StartMessage once the window is
// shown.
TMainForm::TMainForm(TStartParams params) : params_(std::move(params)), folders_(params_.Folders) {
    // Sync messages name the window by the process and a serial within it.
    static std::atomic<uint64_t> serial{0};
    // The process id sits above the low 20 bits and the serial in them: process 5 with its first
    // window gives 5 * 1048576 + 1 = 5242881. The serial starts at 1, so the result is not 0, the
    // value SyncCheckTimerTimer uses for an unreadable message.
    instanceNumber_ = (static_cast<uint64_t>(getpid()) << 20) | ++serial;
    // 1.
    setWindowTitle(QString::fromLatin1(MainCaption));
    MessageBox = [this](TMessageKind kind, const QString& title, const QString& text, int buttons) {
        QMessageBox box(this);
        box.setWindowTitle(title);
        box.setText(text);
        box.setIcon(kind == TMessageKind::Information ? QMessageBox::Information
                    : kind == TMessageKind::Warning   ? QMessageBox::Warning
                    : kind == TMessageKind::Error     ? QMessageBox::Critical
                                                      : QMessageBox::Question);
        // Passing 0 for the buttons, the default of Message, gives a single Ok button.
        box.setStandardButtons(buttons ? QMessageBox::StandardButtons(buttons) : QMessageBox::Ok);
        return box.exec();
    };

    // 3. Folders; a read-only configuration file is made writable.
    EnsureFolder(folders_.Config);
    // A failure is only reported; start-up goes on with the file as it is.
    if (!MakeConfigWritable(folders_.ConfigIni()))
        Message(TMessageKind::Error, QStringLiteral("Brisko Tracker"),
                QStringLiteral("File \"%1\" is read only.").arg(QString::fromStdString(folders_.ConfigIni())));

    // 4., 5.
    RegisterBuiltInFonts();
    setAcceptDrops(true);

    // 6. Sync messages of other instances.
    {
        // Removes a message left from earlier, which the first timer tick would otherwise take as
        // a reason to reload. With an error code, a missing file does not throw.
        std::error_code ec;
        fs::remove(folders_.SyncFile(), ec);
    }
    // The check interval must stay shorter than the 800 ms a message is left in place: an instance
    // that polls every 500 ms then gets at least one look at the file before the first reader
    // removes it.
    syncCheckTimer_.setInterval(500);
    connect(&syncCheckTimer_, &QTimer::timeout, this, [this] { SyncCheckTimerTimer(); });
    syncFinishTimer_.setInterval(800);
    syncFinishTimer_.setSingleShot(true);
    connect(&syncFinishTimer_, &QTimer::timeout, this, [this] { SyncFinishTimerTimer(); });
    syncCheckTimer_.start();

    // 8. Demo songs into the documents folder.
    EnsureFolder(folders_.Documents);
    UnpackDemoSongs(folders_.DemoSongs());

    // 11. Audio output and playback.
    device_ = params_.SilentAudio ? std::make_unique<TNullDevice>() : MakeSystemAudioDevice();
    // The device, the output and the player are each built on the one before. The members are
    // declared in this same order, so they are destroyed in reverse, the player first.
    waveOut_ = std::make_unique<TWaveOut>(*device_);
    player_ = std::make_unique<TPlayControl>(*waveOut_);
    player_->OpenWindowCount = [this] { return static_cast<int>(windows_.size()); };
    // Asks for the state of the keys at this moment; keyboardModifiers() would give the state as
    // of the last event received.
    player_->ShiftHeld = [] { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; };
    player_->ShowError = [this](const std::string& text) {
        Message(TMessageKind::Warning, QStringLiteral("Brisko Tracker"), QString::fromStdString(text));
    };
    // The output threads wake the main thread; one queued call drains all.
    waveOut_->Events().SetWakeHandler([this] {
        // exchange returns the old value, so while the flag is up further events post nothing and
        // the queue does not fill with calls. The method is looked up by its name at run time, so
        // DrainAudioEvents must remain a slot.
        if (!audioWake_.exchange(true)) QMetaObject::invokeMethod(this, "DrainAudioEvents", Qt::QueuedConnection);
    });

    // The frame.
    mdi_ = new QMdiArea(this);
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    // Qt also sends this signal with a null window when none is active, hence the test of
    // ActiveChild.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
        if (TMDIChild* c = ActiveChild()) ShowStat(*c);
        UpdateCommands();
    });
    BuildActions();
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();

    // 12.
    LoadOptions(false);
    if (params_.DesktopIntegration) SetFileAssociations(false);
    connect(&backupTimer_, &QTimer::timeout, this, [this] { SaveBackups(); });
    ChangeBackupTimer();
    FillDemoMenu();

    // 13.
    CheckCommandLine();
    UpdateCommands();
    // Comes last because eventFilter uses mdi_, and from here on it sees the events of the whole
    // application.
    qApp->installEventFilter(this);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
    // While a text field of an editor window has the focus, the keys are its
    // own: only Esc still reaches the commands.
    if (e->type() == QEvent::ShortcutOverride) {
        // May be null when nothing has the focus; the casts then give null and the event takes the
        // normal path.
        QWidget* focus = QApplication::focusWidget();
        const auto* k = static_cast<QKeyEvent*>(e);
        const bool textField = qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) ||
                               (qobject_cast<QComboBox*>(focus) && static_cast<QComboBox*>(focus)->isEditable());
        if (textField && k->key() != Qt::Key_Escape && mdi_->isAncestorOf(focus)) {
            // An accepted ShortcutOverride tells Qt to deliver the key to the widget as an
            // ordinary key press instead of firing a shortcut. Fields outside the MDI area are
            // left to Qt's own handling.
            e->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

TMainForm::~TMainForm() {
    closing_ = true;
    // Cut off first, so that the output threads cannot post calls to a window that is being
    // destroyed.
    waveOut_->Events().SetWakeHandler({});
    player_->Stop();
    // The windows go while the player, options and themes still exist; left to the base class,
    // they would be destroyed after these members. The loop runs over a copy, so it stays valid if
    // closing a window changes windows_.
    for (TMDIChild* c : std::vector<TMDIChild*>(windows_)) {
        c->ClosingConfirmed = true;
        // The parent is the MDI frame around the editor; deleting it deletes the editor as its
        // child.
        delete c->parentWidget();
    }
    waveOut_->CloseWaveOut();
}

int TMainForm::Message(TMessageKind kind, const QString& title, const QString& text, int buttons) {
    return MessageBox ? MessageBox(kind, title, text, buttons) : QMessageBox::Ok;
}

// ---- start-up ----------------------------------------------------------------

void TMainForm::CheckCommandLine() {
    const auto& args = params_.Arguments;
    // A single argument is sorted by extension into module or theme and otherwise ignored. Several
    // arguments are not sorted: for "a b" the list becomes b, a, and StartMessage opens them in
    // that order.
    if (args.size() == 1) {
        if (IsModuleExtension(args[0])) moduleArguments_ = {args[0]};
        else if (IsThemeExtension(args[0])) themeArgument_ = args[0];
    } else {
        // Several files: each as a full path, the last one first.
        for (auto it = args.rbegin(); it != args.rend(); ++it) {
            std::error_code ec;
            moduleArguments_.push_back(fs::absolute(*it, ec).string());
        }
    }
}

void TMainForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (started_) return;
    // Qt sends a show event each time the window reappears, but the start-up actions must run
    // once. The call is queued so that it runs after this event has been handled.
    started_ = true;
    QMetaObject::invokeMethod(this, [this] { StartMessage(); }, Qt::QueuedConnection);
}

void TMainForm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    // The windows follow the frame's height (queued: the frame's own layout
    // settles first); a frame the user made narrower stays so.
    QMetaObject::invokeMethod(this, [this] { LayoutChildren(false); }, Qt::QueuedConnection);
}

void TMainForm::StartMessage() {
    // Modules named on the command line replace the first-run song and the start-up action. An
    // imported theme does not: after its message the normal start goes on.
    if (!moduleArguments_.empty()) {
        for (const std::string& f : moduleArguments_) CreateChildWrapper(f);
        return;
    }
    if (!themeArgument_.empty() && ImportTheme(themeArgument_))
        Message(TMessageKind::Information, QStringLiteral("Success"),
                QStringLiteral("Done. Color theme successfully imported!"));
    if (firstRun_) {
        const auto menu = DemoSongMenu(folders_.DemoSongs());
        if (!menu.empty()) {
            // Raised only around windows the program opens by itself, not for files the user named
            // on the command line.
            suppressRecent_ = true;
            CreateChildWrapper(menu.front().Path);
            suppressRecent_ = false;
        }
        return;
    }
    suppressRecent_ = true;
    TMDIChild* w = nullptr;
    if (options_.StartupAction == StartupNewModule) {
        w = CreateChildWrapper("");
    } else if (options_.StartupAction == StartupTemplate && !options_.TemplateSongPath.empty()) {
        // A template that no longer exists is forgotten in the options and no window opens,
        // without a warning.
        if (FileExists(options_.TemplateSongPath)) w = CreateChildWrapper(options_.TemplateSongPath);
        else options_.TemplateSongPath.clear();
    }
    // Null when no start-up window was wanted or its file could not be opened.
    if (w) w->StartupWindow = true;
    suppressRecent_ = false;
}

// ---- shut-down ---------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent* e) {
    // Each window is asked before anything is shut down, so one refusal leaves playback and the
    // audio output as they were.
    for (TMDIChild* c : std::vector<TMDIChild*>(windows_))
        if (!c->FormCloseQuery()) {
            e->ignore();
            return;
        } else {
            c->ClosingConfirmed = true;
        }
    closing_ = true;
    player_->Stop();
    waveOut_->CloseWaveOut();
    // Reads the loop mode from the player and the geometry from the window, so both must still
    // exist. With true, no sync message is sent.
    SaveOptions(true);
    std::error_code ec;
    for (const std::string& f : {folders_.SampleBufferFile(), folders_.SamplePartBufferFile(),
                                 folders_.OrnamentBufferFile()})
        fs::remove(f, ec);
    e->accept();
}

void TMainForm::AppException(const QString& what) {
    // An error while handling an error ends the program at once.
    static bool inside = false;
    // _Exit runs no destructors, so a broken state cannot raise a third error on the way out.
    if (inside) std::_Exit(1);
    inside = true;
    // The error may come from the constructor, before the player and output are made.
    if (player_) player_->Stop();
    if (waveOut_) waveOut_->CloseWaveOut();
    for (TMDIChild* c : windows_) {
        // Set for each window whatever its earlier value. The backups of all windows are written
        // before the first one is destroyed, so trouble while closing cannot cost another window
        // its backup.
        c->Editor().BackupChanged = true;
        c->SaveBackup();
    }
    for (TMDIChild* c : std::vector<TMDIChild*>(windows_)) {
        c->ClosingConfirmed = true;
        delete c->parentWidget();
    }
    // The box has the program's fixed text; the cause goes to the terminal.
    if (!what.isEmpty()) qWarning("Brisko Tracker: unexpected error: %s", qPrintable(what));
    Message(TMessageKind::Error, QStringLiteral("Brisko Tracker"), QString::fromLatin1(ApplicationErrorMessage));
    // Matters only when Terminate has been replaced by something that returns; the default ends
    // the process in the next call.
    inside = false;
    Terminate();
}

// ---- options -------------------------------------------------------------------

void TMainForm::LoadOptions(bool sync) {
    // Runs before the file is read below, and only at start-up: a sync reload takes the file as
    // another instance has just written it.
    if (!sync) ApplyVersionRule(folders_.ConfigIni());
    TLoadContext ctx;
    ctx.Folders = folders_;
    ctx.Sync = sync;
    // The player may be absent, which counts as stopped. While it runs, the audio settings are
    // left alone further down.
    ctx.Playing = player_ && player_->Running();
    ctx.PlayerStopped = !ctx.Playing;
    const char* home = std::getenv("HOME");
    ctx.FallbackFolder = home ? home : "/";
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        const QRect g = s->geometry();
        ctx.Screen = {a.left(), a.top(), a.width(), a.height(), g.width(), g.height()};
    }
    if (params_.DesktopIntegration) {
        const TDesktopPaths paths = DesktopPathsFromEnvironment();
        // The paths are captured by value, since the local variable is gone at the end of this
        // block.
        ctx.CheckAssociations = [paths](TFileAssocStates& s) { CheckFileAssociations(paths, s); };
    }
    const TIniFile ini = TIniFile::Load(folders_.ConfigIni());
    // The namespace is needed: inside the class the plain name finds this member function instead
    // of the free one.
    const TLoadOutcome out = brisko::LoadOptions(ini, ctx, options_);
    if (!sync) firstRun_ = out.FirstRun;

    // Apply.
    settings_.Core = CoreSettingsOf(options_);
    settings_.EnvelopeAsNote = options_.EnvelopeAsNote;
    settings_.DupNoteParams = options_.DupNoteParams;
    settings_.MoveBetweenPatrns = options_.MoveBetweenPatrns;
    settings_.DecBaseLines = options_.DecBaseLines;
    settings_.DecBaseNoise = options_.DecBaseNoise;
    settings_.DisableSeparators = options_.DisableSeparators;
    settings_.DisableHints = options_.DisableHints;
    settings_.DisableCtrlClick = options_.DisableCtrlClick;
    // Starting from the defaults on each load keeps old assignments from surviving when the text
    // is empty.
    settings_.HotKeys.Defaults();
    if (!options_.ShortCuts.empty()) settings_.HotKeys.FromText(options_.ShortCuts);
    // The volume slider, channel allocation, loop mode and window placement are taken over at
    // start-up only, so saving options in one instance does not move or resize another's window.
    if (!sync) {
        if (volume_) volume_->setValue(std::clamp(options_.GlobalVolume, 0, GlobalVolumeMax));
        ApplyChannelAllocation(options_.ChanAllocIndex);
        player_->SetLooping(options_.LoopMode == LoopSong);
        player_->SetLoopingAll(options_.LoopMode == LoopAll);
        // The normal geometry is set even when the window is to be maximized at start, giving it a
        // size to return to. A saved width of 200 becomes 400.
        if (!options_.WindowMaximized || !isVisible()) {
            setGeometry(options_.WindowX, options_.WindowY, std::max(400, options_.WindowWidth),
                        std::max(300, options_.WindowHeight));
        }
        if (options_.WindowMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    }
    if (!ctx.Playing) ApplyAudioSettings();
    ApplyChipType(options_.ChipTypeUsed());
    // The themes must be in the list before one can be selected by name, and the theme and font
    // must be ready before ApplyOptionsToWindows hands them to the editors.
    themes_.SetFromConfigTexts(options_.Themes);
    themes_.Select(options_.ColorThemeName);
    ReadTrackFont();
    for (std::size_t i = 0; i < toolBars_.size(); ++i)
        if (toolBars_[i]) toolBars_[i]->setVisible(options_.ToolBar[i]);
    ApplyHotKeys();
    FillRecentMenu();
    ApplyOptionsToWindows();
}

bool TMainForm::ImportTheme(const std::string& path) {
    // An unreadable file and a text that is no theme both end in false, with the list of themes
    // untouched. The current theme is passed to the reader along with the text.
    const auto text = ReadWholeFile(path);
    auto theme = text ? ReadThemeFile(*text, themes_.Current()) : std::nullopt;
    if (!theme) return false;
    themes_.Import(std::move(*theme));
    ApplyOptionsToWindows();
    return true;
}

void TMainForm::ReadTrackFont() {
    const std::string face = ChooseTrackFont(options_.TrackFontName, FontAvailable, FontUsable);
    // Qualified because the member TrackFont() hides the free function. The font is only stored
    // here; open windows receive it through ApplyOptionsToWindows.
    trackFont_ = brisko::ui::TrackFont(face, options_.FontSizeUsed(), options_.TrackFontBold);
}

void TMainForm::ApplyAudioSettings() {
    TAudioSettings a;
    a.Device = options_.WODevice;
    a.BufLenMs = options_.BufLen_ms;
    a.NumberOfBuffers = options_.NumberOfBuffers;
    waveOut_->Settings = NormalizeAudioSettings(a);
    // Starts from the synthesizer's present settings, so fields not assigned below keep their
    // values.
    TSynthSettings s = waveOut_->Synth().Settings();
    s.SampleRate = options_.SampleRate;
    s.SampleBits = options_.SampleBit;
    // Any number other than 1 means stereo.
    s.Channels = options_.NumberOfChannels == 1 ? 1 : 2;
    s.Engine = static_cast<TRenderEngine>(std::clamp(options_.RenderEngine, 0, 2));
    // Clamped before the cast: 300 becomes 255, where the bare cast would wrap it to 44.
    s.Pan = {static_cast<uint8_t>(std::clamp(options_.PanoramA, 0, 255)),
             static_cast<uint8_t>(std::clamp(options_.PanoramB, 0, 255)),
             static_cast<uint8_t>(std::clamp(options_.PanoramC, 0, 255))};
    s.GlobalVolume = std::clamp(options_.GlobalVolume, 0, GlobalVolumeMax);
    s.Filtering = options_.Filtering;
    s.FilterQ = options_.FilterQ;
    s.DCType = options_.DCType;
    s.DCCutOff = options_.DCCutOff;
    s.ChipType = options_.ChipTypeUsed() == 1 ? TChipType::AY : TChipType::YM;
    waveOut_->Synth().Configure(s);
    waveOut_->Synth().SetChannelsAllocation(std::clamp(options_.ChanAllocIndex, 0, ChannelAllocationCount - 1));
    waveOut_->SetPriority(options_.Priority);
}

void TMainForm::SaveOptions(bool closing) {
    // A maximized or hidden window leaves the stored rectangle alone, so the last normal size is
    // kept for the next start.
    if (!isMaximized() && isVisible()) {
        const QRect g = geometry();
        options_.WindowX = g.x();
        options_.WindowY = g.y();
        options_.WindowWidth = g.width();
        options_.WindowHeight = g.height();
    }
    options_.WindowMaximized = isMaximized();
    // If both modes are on, looping the song wins.
    options_.LoopMode = player_->Playback().Looping()      ? LoopSong
                        : player_->Playback().LoopingAll() ? LoopAll
                                                           : LoopNone;
    options_.GlobalVolume = volume_ ? volume_->value() : options_.GlobalVolume;
    options_.ShortCuts = settings_.HotKeys.ToText();
    options_.EnvelopeAsNote = settings_.EnvelopeAsNote;
    options_.DupNoteParams = settings_.DupNoteParams;
    options_.MoveBetweenPatrns = settings_.MoveBetweenPatrns;
    options_.ChanAllocIndex = settings_.ChanAllocIndex;
    options_.ColorThemeName = themes_.Current().Name;
    // Rebuilt from nothing; without the clear, three themes would become six entries on the second
    // save.
    options_.Themes.clear();
    for (const TColorTheme& t : themes_.Themes()) options_.Themes.push_back(ThemeToConfigText(t));
    EnsureFolder(folders_.Config);
    std::string error;
    brisko::SaveOptions(options_).Save(folders_.ConfigIni(), error);
    // Sent after the file is written, because the other instances read it as soon as they notice
    // the message.
    if (!closing) SendSyncMessage();
}

void TMainForm::ApplyOptionsToWindows() {
    for (TMDIChild* c : windows_) {
        c->ApplyTheme(themes_.Current());
        c->ApplyFont(trackFont_);
        c->UpdateControls();
    }
    if (QAction* a = Action(TCommand::DuplicateLastNoteParams)) a->setChecked(settings_.DupNoteParams);
    if (QAction* a = Action(TCommand::MoveBetwnPatrns)) a->setChecked(settings_.MoveBetweenPatrns);
    mdi_->setBackground(QColor::fromRgb(static_cast<QRgb>(themes_.Current().Rgb(tcFullScreenBackground))));
    // A new font can change the width the windows ask for, so the frame is allowed to grow with
    // them.
    LayoutChildren();
}

// ---- sync between instances ----------------------------------------------------

void TMainForm::SendSyncMessage() {
    // Replaces any earlier message. The temporary stream is closed at the end of the statement,
    // and the reader's number parsing stops at the carriage return.
    std::ofstream(folders_.SyncFile(), std::ios::binary) << instanceNumber_ << "\r\n";
}

void TMainForm::SyncCheckTimerTimer() {
    if (!FileExists(folders_.SyncFile())) return;
    // Polling pauses until the file is removed; otherwise the next tick, at 500 ms, would find the
    // same message and reload again.
    syncCheckTimer_.stop();
    syncFinishTimer_.start();
    const auto text = ReadWholeFile(folders_.SyncFile());
    // An unreadable file gives 0, which matches no instance and therefore causes a reload. The
    // sender recognises its own number and skips the reload, but still takes part in the removal.
    const uint64_t sender = text ? std::strtoull(text->c_str(), nullptr, 10) : 0;
    if (sender != instanceNumber_) LoadOptions(true);
}

void TMainForm::SyncFinishTimerTimer() {
    std::error_code ec;
    // Another instance may have removed the file already; the error code makes that harmless.
    fs::remove(folders_.SyncFile(), ec);
    syncCheckTimer_.start();
}

// ---- layout ------------------------------------------------------------------------

void TMainForm::LayoutChildren(bool fitFrame) {
    if (windows_.empty()) return;
    // The viewport is the area inside the scroll bars, so the windows fill just the visible
    // height.
    const QSize area = mdi_->viewport()->size();
    const int height = area.height();
    int total = 0;
    for (TMDIChild* c : windows_)
        if (auto* sub = qobject_cast<QMdiSubWindow*>(c->parentWidget())) total += sub->sizeHint().width();
    // Maximized, a row narrower than the frame stands in its middle.
    int x = isMaximized() && total < area.width() ? (area.width() - total) / 2 : 0;
    // With widths 500 and 420 in a maximized area of 1600, the total is 920 and x starts at (1600
    // - 920) / 2 = 340, so the windows stand at 340 and 840. Unmaximized they stand at 0 and 500.
    for (TMDIChild* c : windows_) {
        QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(c->parentWidget());
        // Setting a geometry would disturb the maximized or minimized state; such windows also
        // take no place in the row.
        if (!sub || sub->isMaximized() || sub->isMinimized()) continue;
        const int width = sub->sizeHint().width();
        sub->setGeometry(x, 0, width, height);
        x += width;
    }
    // Unless maximized, the frame takes the width of its windows, within the screen.
    if (fitFrame && !isMaximized() && !isFullScreen() && isVisible()) {
        QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect work = s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
        // The part of the frame's width that the MDI viewport does not cover, added so that the
        // windows themselves get the room.
        const int frameExtra = width() - area.width();
        // Grows the frame but does not shrink it to fit fewer windows. With width 800, area 780
        // and x 920 the extra is 20 and 940 is wanted; a screen offering 900 limits it to 900.
        const int wanted = std::min(work.width(), std::max(width(), x + frameExtra));
        if (wanted != width()) {
            QRect g = geometry();
            g.setWidth(wanted);
            // Widening keeps the left edge, so the right one may leave the screen; the frame is
            // then shifted left. The left edge is checked last and has priority.
            if (g.right() > work.right()) g.moveRight(work.right());
            if (g.left() < work.left()) g.moveLeft(work.left());
            // This causes a resize event, whose queued layout runs with fitFrame false, so the two
            // do not keep triggering each other.
            setGeometry(g);
        }
    }
}

}  // namespace brisko::ui

// The main window's commands: actions, menus, toolbar, status bar, the play
// commands and the events of the audio output.
#include <QActionGroup>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>

#include "app/childwin.h"
#include "app/mainform.h"
#include "app/qtkeys.h"
#include "chip/mixer.h"
#include "engine/timing.h"

namespace brisko::ui {

// Creates one action per row of the command table and files it in actions_ under its command
// number. This has to run before the menus and toolbars are built, because they show these same
// actions; that is why one change of text, check mark or enabled state in UpdateCommands appears
// everywhere at once.
void TMainForm::BuildActions() {
    for (const TCommandInfo& info : CommandTable()) {
        // Caption and name are passed with their length, so the table's text needs no terminating
        // zero.
        auto* a = new QAction(QString::fromLatin1(info.Caption.data(), static_cast<qsizetype>(info.Caption.size())),
                              this);
        a->setObjectName(QString::fromLatin1(info.Name.data(), static_cast<qsizetype>(info.Name.size())));
        a->setCheckable(info.Checkable);
        if (!info.Key.empty()) a->setShortcut(SequenceOfText(info.Key));
        const TCommand c = info.Id;
        connect(a, &QAction::triggered, this, [this, c] { Execute(c); });
        // Adding the action to the window itself keeps its shortcut working even if no menu or
        // toolbar holds it.
        addAction(a);
        actions_[static_cast<std::size_t>(c)] = a;
    }
    Action(TCommand::ToggleLooping)->setCheckable(true);
    Action(TCommand::ToggleLoopingAll)->setCheckable(true);
}

// Puts the configured keys over the shortcuts that BuildActions took from the table, so it has to
// run after it. It can run again whenever the keys change, since setShortcut replaces the earlier
// key.
void TMainForm::ApplyHotKeys() {
    for (const TCommandInfo& info : CommandTable()) {
        // A negative row marks a command without a configurable key; its shortcut from the table
        // stays.
        if (info.HotKeyRow < 0) continue;
        Action(info.Id)->setShortcut(SequenceOf(settings_.HotKeys.Key(info.HotKeyRow)));
        // Space and the other plain keys stay with the focused control when
        // it is a text field: the window-wide shortcut only acts elsewhere.
        Action(info.Id)->setShortcutContext(Qt::WindowShortcut);
    }
}

// Lays out the menu bar from the existing actions. The File menu and the demo menu are kept in
// members because FillRecentMenu and FillDemoMenu put their entries in later; the demo menu starts
// out empty here.
void TMainForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    const auto add = [this](QMenu* m, TCommand c) { m->addAction(Action(c)); };

    fileMenu_ = bar->addMenu(QStringLiteral("&File"));
    add(fileMenu_, TCommand::FileNew1);
    add(fileMenu_, TCommand::FileOpen1);
    add(fileMenu_, TCommand::FileSave1);
    add(fileMenu_, TCommand::FileSaveAs1);
    demoMenu_ = new QMenu(QStringLiteral("Open &Demosong"), this);
    fileMenu_->addMenu(demoMenu_);
    add(fileMenu_, TCommand::FileClose1);
    fileMenu_->addSeparator();
    add(fileMenu_, TCommand::SaveAsTemplate);
    add(fileMenu_, TCommand::FileAssociations);
    fileMenu_->addSeparator();
    // Exit has to be in this menu: FillRecentMenu uses it as the mark before which the recent
    // files are inserted.
    add(fileMenu_, TCommand::FileExit1);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    add(edit, TCommand::Undo);
    add(edit, TCommand::Redo);
    edit->addSeparator();
    for (TCommand c : {TCommand::TransposeUp1, TCommand::TransposeDown1, TCommand::TransposeUp3,
                       TCommand::TransposeDown3, TCommand::TransposeUp5, TCommand::TransposeDown5,
                       TCommand::TransposeUp12, TCommand::TransposeDown12})
        add(edit, c);
    edit->addSeparator();
    add(edit, TCommand::DuplicateLastNoteParams);
    add(edit, TCommand::MoveBetwnPatrns);
    add(edit, TCommand::SwapChannelsLeft1);
    add(edit, TCommand::SwapChannelsRight1);

    QMenu* play = bar->addMenu(QStringLiteral("&Play"));
    for (TCommand c : {TCommand::PlayStop, TCommand::Play1, TCommand::PlayFromLine, TCommand::PlayPatFromLine,
                       TCommand::PlayPat, TCommand::Stop})
        add(play, c);
    play->addSeparator();
    add(play, TCommand::ToggleLooping);
    add(play, TCommand::ToggleLoopingAll);
    play->addSeparator();
    add(play, TCommand::ToggleChip);
    add(play, TCommand::ToggleChanAlloc);

    QMenu* window = bar->addMenu(QStringLiteral("&Window"));
    add(window, TCommand::Maximize1);
    add(window, TCommand::Normal);
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    add(help, TCommand::HelpAbout1);
}

// Builds the three toolbars and the volume slider. The toolbars must all be in toolBars_ before
// the loop below connects their show and hide actions, as it goes through the whole array.
void TMainForm::BuildToolBar() {
    const auto group = [this](const QString& name, std::initializer_list<TCommand> commands) {
        QToolBar* t = addToolBar(name);
        // The object name is what QMainWindow uses to recognise a toolbar in a saved window state.
        t->setObjectName(name);
        t->setMovable(false);
        for (TCommand c : commands) t->addAction(Action(c));
        return t;
    };
    QToolBar* file = group(QStringLiteral("File"), {TCommand::FileNew1, TCommand::FileOpen1, TCommand::FileSave1});
    file->addSeparator();
    file->addAction(Action(TCommand::Undo));
    file->addAction(Action(TCommand::Redo));
    toolBars_[0] = file;
    toolBars_[1] = group(QStringLiteral("Play"), {TCommand::PlayStop, TCommand::Play1, TCommand::PlayPatFromLine,
                                                  TCommand::PlayPat, TCommand::ToggleLooping, TCommand::ToggleLoopingAll});
    toolBars_[2] = group(QStringLiteral("Track tools"), {TCommand::ToggleChip, TCommand::ToggleChanAlloc});
    // Hidden or shown from the toolbar's context menu; kept as ToolBar0..2.
    for (std::size_t i = 0; i < toolBars_.size(); ++i)
        connect(toolBars_[i]->toggleViewAction(), &QAction::toggled, this,
                [this, i](bool on) { options_.ToolBar[i] = on; });
    QToolBar* tools = toolBars_[2];
    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setRange(0, GlobalVolumeMax);
    // Set before the signal is connected, so giving the slider its first value does not call
    // SetGlobalVolume.
    volume_->setValue(GlobalVolumeDefault);
    volume_->setFixedWidth(120);
    volume_->setToolTip(QStringLiteral("Volume"));
    // The slider never takes the keyboard focus, so a click on it leaves typing with the window
    // that had it.
    volume_->setFocusPolicy(Qt::NoFocus);
    connect(volume_, &QSlider::valueChanged, this, [this](int v) { SetGlobalVolume(v); });
    tools->addWidget(volume_);
}

void TMainForm::BuildStatusBar() {
    hintPanel_ = new QLabel(this);
    positionPanel_ = new QLabel(this);
    timePanel_ = new QLabel(this);
    const QFontMetrics m(font());
    // The widths come from sample texts in the window's font, so the panels do not jump about
    // while the numbers change during playback.
    positionPanel_->setFixedWidth(m.horizontalAdvance(QStringLiteral("12345:1230:12345")) + 10);
    timePanel_->setFixedWidth(m.horizontalAdvance(QStringLiteral("00:00 / 00:00")) + 6);
    hintPanel_->setMinimumWidth(50);
    // Plain text keeps Qt from reading a hint with angle brackets as markup.
    hintPanel_->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(hintPanel_, 1);
    statusBar()->addPermanentWidget(positionPanel_);
    statusBar()->addPermanentWidget(timePanel_);
}

// ---- enabling -------------------------------------------------------------------

TCommandState TMainForm::CommandState() const {
    TCommandState s;
    s.Windows = static_cast<int>(windows_.size());
    s.ExportRunning = exportRunning_;
    if (TMDIChild* c = ActiveChild()) {
        s.CanUndo = c->Editor().Undo.CanUndo();
        s.CanRedo = c->Editor().Undo.CanRedo();
    }
    return s;
}

// Brings each action in line with the player, the options and the settings. It reads player_ and
// the actions, so both must exist before the first call. Setting a check mark here emits toggled
// but not triggered, so it does not start Execute again.
void TMainForm::UpdateCommands() {
    const TCommandState s = CommandState();
    for (const TCommandInfo& info : CommandTable()) Action(info.Id)->setEnabled(CommandEnabled(info.Id, s));
    // "Set As Startup Template" is shown only while it can be used.
    Action(TCommand::SaveAsTemplate)->setVisible(CommandEnabled(TCommand::SaveAsTemplate, s));
    // A click has already flipped the check mark by the time Execute runs; taking it from the
    // player again makes the mark show the real state.
    Action(TCommand::ToggleLooping)->setChecked(player_->Playback().Looping());
    Action(TCommand::ToggleLoopingAll)->setChecked(player_->Playback().LoopingAll());
    Action(TCommand::ToggleChip)->setText(options_.ChipTypeUsed() == 1 ? QStringLiteral("AY") : QStringLiteral("YM"));
    // An index from the settings may lie outside the table, so it is clamped before it is used;
    // with N allocations, an index of N or more shows the last name.
    const int alloc = std::clamp(settings_.ChanAllocIndex, 0, ChannelAllocationCount - 1);
    const std::string_view name = ChannelAllocations()[static_cast<std::size_t>(alloc)].Name;
    Action(TCommand::ToggleChanAlloc)->setText(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    Action(TCommand::DuplicateLastNoteParams)->setChecked(settings_.DupNoteParams);
    Action(TCommand::MoveBetwnPatrns)->setChecked(settings_.MoveBetweenPatrns);
    if (demoMenu_) demoMenu_->setEnabled(!exportRunning_);
    // The recent entries and the demo menu are not in the command table, so the loop above does
    // not reach them.
    for (QAction* a : recentActions_) a->setEnabled(!exportRunning_);
}

void TMainForm::DisableControlsForExport() {
    // The flag is set before UpdateCommands, because CommandState passes it on to CommandEnabled;
    // the other way round the actions would still follow the old state.
    exportRunning_ = true;
    for (TMDIChild* c : windows_) c->setEnabled(false);
    UpdateCommands();
}

void TMainForm::EnableControlsForExport() {
    exportRunning_ = false;
    for (TMDIChild* c : windows_) c->setEnabled(true);
    UpdateCommands();
}

// ---- running commands --------------------------------------------------------------

void TMainForm::Execute(TCommand c) {
    // The state is worked out afresh, since hot keys arrive here without passing through an action
    // and the enabled marks may be older than the latest change.
    if (!CommandEnabled(c, CommandState())) return;
    TMDIChild* child = ActiveChild();
    // Runs an editor function inside the window's Edit, then refreshes the controls and the view;
    // without a window it does nothing.
    const auto hot = [&](THotKeyFunction f) {
        if (!child) return;
        child->Edit([&] { child->Editor().RunHotKey(f); });
        child->UpdateControls();
        child->RefreshView();
    };
    switch (c) {
    case TCommand::PlayStop:
    case TCommand::PlayFromLine:
    case TCommand::Play1:
    case TCommand::PlayPatFromLine:
    case TCommand::PlayPat:
    case TCommand::Stop: PlayCommand(c); break;
    case TCommand::ToggleLooping:
        player_->SetLooping(!player_->Playback().Looping());
        break;
    case TCommand::ToggleLoopingAll:
        player_->SetLoopingAll(!player_->Playback().LoopingAll());
        break;
    case TCommand::FileNew1:
        // The user asked for one more window, so the first loses its start-up mark; otherwise
        // OpenModuleWindow would close it, if unchanged and silent, in favour of the new one.
        if (!windows_.empty()) windows_.front()->StartupWindow = false;
        CreateChildWrapper("");
        break;
    case TCommand::FileOpen1: OpenDialog(); break;
    case TCommand::FileClose1: CloseChild(child); break;
    case TCommand::FileSave1: if (child) SaveChild(*child); break;
    case TCommand::FileSaveAs1: if (child) SaveChildAs(*child); break;
    case TCommand::SaveAsTemplate: if (child) SaveAsTemplate(*child); break;
    case TCommand::FileAssociations:
        SetFileAssociations(true);
        Message(TMessageKind::Information, QStringLiteral("Brisko Tracker"),
                QStringLiteral("Done. The file types are registered for this user."));
        break;
    case TCommand::FileExit1: close(); break;
    case TCommand::Undo: hot(hkUndo); break;
    case TCommand::Redo: hot(hkRedo); break;
    case TCommand::TransposeUp1: hot(hkTransposeUp1); break;
    case TCommand::TransposeDown1: hot(hkTransposeDown1); break;
    case TCommand::TransposeUp3: hot(hkTransposeUp3); break;
    case TCommand::TransposeDown3: hot(hkTransposeDown3); break;
    case TCommand::TransposeUp5: hot(hkTransposeUp5); break;
    case TCommand::TransposeDown5: hot(hkTransposeDown5); break;
    case TCommand::TransposeUp12: hot(hkTransposeUp12); break;
    case TCommand::TransposeDown12: hot(hkTransposeDown12); break;
    case TCommand::DuplicateLastNoteParams:
        // With a window open the editor does the switching, inside Edit; with none, the setting is
        // flipped directly.
        if (child) child->Edit([&] { child->Editor().ToggleDupNoteParams(); });
        else settings_.DupNoteParams = !settings_.DupNoteParams;
        break;
    case TCommand::MoveBetwnPatrns:
        if (child) child->Edit([&] { child->Editor().ToggleMoveBetweenPatterns(); });
        else settings_.MoveBetweenPatrns = !settings_.MoveBetweenPatrns;
        break;
    case TCommand::SwapChannelsLeft1: hot(hkSwapChannelsLeft); break;
    case TCommand::SwapChannelsRight1: hot(hkSwapChannelsRight); break;
    // Type 1 becomes 2 and any other becomes 1; UpdateCommands then shows 1 as AY and the rest as
    // YM.
    case TCommand::ToggleChip: ApplyChipType(options_.ChipTypeUsed() == 1 ? 2 : 1); break;
    case TCommand::ToggleChanAlloc: ApplyChannelAllocation(NextChannelAllocation(settings_.ChanAllocIndex)); break;
    case TCommand::Maximize1: showMaximized(); break;
    case TCommand::Normal: showNormal(); break;
    case TCommand::HelpAbout1:
        QMessageBox::about(this, QStringLiteral("About Brisko Tracker"),
                           QStringLiteral("Brisko Tracker 2.6\n\nA music editor for the AY-3-8910 and YM2149 "
                                          "sound chips."));
        break;
    case TCommand::Count: break;
    }
    UpdateCommands();
}

// Sends hot keys through Execute, so they meet the same checks as the menu. The command acts on
// the active window, not on the one passed in, and the key counts as used even when Execute turns
// the command down.
bool TMainForm::RunHotKeyCommand(TMDIChild&, THotKeyFunction f) {
    static constexpr std::pair<THotKeyFunction, TCommand> map[] = {
        {hkPlayStop, TCommand::PlayStop},
        {hkPlayFromLine, TCommand::PlayFromLine},
        {hkPlayTrackFromStart, TCommand::Play1},
        {hkPlayPatternFromLine, TCommand::PlayPatFromLine},
        {hkPlayPatternFromStart, TCommand::PlayPat},
        {hkStop, TCommand::Stop},
        {hkToggleLooping, TCommand::ToggleLooping},
        {hkToggleLoopingAll, TCommand::ToggleLoopingAll},
        {hkToggleChip, TCommand::ToggleChip},
        {hkToggleChannels, TCommand::ToggleChanAlloc},
    };
    for (const auto& [fn, cmd] : map)
        if (fn == f) {
            Execute(cmd);
            return true;
        }
    // The functions of windows that are not there yet take their key all the same.
    return true;
}

// Switches the channel order in the settings, the options, the sound output and the open windows.
// The index is clamped, so a value from a file can be passed as it is.
void TMainForm::ApplyChannelAllocation(int index) {
    index = std::clamp(index, 0, ChannelAllocationCount - 1);
    // Taken before the index changes, because each editor needs the old order to carry its state
    // over to the new one.
    const auto oldOrder = settings_.ChannelOrder();
    settings_.ChanAllocIndex = index;
    options_.ChanAllocIndex = index;
    if (waveOut_) {
        // True only if the output is playing right now and this method pauses it; an output the
        // user had already paused is therefore not resumed below.
        const bool paused = player_->Running() && !waveOut_->IsPaused();
        if (paused) waveOut_->PauseWaveOut();
        waveOut_->Synth().SetChannelsAllocation(index);
        waveOut_->Playback().Player().TestLineChannel = ChannelAllocations()[static_cast<std::size_t>(index)].TestLineChannel;
        if (paused) waveOut_->ResumeWaveOut();
    }
    for (TMDIChild* c : windows_) {
        c->Editor().ChannelAllocationChanged(oldOrder);
        c->Tracks().Invalidate();
    }
    // actions_ is still empty when this runs before BuildActions, and UpdateCommands would then
    // have nothing to work on.
    if (actions_[0]) UpdateCommands();
}

// Stores the type first, so the choice is kept even while there is no sound output; any value but
// 1 is taken as 2. The synthesizer is changed only while the output is paused, in the same way as
// in ApplyChannelAllocation.
void TMainForm::ApplyChipType(int type) {
    options_.ChipType = type == 1 ? 1 : 2;
    if (!waveOut_) return;
    const bool paused = player_->Running() && !waveOut_->IsPaused();
    if (paused) waveOut_->PauseWaveOut();
    waveOut_->Synth().SetChipType(options_.ChipType == 1 ? TChipType::AY : TChipType::YM);
    if (paused) waveOut_->ResumeWaveOut();
}

void TMainForm::SetGlobalVolume(int volume) {
    options_.GlobalVolume = volume;
    if (waveOut_) {
        waveOut_->SetGlobalVolume(volume);
        // While nothing plays, the synthesizer is given the value directly as well; during
        // playback only the output is told.
        if (!player_->Running()) waveOut_->Synth().SetGlobalVolume(volume);
    }
}

// ---- playback -----------------------------------------------------------------------

void TMainForm::PlayCommand(TCommand c) {
    TMDIChild* child = ActiveChild();
    // Stop is dealt with first because it needs no window, unlike the other play commands.
    if (c == TCommand::Stop) {
        player_->Stop();
        AfterPlaybackChange();
        return;
    }
    if (!child) return;
    TEditorWindow& w = child->Editor();
    // Copied before playback starts, so a change of the setting made since the last start takes
    // effect now.
    player_->Playback().MoveBetweenPatterns = settings_.MoveBetweenPatrns;
    switch (c) {
    case TCommand::PlayStop: player_->PlayStop(w); break;
    case TCommand::PlayFromLine: player_->PlayFromLine(w); break;
    case TCommand::Play1: player_->PlayFromStart(w); break;
    case TCommand::PlayPatFromLine: player_->PlayPattern(w); break;
    case TCommand::PlayPat: player_->PlayPatternFromStart(w); break;
    default: break;
    }
    AfterPlaybackChange();
}

void TMainForm::AfterPlaybackChange() {
    for (TMDIChild* c : windows_) {
        c->Editor().Tracks.UpdateCaret();
        c->RefreshView();
    }
}

// Handles what the audio output has reported: moved positions, the end of playback and the wish to
// start all over.
void TMainForm::DrainAudioEvents() {
    // Cleared before the events are taken, so a wake-up raised while they are being handled is not
    // wiped out.
    audioWake_.store(false);
    const TPlayControl::TEventResult r = player_->HandleEvents();
    // The reported editors are only compared by address with those of the open windows, so one
    // whose window has closed since is passed over.
    for (TEditorWindow* w : r.Moved)
        for (TMDIChild* c : windows_)
            if (&c->Editor() == w) {
                // The view alone repaints; the controls follow the position.
                c->RefreshView();
                c->UpdateControls();
            }
    if (r.Ended) AfterPlaybackChange();
    if (r.PlayAllAgain) {
        LayoutChildren();
        // The window list may be empty by now; otherwise playback starts again from the first
        // window.
        if (!windows_.empty()) {
            Activate(windows_.front());
            player_->PlayFromStart(windows_.front()->Editor());
        }
    }
}

// ---- status bar -------------------------------------------------------------------

void TMainForm::ShowHint(const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    hintPanel_->setText(line);
}

// Fills the position and time panels for one window; a call for a window other than the active one
// is ignored, so background windows cannot overwrite the numbers.
void TMainForm::ShowStat(TMDIChild& child) {
    if (&child != ActiveChild() && ActiveChild()) return;
    TEditorWindow& w = child.Editor();
    const TModule& m = w.Module;
    // An empty position list has to leave here: the clamp below would get an upper bound of -1,
    // under its lower bound.
    if (m.Positions.Length <= 0) {
        positionPanel_->setText(QStringLiteral("0:0:0"));
        timePanel_->setText(QStringLiteral("0:00 / 0:04"));
        return;
    }
    const int position = std::clamp(w.PositionNumber, 0, m.Positions.Length - 1);
    const TTicksAndSpeed before = LengthBefore(m, position);
    int64_t into = 0;
    // The ticks inside the pattern count only when the pattern being edited is the one at this
    // position; otherwise the place shown is the start of the position. The speed reached before
    // it is passed on, as it decides how long the lines last.
    if (m.Positions.Value[static_cast<std::size_t>(position)] == w.PatNum)
        into = PositionTicks(m, position, before.Speed, std::max(0, w.Tracks.CurrentLine())).Ticks;
    const int64_t total = SongLength(m);
    const int64_t current = before.Ticks + into;
    // With 384 ticks before the position, 30 inside it and 1000 in the song, the panel reads
    // 414:30:1000.
    positionPanel_->setText(QStringLiteral("%1:%2:%3").arg(current).arg(into).arg(total));
    timePanel_->setText(QString::fromStdString(TicksToTimeText(current, m.IntFreq) + " / " +
                                               TotalTimeText(total, m.IntFreq)));
}

QString TMainForm::PositionText() const { return positionPanel_->text(); }
QString TMainForm::TimeText() const { return timePanel_->text(); }

}  // namespace brisko::ui

/*
 * Shows one module in a child window and turns user input into edits of its editor object. A
 * control's signal runs an editor method inside the player's Edit, after which the controls are
 * usually filled again from the module. Filling them emits the same signals, so the updating_ flag
 * tells the handlers to stay quiet. The editor calls back through the host methods at the end,
 * some of which postpone their work while the player is deferring. Two windows can be partners
 * that share one file and close together, so their links must be set and cleared on both sides.
 */
#include "app/childwin.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <filesystem>

#include "app/mainform.h"
#include "model/notetables.h"

namespace brisko::ui {

namespace {
// 25 minutes in milliseconds.
constexpr int BackupVersionMs = 25 * 60 * 1000;
}

TPositionsView::TPositionsView(QWidget* parent) : QListWidget(parent) {
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    // Cells as wide as the widest entry ("L84"), so that none is elided.
    setGridSize(QSize(QFontMetrics(font()).horizontalAdvance(QStringLiteral("L84")) + 12,
                      QFontMetrics(font()).height() + 8));
    setViewMode(QListView::ListMode);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::StrongFocus);
}

// The signal goes out before the list acts. A key event starts out accepted, so the handler must
// call ignore() for the keys it does not use; otherwise the list would never see the arrows.
void TPositionsView::keyPressEvent(QKeyEvent* e) {
    emit KeyTyped(e);
    if (!e->isAccepted()) QListWidget::keyPressEvent(e);
}

// The order matters: the editor starts without a host, the page is built, and only then are the
// host, the guards, theme and font set, since these reach for tracks_.
TMDIChild::TMDIChild(TMainForm& main, int number)
    : main_(main),
      number_(number),
      editor_(std::make_unique<TEditorWindow>(main.EditorSettings(), &main.Player(), nullptr)) {
    // An accepted close also deletes the object, so nobody may keep using a pointer to it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    editor_->Tracks.PlayingModuleOrPattern = [this] { return main_.Player().IsPlayingModuleOrPattern(*editor_); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    pages_ = new QTabWidget(this);
    layout->addWidget(pages_);
    BuildPatternsPage();
    // The editor window reaches this window only once its controls exist.
    editor_->Host = this;
    // Edits made in the track view take the same guarded route as those of the controls.
    tracks_->EditGuard = [this](const std::function<void()>& f) { Edit(f); };
    // Read by the render thread under the module lock, which the key handlers hold.
    tracks_->EnterHeld = [this](bool held) { main_.Player().Playback().NextPatternKeyHeld = held; };
    ApplyTheme(main.Theme());
    ApplyFont(main.TrackFont());
    backupVersionTimer_.setInterval(BackupVersionMs);
    connect(&backupVersionTimer_, &QTimer::timeout, this, [this] {
        // A module that changed since its last backup begins a new backup file.
        if (editor_->BackupChanged && !File.DemoSong) ++File.BackupNumber;
    });
    backupVersionTimer_.start();
    UpdateTitle();
}

// Also covers a window destroyed without a close event, so it repeats the player's closing step.
// The host is cleared before the controls go, which keeps the editor from calling back into
// deleted widgets.
TMDIChild::~TMDIChild() {
    main_.Player().WindowClosing(*editor_);
    editor_->Host = nullptr;
    // The controls go before the editor window they show.
    delete pages_;
    // Deleting the tab widget deleted the track view with it, so both pointers are cleared.
    pages_ = nullptr;
    tracks_ = nullptr;
    // The partner holds a plain pointer to this window, which would dangle.
    if (partner_) partner_->SetPartner(nullptr);
    main_.ChildClosed(this);
}

void TMDIChild::Edit(const std::function<void()>& edit) { main_.Player().Edit(edit); }

// Sets one direction only; the caller links or unlinks the other window itself. The editor's own
// partner pointer is kept in step.
void TMDIChild::SetPartner(TMDIChild* p) {
    partner_ = p;
    editor_->Partner = p ? &p->Editor() : nullptr;
}

// Creates the controls, then connects them. The values are filled in later by UpdateControls.
void TMDIChild::BuildPatternsPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);

    positions_ = new TPositionsView(page);
    positions_->setFixedHeight(QFontMetrics(positions_->font()).height() * 2 + 12);
    v->addWidget(positions_);
    // The list emits this for changes made by code as well, such as clear() and setCurrentRow(),
    // hence the flag.
    connect(positions_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!updating_) PositionClicked(row);
    });
    connect(positions_, &TPositionsView::KeyTyped, this, [this](QKeyEvent* e) { PositionKey(e); });

    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    // Adds the label and box to the row at once, so the order of the calls is the order on screen.
    const auto spin = [&](const QString& label, int lo, int hi) {
        auto* box = new QSpinBox(page);
        box->setRange(lo, hi);
        // Without tracking, the value is reported when typing is finished: entering 12 does not
        // first switch to pattern 1.
        box->setKeyboardTracking(false);
        auto* l = new QLabel(label, page);
        l->setBuddy(box);
        controls->addWidget(l);
        controls->addWidget(box);
        return box;
    };
    patternBox_ = spin(tr("Pattern"), 0, MaxPatternNumber);
    lengthBox_ = spin(tr("Length"), 1, MaxPatternLength);
    speedBox_ = spin(tr("Speed"), 1, 255);
    octaveBox_ = spin(tr("Octave"), MinOctave, MaxOctave);
    stepBox_ = spin(tr("Step"), -MaxAutoStep, MaxAutoStep);
    autoStepBox_ = new QCheckBox(tr("Auto"), page);
    controls->addWidget(autoStepBox_);
    // 0 stands for no highlight; UpdateControls shows NoHighlight as 0.
    hlBox_ = spin(tr("Highlight step"), 0, 256);
    hlAutoBox_ = new QCheckBox(tr("Auto"), page);
    controls->addWidget(hlAutoBox_);
    controls->addStretch(1);
    v->addLayout(controls);

    auto* info = new QHBoxLayout;
    titleBox_ = new QLineEdit(page);
    authorBox_ = new QLineEdit(page);
    titleBox_->setObjectName(QStringLiteral("TitleBox"));
    titleBox_->setMaxLength(32);
    authorBox_->setMaxLength(32);
    tableBox_ = new QComboBox(page);
    // The entries are added in table order, so the index of the box is the table number itself.
    for (int i = 0; i < NoteTableCount; ++i) tableBox_->addItem(QString::number(i));
    envAsNoteBox_ = new QCheckBox(tr("Envelope as note"), page);
    info->addWidget(new QLabel(tr("Title"), page));
    info->addWidget(titleBox_, 1);
    info->addWidget(new QLabel(tr("Author"), page));
    info->addWidget(authorBox_, 1);
    info->addWidget(new QLabel(tr("Note table"), page));
    info->addWidget(tableBox_);
    info->addWidget(envAsNoteBox_);
    v->addLayout(info);

    tracks_ = new TTracks(*editor_, page);
    tracks_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* row = new QHBoxLayout;
    row->addWidget(tracks_);
    row->addStretch(1);
    v->addLayout(row, 1);
    connect(tracks_, &TTracks::Edited, this, [this] { UpdateControls(); });
    connect(tracks_, &TTracks::HintChanged, this, [this](const QString& h) { main_.ShowHint(h); });
    connect(tracks_, &TTracks::FocusEntered, this, [this] { emit Activated(this); });

    // Wraps a setter into a slot: it returns when code is filling the controls, otherwise runs fn
    // inside Edit, then shows the result. The setter may adjust other values or refuse the new
    // one, so the controls are read back. fn is captured by value because the slot outlives this
    // function.
    const auto edited = [this](auto fn) {
        return [this, fn](auto value) {
            if (updating_) return;
            Edit([&] { fn(value); });
            UpdateControls();
            RefreshView();
        };
    };
    connect(patternBox_, &QSpinBox::valueChanged, this, edited([this](int n) { editor_->ChangePattern(n); }));
    connect(lengthBox_, &QSpinBox::valueChanged, this, edited([this](int n) { editor_->ChangePatternLength(n); }));
    connect(speedBox_, &QSpinBox::valueChanged, this, edited([this](int n) { editor_->SetInitDelay(n); }));
    connect(octaveBox_, &QSpinBox::valueChanged, this, edited([this](int n) { editor_->SetOctave(n); }));
    connect(stepBox_, &QSpinBox::valueChanged, this, edited([this](int n) { editor_->SetStepValue(n); }));
    connect(autoStepBox_, &QCheckBox::toggled, this, edited([this](bool on) { editor_->AutoStep = on; }));
    connect(hlBox_, &QSpinBox::valueChanged, this, edited([this](int n) { editor_->SetHLStepByHand(n); }));
    connect(hlAutoBox_, &QCheckBox::toggled, this, edited([this](bool on) { editor_->SetHLAuto(on); }));
    connect(tableBox_, &QComboBox::currentIndexChanged, this, edited([this](int n) { editor_->SetNoteTable(n); }));
    connect(envAsNoteBox_, &QCheckBox::toggled, this, edited([this](bool on) {
                // The editor offers just a toggle, so it is called only if the box and the setting
                // differ; a blind call could turn them opposite.
                if (on != editor_->Settings.EnvelopeAsNote) editor_->ToggleEnvelopeAsNote();
            }));
    // Fires on Enter or when the field loses focus, so a title is one edit and not one per letter.
    connect(titleBox_, &QLineEdit::editingFinished, this,
            [this] { if (!updating_) Edit([this] { editor_->SetTitle(titleBox_->text().toStdString()); }); });
    connect(authorBox_, &QLineEdit::editingFinished, this,
            [this] { if (!updating_) Edit([this] { editor_->SetAuthor(authorBox_->text().toStdString()); }); });

    pages_->addTab(page, tr("Patterns"));
}

QString TMDIChild::Title() const {
    if (File.FileName.empty()) return QStringLiteral("New module %1").arg(number_);
    return QString::fromStdString(File.ShortName());
}

void TMDIChild::UpdateTitle() {
    setWindowTitle(Title() + (Changed() ? QStringLiteral(" *") : QString()));
}

// A change in either module counts, because both go into the same file.
bool TMDIChild::Changed() const { return editor_->SongChanged || (partner_ && partner_->Editor().SongChanged); }

// Works on a copy of the editor's fresh module, gives it one position that plays pattern 0, makes
// sure this pattern exists, and opens it like a loaded one.
void TMDIChild::NewModule() {
    editor_->NewModule();
    TModule m = editor_->Module;
    m.Positions.Length = 1;
    m.Positions.Value[0] = 0;
    EnsurePattern(m, 0);
    editor_->OpenModule(std::move(m));
    // The view may have no height before it is laid out; at least one row is asked for.
    editor_->Tracks.ResizeRows(std::max(1, tracks_->height()));
    FillPositions();
    UpdateControls();
}

// Takes over a loaded module. The file name is set before UpdateTitle, which shows it.
void TMDIChild::TakeModule(TModule m, const std::string& path, const TFolders& folders, bool pt3) {
    editor_->OpenModule(std::move(m));
    editor_->Tracks.ResizeRows(std::max(1, tracks_->height()));
    File.SetFileName(path, folders);
    File.Pt3 = pt3;
    FillPositions();
    UpdateControls();
    UpdateTitle();
}

// Writes this module, and the partner's if there is one, into one file. Returns false if the save
// failed, and then names and change flags stay as they were.
bool TMDIChild::SaveTo(const std::string& path, bool text) {
    // The first module of a pair goes first in the file.
    const bool second = partner_ && partner_->Number() < number_;
    const TModule& first = second ? partner_->Module() : Module();
    const TModule* other = partner_ ? (second ? &Module() : &partner_->Module()) : nullptr;
    const TSaveResult r = SaveModuleFile(path, first, other, text);
    // An error text can come with a successful save; it is then shown as a warning and the save
    // counts.
    if (!r.ErrorText.empty())
        main_.Message(r.Ok ? TMessageKind::Warning : TMessageKind::Error, QString::fromStdString(r.ErrorTitle),
                      QString::fromStdString(r.ErrorText));
    if (!r.Ok) return false;
    // The file now holds both modules, so both windows take its name and count as saved.
    for (TMDIChild* w : {this, partner_}) {
        if (!w) continue;
        w->File.SetFileName(path, main_.Folders());
        w->File.Pt3 = !text;
        w->Editor().SongChanged = false;
        w->Editor().BackupChanged = false;
        w->UpdateTitle();
    }
    main_.AddFileName(path);
    return true;
}

bool TMDIChild::SaveBackup() {
    // Nothing is written unless the song differs from both its file and its last backup. A module
    // without a file name and the demo song get no backup.
    if (!editor_->BackupChanged || !editor_->SongChanged || File.FileName.empty() || File.DemoSong) return false;
    const bool second = partner_ && partner_->Number() < number_;
    const TModule& first = second ? partner_->Module() : Module();
    const TModule* other = partner_ ? (second ? &Module() : &partner_->Module()) : nullptr;
    std::string error;
    if (!SaveModuleBackup(File, first, other, error)) return false;
    // SongChanged stays set: a backup does not replace saving the file.
    editor_->BackupChanged = false;
    return true;
}

// Rebuilds the strip. Patterns 0, 1, 2 with the loop at position 1 give the cells "0", "L1", "2"
// and "...". The flag covers clear() and setCurrentRow(), which would otherwise count as clicks.
void TMDIChild::FillPositions() {
    updating_ = true;
    const brisko::TPositionList& pl = Module().Positions;
    positions_->clear();
    for (int i = 0; i < pl.Length; ++i) {
        QString text = QString::number(pl.Value[static_cast<std::size_t>(i)]);
        if (i == pl.Loop) text.prepend(QLatin1Char('L'));
        positions_->addItem(text);
    }
    // One free cell after the last position takes a new one.
    if (pl.Length < MaxPositions) positions_->addItem(QStringLiteral("..."));
    positions_->setCurrentRow(editor_->PositionNumber);
    updating_ = false;
}

void TMDIChild::PositionClicked(int row) {
    // The list reports -1 when it has no current row.
    if (row < 0) return;
    if (row >= Module().Positions.Length) {
        // The free cell: the cursor stays on the last position until a pattern is typed.
        editor_->PositionNumber = row;
        return;
    }
    // The position is selected first, inside the edit, and the player restarts from it afterwards.
    Edit([&] { editor_->SelectPosition2(row); });
    main_.Player().RestartPlayingPos(*editor_, row);
    UpdateControls();
    RefreshView();
    ShowStat(*editor_);
}

// Accepts the keys it handles and ignores the rest, which TPositionsView then passes on to the
// list.
void TMDIChild::PositionKey(QKeyEvent* e) {
    const int key = e->key();
    const int row = positions_->currentRow();
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Typed pattern numbers: digits accumulate up to the largest pattern number.
        int n = editor_->TypedPatternNumber * 10 + (key - Qt::Key_0);
        // A number that grows too large starts again with the last digit. With 84 as the largest
        // pattern, 1 and 2 give 12, and a following 5 gives 5, not 125.
        if (n > MaxPatternNumber) n = key - Qt::Key_0;
        editor_->TypedPatternNumber = n;
        const int typed = n;
        Edit([&] { editor_->ChangePositionValue(std::max(0, row), n); });
        // Put back after the edit, so the next digit continues this number even if the edit reset
        // it.
        editor_->TypedPatternNumber = typed;
        FillPositions();
        UpdateControls();
        RefreshView();
        e->accept();
        return;
    }
    // The free cell after the last position cannot be the loop.
    if (key == Qt::Key_L && e->modifiers() == Qt::NoModifier && row >= 0 && row < Module().Positions.Length) {
        Edit([&] { editor_->SetLoopPos(row); });
        FillPositions();
        e->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        tracks_->setFocus();
        e->accept();
        return;
    }
    e->ignore();
}

// Copies the state of the editor and module into the controls, with the flag set so that no setter
// turns into an edit.
void TMDIChild::UpdateControls() {
    updating_ = true;
    const TModule& m = Module();
    patternBox_->setValue(std::clamp(editor_->PatNum, 0, MaxPatternNumber));
    lengthBox_->setValue(editor_->ShownLength());
    speedBox_->setValue(m.Speed);
    octaveBox_->setValue(editor_->Octave);
    stepBox_->setValue(editor_->StepValue);
    autoStepBox_->setChecked(editor_->AutoStep);
    hlBox_->setValue(editor_->Tracks.HLStep == NoHighlight ? 0 : editor_->Tracks.HLStep);
    hlAutoBox_->setChecked(editor_->HLAuto);
    tableBox_->setCurrentIndex(m.NoteTable);
    envAsNoteBox_->setChecked(editor_->Settings.EnvelopeAsNote);
    // A field being typed in is left alone, or an update from elsewhere would wipe the unfinished
    // text.
    if (!titleBox_->hasFocus()) titleBox_->setText(QString::fromStdString(m.Title));
    if (!authorBox_->hasFocus()) authorBox_->setText(QString::fromStdString(m.Author));
    const brisko::TPositionList& pl = m.Positions;
    // One cell per position plus the free cell, which is absent when the list is full.
    const int expected = pl.Length + (pl.Length < MaxPositions ? 1 : 0);
    // Compares the cells with the module and rebuilds the strip only on a difference; this method
    // runs after each edit, and a rebuild discards every item.
    bool same = positions_->count() == expected;
    for (int i = 0; same && i < pl.Length; ++i) {
        QString text = QString::number(pl.Value[static_cast<std::size_t>(i)]);
        if (i == pl.Loop) text.prepend(QLatin1Char('L'));
        same = positions_->item(i)->text() == text;
    }
    // The flag does not nest: FillPositions sets it and leaves it false. It must therefore be set
    // again before the current row is changed below.
    updating_ = false;
    if (!same) FillPositions();
    updating_ = true;
    if (positions_->currentRow() != editor_->PositionNumber) positions_->setCurrentRow(editor_->PositionNumber);
    updating_ = false;
    UpdateTitle();
}

void TMDIChild::RefreshView() { tracks_->Refresh(); }

void TMDIChild::ApplyFont(const QFont& font) { tracks_->SetTrackFont(font); }

void TMDIChild::ApplyTheme(const TColorTheme& theme) { tracks_->SetTheme(theme); }

// Returns whether the window may close. ClosingConfirmed skips the question, which is how the
// second window of a pair closes without asking again.
bool TMDIChild::FormCloseQuery() {
    if (ClosingConfirmed || !Changed()) return true;
    const int answer = main_.Message(TMessageKind::Question, QStringLiteral("Brisko Tracker"),
                                     QString::fromStdString(SaveQuestion(Title().toStdString())),
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return false;
    // If saving does not succeed, the window stays open and the changes are kept.
    if (answer == QMessageBox::Yes && !main_.SaveChild(*this)) return false;
    return true;
}

void TMDIChild::closeEvent(QCloseEvent* e) {
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    ClosingConfirmed = true;
    main_.Player().WindowClosing(*editor_);
    // Whatever was unsaved is given up at this point, so the flags no longer report a change.
    editor_->SongChanged = editor_->BackupChanged = false;
    e->accept();
    // The pair closes together.
    if (TMDIChild* p = partner_) {
        // Both links are cut before the partner is closed; otherwise its close event would come
        // back to close this window. The pointer was copied to p because SetPartner clears
        // partner_.
        SetPartner(nullptr);
        p->SetPartner(nullptr);
        p->ClosingConfirmed = true;
        main_.CloseChild(p);
    }
}

// ---- TEditorHost ----------------------------------------------------------

void TMDIChild::ShowStat(TEditorWindow&) { main_.ShowStat(*this); }

void TMDIChild::SongLengthChanged(TEditorWindow&) { main_.ShowStat(*this); }

void TMDIChild::Focus(TEditorWindow& w, TFocusTarget target) {
    // An editor other than this window's own is taken to be the partner's; with no partner the
    // request is dropped.
    TMDIChild* child = &w == editor_.get() ? this : partner_;
    if (!child) return;
    if (target == TFocusTarget::PositionList) child->Positions().setFocus();
    else child->Tracks().setFocus();
}

void TMDIChild::ShowMessage(TEditorWindow&, std::string_view text) {
    // Copied at once, because the view may refer to text that is gone when a deferred message is
    // shown.
    const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // A message box waits for the user: never while an edit holds the module.
    auto show = [this, message] { main_.Message(TMessageKind::Warning, QStringLiteral("Brisko Tracker"), message); };
    if (main_.Player().Deferring()) main_.Player().Defer(show);
    else show();
}

// A deferred command is reported as handled, since its real result is not known yet.
bool TMDIChild::RunCommand(TEditorWindow&, THotKeyFunction f) {
    if (main_.Player().Deferring()) {
        main_.Player().Defer([this, f] { main_.RunHotKeyCommand(*this, f); });
        return true;
    }
    return main_.RunHotKeyCommand(*this, f);
}

void TMDIChild::ChannelsChanged(TEditorWindow&) { tracks_->Invalidate(); }

void TMDIChild::PatternShown(TEditorWindow&) {
    // A pattern shown while the controls are being filled must not start a second filling, which
    // would clear the flag too early.
    if (!updating_) UpdateControls();
}

void TMDIChild::OptionsChanged(TEditorWindow&) { main_.ApplyOptionsToWindows(); }

void TMDIChild::SpeedChanged(TEditorWindow&) {
    // The position is read when the lambda runs, so a deferred restart uses the one current by
    // then.
    auto restart = [this] { main_.Player().RestartPlayingPos(*editor_, editor_->PositionNumber); };
    if (main_.Player().Deferring()) main_.Player().Defer(restart);
    else restart();
}

}  // namespace brisko::ui

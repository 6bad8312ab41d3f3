// The main window's files: opening (dialog, command line, drops, recent
// entries, demo songs), saving, the recent list, backups, file types.
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>

#include "app/childwin.h"
#include "app/config/fileassoc.h"
#include "app/demosongs.h"
#include "app/mainform.h"
#include "app/qtkeys.h"
#include "formats/filesys.h"
#include "formats/loader.h"

namespace brisko::ui {

namespace fs = std::filesystem;

namespace {

// Gives one spelling for a file however it was reached, with links and dots resolved; parts that
// do not exist are allowed. If the file system reports an error, the path comes back unchanged.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

// Lets the loader ask the user through the main window. It only borrows the window, so it must not
// outlive it; OpenModuleWindow keeps it on the stack for a single load.
class TQuestions final : public TLoadQuestions {
public:
    explicit TQuestions(TMainForm& main) : main_(main) {}
    bool AskYesNo(std::string_view question) override {
        return main_.Message(TMessageKind::Question, QStringLiteral("Brisko Tracker"),
                             QString::fromUtf8(question.data(), static_cast<qsizetype>(question.size())),
                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }

private:
    TMainForm& main_;
};

// The first filter lists its extensions in both cases, for dialogs that tell the cases apart. Two
// semicolons part one filter from the next.
const char* OpenFilter =
    "All supported files (*.zk2 *.pt3 *.pt2 *.stc *.stp *.sqt *.asc *.psc *.fls *.pt1 *.gtr *.ftc *.fxm *.ay *.psm "
    "*.txt *.ZK2 *.PT3 *.PT2 *.STC *.STP *.SQT *.ASC *.PSC *.FLS *.PT1 *.GTR *.FTC *.FXM *.AY *.PSM *.TXT);;"
    "Brisko Tracker text modules (*.zk2 *.txt);;Pro Tracker 3 (*.pt3);;Pro Tracker 2 (*.pt2);;"
    "Pro Tracker 1 (*.pt1);;Sound Tracker (*.stc);;Sound Tracker Pro (*.stp);;SQ-Tracker (*.sqt);;"
    "ASC Sound Master (*.asc);;Pro Sound Creator (*.psc);;Flash Tracker (*.fls);;Global Tracker (*.gtr);;"
    "Fast Tracker (*.ftc);;Fuxoft AY Language (*.fxm *.ay);;Pro Sound Maker (*.psm);;All files (*)";

}  // namespace

// Falls back to the window opened last when the MDI area has no active one, so the result is null
// only if no window is open.
TMDIChild* TMainForm::ActiveChild() const {
    if (QMdiSubWindow* sub = mdi_->activeSubWindow())
        if (auto* c = qobject_cast<TMDIChild*>(sub->widget())) return c;
    return windows_.empty() ? nullptr : windows_.back();
}

void TMainForm::Activate(TMDIChild* child) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(child ? child->parentWidget() : nullptr)) mdi_->setActiveSubWindow(sub);
}

// Opens a file, or a new module for an empty path. Null means that no window was opened, and the
// user has already been told why.
TMDIChild* TMainForm::CreateChildWrapper(const std::string& path) {
    if (!path.empty() && !FileExists(path)) {
        Message(TMessageKind::Warning, QStringLiteral("Can't open file"),
                QString::fromStdString(FileNotFoundMessage(path)));
        return nullptr;
    }
    // Painting is off while windows are closed, created and laid out, which avoids flicker; it
    // comes back on when opening fails too.
    setUpdatesEnabled(false);
    TMDIChild* c = OpenModuleWindow(path);
    setUpdatesEnabled(true);
    return c;
}

// Does the opening in a fixed order: refuse a file that is already open, load, give up the
// start-up window, create the new window or pair, then lay out and activate. Everything that can
// fail comes before the first change to the windows.
TMDIChild* TMainForm::OpenModuleWindow(const std::string& path) {
    // The names of the open files are made canonical as well, so a file reached through a link is
    // recognised as the same one.
    const std::string full = path.empty() ? std::string() : Canonical(path);
    // 1.
    if (!full.empty())
        for (TMDIChild* c : windows_)
            if (!c->File.FileName.empty() && Canonical(c->File.FileName) == full) {
                Message(TMessageKind::Information, QStringLiteral("Brisko Tracker"),
                        QString::fromStdString(AlreadyOpenedMessage(full)));
                return nullptr;
            }

    // Load first, so that a failure leaves the windows as they were.
    TLoadResult loaded;
    if (!full.empty()) {
        TQuestions questions(*this);
        TLoadOptions lo;
        lo.Settings = settings_.Core;
        lo.Questions = &questions;
        loaded = LoadTrackerModule(full, lo);
        if (!loaded.Ok) {
            Message(TMessageKind::Error,
                    QString::fromStdString(loaded.ErrorTitle.empty() ? "Brisko Tracker" : loaded.ErrorTitle),
                    QString::fromStdString(loaded.ErrorText));
            return nullptr;
        }
    }

    // 2., 3. An unchanged start-up window gives way.
    ++newModuleCounter_;
    if (!windows_.empty()) {
        TMDIChild* first = windows_.front();
        if (first->StartupWindow && !first->Changed() && !player_->IsPlaying(first->Editor())) {
            // Marked beforehand, on the partner too, so that closing goes ahead without a
            // question.
            first->ClosingConfirmed = true;
            if (TMDIChild* p = first->Partner()) p->ClosingConfirmed = true;
            CloseChild(first);
        }
    }

    const auto makeWindow = [this] {
        auto* c = new TMDIChild(*this, newModuleCounter_);
        for (const TCommandInfo& info : CommandTable())
            if (!info.Key.empty()) c->Tracks().PassKeys.push_back(SequenceOfText(info.Key));
        QMdiSubWindow* sub = mdi_->addSubWindow(c);
        // Qt deletes the window and the child inside it after closing. windows_ does not own them,
        // so ChildClosed has to take the pointer out.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowIcon(windowIcon());
        connect(c, &TMDIChild::Activated, this, [this](TMDIChild* w) { Activate(w); });
        // Listed before it is shown, so that whatever runs on activation already finds it in
        // windows_.
        windows_.push_back(c);
        sub->show();
        return c;
    };

    // 4.
    TMDIChild* c = makeWindow();
    if (full.empty()) {
        c->NewModule();
    } else {
        // The extension alone decides this, not what the loader found in the file; both windows of
        // a pair get the same answer.
        const bool pt3 = LowerExtension(full) == ".pt3";
        c->TakeModule(std::move(loaded.Module), full, folders_, pt3);
        AddFileName(full);
        // 5. The second module of a TurboSound file gets a window of its own.
        if (loaded.Second) {
            // The second module takes the next number, for instance 5 after 4. SaveAsTemplate
            // relies on this order to find the first of a pair.
            ++newModuleCounter_;
            TMDIChild* second = makeWindow();
            second->TakeModule(std::move(*loaded.Second), full, folders_, pt3);
            c->SetPartner(second);
            second->SetPartner(c);
        }
    }
    // 7.
    LayoutChildren();
    Activate(c);
    c->Tracks().setFocus();
    ShowStat(*c);
    UpdateCommands();
    return c;
}

// Opens the files one by one, so one that fails does not keep the next from opening.
void TMainForm::OpenFiles(const std::vector<std::string>& chosen) {
    for (const std::string& f : FilesToOpen(chosen)) CreateChildWrapper(f);
}

void TMainForm::OpenDialog() {
    // Starts in the folder of the newest recent file if it still exists; otherwise the empty text
    // leaves the choice to Qt.
    QString dir;
    if (!options_.Recent[0].empty()) {
        const fs::path folder = fs::path(options_.Recent[0]).parent_path();
        if (FolderExists(folder.string())) dir = QString::fromStdString(folder.string());
    }
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("Open module(s):"), dir,
                                                            QString::fromLatin1(OpenFilter));
    std::vector<std::string> chosen;
    for (const QString& f : files) chosen.push_back(f.toStdString());
    OpenFiles(chosen);
}

void TMainForm::CloseChild(TMDIChild* child) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(child ? child->parentWidget() : nullptr)) sub->close();
}

// Takes a closed window out of the list. This happens even while the program is shutting down, so
// that no pointer to a deleted window is left; the rest is skipped then.
void TMainForm::ChildClosed(TMDIChild* child) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), child), windows_.end());
    if (closing_) return;
    setWindowTitle(QString::fromLatin1(MainCaption));
    // Queued, so the layout runs after the closing is over. When the start-up window gives way to
    // another, the new one is listed by then and the panels keep their text.
    QMetaObject::invokeMethod(this, [this] {
        LayoutChildren();
        UpdateCommands();
        if (windows_.empty()) {
            positionPanel_->clear();
            timePanel_->clear();
        }
    }, Qt::QueuedConnection);
}

// ---- saving ---------------------------------------------------------------------

bool TMainForm::SaveChild(TMDIChild& child) {
    // Nothing to save counts as success, so a caller may go on to close the window.
    if (!child.Changed()) return true;
    // A module without a name, a demo song and the template are not written over by a plain Save;
    // the user picks a new name.
    if (child.File.FileName.empty() || child.File.DemoSong || child.File.IsTemplate(folders_))
        return SaveChildAs(child);
    const bool text = !child.File.Pt3;
    return child.SaveTo(SaveFileName(child.File.FileName, text), text);
}

// Finds a name, from AskSaveFileName if that is set and from the dialog if not, then saves. An
// empty name means the user gave up and returns false.
bool TMainForm::SaveChildAs(TMDIChild& child) {
    bool text = !child.File.Pt3;
    std::string path;
    if (AskSaveFileName) {
        path = AskSaveFileName(child, text);
    } else {
        QString dir;
        std::string proposed = child.File.FileName;
        // An unnamed module takes its partner's file name, as both may belong to one file; failing
        // that, a window numbered 3 proposes MyBestTrack3.
        if (proposed.empty() && child.Partner()) proposed = child.Partner()->File.FileName;
        if (proposed.empty()) proposed = "MyBestTrack" + std::to_string(child.Number());
        const std::string lastFolder =
            options_.Recent[0].empty() ? std::string() : fs::path(options_.Recent[0]).parent_path().string();
        const auto inside = [](const std::string& p, const std::string& folder) {
            return !folder.empty() && p.rfind(folder, 0) == 0;
        };
        if (child.File.IsTemplate(folders_)) {
            // For the template only the folder is proposed, so that the user has to type a name of
            // their own.
            proposed = lastFolder.empty() ? std::string() : lastFolder + "/";
        } else if (inside(proposed, folders_.Config) || inside(proposed, folders_.Documents)) {
            // A song from the program's own folders is steered to where the user last worked: with
            // /music as the last folder, a.zk2 is proposed as /music/a.zk2.
            const std::string name = fs::path(proposed).filename().string();
            proposed = lastFolder.empty() ? name : lastFolder + "/" + name;
        }
        QString filter = text ? QStringLiteral("Brisko Tracker (*.zk2)") : QStringLiteral("Pro Tracker 3 (*.pt3)");
        const QString chosen = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save As"), QString::fromStdString(proposed),
            QStringLiteral("Brisko Tracker (*.zk2);;Pro Tracker 3 (*.pt3)"), &filter);
        if (chosen.isEmpty()) return false;
        // The dialog leaves the chosen filter in this variable, so the user's pick there overrides
        // the format the module had before.
        text = !filter.contains(QStringLiteral("pt3"));
        path = chosen.toStdString();
    }
    if (path.empty()) return false;
    return child.SaveTo(SaveFileName(path, text), text);
}

void TMainForm::SaveAsTemplate(TMDIChild& child) {
    // Of a pair, the module with the lower number is saved, whichever window is active: for
    // windows 4 and 5 it is 4.
    TMDIChild& first = child.Partner() && child.Partner()->Number() < child.Number() ? *child.Partner() : child;
    options_.StartupAction = StartupTemplate;
    options_.TemplateSongPath = folders_.TemplateSong();
    EnsureFolder(folders_.Documents);
    const TSaveResult r = SaveModuleFile(options_.TemplateSongPath, first.Module(), nullptr, true);
    if (!r.Ok) {
        Message(TMessageKind::Error, QString::fromStdString(r.ErrorTitle), QString::fromStdString(r.ErrorText));
        return;
    }
    Message(TMessageKind::Information, QStringLiteral("Save As Template"),
            QStringLiteral("Done. Song is successfully saved as a startup template."));
}

void TMainForm::AddFileName(const std::string& path) {
    // Set while a demo song is being opened, which keeps demo songs out of the recent list.
    if (suppressRecent_) return;
    options_.Recent.Add(path);
    FillRecentMenu();
}

// Rebuilds the recent entries in front of Exit. It does nothing until the File menu exists, so the
// list may be filled earlier.
void TMainForm::FillRecentMenu() {
    if (!fileMenu_) return;
    for (QAction* a : recentActions_) {
        fileMenu_->removeAction(a);
        // Deleted later, not at once: a click on a recent entry opens the file and can lead back
        // here while that very action is still sending its signal.
        a->deleteLater();
    }
    recentActions_.clear();
    QAction* before = Action(TCommand::FileExit1);
    for (int i = 0; i < options_.Recent.Size(); ++i) {
        // The handler below keeps this copy of the path, because the entries change places as soon
        // as another file is added.
        const std::string path = options_.Recent[i];
        auto* a = new QAction(QStringLiteral("%1: %2").arg(i + 1).arg(QString::fromStdString(
                                  fs::path(path).filename().string())),
                              this);
        a->setStatusTip(QString::fromStdString(path));
        a->setEnabled(!exportRunning_);
        connect(a, &QAction::triggered, this, [this, path] {
            if (FileExists(path)) CreateChildWrapper(path);
        });
        fileMenu_->insertAction(before, a);
        recentActions_.push_back(a);
    }
    if (!recentActions_.empty()) {
        QAction* sep = fileMenu_->insertSeparator(before);
        // The separator is remembered along with the entries, so the next rebuild removes it too;
        // RecentMenuTexts leaves it out.
        recentActions_.push_back(sep);
    }
}

QStringList TMainForm::RecentMenuTexts() const {
    QStringList texts;
    for (QAction* a : recentActions_)
        if (!a->isSeparator()) texts.push_back(a->text());
    return texts;
}

// Builds the demo menu anew; clear() also deletes the actions the menu owns, so calling this again
// does not pile up entries.
void TMainForm::FillDemoMenu() {
    if (!demoMenu_) return;
    demoMenu_->clear();
    for (const TDemoSongEntry& e : DemoSongMenu(folders_.DemoSongs())) {
        if (e.SeparatorBefore) demoMenu_->addSeparator();
        QAction* a = demoMenu_->addAction(QString::fromStdString(e.Name));
        a->setStatusTip(QString::fromStdString(e.Path));
        const std::string path = e.Path;
        connect(a, &QAction::triggered, this, [this, path] {
            suppressRecent_ = true;
            CreateChildWrapper(path);
            suppressRecent_ = false;
        });
    }
}

// ---- backups ----------------------------------------------------------------------

void TMainForm::SaveBackups() {
    for (TMDIChild* c : windows_) c->SaveBackup();
}

void TMainForm::ChangeBackupTimer() {
    // The timer counts in milliseconds: 10 minutes give 600000. Starting a running timer restarts
    // it, so a new interval applies at once.
    if (options_.AutoBackups) backupTimer_.start(options_.BackupMinutes() * 60 * 1000);
    else backupTimer_.stop();
}

// ---- file types ----------------------------------------------------------------

void TMainForm::SetFileAssociations(bool force) {
    const TDesktopPaths paths = DesktopPathsFromEnvironment();
    // Kept in step once the user has registered the types.
    if (!force && !FileExists(paths.DesktopEntry())) return;
    if (!force && !FileAssociationsDiffer(paths, options_.FileAssoc)) return;
    std::string error;
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    if (!WriteFileAssociations(paths, options_.FileAssoc, program, error)) {
        Message(TMessageKind::Warning, QStringLiteral("Brisko Tracker"), QString::fromStdString(error));
        return;
    }
    // Tell the desktop, where its tools are installed.
    const QString mimeTool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    // Started detached, so the window does not wait for the tool to finish; a desktop without the
    // tool simply goes without.
    if (!mimeTool.isEmpty())
        QProcess::startDetached(mimeTool, {QString::fromStdString(paths.DataHome + "/mime")});
    const QString desktopTool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!desktopTool.isEmpty())
        QProcess::startDetached(desktopTool, {QString::fromStdString(paths.DataHome + "/applications")});
}

// ---- drops ------------------------------------------------------------------------

void TMainForm::dragEnterEvent(QDragEnterEvent* e) {
    // A drag that is not accepted here gets no drop event, so nothing can be dropped during an
    // export.
    if (e->mimeData()->hasUrls() && !exportRunning_) e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e) {
    DropFiles(e->mimeData()->urls());
    e->acceptProposedAction();
}

// Takes the files in order and stops at the first that is not local or has an unknown extension:
// of a.pt3, b.png and c.pt3 only a.pt3 is opened.
void TMainForm::DropFiles(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) break;
        const std::string path = url.toLocalFile().toStdString();
        if (IsThemeExtension(path)) {
            if (ImportTheme(path)) {
                Message(TMessageKind::Information, QStringLiteral("Success"),
                        QStringLiteral("Done. Color theme successfully imported!"));
            } else {
                Message(TMessageKind::Error, QStringLiteral("Fail"), QStringLiteral("Invalid color theme file"));
            }
            // A theme ends the drop whether or not the import worked, so at most one theme is
            // taken and files after it are left.
            break;
        }
        if (!IsModuleExtension(path)) break;
        CreateChildWrapper(path);
    }
}

}  // namespace brisko::ui

#pragma once
// One editor window (an MDI child): a view over one module's editor window
// of the editing core, with its pages. The "Patterns" page holds the
// position list, the pattern controls and the pattern view.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/modulefile.h"
#include "app/tracksview.h"
#include "editor/editorwindow.h"

namespace brisko::ui {

class TMainForm;

// The position list: one cell per position, the loop position marked "L".
class TPositionsView final : public QListWidget {
    Q_OBJECT
public:
    explicit TPositionsView(QWidget* parent = nullptr);
signals:
    void KeyTyped(QKeyEvent* e);

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

class TMDIChild final : public QWidget, public TEditorHost {
    Q_OBJECT
public:
    TMDIChild(TMainForm& main, int number);
    ~TMDIChild() override;

    TEditorWindow& Editor() { return *editor_; }
    const TEditorWindow& Editor() const { return *editor_; }
    TModule& Module() { return editor_->Module; }
    TTracks& Tracks() { return *tracks_; }
    TPositionsView& Positions() { return *positions_; }
    TModuleFile File;
    bool StartupWindow = false;
    int Number() const { return number_; }
    TMDIChild* Partner() const { return partner_; }
    void SetPartner(TMDIChild* p);

    // "New module N" or the file name without folder.
    QString Title() const;
    void UpdateTitle();
    bool Changed() const;  // this window or its pair has unsaved changes

    // A new module: one position playing pattern 0.
    void NewModule();
    // Takes a loaded module and its file name.
    void TakeModule(TModule m, const std::string& path, const TFolders& folders, bool pt3);
    // Save in the chosen format; false when nothing was written (the reason
    // has been shown).
    bool SaveTo(const std::string& path, bool text);
    // The backup when due; true when one was written.
    bool SaveBackup();

    // Runs an edit of this window's module safely while it may play.
    void Edit(const std::function<void()>& edit);

    // Fills the controls from the editor window.
    void UpdateControls();
    void RefreshView();
    void ApplyFont(const QFont& font);
    void ApplyTheme(const TColorTheme& theme);

    // Asked before closing: false keeps the window (Cancel, or a failed save).
    bool FormCloseQuery();
    bool ClosingConfirmed = false;

    // ---- TEditorHost --------------------------------------------------------
    void ShowStat(TEditorWindow&) override;
    void SongLengthChanged(TEditorWindow&) override;
    void Focus(TEditorWindow&, TFocusTarget) override;
    void ShowMessage(TEditorWindow&, std::string_view text) override;
    bool RunCommand(TEditorWindow&, THotKeyFunction f) override;
    void ChannelsChanged(TEditorWindow&) override;
    void PatternShown(TEditorWindow&) override;
    void OptionsChanged(TEditorWindow&) override;
    void SpeedChanged(TEditorWindow&) override;

signals:
    void Activated(TMDIChild* child);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildPatternsPage();
    void FillPositions();
    void PositionClicked(int row);
    void PositionKey(QKeyEvent* e);

    TMainForm& main_;
    int number_;
    std::unique_ptr<TEditorWindow> editor_;
    TMDIChild* partner_ = nullptr;
    bool updating_ = false;

    QTabWidget* pages_ = nullptr;
    TPositionsView* positions_ = nullptr;
    TTracks* tracks_ = nullptr;
    QSpinBox* patternBox_ = nullptr;
    QSpinBox* lengthBox_ = nullptr;
    QSpinBox* speedBox_ = nullptr;
    QSpinBox* octaveBox_ = nullptr;
    QSpinBox* stepBox_ = nullptr;
    QCheckBox* autoStepBox_ = nullptr;
    QSpinBox* hlBox_ = nullptr;
    QCheckBox* hlAutoBox_ = nullptr;
    QComboBox* tableBox_ = nullptr;
    QLineEdit* titleBox_ = nullptr;
    QLineEdit* authorBox_ = nullptr;
    QCheckBox* envAsNoteBox_ = nullptr;
    QTimer backupVersionTimer_;
};

}  // namespace brisko::ui

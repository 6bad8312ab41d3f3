#pragma once
// The pattern view on screen: paints the editing core's pattern view model
// (cursor, selection, scrolling, highlight) of one editor window, and hands
// keys, mouse and focus to the editor window. Rows are drawn from a cache
// keyed by their content, so that following playback, which moves every row
// by one line, costs one image copy per row.
#include <QCache>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QWidget>
#include <array>
#include <functional>

#include "app/config/colortheme.h"
#include "editor/editorwindow.h"
#include "editor/patternrows.h"

namespace brisko::ui {

class TTracks final : public QWidget {
    Q_OBJECT
public:
    TTracks(TEditorWindow& window, QWidget* parent = nullptr);

    brisko::TTracks& Model() { return window_.Tracks; }
    void SetTheme(const TColorTheme& theme);
    // MeasureFont: cell size, width, separators, a new image.
    void SetTrackFont(const QFont& font);
    // Options, font or theme changed: every row is drawn anew.
    void Invalidate();
    // The model changed: paint on the next frame.
    void Refresh() { update(); }
    // Draws the whole view into the off-screen image (as painting does).
    void Render();
    const QImage& Frame() const { return frame_; }
    // Keys that stay with the main window's commands (the fixed keys of the
    // File and Window menus); every other key belongs to the view.
    QList<QKeySequence> PassKeys;
    // Runs an edit of the module (the editor window's handling of a key or
    // the mouse) the way edits must run while the module may be playing.
    // Enter held down or released (pattern play moves on while it is held).
    std::function<void(bool)> EnterHeld = [](bool) {};
    std::function<void(const std::function<void()>&)> EditGuard = [](const std::function<void()>& f) { f(); };
    QColor Color(TThemeColor c) const { return colors_[static_cast<std::size_t>(c)]; }
    int SeparatorX(int i) const { return separatorX_[static_cast<std::size_t>(i)]; }

signals:
    // The help text of the stop under the cursor (empty with a selection).
    void HintChanged(const QString& text);
    // A key or the mouse changed the window (its controls follow).
    void Edited();
    void FocusEntered();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    const QImage& Row(const TScreenRow& row);
    void DrawRow(QImage& img, const TScreenRow& row);
    void AfterInput();

    TEditorWindow& window_;
    std::array<QColor, ThemeColorCount> colors_{};
    QFont font_;
    int ascent_ = 12;
    std::array<int, 5> separatorX_{};
    QImage frame_;
    QCache<QByteArray, QImage> rows_{768};
    QString lastHint_;
};

}  // namespace brisko::ui

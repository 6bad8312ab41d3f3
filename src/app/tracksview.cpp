/*
 * Paints the rows of a pattern and passes Qt input on to the editor window. paintEvent calls
 * Render, which assembles a frame from cached row images and then inverts the selection and the
 * caret over it. In the other direction, the input handlers translate a Qt event, call the window
 * inside EditGuard and then ask for a repaint, usually through AfterInput. Cached rows are
 * finished pixels in the current font and colours, so a change of either has to drop them through
 * Invalidate.
 */
#include "app/tracksview.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "app/qtkeys.h"
#include "editor/patternrows.h"

namespace brisko::ui {

TTracks::TTracks(TEditorWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
    setFocusPolicy(Qt::StrongFocus);
    // The frame brings its own background, so Qt need not erase the widget before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTipDuration(9000);
    SetTheme(DefaultTheme());
}

void TTracks::SetTheme(const TColorTheme& theme) {
    for (int i = 0; i < ThemeColorCount; ++i) {
        const uint32_t rgb = theme.Rgb(static_cast<TThemeColor>(i));
        // fromRgb ignores the alpha byte, so theme colours come out opaque.
        colors_[static_cast<std::size_t>(i)] = QColor::fromRgb(static_cast<QRgb>(rgb));
    }
    Invalidate();
}

void TTracks::SetTrackFont(const QFont& font) {
    font_ = font;
    const QFontMetrics m(font_);
    // The qualified name is the editor's model of the tracks, not this widget of the same name.
    brisko::TTracks& t = Model();
    // The cell size is set before PixelWidth and ResizeRows are called below, and the minimum of 1
    // keeps a font with zero metrics from giving empty cells.
    t.CharWidth = std::max(1, m.horizontalAdvance(QLatin1Char('0')));
    t.CharHeight = std::max(1, m.height());
    ascent_ = m.ascent();
    // The positions depend on the character width and on DecBaseLines, so they are worked out here
    // and not in Render.
    separatorX_ = brisko::SeparatorX(t.CharWidth, window_.Settings.DecBaseLines);
    setFixedWidth(t.PixelWidth());
    t.ResizeRows(std::max(1, height()));
    Invalidate();
}

void TTracks::Invalidate() {
    rows_.clear();
    update();
}

// Finds the image of a row by its look, or draws and stores it. The cache owns the image and may
// discard it on a later insert, so the reference should be used at once, as Render does.
const QImage& TTracks::Row(const TScreenRow& row) {
    // The row's look is its text and its colour roles.
    QByteArray key;
    key.reserve(static_cast<qsizetype>(row.Text.size() * 3 + 2));
    key.append(row.Text.data(), static_cast<qsizetype>(row.Text.size()));
    key.append(reinterpret_cast<const char*>(row.Fore.data()), static_cast<qsizetype>(row.Fore.size()));
    key.append(reinterpret_cast<const char*>(row.Back.data()), static_cast<qsizetype>(row.Back.size()));
    // DrawRow leaves out the text of a row with a negative line, so this flag keeps such a row
    // from sharing an image with one whose text is drawn.
    key.append(static_cast<char>(row.Line >= 0));
    if (QImage* img = rows_.object(key)) return *img;
    // The 2 extra pixels carry the row background past the text, under the edge line that Render
    // draws at PixelWidth + 1.
    auto* img = new QImage(Model().PixelWidth() + 2, Model().CharHeight, QImage::Format_RGB32);
    DrawRow(*img, row);
    rows_.insert(key, img);
    return *img;
}

void TTracks::DrawRow(QImage& img, const TScreenRow& row) {
    const brisko::TTracks& t = Model();
    const int w = t.CharWidth;
    const int prefix = t.PrefixWidth();
    const std::size_t n = row.Text.size();
    const auto role = [&](TColorRole r) { return Color(static_cast<TThemeColor>(r)); };
    // The row background, also under the strip at the right edge; muted
    // blocks have a background of their own.
    img.fill(role(row.Back.empty() ? TColorRole::Background : row.Back[0]));
    QPainter g(&img);
    // The first cell's colour already fills the image, so just the cells that differ from it are
    // painted over.
    for (std::size_t i = 0; i < n && i < row.Back.size(); ++i)
        if (row.Back[i] != row.Back[0]) g.fillRect(static_cast<int>(i) * w, 0, w, img.height(), role(row.Back[i]));
    if (row.Line < 0) return;
    g.setFont(font_);
    const QString text = QString::fromLatin1(row.Text.data(), static_cast<qsizetype>(n));
    // Runs of one colour; the line number stands 3 pixels from the left.
    std::size_t i = 0;
    while (i < n) {
        if (row.Text[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // A run also ends where the prefix ends, even within one colour, because the 3 pixel shift
        // applies to the prefix alone: with 8 pixel cells, character 1 inside it stands at 11 and
        // character 5 after it at 40.
        const bool inPrefix = static_cast<int>(i) < prefix;
        while (j < n && row.Text[j] != ' ' && row.Fore[j] == row.Fore[i] && (static_cast<int>(j) < prefix) == inPrefix)
            ++j;
        g.setPen(role(row.Fore[i]));
        const int x = inPrefix ? 3 + static_cast<int>(i) * w : static_cast<int>(i) * w;
        // Characters are placed cell by cell, so the font's own advances cannot push the columns
        // out of line.
        for (std::size_t k = i; k < j; ++k)
            g.drawText(x + static_cast<int>(k - i) * w, ascent_, text.at(static_cast<qsizetype>(k)));
        i = j;
    }
}

void TTracks::Render() {
    const brisko::TTracks& t = Model();
    // An image of zero size is null and cannot be painted on, hence at least 1 by 1.
    const QSize size = this->size().expandedTo(QSize(1, 1));
    if (frame_.size() != size) frame_ = QImage(size, QImage::Format_RGB32);
    frame_.fill(Color(tcBackground));
    if (!t.ShownPattern() || width() <= 0 || height() <= 0) return;

    const int h = t.CharHeight;
    const int w = t.CharWidth;
    const int pixelWidth = t.PixelWidth();
    const int fullWidth = frame_.width();
    QPainter g(&frame_);
    // With the separators disabled, the first of the five is still drawn.
    const int separators = window_.Settings.DisableSeparators ? 1 : 5;
    for (int r = 0; r < t.VisibleRows; ++r) {
        const TScreenRow row = PatternScreenRow(window_, r);
        const int y = r * h;
        if (row.Kind != TRowKind::Empty) g.drawImage(0, y, Row(row));
        // The current row gets its separators even when it has no line, while other rows need one.
        if (row.Kind == TRowKind::Current || (row.Kind != TRowKind::Empty && row.Line >= 0)) {
            const QColor c = Color(row.Kind == TRowKind::Current ? tcSeparators : tcOutSeparators);
            for (int i = 0; i < separators; ++i) g.fillRect(separatorX_[static_cast<std::size_t>(i)], y, 2, h, c);
        }
        g.setPen(Color(tcOutSeparators));
        if (row.RuleAbove) g.drawLine(0, y, fullWidth, y);
        if (row.RuleBelow) g.drawLine(0, y + h - 1, fullWidth, y + h - 1);
    }
    if (pixelWidth < fullWidth) {
        g.setPen(Color(tcOutSeparators));
        g.drawLine(pixelWidth + 1, 0, pixelWidth + 1, t.VisibleRows * h);
    }

    // Selection and caret, inverted over the image.
    g.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const int prefix = t.PrefixWidth();
    brisko::TTracks::TSelectionRect sel;
    // Columns count from the end of the prefix. EndColumn is exclusive and LastRow inclusive:
    // columns 4 to 7 on rows 2 to 3 give a rectangle 3 cells wide and 2 rows high.
    if (t.SelectionRect(sel))
        g.fillRect((sel.FirstColumn + prefix) * w, sel.FirstRow * h, (sel.EndColumn - sel.FirstColumn) * w,
                   (sel.LastRow - sel.FirstRow + 1) * h, Qt::white);
    if (t.CaretVisible) {
        const int cells = t.CaretWide ? 3 : 1;
        g.fillRect((prefix + t.CursorX) * w, t.CursorRow * h, cells * w, h, Qt::white);
    }
}

bool TTracks::event(QEvent* e) {
    // The view takes every key, the command keys included: the editor window
    // runs the commands itself.
    if (e->type() == QEvent::ShortcutOverride) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const QKeySequence seq(k->keyCombination());
        // Sequences listed in PassKeys are left to Qt, so their shortcuts still fire. Accepting
        // the event for the others makes Qt deliver them as ordinary key presses.
        for (const QKeySequence& pass : PassKeys)
            if (pass.matches(seq) == QKeySequence::ExactMatch) return QWidget::event(e);
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void TTracks::paintEvent(QPaintEvent*) {
    // While NoPaint is set the previous frame is shown again, so a half-finished state of the
    // model is not drawn.
    if (!Model().NoPaint) Render();
    QPainter p(this);
    if (!frame_.isNull()) p.drawImage(0, 0, frame_);
}

void TTracks::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Model().ResizeRows(std::max(1, height()));
    update();
}

void TTracks::AfterInput() {
    const QString hint = QString::fromStdString(Model().HintText()).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The tooltip and the signal are updated when the text changes, not after each input.
    // DisableHints blanks the tooltip, but HintChanged still carries the text.
    if (hint != lastHint_) {
        lastHint_ = hint;
        setToolTip(window_.Settings.DisableHints ? QString() : hint);
        emit HintChanged(hint);
    }
    emit Edited();
    update();
}

void TTracks::keyPressEvent(QKeyEvent* e) {
    const TKeyEvent ev = KeyEventOf(*e, true);
    if (ev.Key == TKey::None) {
        // The base class ignores the key, so a parent widget can still handle it.
        QWidget::keyPressEvent(e);
        return;
    }
    EditGuard([&] {
        // A held key repeats its press, so Enter is reported on the first one, before KeyDown runs
        // and may start an audition.
        if (ev.Key == TKey::Enter && !ev.AutoRepeat) EnterHeld(true);
        window_.KeyDown(ev);
    });
    AfterInput();
}

void TTracks::keyReleaseEvent(QKeyEvent* e) {
    const TKeyEvent ev = KeyEventOf(*e, false);
    // Auto-repeat can also produce releases while the key is still down; passing them on would end
    // a held note too early.
    if (ev.Key == TKey::None || e->isAutoRepeat()) return;
    EditGuard([&] {
        if (ev.Key == TKey::Enter) EnterHeld(false);
        window_.KeyUp(ev);
    });
    AfterInput();
}

void TTracks::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    const QPoint pt = e->position().toPoint();
    EditGuard([&] {
        window_.TracksMouseDown(pt.x(), pt.y(), e->button() == Qt::LeftButton, e->button() == Qt::RightButton,
                                ShiftOf(e->modifiers()));
    });
    AfterInput();
}

void TTracks::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    // A move event has no button of its own, so the held ones are read from buttons().
    EditGuard([&] { window_.TracksMouseMove(pt.x(), pt.y(), e->buttons() & Qt::LeftButton, ShiftOf(e->modifiers())); });
    AfterInput();
}

void TTracks::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y();
    // Purely horizontal scrolling has no vertical part and leaves the cursor alone.
    if (dy == 0) return;
    EditGuard([&] { window_.TracksMouseWheel(dy < 0, ShiftOf(e->modifiers())); });
    AfterInput();
    e->accept();
}

void TTracks::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    EditGuard([&] { window_.FocusGained(); });
    emit FocusEntered();
    AfterInput();
}

void TTracks::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    EditGuard([&] { window_.FocusLost(); });
    // A repaint is enough here; unlike AfterInput, it emits neither Edited nor HintChanged.
    update();
}

}  // namespace brisko::ui

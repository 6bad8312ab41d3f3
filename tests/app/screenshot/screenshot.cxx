// Renders the main window with a module open on a real display (the test
// script runs it under Xvfb), writes the screen's pixels to a PNG and checks
// the window and pattern view sizes and the colour of the cursor row.
//
//     app_screenshot OUT.png MODULE
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "app/childwin.h"
#include "app/mainform.h"

using namespace brisko;

namespace {

// The returned 1 becomes the exit status when main returns it, which is how the script learns of a
// failed check.
int Fail(const char* what) {
    std::fprintf(stderr, "screenshot: %s\n", what);
    return 1;
}

// Keeps events running for the whole time; the short sleep stops the loop from taking a full
// processor.
void Wait(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: app_screenshot OUT.png MODULE");
    QApplication app(argc, argv);
    // Declared before the form, so the form is destroyed first and its folders exist for as long
    // as it does.
    QTemporaryDir home;
    if (!home.isValid()) return Fail("no temporary folder");

    ui::TStartParams params;
    params.Folders.Config = (home.path() + "/config").toStdString();
    params.Folders.Documents = (home.path() + "/documents").toStdString();
    params.Arguments = {argv[2]};
    params.SilentAudio = true;
    params.DesktopIntegration = false;
    ui::TMainForm form(params);
    // Messages go to stderr, since nobody is there to answer a box and an open one would hold up
    // the run.
    form.MessageBox = [](ui::TMessageKind, const QString& title, const QString& text, int) {
        std::fprintf(stderr, "message: %s: %s\n", qPrintable(title), qPrintable(text));
        return 0;
    };
    form.resize(1200, 800);
    form.show();
    QElapsedTimer t;
    t.start();
    while (form.Windows().empty() && t.elapsed() < 10000) Wait(50);
    if (form.Windows().empty()) return Fail("the module did not open");
    Wait(700);  // let the window manager-less server settle and paint

    ui::TMDIChild& child = *form.Windows().front();
    ui::TTracks& view = child.Tracks();
    const brisko::TTracks& model = view.Model();
    QScreen* screen = form.screen();
    if (!screen) return Fail("no screen");
    const QImage shot = screen->grabWindow(form.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    // Saved before the checks below, so a failed check still leaves the picture to look at.
    if (!shot.save(QString::fromLocal8Bit(argv[1]))) return Fail("cannot write the PNG");

    std::printf("window %dx%d, image %dx%d, pattern view %dx%d, cell %dx%d, rows %d, cursor row %d\n", form.width(),
                form.height(), shot.width(), shot.height(), view.width(), view.height(), model.CharWidth,
                model.CharHeight, model.VisibleRows, model.CursorRow);
    const qreal dpr = shot.devicePixelRatio();
    // One pixel of slack allows for rounding when the device pixel ratio is not a whole number.
    if (std::abs(shot.width() - form.width() * dpr) > 1 || std::abs(shot.height() - form.height() * dpr) > 1)
        return Fail("the image is not the size of the window");
    if (view.width() != model.PixelWidth()) return Fail("the pattern view is not 52 cells + 2 pixels wide");
    // The row count is the whole rows that fit plus one: a view 610 pixels high with cells of 16
    // gives 38 + 1 = 39.
    if (model.VisibleRows != view.height() / model.CharHeight + 1 || model.VisibleRows < 8)
        return Fail("the pattern view does not show its rows");

    // The cursor row, left of the line number, in the window's pixels.
    const QPoint origin = view.mapTo(&form, QPoint(0, 0));
    // One pixel inside the row, clear of its upper edge: with cursor row 10 and cells 16 high, 161
    // pixels below the top of the view.
    const int y = origin.y() + model.CursorRow * model.CharHeight + 1;
    const QRgb want = form.Theme().Rgb(tcSelLineBackground);
    // The mask takes off the alpha byte that pixel() sets, so that the value can be compared with
    // the theme's colour.
    const QRgb got = shot.pixel(origin.x() + 1, y) & 0xFFFFFF;
    // A control sample: without it, a view painted wholly in the cursor-line colour would pass.
    const QRgb other = shot.pixel(origin.x() + 1, y + 2 * model.CharHeight) & 0xFFFFFF;
    std::printf("cursor row colour %06x (theme %06x), two rows below %06x\n", got, want, other);
    if (got != want) return Fail("the cursor row is not in the cursor-line colour");
    if (other == want) return Fail("a row that is not the cursor row has the cursor-line colour");
    std::printf("screenshot: ok, %s\n", argv[1]);
    return 0;
}

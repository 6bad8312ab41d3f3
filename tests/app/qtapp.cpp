/*
 * Gives desktop tests one shared QApplication, timed event pumping and a main window whose message
 * boxes are answered by code. The window fixture creates the application first, then a
 * configuration under the given root, then the form that reads its folders from the start
 * parameters. After that a test shows the form and pumps events to let it work.
 */
#include "qtapp.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <fstream>

#include "app/config/folders.h"

namespace brisko::test {

QApplication& QtApp() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so both must live as long as it does.
        static int argc = 1;
        static char name[] = "tests_app";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    // Events are processed at least once, even when ms is 0.
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (t.elapsed() < ms) QThread::msleep(2);
    } while (t.elapsed() < ms);
}

bool PumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    // Asking again counts a condition met in the last round, so done must bear repeated calls.
    return done();
}

TTestMain::TTestMain(const std::string& root, bool firstRun) : Root(root) {
    QtApp();
    ui::TStartParams p;
    p.Folders.Config = root + "/config";
    p.Folders.Documents = root + "/documents";
    p.SilentAudio = true;
    p.DesktopIntegration = false;
    if (!firstRun) {
        // A configuration of an earlier run that opens nothing at start.
        EnsureFolder(p.Folders.Config);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the form is built.
        std::ofstream(p.Folders.ConfigIni(), std::ios::binary)
            << "[ZK]\r\nConfigInited=1\r\nVersion=2.6 dev 20\r\nStartupAction=2\r\n";
    }
    Form = std::make_unique<ui::TMainForm>(p);
    // The hook holds this object's address, so the object must stay in place while the form can
    // call it.
    Form->MessageBox = [this](ui::TMessageKind kind, const QString& title, const QString& text, int) {
        Messages.push_back({kind, title.toStdString(), text.toStdString()});
        return Answer;
    };
    Form->resize(1000, 700);
}

bool TTestMain::Show() {
    Form->show();
    return QTest::qWaitForWindowExposed(Form.get());
}

}  // namespace brisko::test

// The leak checker of the sanitizer builds: what the system's font and
// toolkit libraries keep for the life of the process is not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libQt6Core.so\nleak:libQt6Gui.so\nleak:libQt6Widgets.so\n"
           "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libfreetype.so\n";
}

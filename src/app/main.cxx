// The program block: the application, the main window, the command line.
#include <QApplication>
#include <cstdlib>
#include <exception>

#include "app/mainform.h"

namespace {

// Unexpected errors in any event end the program in an orderly way.
class TApplication final : public QApplication {
public:
    using QApplication::QApplication;
    brisko::ui::TMainForm* Main = nullptr;

    bool notify(QObject* receiver, QEvent* e) override {
        try {
            return QApplication::notify(receiver, e);
        } catch (const std::exception& ex) {
            if (Main) Main->AppException(QString::fromLocal8Bit(ex.what()));
        } catch (...) {
            if (Main) Main->AppException(QString());
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brisko Tracker"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brisko Tracker"));
    QApplication::setDesktopFileName(QStringLiteral("brisko-tracker"));

    brisko::ui::TStartParams params;
    for (int i = 1; i < argc; ++i) params.Arguments.emplace_back(argv[i]);
    // No sound device (a build machine, a test): the simulated output.
    if (const char* audio = std::getenv("BRISKO_AUDIO"); audio && std::string(audio) == "silent")
        params.SilentAudio = true;

    brisko::ui::TMainForm form(std::move(params));
    app.Main = &form;
    form.show();
    const int rc = QApplication::exec();
    app.Main = nullptr;
    return rc;
}

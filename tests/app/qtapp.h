#pragma once
// One QApplication for the desktop-program tests, on the offscreen platform
// so that they run without a display, and a main window over a temporary
// configuration and documents folder.
#include <QApplication>
#include <QMessageBox>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainform.h"

namespace brisko::test {

QApplication& QtApp();

struct TShownMessage {
    ui::TMessageKind Kind;
    std::string Title, Text;
};

// A main window that answers every message box with `Answer` and records it.
struct TTestMain {
    explicit TTestMain(const std::string& root, bool firstRun = false);
    // Shows the main window; true once it is on screen.
    bool Show();
    std::unique_ptr<ui::TMainForm> Form;
    std::vector<TShownMessage> Messages;
    int Answer = QMessageBox::No;
    std::string Root;
};

// Lets queued events and timers run for about `ms` milliseconds.
void Pump(int ms);
// Runs events until `done` holds, at most `ms` milliseconds; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, int ms);

}  // namespace brisko::test

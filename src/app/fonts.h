#pragma once
// The pattern fonts the program carries: free monospace faces registered
// for the program's own use at start, and the face names the configuration
// knows mapped onto them where the named face is not installed.
#include <QFont>
#include <QStringList>
#include <string>

namespace brisko::ui {

// Registers the carried faces (once) and the substitutes.
void RegisterBuiltInFonts();
// Installed, or carried by the program under this name.
bool FontAvailable(const std::string& face);
// "0" at 12 points measures 7 to 59 pixels both wide and high.
bool FontUsable(const std::string& face);
// The editor font as the configuration asks for it.
QFont TrackFont(const std::string& face, int size, bool bold);
// The monospace faces to offer.
QStringList MonospaceFaces();

}  // namespace brisko::ui

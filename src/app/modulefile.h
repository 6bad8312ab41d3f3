#pragma once
// The file side of an editor window: its file name, the remembered format,
// whether it is a demo song, the backup number, and the rules of Save, the
// backups and the window titles. No widgets here, so that the rules can be
// tried against a temporary folder.
#include <string>
#include <vector>

#include "app/config/folders.h"
#include "formats/savemodule.h"
#include "model/module.h"

namespace brisko {

struct TModuleFile {
    std::string FileName;  // empty: a new module
    bool Pt3 = false;      // the remembered format
    bool DemoSong = false;
    int BackupNumber = 1;  // 0 for demo songs

    // Sets the name and works out the demo flag and the backup number.
    void SetFileName(const std::string& path, const TFolders& folders);
    bool IsTemplate(const TFolders& folders) const;
    // The file name without its folder.
    std::string ShortName() const;
};

// The backup of a changed window with a file name that is not a demo song;
// false (nothing written) otherwise. `error` is set when writing failed.
bool SaveModuleBackup(const TModuleFile& f, const TModule& first, const TModule* second, std::string& error);
std::string BackupPath(const TModuleFile& f);

// Messages of the main window, composed as the program shows them.
std::string AlreadyOpenedMessage(const std::string& path);   // Module "x"is already opened.
std::string FileNotFoundMessage(const std::string& path);    // File not found: "path"
std::string SaveQuestion(const std::string& windowTitle);    // Edition X is changed. Save it now?

inline constexpr const char* ApplicationErrorMessage = "Application error occured. Backup file saved.";
inline constexpr const char* MainCaption = "Brisko Tracker 2.6";
inline constexpr int MaxFilesOpenedAtOnce = 17;

// Of the chosen files, the ones opened and in which order: at most 17, the
// 17th chosen first, then backwards to the first.
std::vector<std::string> FilesToOpen(const std::vector<std::string>& chosen);

// The extensions a command-line argument or a dropped file may have to be
// opened as a module.
bool IsModuleExtension(const std::string& path);
bool IsThemeExtension(const std::string& path);

}  // namespace brisko

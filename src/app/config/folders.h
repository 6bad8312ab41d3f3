#pragma once
// Where the program keeps its files. The configuration folder follows the
// XDG rules ($XDG_CONFIG_HOME/BriskoTracker, else ~/.config/BriskoTracker);
// the documents folder (instruments, demo songs, the template song) is
// ~/Documents/BriskoTracker. Without a home folder both are one folder
// under the system's temporary folder.
#include <functional>
#include <string>

namespace brisko {

inline constexpr const char* AppFolderName = "BriskoTracker";

struct TFolders {
    std::string Config;     // configuration folder
    std::string Documents;  // documents folder
    std::string ConfigIni() const { return Config + "/config.ini"; }
    std::string Fonts() const { return Config + "/Fonts"; }
    std::string SyncFile() const { return Config + "/sync"; }
    std::string SampleBufferFile() const { return Config + "/sample"; }
    std::string SamplePartBufferFile() const { return Config + "/samplepart"; }
    std::string OrnamentBufferFile() const { return Config + "/ornament"; }
    std::string DemoSongs() const { return Documents + "/Demosongs"; }
    std::string Samples() const { return Documents + "/Instruments/Samples"; }
    std::string Ornaments() const { return Documents + "/Instruments/Ornaments"; }
    std::string TemplateSong() const { return Documents + "/template.zk2"; }
};

// `getenv` reads an environment variable (empty when unset); the default
// reads the process environment.
using TEnvReader = std::function<std::string(const char*)>;
TFolders ComputeFolders(const TEnvReader& getenv = {});

// Creates the folder and its parents; false when it cannot be made.
bool EnsureFolder(const std::string& path);
bool FolderExists(const std::string& path);

}  // namespace brisko

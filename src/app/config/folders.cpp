/*
 * Builds the configuration and documents paths from environment variables, and checks or creates
 * folders on disk. ComputeFolders creates nothing; EnsureFolder does that for a path it is given.
 */
#include "app/config/folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace brisko {

namespace fs = std::filesystem;

TFolders ComputeFolders(const TEnvReader& getenv) {
    // An empty std::function tests false, which selects the process environment; the null of an
    // unset variable becomes "", as a std::string cannot be built from null.
    const TEnvReader env = getenv ? getenv : [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    const std::string home = env("HOME");
    std::string configHome = env("XDG_CONFIG_HOME");
    // XDG: a relative path in the variable is to be ignored.
    if (!configHome.empty() && configHome.front() != '/') configHome.clear();
    TFolders f;
    if (home.empty() && configHome.empty()) {
        std::error_code ec;
        std::string tmp = fs::temp_directory_path(ec).string();
        if (ec || tmp.empty()) tmp = "/tmp";
        f.Config = tmp + "/" + AppFolderName;
        f.Documents = f.Config;
        return f;
    }
    if (configHome.empty()) configHome = home + "/.config";
    f.Config = configHome + "/" + AppFolderName;
    f.Documents = home.empty() ? f.Config : home + "/Documents/" + AppFolderName;
    return f;
}

bool EnsureFolder(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    fs::create_directories(path, ec);
    // create_directories also returns false for a folder that already exists, so the disk is asked
    // again.
    return fs::is_directory(path, ec);
}

bool FolderExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

}  // namespace brisko

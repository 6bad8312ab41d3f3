#include "app/demosongs.h"

#include <filesystem>
#include <regex>

#include "app/config/folders.h"
#include "formats/filesys.h"
#include "resources/resources.h"

namespace brisko {

namespace fs = std::filesystem;

namespace {
std::string LeadingNumber(const std::string& name) {
    static const std::regex group("^([0-9]+)_.*$");
    std::smatch m;
    return std::regex_match(name, m, group) ? m[1].str() : std::string();
}
}  // namespace

std::vector<TDemoSongEntry> DemoSongMenu(const std::string& demoFolder) {
    std::vector<TDemoSongEntry> menu;
    std::string previous;
    for (const TResource& r : DemoSongs()) {
        TDemoSongEntry e;
        e.Name = std::string(r.Name);
        e.Path = demoFolder + "/" + e.Name + ".zk2";
        const std::string number = LeadingNumber(e.Name);
        e.SeparatorBefore = !menu.empty() && number != previous;
        previous = number;
        menu.push_back(std::move(e));
    }
    return menu;
}

bool UnpackDemoSongs(const std::string& demoFolder) {
    if (!EnsureFolder(demoFolder)) return false;
    for (const TResource& r : DemoSongs()) {
        const std::string path = demoFolder + "/" + std::string(r.Name) + ".zk2";
        if (FileExists(path)) continue;
        std::string error;
        WriteFileAtomically(path, r.Data, error);
    }
    return true;
}

bool IsDemoSongFile(const std::string& path, const std::string& demoFolder) {
    if (path.empty() || demoFolder.empty()) return false;
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::path(path), ec).parent_path();
    const fs::path demos = fs::weakly_canonical(fs::path(demoFolder), ec);
    return !ec && folder == demos;
}

}  // namespace brisko

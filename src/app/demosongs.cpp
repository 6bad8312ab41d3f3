/*
 * Lists the demo songs carried in the resources as menu entries and writes them out as files.
 * DemoSongMenu and UnpackDemoSongs build the same path, folder plus name plus .zk2, so a menu
 * entry names the file that was unpacked; a change to one needs the same change in the other.
 * IsDemoSongFile goes by the folder alone, not by the list of songs.
 */
#include "app/demosongs.h"

#include <filesystem>

#include "app/config/folders.h"
#include "formats/filesys.h"
#include "resources/resources.h"

namespace brisko {

namespace fs = std::filesystem;

namespace {
// The digits before the first "_" of a name that begins with digits and "_"
// ("^([0-9]+)_.*$"); empty for any other name.
std::string LeadingNumber(const std::string& name) {
    std::size_t n = 0;
    while (n < name.size() && name[n] >= '0' && name[n] <= '9') ++n;
    return n > 0 && n < name.size() && name[n] == '_' ? name.substr(0, n) : std::string();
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
        // Names 1_a, 1_b, 2_c get one separator, before 2_c; a name without a number counts as
        // having an empty one.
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
        // A song that cannot be written is passed over and the next one still gets its turn; the
        // result speaks for the folder alone.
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

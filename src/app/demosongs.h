#pragma once
// The demo-song menu: one entry per demo song the program carries, in table
// order, with a separator wherever the leading number of the names changes;
// the songs are written to the documents folder when missing.
#include <string>
#include <vector>

namespace brisko {

struct TDemoSongEntry {
    std::string Name;  // the resource name: the menu caption
    std::string Path;  // <documents>/Demosongs/<name>.zk2: the hint
    bool SeparatorBefore = false;
};

std::vector<TDemoSongEntry> DemoSongMenu(const std::string& demoFolder);

// Creates the folder and writes every demo song that is not there yet,
// unchanged. False when the folder cannot be made.
bool UnpackDemoSongs(const std::string& demoFolder);

// The file lies in the demo-song folder.
bool IsDemoSongFile(const std::string& path, const std::string& demoFolder);

}  // namespace brisko

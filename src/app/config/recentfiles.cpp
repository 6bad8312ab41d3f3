#include "app/config/recentfiles.h"

#include <algorithm>

namespace brisko {

void TRecentFiles::Add(const std::string& path) {
    if (path.empty()) return;
    for (std::size_t i = 0; i + 1 < files_.size(); ++i)
        if (files_[i] == path) {
            files_[i].clear();
            break;
        }
    // Close the gap the removed entry left, then move everything down by one.
    std::stable_partition(files_.begin(), files_.end(), [](const std::string& s) { return !s.empty(); });
    std::rotate(files_.rbegin(), files_.rbegin() + 1, files_.rend());
    files_[0] = path;
}

int TRecentFiles::Size() const {
    int n = 0;
    while (n < Count && !files_[static_cast<std::size_t>(n)].empty()) ++n;
    return n;
}

}  // namespace brisko

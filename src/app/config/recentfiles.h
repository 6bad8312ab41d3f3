#pragma once
// The six most recently opened or saved files, newest first.
#include <array>
#include <string>

namespace brisko {

class TRecentFiles {
public:
    static constexpr int Count = 6;

    // An equal entry (file names differ by case on this system) among the first five is removed, the
    // list moves down by one (the sixth entry drops out), and `path` becomes
    // entry 0.
    void Add(const std::string& path);
    void Clear() { files_ = {}; }
    const std::string& operator[](int i) const { return files_[static_cast<std::size_t>(i)]; }
    int Size() const;  // entries before the first empty one
    const std::array<std::string, Count>& Files() const { return files_; }

private:
    std::array<std::string, Count> files_{};
};

}  // namespace brisko

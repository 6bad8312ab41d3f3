#pragma once
// Data the program carries inside itself.
#include <string_view>
#include <vector>

namespace brisko {

struct TResource {
    std::string_view Name;  // without extension
    std::string_view Data;
};

// The demo songs (text modules), in menu order: names begin with a year and "_".
const std::vector<TResource>& DemoSongs();

const TResource* FindDemoSong(std::string_view name);

}  // namespace brisko

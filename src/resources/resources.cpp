/*
 * Finds a demo song by exact name, first match, else null.
 */
#include "resources/resources.h"

namespace brisko {

const TResource* FindDemoSong(std::string_view name) {
    for (const TResource& r : DemoSongs())
        if (r.Name == name) return &r;
    return nullptr;
}

}  // namespace brisko

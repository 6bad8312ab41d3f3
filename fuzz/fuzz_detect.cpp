// Any bytes under any file name the loader knows: detection, the footer, the
// reader it picks and the module check never crash.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace brisko;
    static const std::array<const char*, 17> names = {
        "a.pt3", "a.stc", "a.asc", "a.stp", "a.psc", "a.fls", "a.ftc", "a.pt1", "a.pt2",
        "a.sqt", "a.gtr", "a.fxm", "a.ay",  "a.psm", "a.zk2", "a.txt", "a.PT3",
    };
    if (size == 0) return 0;
    const std::string name = names[data[0] % names.size()];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const TLoadResult r = LoadTrackerModuleFromBytes(name, bytes);
    if (r.Ok && !CheckModule(r.Module)) __builtin_trap();
    return 0;
}

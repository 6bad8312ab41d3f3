#pragma once
// Pro Tracker 3 modules: the reader (one module, or two for a TurboSound
// file) and the compiler that writes the same byte layout.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/readers.h"
#include "model/module.h"

namespace brisko {

inline constexpr std::string_view PT3SizeLimitMessage =
    "Cannot compile module due to 65536 size limit for PT3-modules. You can save it as text still.";
inline constexpr std::string_view PT3TurboSoundQuestion =
    "This PT 3.6 module may contain Turbo Sound data. Try to import?";

// Reads a PT3 module from the buffer into `m` (made by NewModule). A
// TurboSound file also fills *ctx.Second. Accepts any bytes: the module
// check of the loader decides whether the result is usable.
bool ReadPT3(const TModuleBuffer& buf, TModule& m, TReadContext& ctx);

struct TPT3Compiled {
    bool Ok = false;
    std::vector<uint8_t> Bytes;  // the whole module when Ok
    std::string Error;           // why it failed (the size message, mostly)
};

// Compiles one module into PT3 bytes (at most 65536).
TPT3Compiled CompilePT3(const TModule& m);

// The 16-byte footer that follows two modules stored one after the other.
std::vector<uint8_t> TurboSoundFooter(std::string_view firstTag, uint16_t firstLength, std::string_view secondTag,
                                      uint16_t secondLength);

}  // namespace brisko

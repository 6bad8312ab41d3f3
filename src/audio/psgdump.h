#pragma once
// The PSG register dump: a 16-byte header, then one record per player tick
// holding the registers that changed since the previous tick.
#include <string>

#include "model/module.h"

namespace brisko {

inline constexpr std::size_t PsgHeaderSize = 16;

// The dump of one pass through the song, as chip `chip` (1 or 2) of a set.
// The module is played on a copy, so a module that is playing elsewhere is
// not disturbed.
std::string PsgRegisterDump(const TModule& module, int chip = 1);

// Writes the dump to `path`; false with `error` set when the file cannot be
// written.
bool SavePSGRegisterDump(const std::string& path, const TModule& module, int chip, std::string& error);

// The file of chip 1 or 2 of a TurboSound pair: ".psg" in `path` replaced by
// ".1.psg" or ".2.psg" (appended when the name has no ".psg").
std::string PsgPairFileName(const std::string& path, int chip);

}  // namespace brisko

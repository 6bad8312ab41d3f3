#pragma once
// Readers of the compiled modules of other ZX Spectrum trackers. Each fills a
// module created with the defaults from the module buffer; the module check
// of every load follows. A reader returns false with ctx.Error set when the
// file holds more than a module can (patterns, positions, instruments).
#include "formats/readers.h"

namespace brisko {

bool ReadSoundTrackerModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx);     // .stc
bool ReadSoundTrackerProModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx);  // .stp
bool ReadProTracker1Module(const TModuleBuffer& buf, TModule& m, TReadContext& ctx);      // .pt1
bool ReadProTracker2Module(const TModuleBuffer& buf, TModule& m, TReadContext& ctx);      // .pt2
bool ReadAscSoundMasterModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx);   // .asc

}  // namespace brisko

#pragma once
// Readers of the compiled modules of six more ZX Spectrum trackers and of
// Fuxoft AY Language music. Like the readers of importers.h, each fills a
// module created with the defaults from the module buffer, and returns false
// with ctx.Error set when the file holds more than a module can.
#include "formats/readers.h"

namespace brisko {

bool ReadFlashTrackerModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx);      // .fls
bool ReadGlobalTrackerModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx);     // .gtr
bool ReadFastTrackerModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx);       // .ftc
bool ReadSQTrackerModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx);         // .sqt
bool ReadProSoundCreatorModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx);   // .psc
bool ReadProSoundMakerModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx);     // .psm
bool ReadFuxoftAYLanguage(const TModuleBuffer& buf, TModule& m, TReadContext& ctx);        // .fxm, .ay

// Preparation steps run on the buffer before reading. Flash Tracker files are
// memory images: the step finds their load address and turns the pointers
// into offsets, or sets the code to text when no address fits. SQ-Tracker
// files are memory images too; their pointers are moved to offsets.
void PrepareFlashTrackerModule(TModuleBuffer& buf, int& code);
void PrepareSQTrackerModule(TModuleBuffer& buf, int& code);

}  // namespace brisko

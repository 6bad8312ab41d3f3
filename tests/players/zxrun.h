#pragma once
// Runs a song exported for the ZX Spectrum in the Z80 machine and compares
// every interrupt with the editor's frames.
#include <cstdint>
#include <string>
#include <vector>

#include "playertest.h"

namespace brisko::test {

struct TZXRun {
    bool Ok = false;
    std::string Failure;      // the first difference or machine fault
    int64_t Ticks = 0;        // interrupts compared
    int64_t MaxPlayTStates = 0;
    int64_t MaxTick = 0;      // the interrupt that took them
    int PlayerLength = 0;     // L
    int VarsLength = 0;       // V
    std::vector<int64_t> Profile;  // T-states per address over all play calls, when asked
    std::vector<int32_t> TickTStates;  // of every play call
};

// Exports `song` as Hobeta with player at `address`, loads the body there,
// initialises through START (or START + 3 with HL when `initWithHL`) and
// plays `ticks` interrupts (default: one pass and one loop).
TZXRun RunZX(const TLoadedSong& song, uint16_t address, int64_t ticks = -1, bool initWithHL = false,
           bool profile = false);

}  // namespace brisko::test

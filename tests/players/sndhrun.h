#pragma once
// Runs a song exported as SNDH in the 68000 machine and compares every call
// of the play routine with the editor's frames of chip 1.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "playertest.h"

namespace brisko::test {

struct TSNDHRun {
    bool Ok = false;
    std::string Failure;
    int64_t Ticks = 0;
    int64_t MaxPlayCycles = 0;
    int64_t MaxTick = 0;
    std::vector<int32_t> TickCycles;  // of every call, when counted
    // Cycles of the call profiled, by offset in the routine.
    std::map<uint32_t, int64_t> Profile;
};

// Cycles are counted (slowly) only when asked; `profileTick` (from 1) also
// profiles that call, -1 all calls together.
TSNDHRun RunSNDH(const TModule& module, uint32_t address, int64_t ticks = -1, bool countCycles = false,
                 int64_t profileTick = 0);

}  // namespace brisko::test

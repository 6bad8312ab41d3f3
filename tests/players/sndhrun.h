#pragma once
// Runs a song exported as SNDH in the 68000 machine and compares every call
// of the play routine with the editor's frames of chip 1.
#include <cstdint>
#include <string>

#include "playertest.h"

namespace brisko::test {

struct TSNDHRun {
    bool Ok = false;
    std::string Failure;
    int64_t Ticks = 0;
    int64_t MaxPlayCycles = 0;
    int64_t MaxTick = 0;
};

// Cycles are counted (slowly) only when asked.
TSNDHRun RunSNDH(const TModule& module, uint32_t address, int64_t ticks = -1, bool countCycles = false);

}  // namespace brisko::test

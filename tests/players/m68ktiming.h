#pragma once
// Clock periods of 68000 instructions (16-bit bus, no wait states), by the
// instruction timing rules of the processor: a base time for the
// instruction and its operand size, plus the time of each effective
// address, with the cases the rules distinguish (branch taken or not, the
// count of a shift, the registers MOVEM moves, the condition of DBcc/Scc).
#include <cstdint>

namespace brisko::test {

struct T68kTiming {
    int Cycles = 0;       // when a branch is not taken (or the instruction has no branch)
    int TakenCycles = 0;  // when control passes elsewhere
    // What the timing still depends on at execution.
    enum class TDepends : uint8_t { Nothing, ShiftCount, Condition, DbCondition } Depends = TDepends::Nothing;
    uint8_t Register = 0;   // the data register holding a shift count
    uint8_t Condition = 0;  // the condition of DBcc/Scc
    bool LongShift = false;
};

// `code` holds the instruction's words (big-endian), at least its length.
T68kTiming Time68kInstruction(const uint8_t* code, unsigned length);

// True when condition `cc` (0..15) holds for the condition codes of `sr`.
bool Condition68k(unsigned cc, uint32_t sr);

}  // namespace brisko::test

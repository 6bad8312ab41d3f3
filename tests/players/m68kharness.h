#pragma once
// An Atari ST as far as an SNDH replay routine sees it: RAM from 0, and the
// YM chip's select (0xFF8800) and write (0xFF8802) ports, seen at both
// 0x00FF8800 and 0xFFFF8800 (a 68000 drops the top address byte). Calls a
// routine and records every chip write it makes.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "m68ktiming.h"

struct uc_struct;

namespace brisko::test {

class TM68kMachine {
public:
    // Counting cycles hooks every instruction (timed by the 68000's
    // instruction timing rules, m68ktiming.h), checking accesses every
    // memory access; both slow the emulation.
    explicit TM68kMachine(bool countCycles = false, bool checkAccesses = true);
    ~TM68kMachine();
    TM68kMachine(const TM68kMachine&) = delete;
    TM68kMachine& operator=(const TM68kMachine&) = delete;

    bool Ok() const { return uc_ != nullptr; }
    void Load(uint32_t address, std::span<const uint8_t> bytes);
    std::vector<uint8_t> Read(uint32_t address, std::size_t size);

    // Calls `address` with D0 set and the stack at `stack`; true when the
    // routine returned with the stack as it found it. On failure Error()
    // says why: an odd-address word access, an exception, an access outside
    // memory, a write to a chip register above 15, a stack imbalance, D1-D7
    // or A0-A6 not as the call found them, or no return in time.
    bool Call(uint32_t address, uint32_t d0, uint32_t stack);

    struct TTick {
        std::array<uint8_t, 16> Registers;
        std::vector<uint8_t> ShapeWrites;
        int64_t Cycles;
    };
    // Calls `address` `count` times in one run of the emulator (a small
    // driver loop); each call's chip state is recorded in Ticks(). The
    // stack is checked once, at the end.
    bool CallRepeatedly(uint32_t address, int count, uint32_t stack);
    const std::vector<TTick>& Ticks() const { return ticks_; }

    const std::string& Error() const { return error_; }
    // Clock periods of the last call.
    int64_t Cycles() const { return cycles_; }
    const std::array<uint8_t, 16>& Registers() const { return regs_; }
    // R13 values written by the last call.
    const std::vector<uint8_t>& ShapeWrites() const { return shapes_; }
    // When set, the cycles of every instruction are added up by its address.
    void SetProfile(std::unordered_map<uint32_t, int64_t>* profile) { profile_ = profile; }

    void Fail(const std::string& why);
    void OnCode(uint64_t address, uint32_t size);
    void OnAccess(bool write, uint64_t address, int size, int64_t value);
    void OnPort(uint32_t address, int size, uint8_t value);

private:
    void FlushTiming();

    uc_struct* uc_ = nullptr;
    std::string error_;
    int64_t cycles_ = 0;
    int selected_ = 0;
    std::array<uint8_t, 16> regs_{};
    std::vector<uint8_t> shapes_;
    std::vector<TTick> ticks_;
    std::unordered_map<uint32_t, std::pair<T68kTiming, uint32_t>> timings_;  // and the length
    // The instruction being executed: its time is known once the next one
    // shows whether it branched.
    bool pending_ = false;
    uint32_t pendingAt_ = 0;
    std::unordered_map<uint32_t, int64_t>* profile_ = nullptr;
    uint64_t pendingNext_ = 0;
    int pendingCycles_ = 0;
    int pendingTaken_ = 0;
};

}  // namespace brisko::test

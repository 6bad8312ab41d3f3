#pragma once
// A ZX Spectrum 128 as far as a replay routine sees it: 64 KiB of memory
// whose first 16 KiB are ROM, and the AY chip ports (0xFFFD selects a
// register, or a chip of a TurboSound pair with 0xFF / 0xFE; 0xBFFD writes).
// Calls a routine and records every chip write it makes.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct _z80_cpu_context;

namespace brisko::test {

struct TChipWrite {
    int Chip;  // 0 or 1
    int Reg;
    uint8_t Value;
};

class TZ80Machine {
public:
    explicit TZ80Machine(bool turboSound = false);
    ~TZ80Machine();
    TZ80Machine(const TZ80Machine&) = delete;
    TZ80Machine& operator=(const TZ80Machine&) = delete;

    void Load(uint16_t address, std::span<const uint8_t> bytes);
    uint8_t Peek(uint16_t address) const { return mem_[address]; }
    void Poke(uint16_t address, uint8_t value) { mem_[address] = value; }

    // Calls `address` with HL and DE set and SP at `stack`; true when the
    // routine returned with the stack as it found it. On failure Error()
    // says why: a write into ROM, a register number above 15, a port that
    // is not the chip's, a stack imbalance, or no return in time.
    bool Call(uint16_t address, uint16_t hl, uint16_t de, uint16_t stack);

    const std::vector<TChipWrite>& Writes() const { return writes_; }  // of the last call
    int64_t TStates() const { return tstates_; }                        // of the last call
    const std::string& Error() const { return error_; }
    // The chips' register files as the writes left them.
    const std::array<std::array<uint8_t, 16>, 2>& Registers() const { return regs_; }
    // T-states spent at each instruction address, summed over calls, when
    // profiling is on.
    void SetProfiling(bool on) { profile_.assign(on ? 0x10000 : 0, 0); }
    const std::vector<int64_t>& Profile() const { return profile_; }

private:
    static uint8_t ReadMem(_z80_cpu_context*, uint16_t, int, void*);
    static void WriteMem(_z80_cpu_context*, uint16_t, uint8_t, void*);
    static uint8_t ReadPort(_z80_cpu_context*, uint16_t, void*);
    static void WritePort(_z80_cpu_context*, uint16_t, uint8_t, void*);
    static uint8_t ReadIntVector(_z80_cpu_context*, void*);
    void Fail(const std::string& why);

    _z80_cpu_context* cpu_ = nullptr;
    std::array<uint8_t, 0x10000> mem_{};
    bool turboSound_;
    int chip_ = 0;
    int selected_ = 0;
    std::array<std::array<uint8_t, 16>, 2> regs_{};
    std::vector<TChipWrite> writes_;
    int64_t tstates_ = 0;
    std::string error_;
    std::vector<int64_t> profile_;
};

}  // namespace brisko::test

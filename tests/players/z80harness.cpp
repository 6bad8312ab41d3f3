/*
 * Steps a z80ex CPU whose memory and port callbacks work on this object, so a routine can be
 * called like a function and its chip writes, time and faults read afterwards. Each call starts
 * with an empty write list, zero time and no error, while memory, chip registers, the selected
 * chip and register, and the profile carry over. A callback can't stop the CPU: it records an
 * error, and the stepping loop ends once that step is done.
 */
#include "z80harness.h"

#include <cstdio>

#include <z80ex/z80ex.h>

namespace brisko::test {
namespace {

constexpr uint16_t RomEnd = 0x4000;
constexpr uint16_t ReturnAddress = 0x0000;  // in ROM: the routine can't be there
constexpr int64_t MaxTStates = 2'000'000;

std::string Hex(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

}  // namespace

TZ80Machine::TZ80Machine(bool turboSound) : turboSound_(turboSound) {
    cpu_ = z80ex_create(&ReadMem, this, &WriteMem, this, &ReadPort, this, &WritePort, this, &ReadIntVector, this);
}

TZ80Machine::~TZ80Machine() { z80ex_destroy(cpu_); }

// Goes straight into memory, so the ROM check doesn't apply; addresses wrap from 0xFFFF to 0.
void TZ80Machine::Load(uint16_t address, std::span<const uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) mem_[static_cast<uint16_t>(address + i)] = bytes[i];
}

void TZ80Machine::Fail(const std::string& why) {
    if (error_.empty()) error_ = why + " at PC " + Hex(z80ex_get_reg(cpu_, regPC));
}

uint8_t TZ80Machine::ReadMem(_z80_cpu_context*, uint16_t addr, int, void* self) {
    return static_cast<TZ80Machine*>(self)->mem_[addr];
}

void TZ80Machine::WriteMem(_z80_cpu_context*, uint16_t addr, uint8_t value, void* self) {
    auto* m = static_cast<TZ80Machine*>(self);
    if (addr < RomEnd) {
        m->Fail("write into ROM at " + Hex(addr));
        return;
    }
    m->mem_[addr] = value;
}

uint8_t TZ80Machine::ReadPort(_z80_cpu_context*, uint16_t, void*) { return 0xFF; }

void TZ80Machine::WritePort(_z80_cpu_context*, uint16_t port, uint8_t value, void* self) {
    auto* m = static_cast<TZ80Machine*>(self);
    if (port == 0xFFFD) {
        // With one chip, 0xFF and 0xFE fall through to the next test and fail as register numbers.
        if (m->turboSound_ && (value == 0xFF || value == 0xFE)) {
            m->chip_ = value == 0xFF ? 0 : 1;
        } else if (value > 15) {
            m->Fail("register number " + std::to_string(value) + " above 15");
        } else {
            m->selected_ = value;
        }
    } else if (port == 0xBFFD) {
        m->regs_[static_cast<std::size_t>(m->chip_)][static_cast<std::size_t>(m->selected_)] = value;
        m->writes_.push_back({m->chip_, m->selected_, value});
    } else {
        m->Fail("write to port " + Hex(port));
    }
}

uint8_t TZ80Machine::ReadIntVector(_z80_cpu_context*, void*) { return 0xFF; }

bool TZ80Machine::Call(uint16_t address, uint16_t hl, uint16_t de, uint16_t stack) {
    writes_.clear();
    error_.clear();
    tstates_ = 0;
    // With stack 0xC000 the return address lies at 0xBFFE and 0xBFFF, and a balanced routine ends
    // with SP at 0xC000 again.
    const uint16_t sp = static_cast<uint16_t>(stack - 2);
    mem_[sp] = ReturnAddress & 0xFF;
    mem_[static_cast<uint16_t>(sp + 1)] = ReturnAddress >> 8;
    z80ex_set_reg(cpu_, regSP, sp);
    z80ex_set_reg(cpu_, regPC, address);
    z80ex_set_reg(cpu_, regHL, hl);
    z80ex_set_reg(cpu_, regDE, de);
    z80ex_set_reg(cpu_, regIFF1, 0);
    z80ex_set_reg(cpu_, regIFF2, 0);
    // A routine that keeps the caller's IX and IY is not told otherwise.
    const uint16_t ix = 0x5C3A, iy = 0x5C3A;
    z80ex_set_reg(cpu_, regIX, ix);
    z80ex_set_reg(cpu_, regIY, iy);
    uint16_t pc = address;
    while (error_.empty()) {
        const int t = z80ex_step(cpu_);
        tstates_ += t;
        if (!profile_.empty()) profile_[pc] += t;
        // z80ex steps over a prefix byte separately, with a nonzero type. Moving pc only after a
        // whole instruction charges the prefix's time to the instruction's first byte.
        if (z80ex_last_op_type(cpu_) == 0) pc = z80ex_get_reg(cpu_, regPC);
        if (z80ex_get_reg(cpu_, regPC) == ReturnAddress && z80ex_last_op_type(cpu_) == 0) {
            if (z80ex_get_reg(cpu_, regSP) != stack) Fail("stack imbalance: SP " + Hex(z80ex_get_reg(cpu_, regSP)));
            break;
        }
        if (tstates_ > MaxTStates) Fail("no return");
    }
    if (error_.empty() && (z80ex_get_reg(cpu_, regIX) != ix || z80ex_get_reg(cpu_, regIY) != iy))
        Fail("IX or IY not kept");
    return error_.empty();
}

}  // namespace brisko::test

/*
 * Runs 68000 routines in the Unicorn emulator and watches them through hooks. The constructor maps
 * memory and installs the hooks, Load places the code, and Call prepares stack and registers, runs
 * to a fixed return address and then checks what the routine left behind. CallRepeatedly wraps the
 * routine in a small loop and runs that through Call. During a run the free functions below pass
 * each event to the machine's On... methods or to Fail, which share the pending instruction, the
 * chip registers and the first error. Ok() must hold before anything else is used.
 */
#include "m68kharness.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <unicorn/unicorn.h>

namespace brisko::test {
namespace {

constexpr uint32_t RamSize = 0x100000;
constexpr uint32_t IoPage = 0x8000;  // the 32 KiB around the YM ports
constexpr uint32_t IoLow = 0x00FF8000;
constexpr uint32_t IoHigh = 0xFFFF8000;
// Emulation stops when the PC gets here, so no code is needed at this address. The driver and its
// count lie just above, and an image loaded for CallRepeatedly must leave 0x500 to 0x541 free.
constexpr uint32_t ReturnAddress = 0x00000400;
constexpr uint32_t DriverAddress = 0x00000500;
constexpr uint32_t CountAddress = 0x00000540;
// Lies inside the mapped I/O page but beyond 0xFF88FF, so it cannot be mistaken for a chip write.
constexpr uint32_t TickMarker = 0xFF8900;  // the driver writes here after each call

std::string Hex(uint64_t v) {
    char b[20];
    std::snprintf(b, sizeof b, "%08llX", static_cast<unsigned long long>(v));
    return b;
}

// The emulator reports a MOVEM without its register mask word: its length
// from the mask and the effective address's extension words (0 for any
// other instruction).
uint32_t MovemLength(const uint8_t* code) {
    const unsigned op = code[0] << 8 | code[1];
    // The mask ignores bit 10 (direction) and bit 6 (size). With a data register as operand the
    // same pattern is EXT.
    if ((op & 0xFB80) != 0x4880 || (op & 0x38) == 0) return 0;  // MOVEM, not EXT
    const unsigned mode = op >> 3 & 7, reg = op & 7;
    // Opcode and mask take 4 bytes, a displacement, index or short address 2 more, a long address
    // 4 more. 0x48E7, a push to -(sp), has mode 4 and so length 4.
    if (mode == 5 || mode == 6 || (mode == 7 && reg != 1)) return 6;
    if (mode == 7) return 8;
    return 4;
}

// Likewise a long conditional branch or a DBcc without its displacement
// word; the length tells a branch that falls through from one taken.
uint32_t BranchLength(const uint8_t* code) {
    const unsigned op = code[0] << 8 | code[1];
    // A zero low byte says that a 16-bit displacement follows; any other value is the displacement
    // itself, and the reported length is already right.
    if ((op & 0xF000) == 0x6000 && (op & 0xFF) == 0) return 4;  // Bcc.W, BRA.W, BSR.W
    if ((op & 0xF0F8) == 0x50C8) return 4;                       // DBcc
    return 0;
}

TM68kMachine* Self(void* p) { return static_cast<TM68kMachine*>(p); }

void CodeHook(uc_engine*, uint64_t address, uint32_t size, void* self) { Self(self)->OnCode(address, size); }

bool AccessHook(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* self) {
    Self(self)->OnAccess(type == UC_MEM_WRITE, address, size, value);
    return true;
}

uint64_t IoRead(uc_engine*, uint64_t, unsigned, void*) { return 0xFF; }

void IoWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* self) {
    // The offset counts from the start of either mapping, so both mirrors give one address: offset
    // 0x802 becomes 0xFF8802 in each.
    Self(self)->OnPort(static_cast<uint32_t>(0xFF8000 + offset), static_cast<int>(size), static_cast<uint8_t>(value));
}

void InterruptHook(uc_engine*, uint32_t number, void* self) {
    Self(self)->Fail("exception " + std::to_string(number));
}

bool InvalidHook(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* self) {
    Self(self)->Fail("access outside memory at " + Hex(address));
    // False tells Unicorn not to retry the access, and the run ends with an error. Call reports
    // that too, but the message set here came first and stays.
    return false;
}

// The emulator fills its table of instruction decoders, shared by all
// machines, while the first machine is set up, and later machines take it
// as soon as it has begun: a machine set up meanwhile could decode through
// empty entries. Machines are set up (and closed) one at a time.
std::mutex& SetUpLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

TM68kMachine::TM68kMachine(bool countCycles, bool checkAccesses) {
    const std::lock_guard lock(SetUpLock());
    if (uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc_) != UC_ERR_OK) {
        uc_ = nullptr;
        return;
    }
    // Unicorn accepts a CPU model only before the engine is initialised, so this precedes the
    // mappings.
    uc_ctl_set_cpu_model(uc_, UC_CPU_M68K_M68000);
    uc_mem_map(uc_, 0, RamSize, UC_PROT_ALL);
    uc_mmio_map(uc_, IoLow, IoPage, &IoRead, this, &IoWrite, this);
    uc_mmio_map(uc_, IoHigh, IoPage, &IoRead, this, &IoWrite, this);
    uc_hook h;
    // A range whose begin (1) is above its end (0) makes the hook apply to all addresses. The
    // hooks keep `this`, so a machine must stay where it was built, and copying is deleted.
    if (countCycles) uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&CodeHook), this, 1, 0);
    if (checkAccesses)
        uc_hook_add(uc_, &h, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&AccessHook), this, 1, 0);
    uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&InterruptHook), this, 1, 0);
    uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&InvalidHook), this, 1, 0);
}

TM68kMachine::~TM68kMachine() {
    const std::lock_guard lock(SetUpLock());
    if (uc_) uc_close(uc_);
}

void TM68kMachine::Load(uint32_t address, std::span<const uint8_t> bytes) {
    uc_mem_write(uc_, address, bytes.data(), bytes.size());
}

std::vector<uint8_t> TM68kMachine::Read(uint32_t address, std::size_t size) {
    std::vector<uint8_t> b(size);
    uc_mem_read(uc_, address, b.data(), size);
    return b;
}

void TM68kMachine::Fail(const std::string& why) {
    // Only the first failure is kept, with the PC at that moment, since later ones are often its
    // consequences.
    if (error_.empty()) {
        uint32_t pc = 0;
        uc_reg_read(uc_, UC_M68K_REG_PC, &pc);
        error_ = why + " at PC " + Hex(pc);
    }
    uc_emu_stop(uc_);
}

// Charges the last instruction of a run, which has no successor to show whether it branched; it
// gets the fall-through time.
void TM68kMachine::FlushTiming() {
    if (pending_) {
        cycles_ += pendingCycles_;
        if (profile_) (*profile_)[pendingAt_] += pendingCycles_;
    }
    pending_ = false;
}

void TM68kMachine::OnCode(uint64_t address, uint32_t size) {
    if (address & 1) Fail("instruction at an odd address");
    if (pending_) {
        // Arriving at the address right behind the previous instruction means it fell through. A
        // short BNE at 0x1000 costs 8 if the next address is 0x1002 and 10 otherwise.
        const int spent = address == pendingNext_ ? pendingCycles_ : pendingTaken_;
        cycles_ += spent;
        if (profile_) (*profile_)[pendingAt_] += spent;
    }
    // Each address is decoded once and its timing kept; only the parts that depend on registers
    // are worked out on every pass.
    auto it = timings_.find(static_cast<uint32_t>(address));
    if (it == timings_.end()) {
        uint8_t code[16] = {};
        // Reads at least 4 bytes even when the emulator reports 2, because the MOVEM mask or the
        // branch displacement is in the second word.
        uc_mem_read(uc_, address, code, std::min<uint32_t>(std::max<uint32_t>(size, 4), sizeof code));
        size = std::max({size, MovemLength(code), BranchLength(code)});
        it = timings_.emplace(static_cast<uint32_t>(address), std::pair(Time68kInstruction(code, size), size)).first;
    }
    const T68kTiming& t = it->second.first;
    size = it->second.second;
    int cycles = t.Cycles, taken = t.TakenCycles;
    using D = T68kTiming::TDepends;
    if (t.Depends == D::ShiftCount) {
        uint32_t count = 0;
        uc_reg_read(uc_, UC_M68K_REG_D0 + t.Register, &count);
        // The 68000 takes the count modulo 64 and spends 2 clocks per place: a long shift by a
        // register holding 65 costs 8 + 2.
        cycles = taken = cycles + 2 * static_cast<int>(count & 63);
    } else if (t.Depends != D::Nothing) {
        uint32_t sr = 0;
        uc_reg_read(uc_, UC_M68K_REG_SR, &sr);
        // The hook runs before the instruction does, so SR still holds the flags that it will
        // test.
        const bool holds = Condition68k(t.Condition, sr);
        if (t.Depends == D::Condition) cycles = taken = holds ? 6 : 4;
        else if (holds) cycles = 12;  // DBcc falls through at once
    }
    pending_ = true;
    pendingAt_ = static_cast<uint32_t>(address);
    pendingNext_ = address + size;
    pendingCycles_ = cycles;
    pendingTaken_ = taken;
}

void TM68kMachine::OnAccess(bool, uint64_t address, int size, int64_t) {
    if (size >= 2 && (address & 1)) Fail("word access at odd address " + Hex(address));
}

void TM68kMachine::OnPort(uint32_t a, int size, uint8_t value) {
    if (a == TickMarker) {
        // By now the routine's RTS has been charged, because the marker's own instruction has
        // passed through OnCode. The chip registers are not cleared, as a real chip keeps them
        // between calls.
        ticks_.push_back({regs_, shapes_, cycles_});
        pending_ = false;  // the driver's own instruction
        shapes_.clear();
        cycles_ = 0;
        return;
    }
    if (a < 0xFF8800 || a > 0xFF88FF) return;
    if (size != 1) {
        Fail("chip port written with a word");
        return;
    }
    // Only the low two address bits choose the port, so the pair repeats every 4 bytes through the
    // window.
    if ((a & 3) == 0) {
        selected_ = value;
        if (selected_ > 15) Fail("register number " + std::to_string(selected_) + " above 15");
    } else if ((a & 3) == 2) {
        // The mask keeps the index in range even after a bad selection has been reported.
        regs_[static_cast<std::size_t>(selected_ & 15)] = value;
        // Writing R13 restarts the envelope even with an unchanged value, so each write is
        // recorded, not just the final contents.
        if (selected_ == 13) shapes_.push_back(value);
    }
}

bool TM68kMachine::CallRepeatedly(uint32_t address, int count, uint32_t stack) {
    // The count is read from memory: the emulator keeps translated code
    // across writes, so a count in the instruction would stay the first one.
    const uint8_t countWord[] = {static_cast<uint8_t>((count - 1) >> 8), static_cast<uint8_t>(count - 1)};
    Load(CountAddress, countWord);
    // The DBRA displacement 0xFFF4 is -12, counted from offset 18, and leads to the JSR at offset
    // 6. D7 is the loop counter, so the routine must preserve it; the driver saves it because Call
    // checks it as well.
    const uint8_t driver[] = {
        0x2F, 0x07,  // move.l d7,-(sp)
        0x3E, 0x38, static_cast<uint8_t>(CountAddress >> 8), static_cast<uint8_t>(CountAddress),  // move.w count.w,d7
        0x4E, 0xB9, static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
        static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),  // jsr address
        0x11, 0xC0, 0x89, 0x00,                                             // move.b d0,$ffff8900.w
        0x51, 0xCF, 0xFF, 0xF4,                                             // dbra d7,jsr
        0x2E, 0x1F,                                                         // move.l (sp)+,d7
        0x4E, 0x75};                                                        // rts
    Load(DriverAddress, driver);
    ticks_.clear();
    return count <= 0 || Call(DriverAddress, 0, stack);
}

bool TM68kMachine::Call(uint32_t address, uint32_t d0, uint32_t stack) {
    error_.clear();
    cycles_ = 0;
    shapes_.clear();
    // The return address sits one long word below `stack`; the routine's RTS pops it, so A7 must
    // end up equal to `stack`.
    const uint32_t sp = stack - 4;
    const uint8_t ret[4] = {static_cast<uint8_t>(ReturnAddress >> 24), static_cast<uint8_t>(ReturnAddress >> 16),
                            static_cast<uint8_t>(ReturnAddress >> 8), static_cast<uint8_t>(ReturnAddress)};
    uc_mem_write(uc_, sp, ret, 4);
    uc_reg_write(uc_, UC_M68K_REG_A7, &sp);
    uc_reg_write(uc_, UC_M68K_REG_D0, &d0);
    // The caller's registers, to be found again on return.
    auto kept = [](int i) { return 0x13570000u + static_cast<uint32_t>(i) * 0x1111u; };
    // Each register gets its own value, D1 0x13571111 up to A6 0x1357EEEE, so that a swap shows up
    // too. D0 carries the argument and A7 the stack, so neither is included.
    for (int i = 1; i < 8; ++i) {
        const uint32_t v = kept(i);
        uc_reg_write(uc_, UC_M68K_REG_D0 + i, &v);
    }
    for (int i = 0; i < 7; ++i) {
        const uint32_t v = kept(8 + i);
        uc_reg_write(uc_, UC_M68K_REG_A0 + i, &v);
    }
    pending_ = false;
    const uc_err e = uc_emu_start(uc_, address, ReturnAddress, 0, 0);
    FlushTiming();
    if (e != UC_ERR_OK) Fail(std::string("emulation stopped: ") + uc_strerror(e));
    if (!error_.empty()) return false;
    uint32_t pc = 0, a7 = 0;
    uc_reg_read(uc_, UC_M68K_REG_PC, &pc);
    uc_reg_read(uc_, UC_M68K_REG_A7, &a7);
    if (pc != ReturnAddress) Fail("no return");
    else if (a7 != stack) Fail("stack imbalance: A7 " + Hex(a7));
    for (int i = 1; i < 15 && error_.empty(); ++i) {
        uint32_t v = 0;
        uc_reg_read(uc_, i < 8 ? UC_M68K_REG_D0 + i : UC_M68K_REG_A0 + (i - 8), &v);
        if (v != kept(i)) Fail(std::string(i < 8 ? "D" : "A") + std::to_string(i < 8 ? i : i - 8) + " not kept");
    }
    return error_.empty();
}

}  // namespace brisko::test

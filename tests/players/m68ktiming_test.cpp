#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "m68kharness.h"
#include "m68ktiming.h"

namespace brisko::test {
namespace {

struct TCase {
    const char* Text;
    std::initializer_list<uint16_t> Words;
    int Cycles;       // not taken, or always
    int TakenCycles;  // -1: the same
};

// Clock periods from the 68000's instruction timing tables.
const TCase Cases[] = {
    {"move.b 4(a4),d0", {0x102C, 0x0004}, 12, -1},
    {"move.b d0,$ffff8800.w", {0x11C0, 0x8800}, 12, -1},
    {"move.w (a1,d0.w),d0", {0x3031, 0x0000}, 14, -1},
    {"move.l d0,(a0)+", {0x20C0}, 12, -1},
    {"move.l 4(a4),d1", {0x222C, 0x0004}, 16, -1},
    {"moveq #0,d0", {0x7000}, 4, -1},
    {"add.w d0,d1", {0xD240}, 4, -1},
    {"add.l d0,d1", {0xD280}, 8, -1},
    {"add.l 4(a4),d1", {0xD2AC, 0x0004}, 18, -1},
    {"add.b d0,4(a4)", {0xD12C, 0x0004}, 16, -1},
    {"addq.b #1,d0", {0x5200}, 4, -1},
    {"addq.l #1,a0", {0x5288}, 8, -1},
    {"subq.b #1,4(a4)", {0x532C, 0x0004}, 16, -1},
    {"cmpi.b #15,d0", {0x0C00, 0x000F}, 8, -1},
    {"cmp.b 4(a4),d0", {0xB02C, 0x0004}, 12, -1},
    {"and.b #15,d0", {0x0200, 0x000F}, 8, -1},
    {"clr.b 4(a4)", {0x422C, 0x0004}, 16, -1},
    {"tst.b 4(a4)", {0x4A2C, 0x0004}, 12, -1},
    {"ext.w d7", {0x4887}, 4, -1},
    {"swap d0", {0x4840}, 4, -1},
    {"btst #6,d3", {0x0803, 0x0006}, 10, -1},
    {"lsl.w #8,d0", {0xE148}, 22, -1},
    {"lsr.b #1,d0", {0xE208}, 8, -1},
    {"mulu d2,d3", {0xC6C2}, 70, -1},
    {"lea 4(pc),a0", {0x41FA, 0x0004}, 8, -1},
    {"lea 4(a5,d0.l),a0", {0x41F5, 0x0804}, 12, -1},
    {"bra.s", {0x6002}, 10, -1},
    {"bsr.w", {0x6100, 0x0004}, 18, -1},
    {"bne.s", {0x6602}, 8, 10},
    {"bne.w", {0x6600, 0x0004}, 12, 10},
    {"dbra d7", {0x51CF, 0xFFFE}, 14, 10},
    {"jsr $12345678", {0x4EB9, 0x1234, 0x5678}, 20, -1},
    {"rts", {0x4E75}, 16, -1},
    {"movem.l d0-d7/a0-a6,-(sp)", {0x48E7, 0xFFFE}, 128, -1},
    {"movem.l (sp)+,d0-d7/a0-a6", {0x4CDF, 0x7FFF}, 132, -1},
};

TEST(M68kTiming, InstructionsTakeTheirTabulatedTime) {
    for (const TCase& c : Cases) {
        std::vector<uint8_t> code;
        for (uint16_t w : c.Words) {
            code.push_back(static_cast<uint8_t>(w >> 8));
            code.push_back(static_cast<uint8_t>(w));
        }
        const T68kTiming t = Time68kInstruction(code.data(), static_cast<unsigned>(code.size()));
        EXPECT_EQ(t.Cycles, c.Cycles) << c.Text;
        EXPECT_EQ(t.TakenCycles, c.TakenCycles < 0 ? c.Cycles : c.TakenCycles) << c.Text;
    }
}

TEST(M68kTiming, TimesThatDependOnTheRegistersAreMarked) {
    const uint8_t lslByD1[] = {0xE3, 0x68};  // lsl.w d1,d0
    const T68kTiming shift = Time68kInstruction(lslByD1, 2);
    EXPECT_EQ(shift.Depends, T68kTiming::TDepends::ShiftCount);
    EXPECT_EQ(shift.Register, 1);
    const uint8_t seqD0[] = {0x57, 0xC0};  // seq d0
    EXPECT_EQ(Time68kInstruction(seqD0, 2).Depends, T68kTiming::TDepends::Condition);
    const uint32_t zero = 0x04, clear = 0;
    EXPECT_TRUE(Condition68k(7, zero));  // EQ
    EXPECT_FALSE(Condition68k(7, clear));
    EXPECT_TRUE(Condition68k(13, 0x08));  // LT: N set, V clear
}

// The emulator reports a MOVEM as two bytes long; the machine still counts
// its register mask and the instruction after it.
TEST(M68kTiming, TheMachineCountsMovemWithItsRegisters) {
    TM68kMachine cpu(true, true);
    ASSERT_TRUE(cpu.Ok());
    const uint8_t code[] = {
        0x48, 0xE7, 0xFF, 0xFE,  // movem.l d0-d7/a0-a6,-(sp)   8 + 15 * 8
        0x41, 0xF8, 0x20, 0x00,              // lea $2000.w,a0          8
        0x4C, 0xE8, 0x00, 0x03, 0x00, 0x10,  // movem.l 16(a0),d0-d1   16 + 2 * 8
        0x4C, 0xDF, 0x7F, 0xFF,  // movem.l (sp)+,d0-d7/a0-a6   12 + 15 * 8
        0x4E, 0x75};             // rts                          16
    cpu.Load(0x1000, code);
    ASSERT_TRUE(cpu.Call(0x1000, 0, 0x8000)) << cpu.Error();
    EXPECT_EQ(cpu.Cycles(), 128 + 8 + 32 + 132 + 16);
}

// A conditional branch that falls through is told from one taken by where
// the next instruction starts: past the displacement word of a long branch
// or a DBcc.
TEST(M68kTiming, TheMachineCountsBranchesThatFallThrough) {
    TM68kMachine cpu(true, true);
    ASSERT_TRUE(cpu.Ok());
    const uint8_t code[] = {
        0x70, 0x00,              // moveq #0,d0                 4
        0x66, 0x00, 0x00, 0x04,  // bne.w (not taken)           12
        0x67, 0x00, 0x00, 0x04,  // beq.w (taken)               10
        0x70, 0x01,              // (skipped)
        0x66, 0x02,              // bne.s (not taken)           8
        0x51, 0xC8, 0xFF, 0xFE,  // dbra d0,* (count expired)   14
        0x4E, 0x75};             // rts                         16
    cpu.Load(0x1000, code);
    ASSERT_TRUE(cpu.Call(0x1000, 0, 0x8000)) << cpu.Error();
    EXPECT_EQ(cpu.Cycles(), 4 + 12 + 10 + 8 + 14 + 16);
}

}  // namespace
}  // namespace brisko::test

/*
 * Works out how many clock periods a 68000 instruction takes from its opcode bits.
 * Time68kInstruction picks the instruction group by the top four bits and adds a base time to the
 * operand's address time from the helpers. Where the time depends on flags or a register, it
 * records which one in the result, and the caller finishes the sum while the program runs, using
 * Condition68k for the flags. Cycles is the time when execution falls through, TakenCycles when it
 * goes elsewhere. No state is kept between calls.
 */
#include "m68ktiming.h"

#include <bit>

namespace brisko::test {
namespace {

// Mode fields of an effective address.
constexpr unsigned DataReg = 0, AddrReg = 1, PreDec = 4, Special = 7;
constexpr unsigned Immediate = 4;  // register field of mode 7

// The time of computing and reading an effective address.
int EaTime(unsigned mode, unsigned reg, bool isLong) {
    // Indexed by mode 0 to 6; register operands need no bus access and cost nothing.
    static constexpr int word[] = {0, 0, 4, 4, 6, 8, 10};
    static constexpr int special[] = {8, 12, 8, 10, 4};  // abs.W, abs.L, d16(PC), d8(PC,Xn), #
    // Register fields above 4 name no addressing mode and use the first entry, which keeps the
    // index in range.
    int t = mode < Special ? word[mode] : special[reg < 5 ? reg : 0];
    // A long operand in memory needs a second word transfer of 4 clocks: absolute long costs 12
    // for a word and 16 for a long.
    if (isLong && !(mode <= AddrReg)) t += 4;
    return t;
}

bool RegisterOrImmediate(unsigned mode, unsigned reg) {
    return mode <= AddrReg || (mode == Special && reg == Immediate);
}

// LEA, PEA, JMP, JSR: a time per addressing mode.
int ControlTime(unsigned mode, unsigned reg, int an, int d16, int d8, int absW, int absL) {
    // PC-relative modes cost the same as their address-register counterparts. Modes without a time
    // of their own get the plain (An) figure.
    switch (mode) {
    case 2: return an;
    case 5: return d16;
    case 6: return d8;
    case Special:
        switch (reg) {
        case 0: return absW;
        case 1: return absL;
        case 2: return d16;
        case 3: return d8;
        default: return an;
        }
    default: return an;
    }
}

// Logical and arithmetic instructions of lines 8, 9, B, C, D on a data
// register: <ea>,Dn (opmode 0..2) or Dn,<ea> (opmode 4..6).
int StandardTime(unsigned opmode, unsigned mode, unsigned reg, bool plusTwo) {
    // Opmodes 2 and 6 are the long forms, and both have 2 in their low two bits.
    const bool isLong = (opmode & 3) == 2;
    if (opmode < 4) {
        if (!isLong) return 4 + EaTime(mode, reg, false);
        return (plusTwo && RegisterOrImmediate(mode, reg)) ? 8 : 6 + EaTime(mode, reg, true);
    }
    if (mode == DataReg) return isLong ? 8 : 4;  // EOR to a register
    // The destination is read and written back: ADD.W D0,(A0) takes 8 + 4 = 12.
    return (isLong ? 12 : 8) + EaTime(mode, reg, isLong);
}

}  // namespace

bool Condition68k(unsigned cc, uint32_t sr) {
    // The low four SR bits are C, V, Z and N in rising order.
    const bool c = sr & 1, v = sr & 2, z = sr & 4, n = sr & 8;
    switch (cc & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;  // HI
    case 3: return c || z;    // LS
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    // Signed order needs V as well as N: -32768 compared with 1 overflows to a positive result, N
    // clear and V set, and the difference between them still says "less".
    case 12: return n == v;  // GE
    case 13: return n != v;
    case 14: return !z && n == v;  // GT
    default: return z || n != v;
    }
}

T68kTiming Time68kInstruction(const uint8_t* code, unsigned length) {
    T68kTiming t;
    // Without a whole opcode word there is nothing to decode, and the default timing is returned.
    if (length < 2) return t;
    const unsigned op = static_cast<unsigned>(code[0] << 8 | code[1]);
    // `size` is the low two bits of `opmode`; which reading applies depends on the group.
    const unsigned mode = (op >> 3) & 7, reg = op & 7, size = (op >> 6) & 3, opmode = (op >> 6) & 7;
    // Equal times mean that it does not matter where execution goes next, as for JSR, which never
    // continues at the following address.
    auto set = [&](int n) { t.Cycles = t.TakenCycles = n; };
    switch (op >> 12) {
    case 0x0: {
        if (op & 0x100) {
            // Bit instructions cannot work on an address register, so that mode encodes MOVEP
            // here.
            if (mode == AddrReg) {
                set((op & 0x40) ? 24 : 16);  // MOVEP
            } else {
                const unsigned type = size;  // BTST, BCHG, BCLR, BSET with the bit in Dn
                // Type 0 is BTST, which only reads; the other three write the operand back and
                // cost more.
                if (mode == DataReg) set(type == 0 ? 6 : type == 2 ? 10 : 8);
                else set((type == 0 ? 4 : 8) + EaTime(mode, reg, false));
            }
            break;
        }
        const unsigned kind = (op >> 9) & 7;
        if (kind == 4) {  // the same with an immediate bit number
            // Each time is 4 above the form with the bit number in a register, for fetching the
            // extra word.
            if (mode == DataReg) set(size == 0 ? 10 : size == 2 ? 14 : 12);
            else set((size == 0 ? 8 : 12) + EaTime(mode, reg, false));
            break;
        }
        if (mode == Special && reg == Immediate) {
            set(20);  // to CCR or SR
            break;
        }
        const bool isLong = size == 2;
        if (kind == 6) {  // CMPI
            // CMPI writes nothing back, so it is cheaper than the others: 12 against 20 for a long
            // in memory, before the address time.
            if (mode == DataReg) set(isLong ? 14 : 8);
            else set((isLong ? 12 : 8) + EaTime(mode, reg, isLong));
        } else {  // ORI, ANDI, SUBI, ADDI, EORI
            if (mode == DataReg) set(isLong ? 16 : 8);
            else set((isLong ? 20 : 12) + EaTime(mode, reg, isLong));
        }
        break;
    }
    case 0x1:
    case 0x2:
    case 0x3: {  // MOVE, MOVEA
        // MOVE codes its size in the top bits in an order of its own: 1 byte, 3 word, 2 long.
        const bool isLong = (op >> 12) == 2;
        // The destination field is the reverse of the source field, with the register above the
        // mode.
        const unsigned dmode = (op >> 6) & 7, dreg = (op >> 9) & 7;
        // A predecrement destination does not pay the 2 extra clocks that it costs as a source.
        // MOVE.L (A0)+,-(A1) is 4 + 8 + 8 = 20.
        const int dst = dmode == PreDec ? (isLong ? 8 : 4) : EaTime(dmode, dreg, isLong);
        set(4 + EaTime(mode, reg, isLong) + dst);
        break;
    }
    case 0x4: {
        if ((op & 0x1C0) == 0x1C0) {
            set(ControlTime(mode, reg, 4, 8, 12, 8, 12));  // LEA
        } else if ((op & 0x1C0) == 0x180) {
            set(10 + EaTime(mode, reg, false));  // CHK
        } else if ((op & 0xF900) == 0x4000) {  // NEGX, CLR, NEG, NOT; MOVE from/to SR, to CCR
            // Size 3 is no operand size; in this group it marks the moves to and from SR and CCR.
            if (size == 3) {
                if ((op & 0xFFC0) == 0x40C0) set(mode == DataReg ? 6 : 8 + EaTime(mode, reg, false));
                else set(12 + EaTime(mode, reg, false));
            } else if (mode == DataReg) {
                set(size == 2 ? 6 : 4);
            } else {
                set((size == 2 ? 12 : 8) + EaTime(mode, reg, size == 2));
            }
        } else if ((op & 0xFFC0) == 0x4800) {
            set(mode == DataReg ? 6 : 8 + EaTime(mode, reg, false));  // NBCD
        } else if ((op & 0xFFC0) == 0x4840) {
            set(mode == DataReg ? 4 : ControlTime(mode, reg, 12, 16, 20, 16, 20));  // SWAP, PEA
        } else if ((op & 0xFB80) == 0x4880) {
            if (mode == DataReg) {
                set(4);  // EXT
            } else {  // MOVEM
                const bool isLong = op & 0x40;
                // The mask has one bit per register moved. If fewer than 4 bytes are given, no
                // registers are counted and only the base time remains.
                const int n = length >= 4 ? std::popcount(static_cast<unsigned>(code[2] << 8 | code[3])) : 0;
                const int per = isLong ? 8 : 4;
                // Bit 10 set means memory to registers, 4 clocks dearer than storing. Pushing 15
                // long registers costs 8 + 15 * 8 = 128, popping them 12 + 120 = 132.
                if (op & 0x400) set(ControlTime(mode == 3 ? 2 : mode, reg, 12, 16, 18, 16, 20) + per * n);
                else set(ControlTime(mode == 4 ? 2 : mode, reg, 8, 12, 14, 12, 16) + per * n);
            }
        } else if ((op & 0xFF00) == 0x4A00) {
            if (size == 3) set(mode == DataReg ? 4 : 10 + EaTime(mode, reg, false));  // TAS
            else set(4 + (mode == DataReg ? 0 : EaTime(mode, reg, size == 2)));       // TST
        } else if ((op & 0xFFF0) == 0x4E40) {
            set(34);  // TRAP
        } else if ((op & 0xFFF8) == 0x4E50) {
            set(16);  // LINK
        } else if ((op & 0xFFF8) == 0x4E58) {
            set(12);  // UNLK
        } else if ((op & 0xFFF0) == 0x4E60) {
            set(4);  // MOVE USP
        } else if (op == 0x4E73 || op == 0x4E77) {
            set(20);  // RTE, RTR
        } else if (op == 0x4E75) {
            set(16);  // RTS
        } else if (op == 0x4E70) {
            set(132);  // RESET
        } else if ((op & 0xFFC0) == 0x4E80) {
            set(ControlTime(mode, reg, 16, 18, 22, 18, 20));  // JSR
        } else if ((op & 0xFFC0) == 0x4EC0) {
            set(ControlTime(mode, reg, 8, 10, 14, 10, 12));  // JMP
        } else {
            set(4);  // NOP and the rest
        }
        break;
    }
    case 0x5:
        // Size 3 separates Scc and DBcc from ADDQ and SUBQ.
        if (size == 3) {
            t.Condition = static_cast<uint8_t>((op >> 8) & 15);
            if (mode == AddrReg) {  // DBcc: branch 10, condition true 12, count expired 14
                t.Depends = T68kTiming::TDepends::DbCondition;
                // This is the expired count; the caller lowers it to 12 when the condition holds,
                // since both cases continue at the next instruction.
                t.Cycles = 14;
                t.TakenCycles = 10;
            } else if (mode == DataReg) {  // Scc
                // The 4 below is for a false condition; the caller makes it 6 when true.
                t.Depends = T68kTiming::TDepends::Condition;
                set(4);
            } else {
                set(8 + EaTime(mode, reg, false));
            }
        } else if (mode == DataReg) {
            set(size == 2 ? 8 : 4);  // ADDQ, SUBQ
        } else if (mode == AddrReg) {
            set(8);
        } else {
            set((size == 2 ? 12 : 8) + EaTime(mode, reg, size == 2));
        }
        break;
    case 0x6: {  // BRA, BSR, Bcc
        // Code 1 means "false" for Scc and DBcc, but in this group it is BSR.
        const unsigned cond = (op >> 8) & 15;
        if (cond == 0) set(10);
        else if (cond == 1) set(18);
        else {
            // A branch not taken still has to get past its displacement word, so the word form
            // costs 4 more than the short one.
            t.Cycles = (op & 0xFF) == 0 ? 12 : 8;
            t.TakenCycles = 10;
        }
        break;
    }
    case 0x7:
        set(4);  // MOVEQ
        break;
    case 0x8:
    case 0x9:
    case 0xB:
    case 0xC:
    case 0xD: {
        const unsigned line = op >> 12;
        // These opmodes must be tested first, since they also occur with register operands, which
        // the next test would take for extended arithmetic. In line B a data register there means
        // EOR and an address register CMPM. The times for multiply and divide are upper bounds;
        // the real ones vary with the operands.
        if (opmode == 3 || opmode == 7) {
            if (line == 0x8) set((opmode == 3 ? 140 : 158) + EaTime(mode, reg, false));  // DIVU, DIVS
            else if (line == 0xC) set(70 + EaTime(mode, reg, false));                    // MULU, MULS
            else if (line == 0xB) set(6 + EaTime(mode, reg, opmode == 7));               // CMPA
            else if (opmode == 3) set(8 + EaTime(mode, reg, false));                     // ADDA.W, SUBA.W
            else set(RegisterOrImmediate(mode, reg) ? 8 : 6 + EaTime(mode, reg, true));  // ADDA.L, SUBA.L
        } else if (opmode >= 4 && mode <= AddrReg && line != 0xB) {
            // SBCD, ABCD, SUBX, ADDX, EXG
            if (line == 0xC && (opmode == 5 || opmode == 6)) set(6);
            else if (line == 0x8 || line == 0xC) set(mode == DataReg ? 6 : 18);
            else if (mode == DataReg) set(size == 2 ? 8 : 4);
            else set(size == 2 ? 30 : 18);
        } else if (line == 0xB && opmode >= 4 && mode == AddrReg) {
            set(size == 2 ? 20 : 12);  // CMPM
        } else if (line == 0xB && opmode < 4) {
            set(opmode == 2 ? 6 + EaTime(mode, reg, true) : 4 + EaTime(mode, reg, false));  // CMP
        } else {
            set(StandardTime(opmode, mode, reg, line != 0xB));
        }
        break;
    }
    case 0xE:
        // Size 3 is the memory form, which shifts a single word by one place.
        if (size == 3) {
            set(8 + EaTime(mode, reg, false));  // one place in memory
        } else {
            t.LongShift = size == 2;
            // With bit 5 set the count is in a data register, so only the base time is known here
            // and the caller adds 2 per place.
            if (op & 0x20) {
                t.Depends = T68kTiming::TDepends::ShiftCount;
                t.Register = static_cast<uint8_t>((op >> 9) & 7);
                set(t.LongShift ? 8 : 6);
            } else {
                // A count field of 0 stands for 8: LSR.W #8 takes 6 + 16 = 22.
                const int count = ((op >> 9) & 7) ? static_cast<int>((op >> 9) & 7) : 8;
                set((t.LongShift ? 8 : 6) + 2 * count);
            }
        }
        break;
    default:
        set(34);  // line A and F: exceptions
        break;
    }
    return t;
}

}  // namespace brisko::test

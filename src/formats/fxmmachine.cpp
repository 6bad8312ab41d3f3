#include "formats/fxmmachine.h"

#include <algorithm>

namespace brisko::fxm {
namespace {

// A program that runs this many codes without reaching a note is taken to
// loop for ever: its channel falls silent.
constexpr int MaxCodesPerNote = 4096;
// Instrument programs: codes per tick before the tick is taken as silent.
constexpr int MaxCodesPerTick = 1024;

int DurationOf(uint8_t b) { return b == 0 ? 256 : b; }

}  // namespace

TMachine::TMachine(const TMemory& mem, uint8_t noiseMask) : mem_(mem), mask_(noiseMask) {}

uint16_t TMachine::Word(uint16_t& pc) const {
    const uint8_t lo = Byte(pc);
    return static_cast<uint16_t>(lo | (Byte(pc) << 8));
}

TState TMachine::Start(uint16_t base) const {
    TState s;
    for (std::size_t c = 0; c < 3; ++c) {
        uint16_t at = static_cast<uint16_t>(base + 2 * c);
        s.Chan[c].Pc = Word(at);
    }
    return s;
}

bool TMachine::Advance(TChannel& c, uint8_t& noise) const {
    TStack& st = c.Stack;
    const auto push = [&](uint16_t w) {
        if (st.Size >= TStack::Depth) {
            c.Stopped = true;
            return;
        }
        st.Items[st.Size++] = w;
    };
    const auto pop = [&]() -> std::optional<uint16_t> {
        if (st.Size == 0) return std::nullopt;
        return st.Items[--st.Size];
    };
    for (int codes = 0; codes < MaxCodesPerNote && !c.Stopped; ++codes) {
        ++work_;
        if (mem_[c.Pc] < 0x80) return true;
        switch (Byte(c.Pc)) {
        case 0x80: c.Pc = Word(c.Pc); break;
        case 0x81: {
            const uint16_t to = Word(c.Pc);
            push(c.Pc);
            c.Pc = to;
            break;
        }
        case 0x82: {
            const uint8_t count = Byte(c.Pc);
            push(count);
            push(c.Pc);
            break;
        }
        case 0x83:
            if (st.Size >= 2) {
                uint16_t& count = st.Items[st.Size - 2];
                count = static_cast<uint16_t>((count - 1) & 0xFF);
                if (count != 0)
                    c.Pc = st.Items[st.Size - 1];
                else
                    st.Size -= 2;
            }
            break;
        case 0x84: noise = Byte(c.Pc); break;
        case 0x85: c.Mixer = Byte(c.Pc) & 0x09; break;
        case 0x86: c.Ornament = Word(c.Pc); break;
        case 0x87: c.Sample = Word(c.Pc); break;
        case 0x88: c.Transposition = static_cast<int8_t>(Byte(c.Pc)); break;
        case 0x89:
            if (const std::optional<uint16_t> to = pop()) c.Pc = *to;
            break;
        case 0x8C: c.Pc = static_cast<uint16_t>(c.Pc + 2); break;
        case 0x8D: noise = static_cast<uint8_t>((noise + Byte(c.Pc)) & mask_); break;
        case 0x8E: c.Transposition = static_cast<int8_t>(c.Transposition + static_cast<int8_t>(Byte(c.Pc))); break;
        case 0x8F: push(static_cast<uint16_t>(c.Transposition & 0xFF)); break;
        case 0x90:
            if (const std::optional<uint16_t> t = pop()) c.Transposition = static_cast<int8_t>(*t);
            break;
        default: break;  // 0x8A, 0x8B (a channel flag) and 0x91..0xFF: nothing to import
        }
    }
    c.Stopped = true;
    return false;
}

std::optional<TNote> TMachine::Run(TChannel& c, uint8_t& noise) const {
    if (!Advance(c, noise)) return std::nullopt;
    const uint8_t b = Byte(c.Pc);
    TNote n;
    n.Release = b == 0;
    n.Note = b + c.Transposition - 1;
    n.Duration = DurationOf(Byte(c.Pc));
    n.Sample = c.Sample;
    n.Ornament = c.Ornament;
    n.Mixer = c.Mixer;
    return n;
}

TState TMachine::Settled(TState s) const {
    for (TChannel& c : s.Chan)
        if (!c.Stopped) Advance(c, s.Noise);
    return s;
}

void TMachine::Interrupt(TState& s, const std::function<void(int, const TNote&)>& onNote) const {
    for (int ch = 0; ch < 3; ++ch) {
        TChannel& c = s.Chan[static_cast<std::size_t>(ch)];
        if (c.Stopped || --c.Countdown > 0) continue;
        const std::optional<TNote> n = Run(c, s.Noise);
        if (!n) continue;
        c.Countdown = n->Duration;
        if (onNote) onNote(ch, *n);
    }
}

std::optional<TRepeat> FindRepeat(const TMachine& machine, const TState& start, int limit, long budget) {
    // Brent's cycle search over the state after each interrupt. States are
    // compared settled: every channel's codes up to its next note run
    // ahead, so that a jump back to the codes before the first note counts
    // as the return it is.
    // Settling leaves the countdowns alone: states whose countdowns differ
    // differ, without settling them.
    const auto same = [&](const TState& settled, const TState& s) {
        for (std::size_t c = 0; c < 3; ++c)
            if (settled.Chan[c].Countdown != s.Chan[c].Countdown) return false;
        return settled == machine.Settled(s);
    };
    long power = 1, lambda = 1, steps = 0;
    TState tortoise = machine.Settled(start);
    TState hare = start;
    machine.Interrupt(hare);
    while (!same(tortoise, hare)) {
        if (power == lambda) {
            tortoise = machine.Settled(hare);
            power *= 2;
            lambda = 0;
        }
        machine.Interrupt(hare);
        ++lambda;
        if (++steps > 2L * limit || machine.Work() > budget) return std::nullopt;
    }
    TState a = start, b = start;
    for (long i = 0; i < lambda; ++i) machine.Interrupt(b);
    long mu = 0;
    while (!same(machine.Settled(a), b)) {
        machine.Interrupt(a);
        machine.Interrupt(b);
        if (++mu + lambda > limit || machine.Work() > budget) return std::nullopt;
    }
    if (mu + lambda > limit) return std::nullopt;
    return TRepeat{static_cast<int>(mu + lambda), static_cast<int>(mu)};
}

namespace {

// A sample program: amplitudes over time.
struct TSampleProgram {
    uint16_t Pc;
    int Hold = 0;  // ticks the amplitude still holds
    int Amplitude = 0;
    friend bool operator==(const TSampleProgram&, const TSampleProgram&) = default;

    void Tick(const TMemory& mem) {
        if (Hold > 0) {
            --Hold;
            return;
        }
        for (int codes = 0; codes < MaxCodesPerTick; ++codes) {
            const uint8_t b = mem[Pc++];
            if (b == 0x80) {
                const uint8_t lo = mem[Pc++];
                Pc = static_cast<uint16_t>(lo | (mem[Pc] << 8));
                continue;
            }
            if (b < 30) {
                Amplitude = b;
                Hold = DurationOf(mem[Pc++]) - 1;
            } else {
                Amplitude = std::clamp(b - 50, 0, 15);
            }
            return;
        }
        Amplitude = 0;
        Hold = 1 << 20;  // no amplitude comes: silence for good
    }
};

// An ornament program: note offsets and tone shifts over time.
struct TOrnamentProgram {
    uint16_t Pc;
    bool Relative = false;
    uint8_t Mixer = 0;
    int Offset = 0;
    int ToneShift = 0;

    // What decides the ticks to come, but the running offset.
    bool SameCourse(const TOrnamentProgram& o) const {
        return Pc == o.Pc && Relative == o.Relative && Mixer == o.Mixer;
    }

    void Tick(const TMemory& mem) {
        ToneShift = 0;
        for (int codes = 0; codes < MaxCodesPerTick; ++codes) {
            const uint8_t b = mem[Pc++];
            switch (b) {
            case 0x80: {
                const uint8_t lo = mem[Pc++];
                Pc = static_cast<uint16_t>(lo | (mem[Pc] << 8));
                continue;
            }
            case 0x82: Relative = true; continue;
            case 0x83: Relative = false; continue;
            case 0x84: Mixer ^= 0x09; continue;
            default:
                if (Relative)
                    Offset = std::clamp(Offset + static_cast<int8_t>(b), -95, 95);
                else
                    ToneShift = static_cast<int8_t>(b);
                return;
            }
        }
        --Pc;  // no value comes: this tick repeats for good
    }
};

}  // namespace

TInstrument MakeInstrument(const TMemory& mem, uint16_t sample, uint16_t ornament, uint8_t mixer) {
    TInstrument in;
    TSampleProgram sp{sample};
    TOrnamentProgram op{ornament, false, mixer};
    std::vector<std::pair<TSampleProgram, TOrnamentProgram>> seen;  // the state before each tick
    bool sampleDone = false, ornamentDone = false;
    for (int t = 0; !(sampleDone && ornamentDone); ++t) {
        // The sample loops where the two programs together come back to the
        // state of an earlier tick, the ornament where its own program does
        // with the same offset (a drifting one runs to its end and holds
        // there). Without a return within the limits, the last tick loops.
        for (std::size_t i = 0; i < seen.size() && !(sampleDone && ornamentDone); ++i) {
            const bool course = seen[i].second.SameCourse(op);
            if (!sampleDone && course && seen[i].first == sp) {
                in.Sample.Length = static_cast<uint8_t>(t);
                in.Sample.Loop = static_cast<uint8_t>(i);
                sampleDone = true;
            }
            if (!ornamentDone && course && seen[i].second.Offset == op.Offset) {
                in.Ornament.Length = t;
                in.Ornament.Loop = static_cast<int>(i);
                ornamentDone = true;
            }
        }
        if (!sampleDone && t == MaxSampleLength) {
            in.Sample.Length = MaxSampleLength;
            in.Sample.Loop = MaxSampleLength - 1;
            sampleDone = true;
        }
        if (!ornamentDone && t == MaxOrnamentLength) {
            in.Ornament.Length = MaxOrnamentLength;
            in.Ornament.Loop = MaxOrnamentLength - 1;
            ornamentDone = true;
        }
        if (sampleDone && ornamentDone) break;
        seen.emplace_back(sp, op);
        sp.Tick(mem);
        op.Tick(mem);
        if (!sampleDone) {
            TSampleTick& k = in.Sample.Items[static_cast<std::size_t>(t)];
            k.Amplitude = static_cast<uint8_t>(sp.Amplitude);
            k.ToneShift = static_cast<int16_t>(op.ToneShift);
            k.MixerTone = (op.Mixer & 0x01) == 0;
            k.MixerNoise = (op.Mixer & 0x08) == 0;
        }
        if (!ornamentDone) {
            in.Ornament.Items[static_cast<std::size_t>(t)] = static_cast<int8_t>(op.Offset);
            in.HasOrnament |= op.Offset != 0;
        }
    }
    return in;
}

}  // namespace brisko::fxm

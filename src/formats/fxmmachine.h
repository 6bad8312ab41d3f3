#pragma once
// Fuxoft AY Language music is a small program per channel that its replay
// routine runs once per interrupt. This runs those programs the same way,
// interrupt by interrupt, and steps the sample and ornament programs their
// notes play with.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/module.h"

namespace brisko::fxm {

// The 64 KiB the music lives in (absolute addresses).
using TMemory = std::vector<uint8_t>;

// A note as a channel's program plays it.
struct TNote {
    bool Release = false;
    int Note = 0;      // before the global transposition (release: unused)
    int Duration = 0;  // interrupts, 1..256
    uint16_t Sample = 0;    // sample program
    uint16_t Ornament = 0;  // ornament program
    uint8_t Mixer = 0;      // bit 0 tone off, bit 3 noise off
};

// Calls, loops and pushed transpositions (FXM_Stek); deeper nesting stops
// the channel.
struct TStack {
    static constexpr std::size_t Depth = 32;
    std::array<uint16_t, Depth> Items{};
    std::size_t Size = 0;
    bool operator==(const TStack& o) const {
        const auto end = Items.begin() + static_cast<std::ptrdiff_t>(Size);
        return Size == o.Size && std::equal(Items.begin(), end, o.Items.begin());
    }
};

struct TChannel {
    uint16_t Pc = 0;
    int Countdown = 1;
    int Transposition = 0;
    uint8_t Mixer = 0;
    uint16_t Sample = 0;
    uint16_t Ornament = 0;
    TStack Stack;
    bool Stopped = false;  // the program went wrong; the channel is silent
    friend bool operator==(const TChannel&, const TChannel&) = default;
};

// Everything that decides what the programs play from here on.
struct TState {
    std::array<TChannel, 3> Chan{};
    uint8_t Noise = 0;
    friend bool operator==(const TState&, const TState&) = default;
};

class TMachine {
public:
    TMachine(const TMemory& mem, uint8_t noiseMask);

    // Codes run so far: a bound on the work any bytes can cause.
    long Work() const { return work_; }

    // The programs at their start addresses (the three words at `base`).
    TState Start(uint16_t base) const;
    // One interrupt: every channel counts down and, when its count runs out,
    // runs its program up to the next note. `onNote` hears each note.
    void Interrupt(TState& s, const std::function<void(int channel, const TNote&)>& onNote = {}) const;

    // The state with every channel's codes up to its next note run ahead.
    TState Settled(TState s) const;

private:
    // Runs the codes up to the next note; false when the channel stopped.
    bool Advance(TChannel& c, uint8_t& noise) const;
    std::optional<TNote> Run(TChannel& c, uint8_t& noise) const;
    uint8_t Byte(uint16_t& pc) const { return mem_[pc++]; }
    uint16_t Word(uint16_t& pc) const;

    const TMemory& mem_;
    uint8_t mask_;
    mutable long work_ = 0;
};

// The length search: runs the programs until the whole state comes back to
// one it had before. Gives the length (interrupts up to the repeat) and the
// loop interrupt (where the repeat goes back to), or nothing when the music
// does not repeat within `limit` interrupts or the programs run more than
// `budget` codes on the way.
struct TRepeat {
    int Length = 0;
    int Loop = 0;
};
std::optional<TRepeat> FindRepeat(const TMachine& machine, const TState& start, int limit, long budget);

// A sample and an ornament as a note's sample program, ornament program and
// mixer make them: the amplitudes, the ornament program's tone shifts and
// mixer changes, and the ornament's running note offsets.
struct TInstrument {
    TSample Sample;
    TOrnament Ornament;
    bool HasOrnament = false;  // some offset is not 0
};
TInstrument MakeInstrument(const TMemory& mem, uint16_t sample, uint16_t ornament, uint8_t mixer);

}  // namespace brisko::fxm

#pragma once
// Output mixing of render engines 0 and 1: stereo placement of the chip
// channels (panning and the seven channel allocations), the measured level
// curves of the two chip types, the output tables that combine them with the
// global volume, and the FIR low-pass of engine 0.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "chip/AY.h"

namespace brisko {

// ---- channel allocation -------------------------------------------------

struct TChannelAllocation {
    std::string_view Name;            // "Mono", "ABC", ...
    std::array<uint8_t, 3> Pan;       // pan of chip channels A, B, C
    int TestLineChannel;              // the channel placed in the middle
    std::array<int, 3> DisplayOrder;  // chip channels from left to right
};

inline constexpr int ChannelAllocationCount = 7;
const std::array<TChannelAllocation, ChannelAllocationCount>& ChannelAllocations();
// Index of the allocation with this name (case-insensitive), or -1.
int FindChannelAllocation(std::string_view name);
// The allocation toggle: the next one, from "CBA" back to "Mono".
inline int NextChannelAllocation(int index) { return (index + 1) % ChannelAllocationCount; }

// ---- level curves ---------------------------------------------------------

// 16-bit levels of the 16 AY amplitudes and the 32 YM envelope steps.
const std::array<uint16_t, 16>& AYLevels();
const std::array<uint16_t, 32>& YMLevels();

// ---- global volume --------------------------------------------------------

inline constexpr int GlobalVolumeMax = 64;
inline constexpr int GlobalVolumeDefault = 56;
// 2^(volume / maximum) - 1: 0 gives silence, the maximum gives 1.
double GlobalVolumeFactor(int volume);

// ---- output tables --------------------------------------------------------

struct TMixSettings {
    std::array<uint8_t, 3> Pan{64, 128, 192};
    TChipType ChipType = TChipType::YM;
    int SampleBits = 16;   // 8 or 16
    int Channels = 2;      // 1 or 2
    int GlobalVolume = GlobalVolumeDefault;
};

// Table[channel][side][envelope step]: the level one sounding channel adds to
// one output side. Mono output uses side 0 only.
struct TOutputTables {
    std::array<std::array<std::array<int32_t, 32>, 2>, 3> Table{};
    void Calc(const TMixSettings& s);
};

// ---- FIR low-pass of engine 0 -----------------------------------------------

// One change of the FIR's input: the tick from which it holds and the
// difference on either side.
typedef double TFirPair __attribute__((vector_size(16)));  // left, right
struct TFirChange {
    int64_t Tick;
    TFirPair Delta;
};

// A Hamming-windowed sinc at half the output rate, run at the chip tick rate.
//
// The input of engine 0 holds for many ticks between changes, so the filter
// keeps the changes of its history instead of every value: with C[m] the sum
// of K[0] .. K[m] (all of K from m = N on), the output of tick t is
//   Sum K ⋅ B + sum over the changes d at ticks e of d ⋅ C[t - e],
// B being the input before the changes kept. Changes older than N ticks
// join B. The arithmetic runs in doubles: with coefficients below 2^25,
// inputs below 2^17 and at most a few hundred terms every product and sum
// is an integer below 2^53, so it is exactly the 64-bit sum of K[j] x (the
// value j ticks earlier).
class TFirFilter {
public:
    static constexpr int MinLength = 16;
    static constexpr int MaxLength = 512;
    static constexpr int DefaultLength = 32;
    // The most ticks one call of Sum takes.
    static constexpr uint32_t MaxRun = 256;
    // Ticks summed side by side (six wide vectors, which leaves registers to
    // spare even without wide units).
    static constexpr int Block = 12;

    // N must be a power of two in 16..512 (others are brought into range).
    // A change of length clears the history.
    void SetLength(int n);
    int Length() const { return n_; }
    void CalcCoefficients(int sampleRate, int chipFreq);
    void Clear();
    const std::vector<int32_t>& Coefficients() const { return k_; }

    // Filters one tick of both sides; both share one history. Each
    // result is the 64-bit sum of K[j] x (the value written j steps earlier),
    // divided by 2^24 and truncated toward zero.
    void Step(int32_t& left, int32_t& right);
    int32_t StepMono(int32_t x) {
        int32_t r = 0;
        Step(x, r);
        return x;
    }

    // The same in runs. The input the next tick gets unless it changes:
    int32_t InputLeft() const { return inL_; }
    int32_t InputRight() const { return inR_; }
    // The input changes by (dl, dr) on the tick `at` ticks after the next
    // one (within the run summed next).
    void Change(uint32_t at, int32_t dl, int32_t dr) {
        const int64_t tick = tick_ + at;
        if ((end_ != first_ && changes_[end_ - 1].Tick >= tick) || end_ == changes_.size()) {
            InsertChange(tick, dl, dr);
            return;
        }
        inL_ += dl;
        inR_ += dr;
        changes_[end_++] = {tick, V2{static_cast<double>(dl), static_cast<double>(dr)}};
    }
    // Adds the results of the next `ticks` ticks (1..MaxRun) to the totals.
    void Sum(uint32_t ticks, int32_t& totalLeft, int32_t& totalRight) {
        if (Steady()) {
            totalLeft += static_cast<int32_t>(ticks) * SteadyLeft();
            totalRight += static_cast<int32_t>(ticks) * SteadyRight();
            tick_ += ticks;
        } else {
            std::array<int32_t, 2> total;
            SumRuns(&ticks, 1, &total);  // one run ending after `ticks` ticks
            totalLeft += total[0];
            totalRight += total[1];
        }
    }
    // The totals of several runs of ticks in a row, run i ending `ends[i]`
    // ticks after the next tick, all within MaxRun ticks (and the changes
    // within them known).
    void SumRuns(const uint32_t* ends, std::size_t runs, std::array<int32_t, 2>* totals);
    // Whether no change lies within the last N ticks: then every tick gives
    // the same result until the input changes, and runs of ticks may be
    // skipped.
    bool Steady() {
        if (first_ != end_ && changes_[first_].Tick <= tick_ - n_) Expire();
        return first_ == end_;
    }
    int32_t SteadyLeft() const { return static_cast<int32_t>(gain_ * baseL_ * (1.0 / 16777216.0)); }
    int32_t SteadyRight() const { return static_cast<int32_t>(gain_ * baseR_ * (1.0 / 16777216.0)); }
    void Skip(uint32_t ticks) { tick_ += ticks; }

private:
    using V2 = TFirPair;
    using TChange = TFirChange;
    // Changes the whole filter has passed join the base.
    void Expire();
    // Change() when the change is not simply the latest or the room is full.
    void InsertChange(int64_t tick, int32_t dl, int32_t dr);

    int n_ = 0;
    std::vector<int32_t> k_;
    double gain_ = 0;  // the sum of K
    // C[m] at stepResponse_[Pad + m], twice over for the two sides; 0 before
    // m = 0 and the whole sum from m = N on, far enough either way for
    // every tick of a run.
    static constexpr std::size_t Pad = MaxRun + Block;
    std::vector<V2> stepResponse_;
    // The changes of the last N ticks in time order, [first_, end_).
    std::vector<TChange> changes_;
    std::size_t first_ = 0, end_ = 0;
    double baseL_ = 0, baseR_ = 0;
    int32_t inL_ = 0, inR_ = 0;
    int64_t tick_ = 0;  // the next tick
};

}  // namespace brisko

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

// A Hamming-windowed sinc at half the output rate, run at the chip tick rate.
class TFirFilter {
public:
    static constexpr int MinLength = 16;
    static constexpr int MaxLength = 512;
    static constexpr int DefaultLength = 32;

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

private:
    int n_ = 0;
    std::vector<int32_t> k_;
    // The arithmetic runs in doubles: with coefficients below 2^26, inputs
    // below 2^17 and at most 513 taps every product and sum is an integer
    // below 2^53, so it is exact, and vector units can take several taps at
    // once. The history is one line of left/right pairs in time order,
    // compacted when full; kReversed_ holds K[N] .. K[1], doubled for the
    // lanes, so the N older values are one forward dot product.
    static constexpr std::size_t LineRoom = 4096;
    std::vector<double> kReversed_;
    std::vector<double> line_;
    std::size_t pos_ = 0;
};

}  // namespace brisko

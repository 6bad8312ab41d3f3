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

    // Filters one tick of both sides; both share the write position.
    void Step(int32_t& left, int32_t& right) {
        const std::size_t span = static_cast<std::size_t>(n_) + 1;
        // Each delay line is stored twice in a row so that "the value written
        // j steps earlier" is always at index + j, without a wrap.
        lineL_[idx_] = lineL_[idx_ + span] = left;
        lineR_[idx_] = lineR_[idx_ + span] = right;
        const int32_t* k = k_.data();
        const int32_t* l = lineL_.data() + idx_;
        const int32_t* r = lineR_.data() + idx_;
        int64_t yl = 0, yr = 0;
        for (std::size_t j = 0; j < span; ++j) {
            yl += static_cast<int64_t>(k[j]) * l[j];
            yr += static_cast<int64_t>(k[j]) * r[j];
        }
        idx_ = idx_ == 0 ? span - 1 : idx_ - 1;
        left = static_cast<int32_t>(yl / (int64_t{1} << 24));  // truncates toward zero
        right = static_cast<int32_t>(yr / (int64_t{1} << 24));
    }
    int32_t StepMono(int32_t x) {
        const std::size_t span = static_cast<std::size_t>(n_) + 1;
        lineL_[idx_] = lineL_[idx_ + span] = x;
        const int32_t* k = k_.data();
        const int32_t* l = lineL_.data() + idx_;
        int64_t y = 0;
        for (std::size_t j = 0; j < span; ++j) y += static_cast<int64_t>(k[j]) * l[j];
        idx_ = idx_ == 0 ? span - 1 : idx_ - 1;
        return static_cast<int32_t>(y / (int64_t{1} << 24));
    }

private:
    int n_ = 0;
    std::vector<int32_t> k_;
    std::vector<int32_t> lineL_, lineR_;
    std::size_t idx_ = 0;
};

}  // namespace brisko

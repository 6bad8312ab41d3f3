#pragma once
// The channel frame computation's volume table (TPlayer::ComputeFrame and
// TPlayer::ComputeChannel are defined in frame.cpp).
#include <array>
#include <cstdint>

namespace brisko {

using TVolumeTable = std::array<std::array<uint8_t, 16>, 16>;

// [channel volume 0..15][sample amplitude after sliding 0..15]:
// (volume * amplitude + 7) div 15.
const TVolumeTable& VolumeTable();

}  // namespace brisko

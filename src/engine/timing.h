#pragma once
// Song durations in player ticks and the time texts of the status bar.
#include <cstdint>
#include <string>

#include "model/module.h"

namespace brisko {

// Total ticks of the whole song (an absent pattern counts 64 lines).
int64_t SongLength(const TModule& m);

struct TTicksAndSpeed {
    int64_t Ticks = 0;
    int Speed = 0;
};

// Ticks before `position`, and the speed in force when it starts.
TTicksAndSpeed LengthBefore(const TModule& m, int position);

// Ticks of the first `lines` lines of the pattern at `position` when it
// starts at `speed`, and the speed at their end.
TTicksAndSpeed PositionTicks(const TModule& m, int position, int speed, int lines);

struct TSongPlace {
    int Position = -1;  // -1: the time is beyond the song
    int Line = 0;
};

// The first line whose start tick is at or after `ticks`.
TSongPlace TimeToPosition(const TModule& m, int64_t ticks);

// "m:ss" for a tick count at an interrupt rate in millihertz.
std::string TicksToTimeText(int64_t ticks, int32_t intFreq);
// As above, but an empty song reads "0:04", as the total is shown.
std::string TotalTimeText(int64_t ticks, int32_t intFreq);

}  // namespace brisko

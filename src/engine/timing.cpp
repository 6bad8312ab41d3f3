/*
 * Works out durations by adding up line lengths instead of running the interpreter. A line lasts
 * as many ticks as the speed in force after its own commands, and that speed carries over into the
 * following lines and positions. The results agree with playback only while the speed and pattern
 * length rules match those of TPlayer.
 */
#include "engine/timing.h"

#include <algorithm>

#include "model/notetables.h"

namespace brisko {
namespace {

// The speed a line leaves in force: the first command 11 with a non-zero
// parameter from channel C down to A (C's command is applied last in play).
int LineSpeed(const TPatternLine& line, int speed) {
    for (int ch = 2; ch >= 0; --ch) {
        const TChannelLine& c = line.Channel[static_cast<std::size_t>(ch)];
        if (c.Command == 11 && c.CommandParam != 0) return c.CommandParam;
    }
    return speed;
}

const TPattern* PatternAt(const TModule& m, int position) {
    return m.Patterns.find(m.Positions.Value[static_cast<std::size_t>(position)]);
}

// Same limits as TPlayer::PatternLength; the two have to change together.
int PatternLength(const TPattern* p) {
    return p ? std::clamp(p->Length, 1, MaxPatternLength) : DefaultPatternLength;
}

}  // namespace

TTicksAndSpeed PositionTicks(const TModule& m, int position, int speed, int lines) {
    TTicksAndSpeed r{0, speed};
    const TPattern* p = PatternAt(m, position);
    lines = std::min(lines, PatternLength(p));
    for (int i = 0; i < lines; ++i) {
        // The speed is updated before it is added: four lines from speed 3, with a 6 set in the
        // second, take 3 + 6 + 6 + 6 = 21 ticks.
        if (p) r.Speed = LineSpeed(p->Items[static_cast<std::size_t>(i)], r.Speed);
        r.Ticks += r.Speed;
    }
    return r;
}

TTicksAndSpeed LengthBefore(const TModule& m, int position) {
    TTicksAndSpeed r{0, m.Speed};
    const int n = std::min(position, static_cast<int>(m.Positions.Length));
    for (int i = 0; i < n; ++i) {
        TTicksAndSpeed t = PositionTicks(m, i, r.Speed, MaxPatternLength);
        r.Ticks += t.Ticks;
        r.Speed = t.Speed;
    }
    return r;
}

int64_t SongLength(const TModule& m) { return LengthBefore(m, m.Positions.Length).Ticks; }

TSongPlace TimeToPosition(const TModule& m, int64_t ticks) {
    int64_t start = 0;
    int speed = m.Speed;
    for (int pos = 0; pos < m.Positions.Length; ++pos) {
        const TPattern* p = PatternAt(m, pos);
        const int len = PatternLength(p);
        if (!p) {
            // Without a pattern the speed cannot change, so the line comes from a division. The
            // bounds cover a speed of 0 and a tick that fell inside the previous pattern's last
            // line.
            if (ticks < start + int64_t{len} * speed)
                return {pos, static_cast<int>(std::max<int64_t>(0, (ticks - start) / std::max(speed, 1)))};
            start += int64_t{len} * speed;
            continue;
        }
        for (int i = 0; i < len; ++i) {
            if (start >= ticks) return {pos, i};
            speed = LineSpeed(p->Items[static_cast<std::size_t>(i)], speed);
            start += speed;
        }
    }
    return {};
}

std::string TicksToTimeText(int64_t ticks, int32_t intFreq) {
    if (intFreq <= 0) intFreq = 50000;
    // The rate is in millihertz, hence the factor 1000: 3000 ticks at 50000 make 60 seconds, shown
    // as "1:00".
    const int64_t seconds = RoundHalfEvenDiv(ticks * 1000, intFreq);
    const int64_t s = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

std::string TotalTimeText(int64_t ticks, int32_t intFreq) {
    return ticks == 0 ? "0:04" : TicksToTimeText(ticks, intFreq);
}

}  // namespace brisko

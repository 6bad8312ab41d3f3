#pragma once
// The pattern packer: shortens a pattern, or a block of its lines, by
// dropping empty lines and raising the speed instead, so that every line
// still plays at the tick it played at before.
#include <string_view>
#include <vector>

#include "model/module.h"

namespace brisko {

inline constexpr std::string_view PatternBlockTooSmall = "Pattern block too small to pack.";

enum class TPackCheck {
    Ready,
    NoPattern,      // the pattern does not exist
    NoBlock,        // the block lies outside the pattern
    NothingToPack,  // no empty line between the block's first and last used line
};

class TPatternsPacker {
public:
    explicit TPatternsPacker(TModule& m) : m_(m) {}

    // The pattern to pack. Speeds are those in effect when it plays at
    // `position` (-1, or a position showing another pattern: its first
    // position in the order list; the module's speed when it has none).
    void SetPattern(int pattern, int position = -1);
    void SetBlock(int first, int last);

    // Trims the block to its first and last non-empty line and says whether
    // there is anything to pack.
    TPackCheck Check();
    // Packs the checked block into the pattern (lines and length), then
    // packs the result once more when it still holds empty lines.
    void Pack();

private:
    struct TRun {
        int Start = 0;  // input lines
        int End = 0;
        int Step = 1;   // input lines per packed line
        int Speed = 0;  // the speed in effect at Start
        int OutStart = 0;
        int OutEnd = 0;
        int NewSpeed() const { return Step * Speed; }
    };

    bool Empty(int line) const;
    int EntrySpeed() const;
    int SpeedAt(int line) const;
    void PlanSegment(int start, int end);
    void PlanEmptyRun(int start, int end);
    void AddRun(int start, int end, int step);
    void PackOnce();

    TModule& m_;
    TPattern* pattern_ = nullptr;
    int patternNumber_ = 0;
    int position_ = -1;
    int first_ = 0;
    int last_ = -1;
    int trailing_ = 0;  // empty lines trimmed from the end of the block
    bool whole_ = false;
    bool ready_ = false;  // Check found something to pack
    std::vector<TRun> runs_;
};

struct TPackOutcome {
    bool Packed = false;
    std::string_view Message;  // shown to the user when not empty
};

// The editor's command on lines first..last of a pattern: a block of two
// lines or fewer gets the "too small" message; a block with nothing to pack
// is left alone.
TPackOutcome PackPatternBlock(TModule& m, int pattern, int first, int last, int position = -1);

}  // namespace brisko

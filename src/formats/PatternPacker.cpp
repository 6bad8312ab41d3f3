#include "formats/PatternPacker.h"

#include <algorithm>

namespace brisko {
namespace {

constexpr uint8_t SetSpeed = 11;
constexpr int MaxSpeed = 255;

// The speed a line leaves in force: channel C's command is applied last.
int LineSpeed(const TPatternLine& line, int speed) {
    for (int c = 2; c >= 0; --c) {
        const TChannelLine& ch = line.Channel[static_cast<std::size_t>(c)];
        if (ch.Command == SetSpeed && ch.CommandParam != 0) return ch.CommandParam;
    }
    return speed;
}

bool HasSpeedChange(const TPatternLine& line) { return LineSpeed(line, 0) != 0; }

// A line can take a speed when it has a speed command or a free command column.
bool CanCarrySpeed(const TPatternLine& line) {
    for (const TChannelLine& c : line.Channel)
        if (c.Command == 0 || c.Command == SetSpeed) return true;
    return false;
}

// Into the speed command that takes effect (channel C's first), else into
// any speed command, else into the first channel without a command.
void PlaceSpeed(TPatternLine& line, int speed) {
    auto set = [speed](TChannelLine& c) {
        c.Command = SetSpeed;
        c.CommandDelay = 0;
        c.CommandParam = static_cast<uint8_t>(speed);
    };
    for (int c = 2; c >= 0; --c) {
        TChannelLine& ch = line.Channel[static_cast<std::size_t>(c)];
        if (ch.Command == SetSpeed && ch.CommandParam != 0) return set(ch);
    }
    for (TChannelLine& ch : line.Channel)
        if (ch.Command == SetSpeed) return set(ch);
    for (TChannelLine& ch : line.Channel)
        if (ch.Command == 0) return set(ch);
}

// The largest step not above `step` that divides it and keeps the packed
// speed within a byte.
int FitStep(int step, int speed) {
    for (int k = std::min(step, MaxSpeed / std::max(speed, 1)); k > 1; --k)
        if (step % k == 0) return k;
    return 1;
}

}  // namespace

void TPatternsPacker::SetPattern(int pattern, int position) {
    patternNumber_ = pattern;
    pattern_ = pattern >= 0 ? m_.Patterns.find(pattern) : nullptr;
    position_ = position;
}

void TPatternsPacker::SetBlock(int first, int last) {
    first_ = first;
    last_ = last;
}

bool TPatternsPacker::Empty(int line) const {
    return pattern_->Items[static_cast<std::size_t>(line)] == TPatternLine{};
}

int TPatternsPacker::EntrySpeed() const {
    int position = position_;
    const int count = std::clamp(m_.Positions.Length, 0, MaxPositions);
    auto shows = [&](int p) {
        return p >= 0 && p < count && m_.Positions.Value[static_cast<std::size_t>(p)] == patternNumber_;
    };
    if (!shows(position)) {
        position = -1;
        for (int p = 0; p < count && position < 0; ++p)
            if (shows(p)) position = p;
    }
    int speed = m_.Speed;
    for (int p = 0; p < position; ++p) {
        const TPattern* pat = m_.Patterns.find(m_.Positions.Value[static_cast<std::size_t>(p)]);
        if (!pat) continue;
        const int length = std::clamp(pat->Length, 1, MaxPatternLength);
        for (int i = 0; i < length; ++i) speed = LineSpeed(pat->Items[static_cast<std::size_t>(i)], speed);
    }
    return speed;
}

int TPatternsPacker::SpeedAt(int line) const {
    int speed = EntrySpeed();
    for (int i = 0; i <= line; ++i) speed = LineSpeed(pattern_->Items[static_cast<std::size_t>(i)], speed);
    return speed;
}

TPackCheck TPatternsPacker::Check() {
    ready_ = false;
    if (!pattern_) return TPackCheck::NoPattern;
    const int length = std::clamp(pattern_->Length, 1, MaxPatternLength);
    if (first_ < 0 || first_ > last_ || first_ >= length) return TPackCheck::NoBlock;
    last_ = std::min(last_, length - 1);
    whole_ = first_ == 0 && last_ == length - 1;
    const int blockEnd = last_;
    while (first_ <= last_ && Empty(first_)) ++first_;
    if (first_ > last_) return TPackCheck::NothingToPack;
    while (Empty(last_)) --last_;
    trailing_ = blockEnd - last_;
    for (int i = first_; i <= last_; ++i)
        if (Empty(i)) {
            ready_ = true;
            return TPackCheck::Ready;
        }
    return TPackCheck::NothingToPack;
}

void TPatternsPacker::AddRun(int start, int end, int step) {
    TRun r;
    r.Start = start;
    r.End = end;
    r.Speed = SpeedAt(start);
    r.Step = start == end ? 1 : FitStep(step, r.Speed);
    // The packed speed needs a free command column on the first packed line
    // and the run's own speed one on the last; without them the run stays as it is.
    const int last = start + (end - start) / r.Step * r.Step;
    if (r.Step > 1 && (!CanCarrySpeed(pattern_->Items[static_cast<std::size_t>(start)]) ||
                       !CanCarrySpeed(pattern_->Items[static_cast<std::size_t>(last)])))
        r.Step = 1;
    runs_.push_back(r);
}

// Empty lines between runs: two packed lines, or one for a single line.
void TPatternsPacker::PlanEmptyRun(int start, int end) {
    if (start <= end) AddRun(start, end, end - start);
}

// Lines start..end, where start holds something: packed on the grid of the
// smallest distance between their used lines. A used line off that grid
// starts a new segment; the empty lines before it form a run of their own,
// so that every packed line stands for whole steps.
void TPatternsPacker::PlanSegment(int start, int end) {
    while (start <= end) {
        int step = end - start;
        if (step > 1) {
            int prev = start;
            for (int i = start + 1; i <= end; ++i) {
                if (Empty(i)) continue;
                step = std::min(step, i - prev);
                prev = i;
            }
        }
        if (step == 0) {
            AddRun(start, start, 1);
            return;
        }
        step = FitStep(step, SpeedAt(start));
        int offGrid = -1;
        for (int i = start + 1; i <= end && offGrid < 0; ++i)
            if (!Empty(i) && (i - start) % step != 0) offGrid = i;
        const int stop = offGrid < 0 ? end : offGrid - 1;
        const int grid = start + (stop - start) / step * step;
        AddRun(start, grid, step);
        PlanEmptyRun(grid + 1, stop);
        if (offGrid < 0) return;
        start = offGrid;
    }
}

void TPatternsPacker::PackOnce() {
    runs_.clear();
    // Segments start at the first line, at every used line that directly
    // follows another, and at every line that changes the speed.
    int start = first_;
    for (int i = first_ + 1; i <= last_; ++i) {
        const bool breaks =
            !Empty(i) && (!Empty(i - 1) || HasSpeedChange(pattern_->Items[static_cast<std::size_t>(i)]));
        if (!breaks) continue;
        PlanSegment(start, i - 1);
        start = i;
    }
    PlanSegment(start, last_);
    PlanEmptyRun(last_ + 1, last_ + trailing_);

    const TPattern& in = *pattern_;
    TPattern out;
    const int length = std::clamp(in.Length, 1, MaxPatternLength);
    if (!whole_)
        for (int i = 0; i < first_; ++i) out.Items[static_cast<std::size_t>(i)] = in.Items[static_cast<std::size_t>(i)];
    int next = first_;
    for (TRun& r : runs_) {
        r.OutStart = next;
        r.OutEnd = r.OutStart + (r.End - r.Start) / r.Step;
        for (int j = 0; j <= r.OutEnd - r.OutStart; ++j)
            out.Items[static_cast<std::size_t>(r.OutStart + j)] =
                in.Items[static_cast<std::size_t>(r.Start + j * r.Step)];
        if (r.OutEnd > r.OutStart) {
            TPatternLine& head = out.Items[static_cast<std::size_t>(r.OutStart)];
            if (r.Step > 1 || CanCarrySpeed(head)) PlaceSpeed(head, r.NewSpeed());
            TPatternLine& tail = out.Items[static_cast<std::size_t>(r.OutEnd)];
            if (r.Speed != r.NewSpeed() && !HasSpeedChange(tail)) PlaceSpeed(tail, r.Speed);
        }
        next = r.OutEnd + 1;
    }
    const int blockEnd = last_ + trailing_;
    if (whole_) {
        out.Length = next;
    } else {
        for (int i = blockEnd + 1; i < length; ++i)
            out.Items[static_cast<std::size_t>(next++)] = in.Items[static_cast<std::size_t>(i)];
        out.Length = next;
    }

    // A speed command that repeats the speed already set is dropped.
    int previous = -1;
    for (TPatternLine& line : out.Items)
        for (TChannelLine& c : line.Channel) {
            if (c.Command != SetSpeed || c.CommandParam == 0) continue;
            if (c.CommandParam == previous) {
                c.Command = 0;
                c.CommandParam = 0;
                c.CommandDelay = 0;
            } else {
                previous = c.CommandParam;
            }
        }
    pattern_->Items = out.Items;
    pattern_->Length = out.Length;
    last_ = runs_.back().OutEnd;
}

void TPatternsPacker::Pack() {
    if (!ready_) return;
    ready_ = false;
    const int first = first_;
    PackOnce();
    // Packing can leave lines that pack further on a coarser grid.
    SetBlock(first, last_);
    if (Check() == TPackCheck::Ready) PackOnce();
    ready_ = false;
}

TPackOutcome PackPatternBlock(TModule& m, int pattern, int first, int last, int position) {
    if (last - first <= 1) return {false, PatternBlockTooSmall};
    TPatternsPacker packer(m);
    packer.SetPattern(pattern, position);
    packer.SetBlock(first, last);
    if (packer.Check() != TPackCheck::Ready) return {};
    packer.Pack();
    return {true, {}};
}

}  // namespace brisko

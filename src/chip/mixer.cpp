#include "chip/mixer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numbers>

namespace brisko {

namespace {

// num / den to the nearest integer, halves to the even neighbour (num >= 0).
int64_t RoundHalfEven(int64_t num, int64_t den) {
    int64_t q = num / den;
    const int64_t twice = 2 * (num % den);
    if (twice > den || (twice == den && (q & 1))) ++q;
    return q;
}

constexpr std::array<TChannelAllocation, ChannelAllocationCount> Allocations = {{
    {"Mono", {128, 128, 128}, 0, {0, 1, 2}},
    {"ABC", {64, 128, 192}, 1, {0, 1, 2}},
    {"ACB", {64, 192, 128}, 2, {0, 2, 1}},
    {"BAC", {128, 64, 192}, 0, {1, 0, 2}},
    {"BCA", {192, 64, 128}, 2, {1, 2, 0}},
    {"CAB", {128, 192, 64}, 0, {2, 0, 1}},
    {"CBA", {192, 128, 64}, 1, {2, 1, 0}},
}};

constexpr std::array<uint16_t, 16> AYCurve = {0,     655,   947,   1380,  2012,  2985,  4227,  7036,
                                              8296,  13434, 19150, 24434, 32278, 41636, 52794, 65535};
constexpr std::array<uint16_t, 32> YMCurve = {
    0,    0,    305,  506,  718,   915,   1114,  1312,  1597,  1946,  2298,  2647,  3181,  3823,  4460,  5097,
    6063, 7280, 8503, 9731, 11578, 13864, 16147, 18422, 21871, 26242, 30630, 35024, 41626, 49676, 57666, 65535};

}  // namespace

const std::array<TChannelAllocation, ChannelAllocationCount>& ChannelAllocations() { return Allocations; }

int FindChannelAllocation(std::string_view name) {
    for (int i = 0; i < ChannelAllocationCount; ++i) {
        const std::string_view n = Allocations[static_cast<std::size_t>(i)].Name;
        if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return i;
    }
    return -1;
}

const std::array<uint16_t, 16>& AYLevels() { return AYCurve; }
const std::array<uint16_t, 32>& YMLevels() { return YMCurve; }

double GlobalVolumeFactor(int volume) {
    volume = std::clamp(volume, 0, GlobalVolumeMax);
    return std::exp2(static_cast<double>(volume) / GlobalVolumeMax) - 1.0;
}

void TOutputTables::Calc(const TMixSettings& s) {
    const bool mono = s.Channels == 1;
    std::array<std::array<int64_t, 2>, 3> weight{};
    int64_t sumL = 0, sumR = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        weight[c][0] = 255 - s.Pan[c];
        weight[c][1] = s.Pan[c];
        sumL += weight[c][0];
        sumR += weight[c][1];
    }
    int64_t m = mono ? sumL + sumR : std::max(sumL, sumR);
    if (m == 0) m = 1;
    if (mono)
        for (auto& w : weight) w = {255, 0};
    const int64_t r = (s.SampleBits == 8 ? 255 * 127 : 255 * 32767) / m;
    const double g = GlobalVolumeFactor(s.GlobalVolume);

    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t side = 0; side < 2; ++side) {
            auto& t = Table[c][side];
            const int64_t w = weight[c][side];
            auto level = [&](int64_t curve) {
                const int64_t v = RoundHalfEven(RoundHalfEven(w * curve, 255) * r, 65535);
                return static_cast<int32_t>(std::nearbyint(static_cast<double>(v) * g));
            };
            if (s.ChipType == TChipType::AY) {
                for (std::size_t n = 0; n < 16; ++n) t[2 * n] = t[2 * n + 1] = level(AYCurve[n]);
            } else {
                for (std::size_t e = 0; e < 32; ++e) t[e] = level(YMCurve[e]);
            }
        }
}

void TFirFilter::SetLength(int n) {
    n = std::clamp(n, MinLength, MaxLength);
    int p = MinLength;
    while (p < n) p *= 2;
    if (p == n_) return;
    n_ = p;
    const std::size_t taps = static_cast<std::size_t>(n_);
    k_.assign(taps + 1, 0);
    stepResponse_.assign(Pad + taps + Pad, V2{0, 0});
    // At most one change per tick is kept for the N ticks of the history
    // and the run being summed; twice that leaves room before compaction.
    changes_.assign(2 * (taps + MaxRun + 1), TChange{});
    Clear();
}

void TFirFilter::Clear() {
    first_ = end_ = 0;
    baseL_ = baseR_ = 0;
    inL_ = inR_ = 0;
}

void TFirFilter::InsertChange(int64_t tick, int32_t dl, int32_t dr) {
    inL_ += dl;
    inR_ += dr;
    const V2 d = {static_cast<double>(dl), static_cast<double>(dr)};
    if (end_ == changes_.size()) {
        std::copy(changes_.begin() + static_cast<std::ptrdiff_t>(first_),
                  changes_.begin() + static_cast<std::ptrdiff_t>(end_), changes_.begin());
        end_ -= first_;
        first_ = 0;
    }
    // Two chips report in turn: merge a change of the same tick, slot in an
    // earlier one.
    std::size_t i = end_;
    while (i > first_ && changes_[i - 1].Tick > tick) --i;
    if (i > first_ && changes_[i - 1].Tick == tick) {
        changes_[i - 1].Delta += d;
        return;
    }
    std::copy_backward(changes_.begin() + static_cast<std::ptrdiff_t>(i),
                       changes_.begin() + static_cast<std::ptrdiff_t>(end_),
                       changes_.begin() + static_cast<std::ptrdiff_t>(end_ + 1));
    changes_[i] = {tick, d};
    ++end_;
}

namespace {

typedef double V2 __attribute__((vector_size(16)));
typedef int32_t V2i __attribute__((vector_size(8)));

typedef double V4 __attribute__((vector_size(32)));
typedef int32_t V4i __attribute__((vector_size(16)));

// The running sums after two ticks (left, right, left, right) into out[0],
// out[1]; `sum` (the running sum twice over) moves on.
// (Inlined into the callers so that they are built for the callers' units.)
[[gnu::always_inline]] inline void Accumulate(V4i two, V4i& sum, V2i* out) {
    const V4i zero = {0, 0, 0, 0};
    two += __builtin_shufflevector(zero, two, 0, 1, 4, 5);
    two += sum;
    std::memcpy(out, &two, sizeof two);
    sum = __builtin_shufflevector(two, two, 2, 3, 2, 3);
}

// The running sums of the results after each of the Block ticks from tick
// t, left and right side by side; two ticks share a wide vector.
template <int Block, class TChange>
[[gnu::always_inline]] inline void BlockOfTicks(const TChange* first, const TChange* end, const V2* c, int64_t t,
                                                V2 base, V4i& sum, V2i* out) {
    constexpr int Wide = Block / 2;
    const V4 base4 = __builtin_shufflevector(base, base, 0, 1, 0, 1);
    V4 y[Wide];
#pragma GCC unroll 8
    for (int i = 0; i < Wide; ++i) y[i] = base4;
    for (const TChange* ch = first; ch != end; ++ch) {
        const double* k = reinterpret_cast<const double*>(c + (t - ch->Tick));
        const V4 d = __builtin_shufflevector(ch->Delta, ch->Delta, 0, 1, 0, 1);
#pragma GCC unroll 8
        for (int i = 0; i < Wide; ++i) {
            V4 kk;
            std::memcpy(&kk, k + 4 * i, sizeof kk);
            y[i] += d * kk;
        }
    }
    constexpr V4 Scale = {1.0 / 16777216.0, 1.0 / 16777216.0, 1.0 / 16777216.0, 1.0 / 16777216.0};
#pragma GCC unroll 8
    for (int i = 0; i < Wide; ++i) Accumulate(__builtin_convertvector(y[i] * Scale, V4i), sum, out + 2 * i);
}

// The running sum of the results after each of the `all` ticks from tick
// `tick` into after[1..], in blocks of Block ticks; the changes the filter
// has passed by then join the base, and the first change still in it is
// returned. Wide vector units take two ticks at once where the CPU has them
// (and may fuse the multiply-adds: every product and sum is an exact
// integer, so the results stay the same).
__attribute__((target_clones("arch=x86-64-v3", "default"))) const TFirChange* RunningSums(
    const TFirChange* first, const TFirChange* end, const V2* c, int64_t tick, int64_t n, double gain, uint32_t all,
    V2& base, V2i* after) {
    constexpr int Block = TFirFilter::Block;
    constexpr V2 Scale = {1.0 / 16777216.0, 1.0 / 16777216.0};
    after[0] = V2i{0, 0};
    V4i sum = {0, 0, 0, 0};
    const TFirChange* live = first;  // the changes before the end of the block: [first, live)
    for (uint32_t done = 0; done < all; done += Block) {
        const int64_t t = tick + done;
        for (const int64_t expired = t - n; first != end && first->Tick <= expired; ++first) base += first->Delta;
        if (live < first) live = first;
        while (live != end && live->Tick < t + Block) ++live;
        if (first == live) {
            const V2i y = __builtin_convertvector(base * gain * Scale, V2i);
            const V4i two = __builtin_shufflevector(y, y, 0, 1, 0, 1);
            for (int i = 0; i < Block; i += 2) Accumulate(two, sum, after + 1 + done + i);
        } else {
            BlockOfTicks<Block>(first, live, c, t, base * gain, sum, after + 1 + done);
        }
    }
    return first;
}

}  // namespace

void TFirFilter::Expire() {
    const int64_t expired = tick_ - n_;
    while (first_ < end_ && changes_[first_].Tick <= expired) {
        baseL_ += changes_[first_].Delta[0];
        baseR_ += changes_[first_].Delta[1];
        ++first_;
    }
    if (first_ == end_) first_ = end_ = 0;
}

void TFirFilter::SumRuns(const uint32_t* ends, std::size_t runs, std::array<int32_t, 2>* totals) {
    // A run's total is the difference of two running sums.
    std::array<V2i, MaxRun + 1 + Block> after;
    const uint32_t all = ends[runs - 1];
    V2 base = {baseL_, baseR_};
    const TChange* first = RunningSums(changes_.data() + first_, changes_.data() + end_, stepResponse_.data() + Pad,
                                       tick_, n_, gain_, all, base, after.data());
    uint32_t from = 0;
    for (std::size_t run = 0; run < runs; ++run) {
        const V2i total = after[ends[run]] - after[from];
        totals[run] = {total[0], total[1]};
        from = ends[run];
    }
    tick_ += all;
    baseL_ = base[0];
    baseR_ = base[1];
    first_ = static_cast<std::size_t>(first - changes_.data());
    if (first_ == end_) first_ = end_ = 0;
}

void TFirFilter::Step(int32_t& left, int32_t& right) {
    if (left != inL_ || right != inR_) Change(0, left - inL_, right - inR_);
    int32_t l = 0, r = 0;
    Sum(1, l, r);
    left = l;
    right = r;
}

void TFirFilter::CalcCoefficients(int sampleRate, int chipFreq) {
    if (n_ == 0) SetLength(DefaultLength);
    const int c = n_ / 2;
    const double w = std::numbers::pi * sampleRate / static_cast<double>(chipFreq / 8);
    std::vector<double> h(static_cast<std::size_t>(n_) + 1);
    double sum = 0;
    for (int i = 0; i <= n_; ++i) {
        const int d = i - c;
        h[static_cast<std::size_t>(i)] =
            d == 0 ? w
                   : std::sin(w * d) / d * (0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / n_));
        sum += h[static_cast<std::size_t>(i)];
    }
    for (std::size_t i = 0; i < h.size(); ++i) k_[i] = static_cast<int32_t>(std::nearbyint(h[i] / sum * (1 << 24)));
    // The step response: C[m] = K[0] + ... + K[m], held from m = N on.
    int64_t acc = 0;
    for (std::size_t m = 0; m + Pad < stepResponse_.size(); ++m) {
        if (m < k_.size()) acc += k_[m];
        stepResponse_[Pad + m] = V2{static_cast<double>(acc), static_cast<double>(acc)};
    }
    gain_ = static_cast<double>(acc);
}

}  // namespace brisko

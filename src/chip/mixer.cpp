#include "chip/mixer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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

namespace {

typedef double V8 __attribute__((vector_size(64)));

// Sum over `pairs` (a multiple of 16) of k[j] x x[j], lane by lane for
// interleaved left/right pairs; four partial sums keep the units busy.
__attribute__((target_clones("avx512f", "avx2", "default"))) void FirDot(const double* k, const double* x,
                                                                         std::size_t pairs, double* out) {
    V8 acc[4] = {};
    for (std::size_t j = 0; j < 2 * pairs; j += 32)
        for (std::size_t u = 0; u < 4; ++u) {
            V8 a, b;
            __builtin_memcpy(&a, k + j + 8 * u, sizeof a);
            __builtin_memcpy(&b, x + j + 8 * u, sizeof b);
            acc[u] += a * b;
        }
    const V8 s = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    out[0] = (s[0] + s[2]) + (s[4] + s[6]);
    out[1] = (s[1] + s[3]) + (s[5] + s[7]);
}

}  // namespace

void TFirFilter::SetLength(int n) {
    n = std::clamp(n, MinLength, MaxLength);
    int p = MinLength;
    while (p < n) p *= 2;
    if (p == n_) return;
    n_ = p;
    const std::size_t taps = static_cast<std::size_t>(n_);
    k_.assign(taps + 1, 0);
    kReversed_.assign(2 * taps, 0.0);
    line_.assign(2 * (taps + LineRoom), 0.0);
    pos_ = taps;
}

void TFirFilter::Clear() {
    std::fill(line_.begin(), line_.end(), 0.0);
    pos_ = static_cast<std::size_t>(n_);
}

void TFirFilter::Step(int32_t& left, int32_t& right) {
    const std::size_t taps = static_cast<std::size_t>(n_);
    if (pos_ == taps + LineRoom) {
        std::copy(line_.end() - static_cast<std::ptrdiff_t>(2 * taps), line_.end(), line_.begin());
        pos_ = taps;
    }
    double y[2];
    FirDot(kReversed_.data(), line_.data() + 2 * (pos_ - taps), taps, y);
    // The newest value is read from the registers, not from the line it is
    // only now stored into.
    const double k0 = k_[0];
    y[0] += k0 * left;
    y[1] += k0 * right;
    line_[2 * pos_] = left;
    line_[2 * pos_ + 1] = right;
    ++pos_;
    left = static_cast<int32_t>(y[0] / 16777216.0);
    right = static_cast<int32_t>(y[1] / 16777216.0);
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
    const std::size_t taps = static_cast<std::size_t>(n_);
    for (std::size_t m = 0; m < taps; ++m) kReversed_[2 * m] = kReversed_[2 * m + 1] = k_[taps - m];
}

}  // namespace brisko

#include "chip/hifi.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace brisko {

namespace {

constexpr std::array<double, 32> AYTable = {
    0,        0,        0.009995, 0.009995, 0.01445,  0.01445,  0.021057, 0.021057, 0.030701, 0.030701, 0.045548,
    0.045548, 0.0645,   0.0645,   0.107362, 0.107362, 0.126589, 0.126589, 0.20499,  0.20499,  0.29221,  0.29221,
    0.372839, 0.372839, 0.492531, 0.492531, 0.635325, 0.635325, 0.805585, 0.805585, 1,        1};
constexpr std::array<double, 32> YMTable = {
    0,        0,        0.004654, 0.007721, 0.010956, 0.013962, 0.016999, 0.02002,  0.024369, 0.029694, 0.035065,
    0.040391, 0.048539, 0.058335, 0.068055, 0.077775, 0.092515, 0.111086, 0.129747, 0.148486, 0.176669, 0.211551,
    0.246387, 0.281102, 0.33373,  0.400427, 0.467384, 0.534432, 0.635172, 0.758007, 0.879927, 1};

// Envelope segments: rise, fall, hold at 0, hold at 31.
enum TSegment : uint8_t { U, D, L, H };
constexpr std::array<std::array<TSegment, 2>, 16> Shapes = {{
    {D, L}, {D, L}, {D, L}, {D, L},  // 0..3
    {U, L}, {U, L}, {U, L}, {U, L},  // 4..7
    {D, D}, {D, L}, {D, U}, {D, H},  // 8..11
    {U, U}, {U, H}, {U, D}, {U, L},  // 12..15
}};
int SegmentStart(TSegment s) { return (s == D || s == H) ? 31 : 0; }

// `steps` envelope steps of a shape. A rising or falling segment lasts 32
// steps; after 64 a shape holds or repeats every 32 or 64 steps, so long
// runs are cut short.
void StepEnvelope(int shape, int& segment, int& level, uint64_t steps) {
    if (steps > 128) steps = 64 + (steps - 64) % 64;
    const auto& s = Shapes[static_cast<std::size_t>(shape)];
    for (; steps > 0; --steps) {
        const TSegment seg = s[static_cast<std::size_t>(segment)];
        bool flip = false;
        if (seg == U)
            flip = ++level > 31;
        else if (seg == D)
            flip = --level < 0;
        else
            break;  // holds for good
        if (flip) {
            segment ^= 1;
            level = SegmentStart(s[static_cast<std::size_t>(segment)]);
        }
    }
}

// The noise register after `steps` steps: up to 14 at once, the taps (bits 0
// and 3) still reading old bits.
uint32_t NoiseAfter(uint32_t reg, uint64_t steps) {
    while (steps > 0) {
        const uint32_t k = steps < 14 ? static_cast<uint32_t>(steps) : 14u;
        reg = (reg >> k) | (((reg ^ (reg >> 3)) & ((1u << k) - 1u)) << (17 - k));
        steps -= k;
    }
    return reg;
}

// The decimation FIR: non-zero taps c(i), i = 1..95 without the multiples of
// 8; the centre tap (i = 96) is 0.125. The response is symmetric about 96.
struct TTap {
    int Index;
    double Coef;
};
constexpr std::array<TTap, 84> Taps = {{
    {1, -4.6183113992051936e-06},  {2, -1.117761640887225e-05},  {3, -1.8610264502005432e-05},
    {4, -2.5134586135631012e-05},  {5, -2.8494281690666197e-05}, {6, -2.6396828793275159e-05},
    {7, -1.7094212558802156e-05},  {9, 2.3798193576966866e-05},  {10, 5.1281160242202183e-05},
    {11, 7.762197826243427e-05},   {12, 9.6759426664120416e-05}, {13, 0.00010240229300393402},
    {14, 8.9344614218077106e-05},  {15, 5.4875700118949183e-05}, {17, -6.9839082210680165e-05},
    {18, -0.0001447966132360757},  {19, -0.00021158452917708308}, {20, -0.00025535069106550544},
    {21, -0.00026228714374322104}, {22, -0.00022258805927027799}, {23, -0.00013323230495695704},
    {25, 0.00016182578767055206},  {26, 0.00032846175385096581}, {27, 0.00047045611576184863},
    {28, 0.00055713851457530944},  {29, 0.00056212565121518726}, {30, 0.00046901918553962478},
    {31, 0.00027624866838952986},  {33, -0.00032564179486838622}, {34, -0.00065182310286710388},
    {35, -0.00092127787309319298}, {36, -0.0010772534348943575}, {37, -0.0010737727700273478},
    {38, -0.00088556645390392634}, {39, -0.00051581896090765534}, {41, 0.00059548767193795277},
    {42, 0.0011803558710661009},   {43, 0.0016527320270369871},  {44, 0.0019152679330965555},
    {45, 0.0018927324805381538},   {46, 0.0015481870327877937},  {47, 0.00089470695834941306},
    {49, -0.0010178225878206125},  {50, -0.0020037400552054292}, {51, -0.0027874356824117317},
    {52, -0.003210329988021943},   {53, -0.0031540624117984395}, {54, -0.0025657163651900345},
    {55, -0.0014750752642111449},  {57, 0.0016624165446378462},  {58, 0.0032591192839069179},
    {59, 0.0045165685815867747},   {60, 0.0051838984346123896},  {61, 0.0050774264697459933},
    {62, 0.0041192521414141585},   {63, 0.0023628575417966491},  {65, -0.0026543507866759182},
    {66, -0.0051990251084333425},  {67, -0.0072020238234656924}, {68, -0.0082672928192007358},
    {69, -0.0081033739572956287},  {70, -0.006583111539570221},  {71, -0.0037839040415292386},
    {73, 0.0042781252851152507},   {74, 0.0084176358598320178},  {75, 0.01172566057463055},
    {76, 0.013550476647788672},    {77, 0.013388189369997496},   {78, 0.010979501242341259},
    {79, 0.006381274941685413},    {81, -0.007421229604153888},  {82, -0.01486456304340213},
    {83, -0.021143584622178104},   {84, -0.02504275058758609},   {85, -0.025473530942547201},
    {86, -0.021627310017882196},   {87, -0.013104323383225543},  {89, 0.017065133989980476},
    {90, 0.036978919264451952},    {91, 0.05823318062093958},    {92, 0.079072012081405949},
    {93, 0.097675998716952317},    {94, 0.11236045936950932},    {95, 0.12176343577287731},
}};

typedef double V2 __attribute__((vector_size(16)));

// The FIR weights h(i) of the sub-sample i before the newest: c(i) for
// i < 96, 0.125 at 96, c(192 - i) above, and 0 at i = 0. A change of the
// sub-samples d after the one d + 1 before the newest leaves out the weight
// of the values before it, h(d + 1) + ... + h(191). Spread[r][q] holds that
// sum for d = r + 8q (0 from d = 191 on), doubled for the lanes: the output
// of the call that made a change at sub-sample 7 - r, and each later call,
// moves on by 8.
struct TSpread {
    alignas(64) double W[8][2 * 24];
    double Whole;  // the sum of all weights
};
constexpr TSpread SpreadWeights() {
    double h[192] = {};
    for (const TTap& t : Taps) h[t.Index] = h[192 - t.Index] = t.Coef;
    h[96] = 0.125;
    double tail[192 + 8 * 24] = {};
    double sum = 0;
    for (int d = 191; d >= 0; --d) {
        tail[d] = sum;
        sum += h[d];
    }
    TSpread s{};
    for (int r = 0; r < 8; ++r)
        for (int q = 0; q < 24; ++q) s.W[r][2 * q] = s.W[r][2 * q + 1] = tail[r + 8 * q];
    s.Whole = sum;
    return s;
}
constexpr TSpread Spread = SpreadWeights();

typedef double V4 __attribute__((vector_size(32)));

// Adds each change (at sub-sample subs[k] of this call, left/right
// differences in deltas[2k], deltas[2k + 1]) times its weights into the 24
// accumulated outputs from this one on. Wide vector units take two outputs
// at once where the CPU has them.
__attribute__((target_clones("avx2", "default"))) void SpreadChanges(double* accumulated, const int* subs,
                                                                     const double* deltas, int count) {
    for (int k = 0; k < count; ++k) {
        const double* w = Spread.W[7 - subs[k]];
        const V4 d = {deltas[2 * k], deltas[2 * k + 1], deltas[2 * k], deltas[2 * k + 1]};
        for (int q = 0; q < 2 * 24; q += 4) {
            V4 a, weight;
            std::memcpy(&a, accumulated + q, sizeof a);
            std::memcpy(&weight, w + q, sizeof weight);
            a += d * weight;
            std::memcpy(accumulated + q, &a, sizeof a);
        }
    }
}

}  // namespace

THiFi::THiFi() {
    Configure(true, 44100, DCMovingAverage, 1750000);
    SetPan(0, 64 / 255.0);
    SetPan(1, 128 / 255.0);
    SetPan(2, 192 / 255.0);
    Reset();
}

void THiFi::Configure(bool isYM, int sampleRate, int dcType, int clock) {
    noiseReg_ = 1;
    sampleRate_ = sampleRate > 0 ? sampleRate : 44100;
    dcType_ = std::clamp(dcType, DCOff, DCHighPass);
    dcCutOff_ = MinDCCutOff;
    isYM_ = isYM;
    levels_ = isYM ? &YMTable : &AYTable;
    SetClock(clock);
    dcCoef_ = 1.0 - dcCutOff_ * 2 * std::numbers::pi / sampleRate_;
    for (int c = 0; c < 3; ++c) SetTone(c, 1);
    SetEnvelopePeriod(1);
    CalcGainTables();
}

void THiFi::SetDCCutOff(int cutOff) {
    if (cutOff < MinDCCutOff || cutOff > MaxDCCutOff) return;
    dcCutOff_ = cutOff;
    dcPrevX_ = V2{0, 0};
    dcPrevY_ = V2{0, 0};
    dcCoef_ = 1.0 - cutOff * 2 * std::numbers::pi / sampleRate_;
}

void THiFi::Reset() {
    now_ = 0;
    for (TChannel& c : ch_) {
        c.ToneStart = 0;
        c.ToneDue = Due(0, static_cast<uint64_t>(c.TonePeriod), 0);
        c.ToneBit = 0;
    }
    noiseStart_ = 0;
    noiseDue_ = Due(0, 2 * static_cast<uint64_t>(noisePeriod_), 0);
    noiseReg_ = 1;
    noiseBit_ = 1;
    noiseMatters_ = false;
    noiseEvent_ = Never;
    envStart_ = 0;
    envPeriod_ = 1;
    envDue_ = 1;
    sum_ = V2{0, 0};
    same_ = 0;
    Reschedule();
    envShape_ = 0;
    envSegment_ = 0;
    envLevel_ = SegmentStart(Shapes[0][0]);
    x_ = 0;
    hist_ = {};
    coef_ = {};
    accumulated_.fill(V2{0, 0});
    accumulatedAt_ = 0;
    lastSub_ = V2{0, 0};
    Left = Right = 0;
    dcPrevX_ = V2{0, 0};
    dcPrevY_ = V2{0, 0};
    dcHistory_.fill(V2{0, 0});
    dcSum_ = V2{0, 0};
    dcIndex_ = 0;
}

void THiFi::SetChipType(bool isYM) {
    isYM_ = isYM;
    levels_ = isYM ? &YMTable : &AYTable;
    CalcGainTables();
}

void THiFi::SetClock(int clock) {
    if (clock > 0) clock_ = clock;
    step_ = static_cast<double>(clock_) / (static_cast<double>(sampleRate_) * 64.0);
    // Below one update per sub-sample, a call makes at most 8 x step + 1
    // updates (one more for rounding).
    flatUpdates_ = step_ < 1 ? static_cast<uint64_t>(8 * step_) + 2 : 0;
}

void THiFi::SetDCType(int dcType) { dcType_ = std::clamp(dcType, DCOff, DCHighPass); }

void THiFi::SetPan(int channel, double pan, bool equalPower) {
    if (channel < 0 || channel > 2) return;
    pan = std::clamp(pan, 0.0, 1.0);
    TChannel& c = ch_[static_cast<std::size_t>(channel)];
    c.PanLeft = equalPower ? std::sqrt(1.0 - pan) : 1.0 - pan;
    c.PanRight = equalPower ? std::sqrt(pan) : pan;
    CalcGainTables();
}

void THiFi::CalcGainTables() {
    for (TChannel& c : ch_)
        for (std::size_t i = 0; i < 32; ++i) c.Gain[i] = V2{(*levels_)[i] * c.PanLeft, (*levels_)[i] * c.PanRight};
    Reschedule();
}

void THiFi::CatchUpTone(TChannel& c, uint64_t t) {
    if (c.ToneDue > t) return;
    const uint64_t p = static_cast<uint64_t>(c.TonePeriod);
    const uint64_t late = t - c.ToneDue;
    const uint64_t more = late < p ? 0 : late / p;
    c.ToneBit ^= static_cast<int>((more + 1) & 1u);
    c.ToneStart = c.ToneDue + more * p;
    c.ToneDue = c.ToneStart + p;
}

void THiFi::SetTone(int channel, int period) {
    period &= 0x0FFF;
    TChannel& c = ch_[static_cast<std::size_t>(channel)];
    CatchUpTone(c, now_);  // the flips so far, at the old period
    c.TonePeriod = period == 0 ? 1 : period;
    // A counter at or past a shorter period wraps on the next update.
    c.ToneDue = Due(c.ToneStart, static_cast<uint64_t>(c.TonePeriod), now_);
    Reschedule();
}

void THiFi::SetNoise(int period) {
    CatchUpNoise(now_);  // the steps so far, at the old period
    noiseMatters_ = false;  // scheduled again when the sums are formed
    noiseEvent_ = Never;
    noisePeriod_ = period & 31;
    noiseDue_ = Due(noiseStart_, 2 * static_cast<uint64_t>(noisePeriod_), now_);
    Reschedule();
}

void THiFi::SetMixer(int channel, bool toneOff, bool noiseOff, bool envelopeOn) {
    TChannel& c = ch_[static_cast<std::size_t>(channel)];
    c.ToneOff = toneOff;
    c.NoiseOff = noiseOff;
    c.EnvelopeOn = envelopeOn;
    Reschedule();
}

void THiFi::SetVolume(int channel, int volume) {
    ch_[static_cast<std::size_t>(channel)].Volume = volume & 15;
    Reschedule();
}

void THiFi::SetEnvelopePeriod(int period) {
    CatchUpEnvelope(now_);
    period &= 0xFFFF;
    envPeriod_ = period == 0 ? 1 : period;
    envDue_ = Due(envStart_, static_cast<uint64_t>(envPeriod_), now_);
    Reschedule();
}

void THiFi::SetEnvelopeShape(int shape) {
    envShape_ = shape & 15;
    envSegment_ = 0;
    envStart_ = now_;
    envDue_ = Due(envStart_, static_cast<uint64_t>(envPeriod_), now_);
    envLevel_ = SegmentStart(Shapes[static_cast<std::size_t>(envShape_)][0]);
    Reschedule();
}

void THiFi::TransferRegisters(TChipRegisters& frame) {
    const auto& r = frame.R;
    for (int c = 0; c < 3; ++c) {
        const std::size_t i = static_cast<std::size_t>(c);
        SetTone(c, frame.TonePeriod(c));
        SetMixer(c, (r[7] >> i) & 1, (r[7] >> (i + 3)) & 1, (r[8 + i] & 0x10) != 0);
        SetVolume(c, r[8 + i] & 15);
    }
    SetNoise(r[6]);
    SetEnvelopePeriod(frame.EnvelopePeriod());
    if (frame.EnvelopeShapeWritten) {
        SetEnvelopeShape(r[13]);
        frame.EnvelopeShapeWritten = false;
    }
}

void THiFi::CatchUpNoise(uint64_t t) {
    if (noiseDue_ > t) return;
    const uint64_t span = NoiseSpan();
    const uint64_t late = t - noiseDue_;
    const uint64_t steps = late < span ? 1 : late / span + 1;
    noiseReg_ = NoiseAfter(noiseReg_, steps);
    noiseBit_ = static_cast<int>(noiseReg_ & 1u);
    noiseStart_ = noiseDue_ + (steps - 1) * span;
    noiseDue_ = noiseStart_ + span;
}

void THiFi::ScheduleNoise() {
    // After j more steps the noise bit is bit j of the register as it
    // stands: the first of those that differs from bit 0 is the next flip.
    const uint32_t r = noiseReg_;
    const uint32_t differ = (r ^ (0u - (r & 1u))) & 0x1FFFEu;
    const uint32_t steps = differ ? static_cast<uint32_t>(std::countr_zero(differ)) : 16u;
    noiseEventSteps_ = steps;
    noiseEvent_ = noiseDue_ + (steps - 1) * NoiseSpan();
}

void THiFi::CatchUpEnvelope(uint64_t t) {
    if (envDue_ > t) return;
    const uint64_t p = static_cast<uint64_t>(envPeriod_);
    const uint64_t late = t - envDue_;
    const uint64_t steps = late < p ? 1 : late / p + 1;
    StepEnvelope(envShape_, envSegment_, envLevel_, steps);
    envStart_ = envDue_ + (steps - 1) * p;
    envDue_ = envStart_ + p;
}

std::pair<int, int> THiFi::EnvelopeNow() const {
    int segment = envSegment_, level = envLevel_;
    if (envDue_ <= now_)
        StepEnvelope(envShape_, segment, level, (now_ - envDue_) / static_cast<uint64_t>(envPeriod_) + 1);
    return {segment, level};
}

uint32_t THiFi::NoiseRegister() const {
    if (noiseDue_ > now_) return noiseReg_;
    const uint64_t span = NoiseSpan();
    return NoiseAfter(noiseReg_, (now_ - noiseDue_) / span + 1);
}

void THiFi::RunEvents() {
    const uint64_t t = now_;
    if (noiseMatters_ && noiseEvent_ == t) {
        noiseReg_ = NoiseAfter(noiseReg_, noiseEventSteps_);
        noiseBit_ = static_cast<int>(noiseReg_ & 1u);
        noiseStart_ = t;
        noiseDue_ = t + NoiseSpan();
        ScheduleNoise();
    }
    // The noise is the busiest generator; the sums for both noise bits stay
    // ready until a tone, the envelope or a register changes.
    if (otherDue_ <= t || dirty_) {
        CatchUpEnvelope(t);
        uint64_t other = Never;
        bool envelopeHeard = false;
        for (TChannel& c : ch_) {
            CatchUpTone(c, t);
            // A tone mixed out or at fixed volume 0 is not heard: it is not
            // an event, and catches up when it next matters.
            const bool heard = !c.ToneOff && (c.EnvelopeOn || c.Volume != 0);
            if (heard && c.ToneDue < other) other = c.ToneDue;
            envelopeHeard |= c.EnvelopeOn;
        }
        const TSegment seg = Shapes[static_cast<std::size_t>(envShape_)][static_cast<std::size_t>(envSegment_)];
        if (envelopeHeard && (seg == U || seg == D) && envDue_ < other) other = envDue_;
        otherDue_ = other;
        for (int nb = 0; nb < 2; ++nb) {
            V2 sum = {0, 0};
            for (const TChannel& c : ch_) {
                const int out = (c.ToneBit | c.ToneOff) & (nb | c.NoiseOff);
                // Level index out x envelope level, or 2 x volume + 1 (1 when
                // out is 0); both tables hold 0 at indices 0 and 1, so a
                // silent channel can read index 0 instead.
                const int level = (c.EnvelopeOn ? envLevel_ : 2 * c.Volume + 1) & -out;
                sum += c.Gain[static_cast<std::size_t>(level)];
            }
            byNoise_[static_cast<std::size_t>(nb)] = sum;
        }
        const bool matters = byNoise_[0][0] != byNoise_[1][0] || byNoise_[0][1] != byNoise_[1][1];
        if (matters && !noiseMatters_) {
            CatchUpNoise(t);
            ScheduleNoise();
        }
        noiseMatters_ = matters;
        dirty_ = false;
    }
    nextEvent_ = noiseMatters_ && noiseEvent_ < otherDue_ ? noiseEvent_ : otherDue_;
    const V2 sum = byNoise_[static_cast<std::size_t>(noiseBit_)];
    if (sum[0] != sum_[0] || sum[1] != sum_[1]) {
        sum_ = sum;
        same_ = 0;
    }
}

void THiFi::Process() {
    if (accumulatedAt_ + Reach > AccumulatedSize) {
        // The outputs before accumulatedAt_ have been taken and cleared.
        std::copy(accumulated_.begin() + static_cast<std::ptrdiff_t>(accumulatedAt_), accumulated_.end(),
                  accumulated_.begin());
        std::fill(accumulated_.begin() + static_cast<std::ptrdiff_t>(accumulatedAt_), accumulated_.end(), V2{0, 0});
        accumulatedAt_ = 0;
    }
    // Locals, so that the stores do not make the compiler reload them.
    double x = x_;
    const double step = step_;
    V2 y0 = hist_[0], y1 = hist_[1], y2 = hist_[2], y3 = hist_[3];
    V2 c0 = coef_[0], c1 = coef_[1], c2 = coef_[2];
    V2 last = lastSub_;
    // The sub-samples that differ from the one before.
    int subs[8];
    double deltas[16];
    int changes = 0;
    auto note = [&](int sub, V2 v) {
        if (v[0] != last[0] || v[1] != last[1]) {
            subs[changes] = sub;
            deltas[2 * changes] = v[0] - last[0];
            deltas[2 * changes + 1] = v[1] - last[1];
            ++changes;
            last = v;
        }
    };
    if (same_ >= 4 && flatUpdates_ != 0 && now_ + flatUpdates_ < nextEvent_) {
        // Flat: no generator falls due within the updates of this sample,
        // and c1 = c2 = 0, so every sub-sample is c0.
        for (int sub = 0; sub < 8; ++sub) {
            x += step;
            if (x >= 1) {
                x -= 1;
                ++now_;
            }
        }
        note(0, c0);
    } else {
        for (int sub = 0; sub < 8; ++sub) {
            x += step;
            while (x >= 1) {
                x -= 1;
                if (++now_ >= nextEvent_) RunEvents();
                // Once the last four sums are equal the coefficients stay as they are.
                if (same_ < 4) {
                    ++same_;
                    y0 = y1;
                    y1 = y2;
                    y2 = y3;
                    y3 = sum_;
                    c0 = y1 / 2 + (y0 + y2) / 4;
                    c1 = (y2 - y0) / 2;
                    c2 = (y3 - y1 - (y2 - y0)) / 4;
                }
            }
            note(sub, c2 * x * x + c1 * x + c0);
        }
    }
    x_ = x;
    hist_ = {y0, y1, y2, y3};
    coef_ = {c0, c1, c2};
    lastSub_ = last;

    V2* acc = accumulated_.data() + accumulatedAt_;
    if (changes) SpreadChanges(reinterpret_cast<double*>(acc), subs, deltas, changes);
    const V2 y = last * Spread.Whole - *acc;
    *acc = V2{0, 0};
    ++accumulatedAt_;
    Left = y[0];
    Right = y[1];
}

void THiFi::RemoveDC() {
    // Both sides at once, lane by lane.
    const V2 x = {Left, Right};
    V2 y = x;
    if (dcType_ == DCMovingAverage) {
        dcSum_ += x - dcHistory_[dcIndex_];
        dcHistory_[dcIndex_] = x;
        y = x - dcSum_ / 1024;
        dcIndex_ = (dcIndex_ + 1) & 1023;
    } else if (dcType_ == DCHighPass) {
        y = x - dcPrevX_ + dcCoef_ * dcPrevY_;
        dcPrevX_ = x;
        dcPrevY_ = y;
    }
    Left = y[0];
    Right = y[1];
}

}  // namespace brisko

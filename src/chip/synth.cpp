/*
 * Turns register frames into PCM with one of three engines and keeps time between chip ticks,
 * output samples and player interrupts. Configure normalizes the settings, derives timing and
 * tables from them, picks a render function and resets; Render then runs that function, which
 * calls back at the start of each interrupt so that the caller can load new frames. Frames go to
 * the chips of all engines, whichever is selected. Tick counts per sample and per interrupt are
 * held in 16.16 fixed point while rendering, and the position within an interrupt survives from
 * one Render call to the next.
 */
#include "chip/synth.h"

#include <algorithm>
#include <cmath>

namespace brisko {

namespace {

// num / den to the nearest integer, halves to the even neighbour (num >= 0).
uint64_t RoundHalfEven(uint64_t num, uint64_t den) {
    // Comparing twice the remainder with den avoids fractions: 5 / 2 is a tie and stays at the
    // even 2, while 7 / 2 goes from 3 up to 4. den must not be 0.
    uint64_t q = num / den;
    const uint64_t twice = 2 * (num % den);
    if (twice > den || (twice == den && (q & 1))) ++q;
    return q;
}

// Both sides' totals divided by a tick count, truncated toward zero, in one
// vector division: the quotient of integers below 2^31 by a count below
// 2^31 rounds to a double that stays on the same side of every integer, so
// truncating it gives the integer quotient exactly.
typedef double V2 __attribute__((vector_size(16)));
typedef int32_t V2i __attribute__((vector_size(8)));
inline void DivideByTicks(int32_t left, int32_t right, int32_t count, int32_t& ql, int32_t& qr) {
    const V2 q = V2{static_cast<double>(left), static_cast<double>(right)} / static_cast<double>(count);
    const V2i t = __builtin_convertvector(q, V2i);
    ql = t[0];
    qr = t[1];
}

// The accepted output rates; the last one is open to the HiFi engine alone.
constexpr std::array<int, 7> SampleRates = {11025, 22050, 44100, 48000, 88200, 96000, 192000};

}  // namespace

// Brings every field into a range the engines can run with, instead of reporting an error. An
// unknown engine becomes HiFi, and this is settled first because the permitted rates and sample
// widths depend on it.
TSynthSettings NormalizeSynthSettings(TSynthSettings s) {
    if (s.Engine != TRenderEngine::Quality && s.Engine != TRenderEngine::Performance) s.Engine = TRenderEngine::HiFi;
    const bool hifi = s.Engine == TRenderEngine::HiFi;
    // A rate outside the list becomes 44100, not the nearest listed one.
    if (std::find(SampleRates.begin(), SampleRates.end(), s.SampleRate) == SampleRates.end()) s.SampleRate = 44100;
    if (!hifi && s.SampleRate > 96000) s.SampleRate = 96000;
    if (hifi)
        s.SampleBits = (s.SampleBits == 24 || s.SampleBits == 32) ? s.SampleBits : 16;
    else
        s.SampleBits = s.SampleBits == 8 ? 8 : 16;
    s.Channels = s.Channels == 1 ? 1 : 2;
    s.ChipFreq = std::clamp(s.ChipFreq, MinChipFreq, MaxChipFreq);
    s.IntFreq = std::clamp(s.IntFreq, MinIntFreq, MaxIntFreq);
    s.NumChips = std::clamp(s.NumChips, 1, MaxChips);
    if (s.ChipType != TChipType::AY) s.ChipType = TChipType::YM;
    s.GlobalVolume = std::clamp(s.GlobalVolume, 0, GlobalVolumeMax);
    s.DCType = std::clamp(s.DCType, THiFi::DCOff, THiFi::DCHighPass);
    // Unlike the clamped fields, a cut-off on either side of the range falls back to the minimum.
    if (s.DCCutOff < THiFi::MinDCCutOff || s.DCCutOff > THiFi::MaxDCCutOff) s.DCCutOff = THiFi::MinDCCutOff;
    // Only the range is enforced here; the filter length that really applies is what SetLength
    // makes of it.
    s.FilterQ = std::clamp(s.FilterQ, TFirFilter::MinLength, TFirFilter::MaxLength);
    return s;
}

// Each factor is about five eighths of the largest sample of its width, for example 20479 against
// 32767. Any width other than 24 or 32 gets the 16-bit factor.
double HiFiScale(int bits) {
    switch (bits) {
        case 24: return 5242879.0;
        case 32: return 1342177279.0;
        default: return 20479.0;
    }
}

// The order matters: CalcTiming computes coefficients for the length set just before, and Reset
// needs both the tables for the chips' levels and ticksPerSample_ for the first sample. Reset also
// drops all sound state, so a full reconfiguration restarts the output, while the single setters
// below let it run on.
void TSynthesizer::Configure(const TSynthSettings& s) {
    set_ = NormalizeSynthSettings(s);
    fir_.SetLength(set_.FilterQ);
    CalcTiming();
    CalcTables();
    ConfigureHiFi();
    SelectRenderer();
    Reset();
}

void TSynthesizer::CalcTiming() {
    const uint64_t f = static_cast<uint64_t>(set_.ChipFreq);
    // A chip tick is 8 clock cycles, so the ticks per sample are ChipFreq / 8 / SampleRate, times
    // 65536 for the fraction. 1750000 Hz at 44100 gives 325079, about 4.96 ticks.
    ticksPerSample_ = static_cast<uint32_t>(RoundHalfEven(8192 * f, static_cast<uint64_t>(set_.SampleRate)));
    // IntFreq is in millihertz, hence the factor 1000. 1750000 Hz and 50000 give 4375 whole ticks.
    ticksPerInterrupt_ = static_cast<uint32_t>(RoundHalfEven(f * 1000, 8 * static_cast<uint64_t>(set_.IntFreq)));
    // With 0 ticks the loop of engine 0 would call the interrupt function over and over without
    // producing a sample.
    if (ticksPerInterrupt_ == 0) ticksPerInterrupt_ = 1;
    fir_.CalcCoefficients(set_.SampleRate, set_.ChipFreq);
}

// Must run after any change of pan, chip type or volume. Both table-driven engines cache levels
// taken from the tables, so the event-driven chips are given theirs anew and the cached
// performance levels are marked stale; the HiFi engine uses only the volume factor.
void TSynthesizer::CalcTables() {
    TMixSettings m;
    m.Pan = set_.Pan;
    m.ChipType = set_.ChipType;
    // The tables know 8 and 16 bits only, so the wider HiFi formats get the 16-bit ones.
    m.SampleBits = set_.SampleBits == 8 ? 8 : 16;
    m.Channels = set_.Channels;
    m.GlobalVolume = set_.GlobalVolume;
    tables_.Calc(m);
    hifiVolume_ = GlobalVolumeFactor(set_.GlobalVolume);
    for (TQualityChip& q : quality_) q.Retable(tables_, now_);
    performanceStale_.fill(true);
}

void TSynthesizer::ConfigureHiFi() {
    for (THiFi& h : hifi_) {
        h.Configure(set_.ChipType == TChipType::YM, set_.SampleRate, set_.DCType, set_.ChipFreq);
        h.SetDCCutOff(set_.DCCutOff);
        for (int c = 0; c < 3; ++c) h.SetPan(c, set_.Pan[static_cast<std::size_t>(c)] / 255.0);
    }
}

// Channel count, sample width and filtering are template arguments, so the sample loops hold no
// tests for them. The pointer must therefore be chosen again whenever one of these settings or the
// engine changes.
void TSynthesizer::SelectRenderer() {
    const bool mono = set_.Channels == 1;
    switch (set_.Engine) {
        case TRenderEngine::Quality:
            if (set_.Filtering)
                render_ = mono ? (set_.SampleBits == 8 ? &TSynthesizer::RenderQuality<1, 8, true>
                                                       : &TSynthesizer::RenderQuality<1, 16, true>)
                               : (set_.SampleBits == 8 ? &TSynthesizer::RenderQuality<2, 8, true>
                                                       : &TSynthesizer::RenderQuality<2, 16, true>);
            else
                render_ = mono ? (set_.SampleBits == 8 ? &TSynthesizer::RenderQuality<1, 8, false>
                                                       : &TSynthesizer::RenderQuality<1, 16, false>)
                               : (set_.SampleBits == 8 ? &TSynthesizer::RenderQuality<2, 8, false>
                                                       : &TSynthesizer::RenderQuality<2, 16, false>);
            break;
        case TRenderEngine::Performance:
            render_ = mono ? (set_.SampleBits == 8 ? &TSynthesizer::RenderPerformance<1, 8>
                                                   : &TSynthesizer::RenderPerformance<1, 16>)
                           : (set_.SampleBits == 8 ? &TSynthesizer::RenderPerformance<2, 8>
                                                   : &TSynthesizer::RenderPerformance<2, 16>);
            break;
        case TRenderEngine::HiFi:
            switch (set_.SampleBits) {
                case 24:
                    render_ = mono ? &TSynthesizer::RenderHiFi<1, 24> : &TSynthesizer::RenderHiFi<2, 24>;
                    break;
                case 32:
                    render_ = mono ? &TSynthesizer::RenderHiFi<1, 32> : &TSynthesizer::RenderHiFi<2, 32>;
                    break;
                default:
                    render_ = mono ? &TSynthesizer::RenderHiFi<1, 16> : &TSynthesizer::RenderHiFi<2, 16>;
                    break;
            }
            break;
    }
}

// An out-of-range value is refused and leaves everything as it was, whereas Configure would clamp
// it. The filter runs at the tick rate, so CalcTiming has to renew its coefficients as well.
bool TSynthesizer::SetChipFreq(int hz) {
    if (hz < MinChipFreq || hz > MaxChipFreq) return false;
    set_.ChipFreq = hz;
    CalcTiming();
    for (THiFi& h : hifi_) h.SetClock(hz);
    return true;
}

bool TSynthesizer::SetIntFreq(int millihertz) {
    if (millihertz < MinIntFreq || millihertz > MaxIntFreq) return false;
    set_.IntFreq = millihertz;
    const uint64_t f = static_cast<uint64_t>(set_.ChipFreq);
    // Only the interrupt length is derived again: neither the sample timing nor the filter depends
    // on the interrupt rate.
    ticksPerInterrupt_ = static_cast<uint32_t>(RoundHalfEven(f * 1000, 8 * static_cast<uint64_t>(millihertz)));
    if (ticksPerInterrupt_ == 0) ticksPerInterrupt_ = 1;
    return true;
}

// Goes through SetPan so that the tables and the HiFi chips both follow; an unknown index changes
// nothing.
void TSynthesizer::SetChannelsAllocation(int index) {
    if (index < 0 || index >= ChannelAllocationCount) return;
    const auto& a = ChannelAllocations()[static_cast<std::size_t>(index)];
    for (int c = 0; c < 3; ++c) SetPan(c, a.Pan[static_cast<std::size_t>(c)]);
}

// The position is clamped to 0..255, so 300 becomes 255, while a channel outside 0..2 is ignored.
// The HiFi chips hold their own pan as a fraction of 255 and are told separately from the tables.
void TSynthesizer::SetPan(int channel, int pan) {
    if (channel < 0 || channel > 2) return;
    set_.Pan[static_cast<std::size_t>(channel)] = static_cast<uint8_t>(std::clamp(pan, 0, 255));
    CalcTables();
    for (THiFi& h : hifi_) h.SetPan(channel, set_.Pan[static_cast<std::size_t>(channel)] / 255.0);
}

void TSynthesizer::SetGlobalVolume(int volume) {
    set_.GlobalVolume = std::clamp(volume, 0, GlobalVolumeMax);
    CalcTables();
}

void TSynthesizer::SetChipType(TChipType type) {
    set_.ChipType = type == TChipType::AY ? TChipType::AY : TChipType::YM;
    CalcTables();
    for (THiFi& h : hifi_) h.SetChipType(set_.ChipType == TChipType::YM);
}

void TSynthesizer::SetFilter(bool on, int length) {
    const int before = fir_.Length();
    // The length is set first because the filter may adjust the request; the comparison below has
    // to use the length it really took.
    fir_.SetLength(length);
    if (on == set_.Filtering && fir_.Length() == before) return;
    set_.Filtering = on;
    set_.FilterQ = fir_.Length();
    // A new length also means new coefficients, and the filter has lost its history by then.
    // Switching filtering on or off alone keeps the coefficients.
    if (fir_.Length() != before) fir_.CalcCoefficients(set_.SampleRate, set_.ChipFreq);
    SelectRenderer();
}

void TSynthesizer::SetDCFilter(int type, int cutOff) {
    set_.DCType = std::clamp(type, THiFi::DCOff, THiFi::DCHighPass);
    for (THiFi& h : hifi_) {
        h.SetDCType(set_.DCType);
        h.SetDCCutOff(cutOff);
    }
    // Stores the cut-off the chip reports, which need not be the one asked for; all chips were
    // given the same value, so the first stands for them.
    set_.DCCutOff = hifi_[0].DCCutOff();
}

// Puts the clock back to tick 0 and keeps the settings. now_ has to be cleared before the chips
// are reset, since the event-driven ones place their first steps relative to it.
void TSynthesizer::Reset() {
    now_ = 0;
    for (std::size_t c = 0; c < MaxChips; ++c) {
        chips_[c].ResetChip();
        quality_[c].Reset(now_, tables_);
        hifi_[c].Reset();
    }
    performanceStale_.fill(true);
    midInterrupt_ = false;
    interruptTicks_ = 0;
    ticksSinceSample_ = 0;
    // A full sample's worth of ticks must pass before the first sample falls due.
    sampleAccumulator_ = ticksPerSample_;
    totalLeft_ = totalRight_ = 0;
    lastLeft_ = lastRight_ = 0;
    fir_.Clear();
}

// The index is checked against MaxChips, not NumChips, so a chip that is not being mixed still
// follows its registers. For an invalid index the frame keeps its shape mark.
void TSynthesizer::LoadRegisters(int chip, TChipRegisters& frame) {
    if (chip < 0 || chip >= MaxChips) return;
    const std::size_t c = static_cast<std::size_t>(chip);
    // Every engine's chip takes the frame; the last consumes its mark.
    const bool shapeWritten = frame.EnvelopeShapeWritten;
    chips_[c].LoadRegisters(frame);
    performanceStale_[c] = true;
    frame.EnvelopeShapeWritten = shapeWritten;
    quality_[c].Load(frame, now_, tables_);
    frame.EnvelopeShapeWritten = shapeWritten;
    hifi_[c].TransferRegisters(frame);
}

// Returns the number of frames written, which is below `frames` only when onInterrupt returned
// false. The context is handed to the callback unchanged.
std::size_t TSynthesizer::Render(uint8_t* out, std::size_t frames, TInterruptFn onInterrupt, void* context) {
    return (this->*render_)(out, frames, onInterrupt, context);
}

void TSynthesizer::SyncFilterInput() {
    // The filter hears every change of the chips' levels: the events on
    // their ticks, and a new frame or new tables on the tick that follows.
    int32_t l = 0, r = 0;
    for (std::size_t c = 0; c < static_cast<std::size_t>(set_.NumChips); ++c) {
        l += quality_[c].Level()[0];
        r += quality_[c].Level()[1];
    }
    if (l != fir_.InputLeft() || r != fir_.InputRight()) fir_.Change(0, l - fir_.InputLeft(), r - fir_.InputRight());
}

template <bool Fir>
inline void TSynthesizer::RunEvents(int64_t now, int64_t end, int32_t& totalLeft, int32_t& totalRight) {
    // Handles the events of ticks now up to but not including end. The chips are worked through
    // one after another, so with two of them the filter can receive changes out of time order.
    for (std::size_t c = 0; c < static_cast<std::size_t>(set_.NumChips); ++c) {
        TQualityChip& q = quality_[c];
        // With the filter, only the level differences are recorded, each at its offset from now,
        // and the totals are left alone: the filter adds its own results afterwards.
        if constexpr (Fir) {
            while (q.NextEvent() < end) {
                const int64_t at = q.NextEvent();
                const TQualityChip::TLevel before = q.Level();
                q.RunEvent(tables_);
                const int32_t dl = q.Level()[0] - before[0], dr = q.Level()[1] - before[1];
                if (dl | dr) fir_.Change(static_cast<uint32_t>(at - now), dl, dr);
            }
        } else {
            // Without it, each level is weighted by the ticks it holds. A level of 100 for 3 ticks
            // and then 40 for 2 adds 100 x 3 + 40 x 2 = 380, and the caller's division by 5 gives
            // 76.
            int64_t t = now;
            while (q.NextEvent() < end) {
                const int32_t n = static_cast<int32_t>(q.NextEvent() - t);
                totalLeft += q.Level()[0] * n;
                totalRight += q.Level()[1] * n;
                t = q.NextEvent();
                q.RunEvent(tables_);
            }
            const int32_t n = static_cast<int32_t>(end - t);
            totalLeft += q.Level()[0] * n;
            totalRight += q.Level()[1] * n;
        }
    }
}

template <int Channels, int Bits, bool Fir>
std::size_t TSynthesizer::RenderQuality(uint8_t* out, std::size_t frames, TInterruptFn fn, void* ctx) {
    // Levels are clamped as signed values and shifted only afterwards, so the 8-bit range
    // -128..127 becomes 0..255.
    constexpr int32_t Lo = Bits == 8 ? -128 : -32768;
    constexpr int32_t Hi = Bits == 8 ? 127 : 32767;
    constexpr int32_t Offset = Bits == 8 ? 128 : 0;
    const uint64_t target = static_cast<uint64_t>(ticksPerInterrupt_) << 16;
    const int64_t tps = ticksPerSample_;
    const std::size_t chips = static_cast<std::size_t>(set_.NumChips);
    // Whole quiet samples need a tick each at least.
    const bool quietSamples = ticksPerSample_ >= 2 * TickOne;
    // Samples are staged in a local array and stored in bursts: stores
    // into the caller's bytes could alias every member and make the loop
    // reload its state after each one.
    constexpr std::size_t StageSize = 64;
    std::array<std::array<int32_t, 2>, StageSize> stage;
    std::size_t staged = 0;
    uint8_t* p = out;
    auto flush = [&] {
        for (std::size_t i = 0; i < staged; ++i) {
            p = StorePcm(p, stage[i][0], Bits);
            if constexpr (Channels == 2) p = StorePcm(p, stage[i][1], Bits);
        }
        staged = 0;
    };
    // The first event of any chip, and the sum of their levels.
    int64_t next;
    int32_t levelL, levelR;
    // Must be repeated after anything that can move the chips, namely the interrupt callback and
    // RunEvents; otherwise the loop would use outdated levels or run past an event.
    auto survey = [&] {
        next = TQualityChip::Never;
        levelL = levelR = 0;
        for (std::size_t c = 0; c < chips; ++c) {
            next = std::min(next, quality_[c].NextEvent());
            levelL += quality_[c].Level()[0];
            levelR += quality_[c].Level()[1];
        }
    };
    std::size_t produced = 0;
    while (produced < frames) {
        if (!midInterrupt_) {
            // The callback comes before the first tick of its interrupt and may load frames, so
            // filter input and levels are taken after it. When it returns false, midInterrupt_
            // stays false and the next Render asks again.
            if (!fn(ctx)) break;
            midInterrupt_ = true;
        }
        if constexpr (Fir) SyncFilterInput();
        survey();
        // acc is the 16.16 number of ticks the current sample spans, since the whole ticks already
        // gathered for it. These locals are written back once the interrupt or the buffer ends.
        int64_t now = now_, acc = sampleAccumulator_;
        uint32_t since = ticksSinceSample_;
        int32_t totalL = totalLeft_, totalR = totalRight_, lastL = lastLeft_, lastR = lastRight_;
        const uint64_t ticksLeft = (target - interruptTicks_ + TickOne - 1) >> 16;
        const int64_t interruptEnd = now + static_cast<int64_t>(ticksLeft);
        while (produced < frames && now < interruptEnd) {
            // The shortcut starts only on a sample boundary, because a partly gathered sample
            // already has ticks in the totals.
            if (since == 0 && quietSamples && (!Fir || fir_.Steady())) {
                // Whole samples before anything heard changes: each is the
                // level that holds (through the filter, its steady result;
                // the filter has the chips' levels, SyncFilterInput and the
                // events saw to that).
                const int64_t quiet = std::min(next, interruptEnd);
                if ((acc >> 16) <= quiet - now) {
                    const int32_t l = Fir ? fir_.SteadyLeft() : levelL, r = Fir ? fir_.SteadyRight() : levelR;
                    const int32_t vl = std::clamp(l, Lo, Hi) + Offset, vr = std::clamp(r, Lo, Hi) + Offset;
                    const int64_t start = now;
                    do {
                        // The fraction left over is carried into the next sample, so the rate is
                        // right on average. With tps = 325079 the first sample takes 4 ticks and
                        // leaves 62935; the next has 388014 and takes 5.
                        const int64_t count = acc >> 16;
                        stage[staged] = {vl, vr};
                        if (++staged == StageSize) flush();
                        acc += tps - (count << 16);
                        now += count;
                        ++produced;
                    } while (produced < frames && (acc >> 16) <= quiet - now);
                    lastL = l;
                    lastR = r;
                    // No results were summed, but the filter's clock must still advance, as later
                    // changes are placed relative to it.
                    if constexpr (Fir) fir_.Skip(static_cast<uint32_t>(now - start));
                    continue;
                }
            }
            if constexpr (Fir) {
                if (since == 0 && quietSamples) {
                    // A span of whole samples at once: their ticks, the
                    // chips' events within them, then the filter's results.
                    std::array<uint32_t, StageSize> ends;
                    std::array<std::array<int32_t, 2>, StageSize> sums;
                    // k stays within the free places of the stage, so the results below cannot
                    // overrun it; a full stage is flushed at once, which leaves room for at least
                    // one.
                    const std::size_t room = std::min(StageSize - staged, frames - produced);
                    const int64_t limit = std::min<int64_t>(interruptEnd - now, TFirFilter::MaxRun);
                    std::size_t k = 0;
                    int64_t a = acc, span = 0;
                    // Cuts samples until the next would cross the interrupt's end or the filter's
                    // longest run. If not even one fits, k is 0 and the tick-wise path below takes
                    // over.
                    while (k < room && span + (a >> 16) <= limit) {
                        const int64_t count = a >> 16;
                        span += count;
                        ends[k++] = static_cast<uint32_t>(span);
                        a += tps - (count << 16);
                    }
                    if (k > 0) {
                        const int64_t t = now + span;
                        // The events have to be in the filter before SumRuns covers their ticks.
                        if (next < t) {
                            RunEvents<true>(now, t, totalL, totalR);
                            survey();
                        }
                        fir_.SumRuns(ends.data(), k, sums.data());
                        for (std::size_t i = 0; i < k; ++i) {
                            // The ends are cumulative, so a sample's own tick count is the
                            // difference from its predecessor: ends of 4, 9 and 14 mean 4, 5 and 5
                            // ticks.
                            const int32_t count = static_cast<int32_t>(ends[i] - (i ? ends[i - 1] : 0));
                            DivideByTicks(sums[i][0], sums[i][1], count, lastL, lastR);
                            stage[staged++] = {std::clamp(lastL, Lo, Hi) + Offset, std::clamp(lastR, Lo, Hi) + Offset};
                        }
                        if (staged == StageSize) flush();
                        produced += k;
                        acc = a;
                        now = t;
                        continue;
                    }
                }
            }
            // The ticks before the next sample falls due or the interrupt ends.
            const int64_t toSample = (acc >> 16) - static_cast<int64_t>(since);
            // At least one tick is taken even when the sample is already due, so the loop moves
            // on.
            int64_t end = now + (toSample > 1 ? toSample : 1);
            if (end > interruptEnd) end = interruptEnd;
            // The filter sums at most MaxRun ticks per call; a longer sample is gathered in
            // several rounds through the totals.
            if (end - now > static_cast<int64_t>(TFirFilter::MaxRun)) end = now + TFirFilter::MaxRun;
            const uint32_t ticks = static_cast<uint32_t>(end - now);
            if (next < end) {
                RunEvents<Fir>(now, end, totalL, totalR);
                survey();
            } else if constexpr (!Fir) {
                totalL += levelL * static_cast<int32_t>(ticks);
                totalR += levelR * static_cast<int32_t>(ticks);
            }
            if constexpr (Fir) fir_.Sum(ticks, totalL, totalR);
            now = end;
            since += ticks;
            // More than one sample falls due per tick only when the output
            // rate is above the tick rate; those repeat the last value.
            while (produced < frames && static_cast<int64_t>(since) >= (acc >> 16)) {
                const int32_t count = static_cast<int32_t>(since);
                // A repeated sample has no ticks of its own, and the test keeps its zero count out
                // of the division. With acc at 65536 and tps at 32768, one tick gives an averaged
                // sample and one repeat.
                if (count > 0) {
                    DivideByTicks(totalL, totalR, count, lastL, lastR);
                }
                stage[staged] = {std::clamp(lastL, Lo, Hi) + Offset, std::clamp(lastR, Lo, Hi) + Offset};
                if (++staged == StageSize) flush();
                acc += tps - (static_cast<int64_t>(count) << 16);
                since = 0;
                totalL = totalR = 0;
                ++produced;
            }
        }
        flush();
        interruptTicks_ += static_cast<uint64_t>(now - now_) << 16;
        now_ = now;
        sampleAccumulator_ = acc;
        ticksSinceSample_ = since;
        totalLeft_ = totalL;
        totalRight_ = totalR;
        lastLeft_ = lastL;
        lastRight_ = lastR;
        // Filling the buffer can stop the loop in the middle of an interrupt; midInterrupt_ then
        // stays set and the next call goes on without a new callback.
        if (interruptTicks_ >= target) {
            interruptTicks_ -= target;
            midInterrupt_ = false;
        }
    }
    return produced;
}

// Works out the levels for both noise outputs in one go, so that a change of the noise alone only
// selects the other pair.
void TSynthesizer::CalcPerformanceLevels(std::size_t chip) {
    const TSoundChip& s = chips_[chip];
    int32_t l0 = 0, r0 = 0, l1 = 0, r1 = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        // The tables have 32 steps, and a fixed amplitude uses the odd ones: 7 reads entry 15.
        const std::size_t index = s.FixedAmp[c] ? 2u * (s.Regs.R[8 + c] & 15u) + 1u : (s.EnvLevel & 31u);
        const int32_t tl = tables_.Table[c][0][index], tr = tables_.Table[c][1][index];
        // Sounding with noise output 1, and with 0.
        const uint32_t v1 = s.ToneOut[c] | !s.ToneOn[c];
        // Negating 1 gives a mask of all ones and negating 0 an empty one, which adds or drops the
        // level without a branch. A tone that is switched off counts as 1, and with noise output 0
        // the channel sounds only if its noise is off too.
        const int32_t m1 = -static_cast<int32_t>(v1), m0 = -static_cast<int32_t>(v1 & !s.NoiseOn[c]);
        l1 += tl & m1;
        r1 += tr & m1;
        l0 += tl & m0;
        r0 += tr & m0;
    }
    performanceLevels_[chip] = {{{l0, r0}, {l1, r1}}};
    performanceStale_[chip] = false;
}

template <int Channels, int Bits>
std::size_t TSynthesizer::RenderPerformance(uint8_t* out, std::size_t frames, TInterruptFn fn, void* ctx) {
    // The chip count becomes a template argument as well, so the loop over the chips has a fixed
    // length.
    return set_.NumChips == 1 ? RenderPerformanceOf<Channels, Bits, 1>(out, frames, fn, ctx)
                              : RenderPerformanceOf<Channels, Bits, 2>(out, frames, fn, ctx);
}

template <int Channels, int Bits, std::size_t Chips>
std::size_t TSynthesizer::RenderPerformanceOf(uint8_t* out, std::size_t frames, TInterruptFn fn, void* ctx) {
    // 8-bit samples are unsigned around 128, so the sum starts there. Only the upper end is
    // clamped below.
    constexpr int32_t Start = Bits == 8 ? 128 : 0;
    constexpr int32_t Hi = Bits == 8 ? 255 : 32767;
    const uint64_t target = static_cast<uint64_t>(ticksPerInterrupt_) << 16;
    const uint32_t tps = ticksPerSample_;
    // Staged as in engine 0, so that the stores into the caller's bytes do
    // not make the loop reload the chips.
    constexpr std::size_t StageSize = 64;
    std::array<std::array<int32_t, 2>, StageSize> stage;
    std::size_t staged = 0;
    uint8_t* p = out;
    auto flush = [&] {
        for (std::size_t i = 0; i < staged; ++i) {
            p = StorePcm(p, stage[i][0], Bits);
            if constexpr (Channels == 2) p = StorePcm(p, stage[i][1], Bits);
        }
        staged = 0;
    };
    std::size_t produced = 0;
    while (produced < frames) {
        if (!midInterrupt_) {
            if (!fn(ctx)) break;
            midInterrupt_ = true;
        }
        uint64_t ticks = interruptTicks_;
        while (produced < frames) {
            int32_t l = Start, r = Start;
            for (std::size_t c = 0; c < Chips; ++c) {
                TSoundChip& s = chips_[c];
                // Advance must stand first: if the stale flag were tested before it, the short
                // circuit would skip the chip's ticks for this sample. The whole sample is one
                // step, and the level reached at its end is used without averaging.
                if (s.Advance(tps) || performanceStale_[c]) CalcPerformanceLevels(c);
                const TQualityChip::TLevel& level = performanceLevels_[c][s.NoiseOut()];
                l += level[0];
                r += level[1];
            }
            stage[staged] = {std::min(l, Hi), std::min(r, Hi)};
            if (++staged == StageSize) flush();
            ++produced;
            // The excess counts towards the next interrupt, so the tempo
            // does not drift.
            ticks += tps;
            // Interrupts end on sample boundaries here. With 4375 ticks per interrupt and tps =
            // 325079, the first one takes 883 samples and carries 324757 over, so the second takes
            // 882.
            if (ticks >= target) {
                ticks -= target;
                midInterrupt_ = false;
                break;
            }
        }
        interruptTicks_ = ticks;
        flush();
    }
    return produced;
}

template <int Channels, int Bits>
std::size_t TSynthesizer::RenderHiFi(uint8_t* out, std::size_t frames, TInterruptFn fn, void* ctx) {
    const double scale = HiFiScale(Bits);
    const std::size_t chips = static_cast<std::size_t>(set_.NumChips);
    const uint64_t target = static_cast<uint64_t>(ticksPerInterrupt_) << 16;
    const V2 volume = {hifiVolume_, hifiVolume_};
    // Staged as in engine 0, so that the stores into the caller's bytes do
    // not make the loop reload the chips.
    constexpr std::size_t StageSize = 64;
    std::array<std::array<int32_t, 2>, StageSize> stage;
    std::size_t staged = 0;
    uint8_t* p = out;
    auto flush = [&] {
        for (std::size_t i = 0; i < staged; ++i) {
            p = StorePcm(p, stage[i][0], Bits);
            if constexpr (Channels == 2) p = StorePcm(p, stage[i][1], Bits);
        }
        staged = 0;
    };
    std::size_t produced = 0;
    while (produced < frames) {
        if (!midInterrupt_) {
            if (!fn(ctx)) break;
            midInterrupt_ = true;
        }
        uint64_t ticks = interruptTicks_;
        while (produced < frames) {
            V2 v = {0, 0};
            for (std::size_t c = 0; c < chips; ++c) {
                THiFi& h = hifi_[c];
                // Process makes the chip's next sample and RemoveDC then works on it, so Left and
                // Right are read after both.
                h.Process();
                h.RemoveDC();
                v += V2{h.Left, h.Right};
            }
            v *= volume;
            if constexpr (Channels == 1) {
                // Each side is limited before the average. With one side at twice HiFiLimit and
                // the other at 0, the result is half of HiFiLimit; averaging first would give the
                // full limit.
                const double l = std::min(std::max(v[0], -HiFiLimit), HiFiLimit);
                const double r = std::min(std::max(v[1], -HiFiLimit), HiFiLimit);
                stage[staged] = {HiFiToPcm((l + r) / 2, scale), 0};
            } else {
                stage[staged] = {HiFiToPcm(v[0], scale), HiFiToPcm(v[1], scale)};  // which clamps
            }
            if (++staged == StageSize) flush();
            ++produced;
            // The excess counts towards the next interrupt, so the tempo
            // does not drift.
            ticks += ticksPerSample_;
            // The ticks only time the interrupts in this engine; Process is not given them.
            if (ticks >= target) {
                ticks -= target;
                midInterrupt_ = false;
                break;
            }
        }
        interruptTicks_ = ticks;
        flush();
    }
    return produced;
}

}  // namespace brisko

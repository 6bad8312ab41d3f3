#pragma once
// The Hi-Fi chip model: one AY/YM chip emulated at the chip-update rate,
// interpolated to 8 sub-samples per output sample and brought down to the
// output rate by a band-limited FIR, with a choice of DC filters. One
// instance per chip; each call of Process gives one stereo sample (nominally
// -1..1 per side).
#include <array>
#include <cstdint>
#include <utility>

#include "chip/registers.h"

namespace brisko {

class THiFi {
    // A left/right pair of doubles in one vector register: both sides run the
    // same arithmetic, lane by lane.
    typedef double V2 __attribute__((vector_size(16)));

public:
    static constexpr int DCOff = 0;
    static constexpr int DCMovingAverage = 1;  // "Hi-Fi"
    static constexpr int DCHighPass = 2;       // "Dorvel"
    static constexpr int MinDCCutOff = 3;
    static constexpr int MaxDCCutOff = 10;

    // A YM at 1.75 MHz for 44100 Hz, the moving-average DC filter, channels
    // placed A left, B centre, C right.
    THiFi();

    void Configure(bool isYM, int sampleRate, int dcType, int clock);
    // 3..10; other values are ignored.
    void SetDCCutOff(int cutOff);
    void Reset();
    void SetChipType(bool isYM);
    void SetClock(int clock);
    void SetDCType(int dcType);
    // pan 0 (left) .. 1 (right).
    void SetPan(int channel, double pan, bool equalPower = false);

    void SetTone(int channel, int period);
    void SetNoise(int period);
    void SetMixer(int channel, bool toneOff, bool noiseOff, bool envelopeOn);
    void SetVolume(int channel, int volume);
    void SetEnvelopePeriod(int period);
    void SetEnvelopeShape(int shape);

    // Takes one player tick's frame; the envelope restarts only when the tick
    // wrote a shape, and the frame's mark of that write is consumed.
    void TransferRegisters(TChipRegisters& frame);

    // One output sample into Left/Right; RemoveDC then filters them.
    void Process();
    void RemoveDC();

    double Left = 0;
    double Right = 0;

    int DCCutOff() const { return dcCutOff_; }
    int DCType() const { return dcType_; }
    // The generators as they stand after the last chip update.
    int EnvelopeLevel() const { return EnvelopeNow().second; }
    int EnvelopeSegment() const { return EnvelopeNow().first; }
    uint32_t NoiseRegister() const;

private:

    static constexpr uint64_t Never = UINT64_MAX;

    // The generators that fall due on update now_ act; the channel sums are
    // formed again.
    void RunEvents();
    // Noise that cannot change the sound and an envelope nobody plays (or
    // one that holds) are not stepped as they go, but caught up to update t
    // when they matter again.
    void CatchUpNoise(uint64_t t);
    void CatchUpEnvelope(uint64_t t);
    // The next noise step that flips the noise bit (or the 16th step).
    void ScheduleNoise();
    uint64_t NoiseSpan() const { return noisePeriod_ ? 2 * static_cast<uint64_t>(noisePeriod_) : 1; }
    // Segment and level, caught up.
    std::pair<int, int> EnvelopeNow() const;
    void Reschedule() {
        nextEvent_ = now_ + 1;
        dirty_ = true;
    }
    static uint64_t Due(uint64_t start, uint64_t period, uint64_t now) {
        return start + period > now ? start + period : now + 1;
    }
    void CalcGainTables();

    // Output rate, DC filter and its state.
    int sampleRate_ = 44100;
    int clock_ = 1750000;
    int dcType_ = DCMovingAverage;
    int dcCutOff_ = MinDCCutOff;
    double dcCoef_ = 0;
    V2 dcPrevX_{}, dcPrevY_{};  // left, right
    std::array<V2, 1024> dcHistory_{};
    V2 dcSum_{};
    std::size_t dcIndex_ = 0;

    struct TChannel {
        int TonePeriod = 1;
        // The update on which the counter was last 0, and the one on which
        // it reaches the period.
        uint64_t ToneStart = 0;
        uint64_t ToneDue = 1;
        int ToneBit = 0;
        bool ToneOff = false;
        bool NoiseOff = false;
        bool EnvelopeOn = false;
        int Volume = 0;
        double PanLeft = 0;
        double PanRight = 0;
        // Level table times the pan gains (left, right), per level index.
        std::array<V2, 32> Gain{};
    };
    std::array<TChannel, 3> ch_;
    // Runs the flips of a tone that fell due up to update t.
    static void CatchUpTone(TChannel& c, uint64_t t);

    int noisePeriod_ = 0;
    uint64_t noiseStart_ = 0, noiseDue_ = 1;
    uint32_t noiseReg_ = 1;
    int noiseBit_ = 1;
    // The sums for noise bit 0 and 1 differ; the update of the next step
    // that flips the bit, and how many steps that is.
    bool noiseMatters_ = false;
    uint64_t noiseEvent_ = Never;
    uint32_t noiseEventSteps_ = 0;

    int envPeriod_ = 1;
    uint64_t envStart_ = 0, envDue_ = 1;
    int envShape_ = 0;
    int envSegment_ = 0;
    int envLevel_ = 0;

    bool isYM_ = true;
    const std::array<double, 32>* levels_ = nullptr;

    double step_ = 0;
    double x_ = 0;
    uint64_t flatUpdates_ = 0;  // the most updates one call makes (0: step of 1 or more)

    // Chip updates are counted; a generator acts only on the update its
    // counter falls due, and in between the channel sums stay as they are.
    uint64_t now_ = 0;
    uint64_t nextEvent_ = 1;
    uint64_t otherDue_ = 1;  // the first of the tone and envelope updates
    V2 sum_{};
    // The channel sums with the noise bit 0 and 1, and whether a register
    // change asks for them to be formed again.
    std::array<V2, 2> byNoise_{};
    bool dirty_ = true;
    // How many of the last four sums equal the current one (4: the
    // interpolation is flat and need not be recomputed).
    int same_ = 0;

    // Last four channel sums (oldest first) and the interpolation
    // coefficients c0, c1, c2, each a left/right pair.
    std::array<V2, 4> hist_{};
    std::array<V2, 3> coef_{};

    // The decimation FIR over the last 192 sub-samples is their whole
    // weight times the newest, less, for every change between two
    // sub-samples in the window, the change times the weight of the values
    // before it. Most of the time the window holds long runs of equal
    // values, so each change is spread over the 24 outputs it reaches as it
    // is made: accumulated_[accumulatedAt_ + q] collects what output q
    // calls from now loses.
    static constexpr std::size_t Reach = 24;
    static constexpr std::size_t AccumulatedSize = 256;
    alignas(64) std::array<V2, AccumulatedSize> accumulated_{};
    std::size_t accumulatedAt_ = 0;
    V2 lastSub_{};  // the newest sub-sample
};

}  // namespace brisko

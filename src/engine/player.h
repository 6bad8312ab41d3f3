#pragma once
// The pattern interpreter: steps a module through its order list one player
// tick (one chip interrupt) at a time and computes each tick's register frame.
//
// All state lives in a TPlayer object: it holds the players of both chips of
// a TurboSound set and the current selection (module and chip). Callers keep
// the select-then-call protocol: SelectModule, then any of the operations,
// which act on the selected module and chip. Several TPlayer objects may run
// at once (an export while the desktop program plays).
#include <array>
#include <cstdint>

#include "chip/registers.h"
#include "model/module.h"

namespace brisko {

// Results of PatternTick and ModuleTick.
inline constexpr int TickNoLine = 0;       // the counter ran, no line decoded
inline constexpr int TickLineDecoded = 1;  // a line was decoded
inline constexpr int TickPatternEnd = 2;   // PatternTick: pattern exhausted, no frame computed
inline constexpr int TickNextPosition = 2; // ModuleTick: moved on to the next position
inline constexpr int TickSongEnd = 3;      // ModuleTick: wrapped to the loop, or no positions

// More ticks than the longest possible pass through a song (256 positions of
// 256 lines at speed 255): loops that step through a song stop there rather
// than hang on a module the interpreter cannot step through.
inline constexpr int64_t MaxSongTicks = int64_t{MaxPositions} * MaxPatternLength * 256;

inline constexpr int ToneSlideGlissando = 0;
inline constexpr int ToneSlidePortamento = 1;

struct TChannelPlayer {
    uint8_t SamplePos = 0;
    uint8_t PrevSamplePos = 0;  // sample tick used on the last computed tick (display)
    uint8_t OrnamentPos = 0;
    bool SoundOn = false;
    uint8_t SlideToNote = 0;
    uint8_t Note = 0;
    uint8_t ToneSlideDelay = 0;
    uint8_t ToneSlideCount = 0;  // 0: no slide running
    int16_t ToneSlideStep = 0;
    int16_t ToneDelta = 0;       // portamento: target period minus start period
    int32_t ToneSlideType = ToneSlideGlissando;
    int16_t CurToneSliding = 0;
    uint8_t OnOffDelay = 0;      // vibrato: ticks of sound
    uint8_t OffOnDelay = 0;      // vibrato: ticks of silence
    uint8_t CurOnOff = 0;        // 0: no vibrato
    int16_t Tone = 0;            // output: tone period of the tick
    int16_t ToneAccumulator = 0;
    uint8_t Amplitude = 0;       // output: amplitude register value (bit 4 = envelope)
    int8_t CurAmpSliding = 0;    // -15..15
    int8_t CurEnvSliding = 0;
    uint8_t CurNoiseSliding = 0;
    friend bool operator==(const TChannelPlayer&, const TChannelPlayer&) = default;
};

struct TChipPlayer {
    int32_t CurrentPosition = 0;
    int32_t CurrentPattern = 0;  // TestLinePattern (-1): test mode
    int32_t CurrentLine = 0;     // next line to decode
    int16_t EnvBase = 0;
    std::array<TChannelPlayer, 3> Chan{};
    uint8_t Delay = 3;           // ticks per line
    uint8_t DelayCounter = 1;    // ticks left before the next line
    int16_t CurEnvSlide = 0;
    uint8_t CurEnvDelay = 0;
    uint8_t EnvDelay = 0;
    int16_t EnvSlideAdd = 0;
    int8_t AddToEnv = 0;         // this tick's sum of sample envelope shifts
    uint8_t NoiseBase = 0;
    uint8_t AddToNoise = 0;      // kept across ticks until a sample sets it again
    int32_t IntCnt = 0;          // ticks computed since InitPlayer
    // The chip's register frame, written by every computed tick.
    TChipRegisters Regs;

    // The line being played (CurrentLine - 1), as the position display shows it.
    int PlayingLine() const { return CurrentLine - 1; }
    friend bool operator==(const TChipPlayer&, const TChipPlayer&) = default;
};

class TPlayer {
public:
    static constexpr int MaxChips = 2;

    // Makes `module` and `chip` (1 or 2) current for the calls that follow.
    void SelectModule(TModule& module, int chip);
    TModule* Module() const { return module_; }
    int ChipNumber() const { return chip_ + 1; }

    // The selected chip's player, or chip 1 or 2's.
    TChipPlayer& Chip() { return chips_[static_cast<std::size_t>(chip_)]; }
    const TChipPlayer& Chip() const { return chips_[static_cast<std::size_t>(chip_)]; }
    TChipPlayer& Chip(int chip) { return chips_[ChipIndex(chip)]; }
    const TChipPlayer& Chip(int chip) const { return chips_[ChipIndex(chip)]; }
    TChipRegisters& Registers(int chip) { return Chip(chip).Regs; }

    // The chip channel (0..2) on which the test line sounds.
    int TestLineChannel = 1;
    // Line hold for audition: while set, the delay counter stays where it is
    // and the current line sounds on. Playback control sets it only while
    // playback runs.
    bool LineHold = false;

    // Resets the chip's interpreter state and register frame; with
    // `resetInstruments` also the module's current sample, ornament,
    // volume and envelope switch of every channel. Position, pattern and
    // speed are left to the caller.
    void InitPlayer(bool resetInstruments);
    void SetSpeed(int speed);
    void SetLine(int line);
    void SetPattern(int pattern);
    // Nothing when the position is not in the order list.
    void SetPosition(int position);

    int PatternTick();
    int ModuleTick();
    // Jumps to the start of the next position (pattern play mode moving on)
    // and runs PatternTick. At the last position the same pattern starts
    // again, unless `looping`, which goes to the loop position.
    int NextPosition(bool looping);
    void DecodeChannelLine(int channel);

    // Runs the samples, ornaments and effects of the three channels for one
    // tick and writes the register frame (frame.cpp).
    void ComputeFrame();
    void ComputeChannel(int channel, uint8_t& mixer);

    // Lines of a pattern of the selected module as played (an absent one
    // plays as 64 empty lines).
    int PatternLength(int pattern) const;

private:
    static std::size_t ChipIndex(int chip) { return chip == 2 ? 1 : 0; }
    const TPatternLine& LineAt(int pattern, int line) const;

    TModule* module_ = nullptr;
    int chip_ = 0;
    std::array<TChipPlayer, MaxChips> chips_{};
};

}  // namespace brisko

#pragma once
// The in-memory module: order list, 85 patterns of three channels,
// 31 samples, 15 ornaments, plus the per-channel running state the
// interpreter keeps in the module so each chip of a pair has its own.
#include <array>
#include <cstdint>
#include <string>

#include "model/settings.h"
#include "model/slots.h"

namespace brisko {

inline constexpr int MaxPositions = 256;
inline constexpr int MaxPatternNumber = 84;
inline constexpr int TestLinePattern = -1;
inline constexpr int MaxPatternLength = 256;
inline constexpr int DefaultPatternLength = 64;
inline constexpr int MaxSampleNumber = 31;
inline constexpr int PreviewSample = 32;
inline constexpr int MaxSampleLength = 64;
inline constexpr int MaxOrnamentNumber = 15;
inline constexpr int PreviewOrnament = 16;
inline constexpr int MaxOrnamentLength = 255;
inline constexpr int NoteCount = 96;

inline constexpr int8_t NoNote = -1;
inline constexpr int8_t NoteRelease = -2;

struct TChannelLine {
    int8_t Note = NoNote;
    uint8_t Sample = 0;
    uint8_t Ornament = 0;
    uint8_t Volume = 0;
    uint8_t EnvelopeType = 0;
    uint8_t Command = 0;
    uint8_t CommandDelay = 0;
    uint8_t CommandParam = 0;
    friend bool operator==(const TChannelLine&, const TChannelLine&) = default;
};

struct TPatternLine {
    uint8_t Noise = 0;
    uint16_t Envelope = 0;
    std::array<TChannelLine, 3> Channel{};
    friend bool operator==(const TPatternLine&, const TPatternLine&) = default;
};

struct TPattern {
    int32_t Length = DefaultPatternLength;
    std::array<TPatternLine, MaxPatternLength> Items{};
    friend bool operator==(const TPattern&, const TPattern&) = default;
};

struct TSampleTick {
    int16_t ToneShift = 0;
    bool ToneAccumulation = false;
    uint8_t Amplitude = 0;
    bool AmplitudeSliding = false;
    bool AmplitudeSlideUp = false;
    bool EnvelopeEnabled = false;
    bool EnvNoiseAccumulation = false;
    int8_t EnvNoiseShift = 0;
    bool MixerTone = false;
    bool MixerNoise = false;
    friend bool operator==(const TSampleTick&, const TSampleTick&) = default;
};

struct TSample {
    uint8_t Length = 1;
    uint8_t Loop = 0;
    bool Enabled = true;
    std::array<TSampleTick, MaxSampleLength> Items{};
    friend bool operator==(const TSample&, const TSample&) = default;
};

struct TOrnament {
    std::array<int8_t, MaxOrnamentLength> Items{};
    int32_t Length = 1;
    int32_t Loop = 0;
    friend bool operator==(const TOrnament&, const TOrnament&) = default;
};

struct TChannelState {
    uint8_t AllowTone = 1;
    uint8_t AllowNoise = 1;
    uint8_t AllowEnvelope = 1;
    uint8_t EnvelopeOn = 0;
    uint8_t CurOrnament = 0;
    uint8_t CurSample = 1;
    uint8_t CurVolume = 15;
    friend bool operator==(const TChannelState&, const TChannelState&) = default;
};

struct TPositionList {
    std::array<int32_t, MaxPositions> Value{};
    std::array<int32_t, MaxPositions> Colors{};
    int32_t Length = 0;
    int32_t Loop = 0;
    friend bool operator==(const TPositionList&, const TPositionList&) = default;
};

struct TModule {
    int32_t ChipFreq = 1750000;
    int32_t IntFreq = 48828;
    std::string Title;
    std::string Author;
    std::string Info;
    bool ShowInfo = false;
    uint8_t NoteTable = 2;
    uint8_t Speed = 3;
    TPositionList Positions;
    SlotArray<TSample, 1, PreviewSample> Samples;
    SlotArray<TOrnament, 0, PreviewOrnament> Ornaments;
    SlotArray<TPattern, TestLinePattern, MaxPatternNumber> Patterns;
    int32_t FeaturesLevel = 1;
    bool NativeHeader = true;
    std::array<TChannelState, 3> ChannelState{};

    // Equality of the music and its settings (the running channel state is
    // not part of a module's content).
    bool sameContent(const TModule& o) const;
};

// A module with the configured defaults: no positions, no instruments, no
// song patterns, and the test-line pattern.
TModule NewModule(const TCoreSettings& settings = {});

// A 64-line pattern, every line empty.
TPattern NewPattern();

// Creates pattern n when it is absent; returns it either way.
TPattern& EnsurePattern(TModule& m, int n);

// The test-line pattern as a new module holds it.
TPattern NewTestLinePattern();

// Name of a note 0..95 ("C-1".."B-8"), "---" for no note, "R--" for release.
std::string NoteName(int note);

}  // namespace brisko

#pragma once
// The five note tables (tone periods for notes 0..95) and the chip clock and
// interrupt rate presets.
#include <array>
#include <cstdint>
#include <string_view>

namespace brisko {

struct TModule;

inline constexpr int NoteTableCount = 5;
using TNoteTable = std::array<uint16_t, 96>;

// Table number above 4 behaves as 4.
const TNoteTable& NoteTableOf(int table);
std::string_view NoteTableName(int table);

// Callers clamp the note to 0..95.
uint16_t NoteToPeriod(int table, int note);

// A note's envelope period: its tone period / 16, halves to even.
uint16_t NoteEnvelopePeriod(int table, int note);

int EnvelopePeriodToNote(int table, int period);

// Rewrites every non-zero envelope period of every existing pattern (test
// line included, lines below the length only) for a note-table change.
void ConvertEnvelopesForTable(TModule& m, int oldTable, int newTable);

// Integer division rounded to nearest, halves to even (non-negative values).
int64_t RoundHalfEvenDiv(int64_t num, int64_t den);

struct TFreqPreset {
    int32_t Value;
    std::string_view Label;
};

// Chip clock presets in Hz, in menu order; "Manual (Hz)" follows them.
const std::array<TFreqPreset, 21>& ChipFreqPresets();
// Interrupt rate presets in thousandths of a hertz; "Manual (Hz)" follows.
const std::array<TFreqPreset, 6>& IntFreqPresets();
inline constexpr std::string_view ManualFreqLabel = "Manual (Hz)";

// Index of the preset with this value, or the manual index (the array size).
int ChipFreqPresetIndex(int32_t hz);
int IntFreqPresetIndex(int32_t millihertz);

inline constexpr int32_t MinManualChipFreq = 700000;
inline constexpr int32_t MaxManualChipFreq = 3546800;
inline constexpr int32_t MinManualIntFreq = 1000;
inline constexpr int32_t MaxManualIntFreq = 2000000;

}  // namespace brisko

#pragma once
// WAV export: a module (or a TurboSound pair) rendered to a PCM WAV file
// faster than real time. The Hi-Fi engine renders by default; engines 0 and
// 1 are offered for comparison through the same writer.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "chip/hifi.h"
#include "chip/synth.h"
#include "engine/player.h"
#include "model/module.h"

namespace brisko {

// The choices of the export options (configuration keys ExportSampleRate,
// ExportBitRate, ExportChannels, ExportChip, ExportRepeats).
inline constexpr std::array<int, 6> ExportSampleRates = {22050, 44100, 48000, 88200, 96000, 192000};
inline constexpr std::array<int, 3> ExportBitRates = {16, 24, 32};
inline constexpr int MaxExportRepeats = 10;
// Index into ExportSampleRates; any other index means 44100.
int ExportSampleRateOfIndex(int index);
int ExportBitsOfIndex(int index);

struct TWavExportOptions {
    int SampleRate = 44100;
    int Bits = 16;      // Hi-Fi: 16, 24, 32; engines 0 and 1: 8, 16
    int Channels = 2;   // 1: (left + right) / 2
    TChipType Chip = TChipType::YM;
    int LoopRepeats = 0;  // extra passes through the looped part, 0..10
    // Render only positions RangeStart..RangeEnd of the first module (for a
    // single position both are the same); otherwise the whole song.
    bool ExportSelected = false;
    int RangeStart = 0;
    int RangeEnd = 0;
    // The channel pans (0 left .. 255 right).
    std::array<uint8_t, 3> Pan{64, 128, 192};
    // Hi-Fi DC filter.
    int DCType = THiFi::DCMovingAverage;
    int DCCutOff = THiFi::MinDCCutOff;
    TRenderEngine Engine = TRenderEngine::HiFi;
    // Engine 0 only.
    bool Filtering = true;
    int FilterQ = 64;
};

// The pans the export uses for a channel allocation: "Mono" is exported as
// "ABC".
std::array<uint8_t, 3> ExportPans(int channelAllocation);

// The 44-byte header of a PCM WAV file with `dataSize` bytes of samples;
// false ("Wrong params") for a sample rate below 1.
bool WriteWavHeader(uint8_t* header, uint32_t dataSize, int sampleRate, int bits, int channels, std::string& error);
inline constexpr std::size_t WavHeaderSize = 44;

// Renders the song sample by sample: one player tick of every chip whenever
// the tick accumulator reaches 1, then one sample of every chip.
class TWavRenderer {
public:
    // Chip 1 plays `module`, chip 2 `pair` when it is given and has
    // positions. False, with the reason, when there is nothing to render.
    bool Start(TModule& module, TModule* pair, const TWavExportOptions& options, std::string& error);

    // Fills up to `frames` sample frames; fewer only at the end of the song.
    std::size_t Render(uint8_t* out, std::size_t frames);
    bool Done() const { return done_; }

    std::size_t BytesPerFrame() const { return bytesPerFrame_; }
    const TWavExportOptions& Options() const { return opt_; }
    int ChipCount() const { return chips_; }
    // Positions rendered so far, against the length of the whole export.
    int PositionsDone() const { return positionsDone_; }
    int PositionsTotal() const { return positionsTotal_; }
    // Called with each position the first chip moves on to.
    std::function<void(int position)> OnPosition;

private:
    static bool OnInterrupt(void* self);
    // One player tick of every chip; the registers go to the engines.
    void TickChips();
    void NextPosition(int chip);
    std::size_t RenderHiFi(uint8_t* out, std::size_t frames);

    TWavExportOptions opt_;
    TPlayer player_;
    std::array<TModule*, 2> modules_{};
    int chips_ = 1;
    std::array<THiFi, 2> hifi_;
    TSynthesizer synth_;
    std::size_t bytesPerFrame_ = 4;
    double tickStep_ = 0;
    double tickAccumulator_ = 0;
    int rangeStart_ = 0, rangeEnd_ = 0;
    bool wholeSong_ = true;
    int repeatsLeft_ = 0;
    bool finished_ = false;  // the last tick has run
    bool done_ = false;      // no more samples
    int positionsDone_ = 0, positionsTotal_ = 0;
};

enum class TWavExportResult { Ok, Cancelled, Failed };

struct TWavExportHooks {
    // After each block: positions done and the total.
    std::function<void(int done, int total)> Progress;
    // Checked between blocks; when set the export stops and leaves no file.
    const std::atomic<bool>* Cancel = nullptr;
};

struct TWavExportStatus {
    TWavExportResult Result = TWavExportResult::Ok;
    std::string Error;  // the message of a failure
};

// Renders into "<path>.tmp" in blocks of 4096 samples and renames it over
// `path` when complete; a failure or a cancel leaves no file behind (an
// existing file at `path` stays untouched).
TWavExportStatus ExportToWavFile(const std::string& path, TModule& module, TModule* pair,
                                 const TWavExportOptions& options, const TWavExportHooks& hooks = {});

}  // namespace brisko

/*
 * Renders one module, or a pair on two chips, to PCM and saves it as a WAV file. ExportToWavFile
 * drives a TWavRenderer: Start fixes the options and sets up the engine and the players, then
 * Render is called block after block until Done. Inside, an interrupt runs TickChips, which ticks
 * the players, moves them on through NextPosition at a pattern end and hands the registers to the
 * engine. NextPosition sets finished_ when the last pass is over; done_ follows once no more
 * samples come. The data goes to a temporary file whose header is filled in last.
 */
#include "audio/ExportWav.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chip/mixer.h"

namespace brisko {

namespace {

// Also the grain of cancelling and progress: at 44100 Hz a block is about 93 ms of sound.
constexpr std::size_t BlockFrames = 4096;
// The RIFF sizes are 32-bit: the data may not pass 4 GiB less the header.
constexpr uint64_t MaxDataSize = 0xFFFFFFFFull - 36;

// Shifting gives little-endian order on any host: 44100 (0xAC44) is stored as 44 AC 00 00.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

int ExportSampleRateOfIndex(int index) {
    return index >= 0 && index < static_cast<int>(ExportSampleRates.size())
               ? ExportSampleRates[static_cast<std::size_t>(index)]
               : 44100;
}

// An index outside the table gives 16 bits; index 1 gives 24.
int ExportBitsOfIndex(int index) {
    return index >= 0 && index < static_cast<int>(ExportBitRates.size()) ? ExportBitRates[static_cast<std::size_t>(index)]
                                                                         : 16;
}

// Entry 1 also serves negative and too large indexes, so the lookup below stays inside the table.
std::array<uint8_t, 3> ExportPans(int channelAllocation) {
    const auto& all = ChannelAllocations();
    if (channelAllocation <= 0 || channelAllocation >= ChannelAllocationCount) return all[1].Pan;
    return all[static_cast<std::size_t>(channelAllocation)].Pan;
}

// Needs WavHeaderSize bytes at h, which stay untouched on failure. dataSize may be at most
// 0xFFFFFFFF - 36, or the RIFF size wraps.
bool WriteWavHeader(uint8_t* h, uint32_t dataSize, int sampleRate, int bits, int channels, std::string& error) {
    if (sampleRate < 1) {
        error = "Wrong params";
        return false;
    }
    const uint32_t rate = static_cast<uint32_t>(sampleRate);
    const uint32_t b = static_cast<uint32_t>(bits), ch = static_cast<uint32_t>(channels);
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so 44 - 8 = 36 header bytes are added to the
    // data.
    Put32(h + 4, dataSize + 36);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, static_cast<uint16_t>(ch));
    Put32(h + 24, rate);
    // Bytes per second, then bytes per frame: 44100 Hz, 16 bits and 2 channels give 176400 and 4.
    Put32(h + 28, rate * (b / 8) * ch);
    Put16(h + 32, static_cast<uint16_t>(b * ch / 8));
    Put16(h + 34, static_cast<uint16_t>(b));
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataSize);
    return true;
}

// The modules are kept by pointer and must outlive the rendering. After a false return the
// renderer is only partly set up and must not be rendered from.
bool TWavRenderer::Start(TModule& module, TModule* pair, const TWavExportOptions& options, std::string& error) {
    opt_ = options;
    const bool hifi = opt_.Engine == TRenderEngine::HiFi;
    if (opt_.SampleRate < 1) {
        error = "Wrong params";
        return false;
    }
    if (module.Positions.Length <= 0) {
        error = "The module has no positions to export.";
        return false;
    }
    // Options the chosen engine cannot render are replaced, not refused, so callers must read the
    // result from Options() and not from what they passed in.
    opt_.Channels = opt_.Channels == 1 ? 1 : 2;
    if (hifi)
        opt_.Bits = (opt_.Bits == 24 || opt_.Bits == 32) ? opt_.Bits : 16;
    else
        opt_.Bits = opt_.Bits == 8 ? 8 : 16;
    opt_.LoopRepeats = std::clamp(opt_.LoopRepeats, 0, MaxExportRepeats);
    bytesPerFrame_ = static_cast<std::size_t>(opt_.Channels * opt_.Bits / 8);

    modules_ = {&module, pair && pair->Positions.Length > 0 ? pair : nullptr};
    chips_ = modules_[1] ? 2 : 1;

    const int length = std::min<int>(module.Positions.Length, MaxPositions);
    wholeSong_ = !opt_.ExportSelected;
    if (wholeSong_) {
        rangeStart_ = 0;
        rangeEnd_ = length - 1;
    } else {
        // The bounds may come in either order: with 10 positions, 12 and 3 become 3..9.
        rangeStart_ = std::clamp(std::min(opt_.RangeStart, opt_.RangeEnd), 0, length - 1);
        rangeEnd_ = std::clamp(std::max(opt_.RangeStart, opt_.RangeEnd), 0, length - 1);
    }
    repeatsLeft_ = opt_.LoopRepeats;
    const int loop = std::clamp<int>(module.Positions.Loop, 0, length - 1);
    // The total for the progress display. A song of 10 positions looping to 4 with 2 repeats
    // counts 10 + 6 * 2 = 22; the range 3..9 with 2 repeats counts 7 * 3 = 21.
    positionsTotal_ = wholeSong_ ? length + (length - loop) * opt_.LoopRepeats
                                 : (rangeEnd_ - rangeStart_ + 1) * (opt_.LoopRepeats + 1);
    positionsDone_ = 0;
    finished_ = done_ = false;

    const int clock = std::clamp<int>(module.ChipFreq, MinChipFreq, MaxChipFreq);
    const int intFreq = std::clamp<int>(module.IntFreq, MinIntFreq, MaxIntFreq);
    // Player ticks per sample; IntFreq is in thousandths of a hertz. 50000 at 44100 Hz gives 50 /
    // 44100, one tick in 882 samples.
    tickStep_ = intFreq / 1000.0 / opt_.SampleRate;
    tickAccumulator_ = 0;

    if (hifi) {
        for (THiFi& h : hifi_) {
            h.Configure(opt_.Chip == TChipType::YM, opt_.SampleRate, opt_.DCType, clock);
            h.SetDCCutOff(opt_.DCCutOff);
            for (int c = 0; c < 3; ++c) h.SetPan(c, opt_.Pan[static_cast<std::size_t>(c)] / 255.0);
            h.Reset();
        }
    } else {
        TSynthSettings s;
        s.ChipFreq = clock;
        s.IntFreq = intFreq;
        s.SampleRate = opt_.SampleRate;
        s.Channels = opt_.Channels;
        s.SampleBits = opt_.Bits;
        s.ChipType = opt_.Chip;
        s.Engine = opt_.Engine;
        s.NumChips = chips_;
        s.Pan = opt_.Pan;
        s.GlobalVolume = GlobalVolumeMax;  // the export applies no global volume
        s.Filtering = opt_.Filtering;
        s.FilterQ = opt_.FilterQ;
        synth_.Configure(s);
        // Configure may settle on another rate. The header would then not match the samples and
        // the file would play at the wrong speed, so the export is refused.
        if (synth_.Settings().SampleRate != opt_.SampleRate) {
            error = "This sample rate needs the Hi-Fi engine.";
            return false;
        }
    }

    for (int chip = 1; chip <= chips_; ++chip) {
        player_.SelectModule(*modules_[static_cast<std::size_t>(chip - 1)], chip);
        player_.InitPlayer(true);
    }
    for (int chip = 1; chip <= chips_; ++chip) {
        TModule& m = *modules_[static_cast<std::size_t>(chip - 1)];
        player_.SelectModule(m, chip);
        player_.SetSpeed(m.Speed);
        // A shorter second song starts at its own last position: start 8 with 5 positions gives 4.
        player_.SetPosition(chip == 1 ? rangeStart_ : std::min<int>(rangeStart_, m.Positions.Length - 1));
    }
    if (OnPosition) OnPosition(rangeStart_);
    return true;
}

// Expects TickChips to have selected this chip's module. Chip 1 is handled first, so chip 2 reads
// the position the lead has already moved to.
void TWavRenderer::NextPosition(int chip) {
    TChipPlayer& lead = player_.Chip(1);
    if (chip == 1) {
        if (lead.CurrentPosition == rangeEnd_) {
            player_.SetPosition(wholeSong_ ? modules_[0]->Positions.Loop : rangeStart_);
            // With 2 repeats the end is reached three times: the count goes 2, 1, 0, and the third
            // arrival finishes.
            if (repeatsLeft_ == 0)
                finished_ = true;
            else
                --repeatsLeft_;
        } else {
            player_.SetPosition(lead.CurrentPosition + 1);
        }
        ++positionsDone_;
        if (!finished_ && OnPosition) OnPosition(lead.CurrentPosition);
    } else {
        // The other chip of a pair follows the first, clamped to its own song.
        player_.SetPosition(std::min<int>(lead.CurrentPosition, modules_[1]->Positions.Length - 1));
    }
}

void TWavRenderer::TickChips() {
    for (int chip = 1; chip <= chips_; ++chip) {
        player_.SelectModule(*modules_[static_cast<std::size_t>(chip - 1)], chip);
        // At a pattern end the tick is run again on the new position within the same interrupt, so
        // the change costs no time. After the last position it is not repeated, and the registers
        // are handed over as they stand.
        if (player_.PatternTick() == TickPatternEnd) {
            NextPosition(chip);
            if (!finished_) player_.PatternTick();
        }
        TChipRegisters& regs = player_.Registers(chip);
        if (opt_.Engine == TRenderEngine::HiFi)
            hifi_[static_cast<std::size_t>(chip - 1)].TransferRegisters(regs);
        else
            synth_.LoadRegisters(chip - 1, regs);
    }
}

// False makes the synthesizer return fewer frames than asked, which Render takes as the end of the
// song.
bool TWavRenderer::OnInterrupt(void* self) {
    auto* r = static_cast<TWavRenderer*>(self);
    if (r->finished_) return false;
    r->TickChips();
    return !r->finished_;
}

std::size_t TWavRenderer::RenderHiFi(uint8_t* out, std::size_t frames) {
    const double scale = HiFiScale(opt_.Bits);
    const int bits = opt_.Bits;
    const bool mono = opt_.Channels == 1;
    std::size_t n = 0;
    uint8_t* p = out;
    while (n < frames && !done_) {
        tickAccumulator_ += tickStep_;
        if (tickAccumulator_ >= 1) {
            // Subtracting 1 instead of clearing keeps the fraction, so tick intervals that are not
            // whole samples average out without drift.
            tickAccumulator_ -= 1;
            TickChips();
        }
        double l = 0, r = 0;
        for (int c = 0; c < chips_; ++c) {
            THiFi& h = hifi_[static_cast<std::size_t>(c)];
            h.Process();
            h.RemoveDC();
            l += h.Left;
            r += h.Right;
        }
        // Two chips can add up beyond the range, so the sum is limited before it is converted to
        // integers.
        l = std::clamp(l, -HiFiLimit, HiFiLimit);
        r = std::clamp(r, -HiFiLimit, HiFiLimit);
        if (mono) {
            p = StorePcm(p, HiFiToPcm((l + r) / 2, scale), bits);
        } else {
            p = StorePcm(p, HiFiToPcm(l, scale), bits);
            p = StorePcm(p, HiFiToPcm(r, scale), bits);
        }
        ++n;
        // The sample of the finishing tick is still produced.
        if (finished_) done_ = true;
    }
    return n;
}

std::size_t TWavRenderer::Render(uint8_t* out, std::size_t frames) {
    if (done_) return 0;
    if (opt_.Engine == TRenderEngine::HiFi) return RenderHiFi(out, frames);
    const std::size_t n = synth_.Render(out, frames, &TWavRenderer::OnInterrupt, this);
    // A song that ends exactly with a block is noticed one call later: OnInterrupt refuses at once
    // and 0 frames come back.
    if (n < frames) done_ = true;
    return n;
}

TWavExportStatus ExportToWavFile(const std::string& path, TModule& module, TModule* pair,
                                 const TWavExportOptions& options, const TWavExportHooks& hooks) {
    TWavExportStatus status;
    auto fail = [&](std::string message) {
        status.Result = TWavExportResult::Failed;
        status.Error = std::move(message);
        return status;
    };
    // Checks for write access before the long rendering starts. Neither mode truncates, so the
    // existing file keeps its contents; a missing file skips the test.
    if (std::FILE* existing = std::fopen(path.c_str(), "rb")) {
        std::fclose(existing);
        std::FILE* rw = std::fopen(path.c_str(), "r+b");
        if (!rw) return fail("Can't open file. File is already opened in another application.");
        std::fclose(rw);
    }

    TWavRenderer renderer;
    std::string error;
    if (!renderer.Start(module, pair, options, error)) return fail(error);
    // The adjusted options: the header must describe the samples as they were really rendered.
    const TWavExportOptions& opt = renderer.Options();

    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return fail("Can't write file: \"" + tmp + "\": " + std::strerror(errno));
    auto abandon = [&](TWavExportStatus s) {
        std::fclose(f);
        std::remove(tmp.c_str());
        return s;
    };
    auto writeError = [&]() {
        // The message is built before abandon runs, since closing and removing the file could
        // change errno.
        return abandon(fail("Can't write file: \"" + tmp + "\": " + std::strerror(errno)));
    };

    // The header is written again with the sizes once the data is complete.
    std::array<uint8_t, WavHeaderSize> header{};
    if (std::fwrite(header.data(), 1, header.size(), f) != header.size()) return writeError();

    std::vector<uint8_t> block(BlockFrames * renderer.BytesPerFrame());
    uint64_t dataSize = 0;
    while (!renderer.Done()) {
        if (hooks.Cancel && hooks.Cancel->load()) {
            status.Result = TWavExportResult::Cancelled;
            return abandon(status);
        }
        const std::size_t frames = renderer.Render(block.data(), BlockFrames);
        const std::size_t bytes = frames * renderer.BytesPerFrame();
        // Tested before writing, so that the later cast to 32 bits and the added 36 cannot
        // overflow. 16-bit stereo at 44100 Hz reaches the limit after almost 6.8 hours.
        if (dataSize + bytes > MaxDataSize)
            return abandon(fail("The WAV file would be larger than 4 GB. Export fewer repeats or a lower rate."));
        if (bytes && std::fwrite(block.data(), 1, bytes, f) != bytes) return writeError();
        dataSize += bytes;
        if (hooks.Progress) hooks.Progress(renderer.PositionsDone(), renderer.PositionsTotal());
    }

    if (!WriteWavHeader(header.data(), static_cast<uint32_t>(dataSize), opt.SampleRate, opt.Bits, opt.Channels, error))
        return abandon(fail(error));
    // The flush brings out errors of buffered writes while the file is still open and abandon can
    // clean up.
    if (std::fseek(f, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), f) != header.size() ||
        std::fflush(f) != 0)
        return writeError();
    // The stream is gone even when fclose fails, so abandon, which would close it again, cannot be
    // used from here on.
    if (std::fclose(f) != 0) {
        std::remove(tmp.c_str());
        return fail("Can't write file: \"" + tmp + "\": " + std::strerror(errno));
    }
    // On Linux the rename replaces an existing file in one step, so path holds either the old file
    // or the complete new one.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        std::remove(tmp.c_str());
        return fail("Can't write file: \"" + path + "\": " + why);
    }
    return status;
}

}  // namespace brisko

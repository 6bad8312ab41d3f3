// WAV export: the file format, the range of positions and loop repeats, the
// sound itself, and that failures and cancels leave no file behind.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/ExportWav.h"
#include "engine/timing.h"
#include "formats/trfuncs.h"
#include "model/notetables.h"
#include "testutil.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

// A parse error is reported as a test failure but does not stop the caller, which still gets the
// module.
TModule Text(const std::string& text) {
    TModule m = NewModule();
    const TTextReadResult r = ReadTextModule(text, m, TCoreSettings{});
    EXPECT_TRUE(r.ok()) << r.Message();
    return m;
}

std::string EmptyLine() { return "....|..|--- .... ....|--- .... ....|--- .... ....\n"; }

// `positions` positions, each its own pattern of `lines` lines at speed 1;
// channel A plays C-4 with a steady full tone from the first line on.
TModule Song(int positions, int lines, int loop = 0, const std::string& sample = "T.. +000_ +00_ F_ L") {
    // The loop position is marked with an L in the play order: Song(6, 4, 2) writes 0,1,L2,3,4,5
    // and the default loop writes L0 first.
    std::string order;
    for (int p = 0; p < positions; ++p) order += (p ? "," : "") + std::string(p == loop ? "L" : "") + std::to_string(p);
    std::string text = "[Module]\nVersion=3.6\nNoteTable=2\nChipFreq=1750000\nIntFreq=50000\nSpeed=1\nPlayOrder=" +
                       order + "\n\n[Ornament1]\n0\n\n[Sample1]\n" + sample + "\n\n";
    for (int p = 0; p < positions; ++p) {
        text += "[Pattern" + std::to_string(p) + "]\n";
        // Only the very first line of pattern 0 holds notes, the same one on all three channels.
        // Every other line is blank, so that note goes on sounding through all positions.
        for (int l = 0; l < lines; ++l)
            text += (p == 0 && l == 0) ? "....|..|C-4 1..F ....|C-4 1..F ....|C-4 1..F ....\n" : EmptyLine();
        text += "\n";
    }
    return Text(text);
}

// A file that cannot be opened gives an empty vector, so callers check the size before they read
// header fields.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Little-endian, as WAV stores its numbers. The top byte is made unsigned before the shift, which
// would otherwise run into the sign bit of an int.
uint32_t Get32(const std::vector<uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Get16(const std::vector<uint8_t>& b, std::size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST(WavHeader, Layout) {
    uint8_t h[WavHeaderSize];
    std::string error;
    ASSERT_TRUE(WriteWavHeader(h, 1000, 44100, 24, 2, error));
    const std::vector<uint8_t> b(h, h + WavHeaderSize);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size counts everything after its own eight bytes: 1000 of data + 44 of header - 8 =
    // 1036.
    EXPECT_EQ(Get32(b, 4), 1036u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Get32(b, 16), 16u);
    EXPECT_EQ(Get16(b, 20), 1);
    EXPECT_EQ(Get16(b, 22), 2);
    EXPECT_EQ(Get32(b, 24), 44100u);
    // Bytes per second: 24 bits are 3 bytes, times 2 channels makes the 6-byte frame checked
    // below, times 44100 is 264600.
    EXPECT_EQ(Get32(b, 28), 44100u * 3 * 2);
    EXPECT_EQ(Get16(b, 32), 6);
    EXPECT_EQ(Get16(b, 34), 24);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(Get32(b, 40), 1000u);
    // A sample rate of 0 is refused, and the reason comes back in the error text.
    EXPECT_FALSE(WriteWavHeader(h, 0, 0, 16, 2, error));
    EXPECT_EQ(error, "Wrong params");
}

TEST(WavExport, OptionIndices) {
    EXPECT_EQ(ExportSampleRateOfIndex(0), 22050);
    EXPECT_EQ(ExportSampleRateOfIndex(5), 192000);
    // Indices past either end of the list fall back to 44100 instead of failing.
    EXPECT_EQ(ExportSampleRateOfIndex(6), 44100);
    EXPECT_EQ(ExportSampleRateOfIndex(-1), 44100);
    EXPECT_EQ(ExportBitsOfIndex(2), 32);
    EXPECT_EQ(ExportPans(0), (std::array<uint8_t, 3>{64, 128, 192})) << "Mono exports as ABC";
    EXPECT_EQ(ExportPans(6), (std::array<uint8_t, 3>{192, 128, 64}));
}

// Positions the first chip plays, in order.
std::vector<int> PlayedPositions(TModule& m, TWavExportOptions opt, std::size_t* samples = nullptr) {
    TWavRenderer r;
    std::vector<int> played;
    // Set before Start, so that a position reported during the start is not lost.
    r.OnPosition = [&](int p) { played.push_back(p); };
    std::string error;
    EXPECT_TRUE(r.Start(m, nullptr, opt, error)) << error;
    // The frame size depends on the options, so the buffer is made only after Start has taken
    // them; Render counts in frames, not bytes.
    std::vector<uint8_t> buf(4096 * r.BytesPerFrame());
    std::size_t total = 0;
    while (!r.Done()) total += r.Render(buf.data(), 4096);
    if (samples) *samples = total;
    // Ties the progress count to the real end of the song: once rendering is done, no position may
    // be left over.
    EXPECT_EQ(r.PositionsDone(), r.PositionsTotal());
    return played;
}

TEST(WavExport, RangeAndRepeats) {
    TModule m = Song(6, 4, 2);
    TWavExportOptions opt;
    EXPECT_EQ(PlayedPositions(m, opt), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    opt.LoopRepeats = 2;
    // Each repeat goes back to the loop position 2 and plays to the end, so two repeats add 4 + 4
    // positions to the first 6.
    EXPECT_EQ(PlayedPositions(m, opt), (std::vector<int>{0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 2, 3, 4, 5}));
    opt.ExportSelected = true;
    opt.RangeStart = 3;
    opt.RangeEnd = 5;
    opt.LoopRepeats = 1;
    // With a selection the repeat returns to the start of the range, 3, and not to the song's loop
    // position.
    EXPECT_EQ(PlayedPositions(m, opt), (std::vector<int>{3, 4, 5, 3, 4, 5}));
    // Both ends belong to the range, so equal ends play one position.
    opt.RangeStart = opt.RangeEnd = 4;
    opt.LoopRepeats = 0;
    EXPECT_EQ(PlayedPositions(m, opt), (std::vector<int>{4}));
}

TEST(WavExport, LengthFollowsTheTickAccumulator) {
    // The song's ticks, plus the one that finds the end, at IntFreq / rate
    // ticks per sample; the first tick falls once the accumulator reaches 1.
    TModule m = Song(3, 5);
    for (int rate : {22050, 44100, 192000}) {
        TWavExportOptions opt;
        opt.SampleRate = rate;
        std::size_t samples = 0;
        PlayedPositions(m, opt, &samples);
        // IntFreq=50000 in the song text means 50 ticks a second. A song of 3 x 5 = 15 ticks, plus
        // one, at 44100 gives 16 x 882 = 14112 samples.
        const double expected = static_cast<double>(SongLength(m) + 1) * rate / 50.0;
        EXPECT_NEAR(static_cast<double>(samples), expected, 2.0) << rate;
    }
}

// Renders the whole song and decodes one side of each frame to integers: side 0 is the first
// sample of a frame, side 1 the second. Side 1 needs two-channel output, or it would read into the
// next frame.
std::vector<int32_t> RenderAll(TModule& m, TModule* pair, const TWavExportOptions& opt, int side = 0) {
    TWavRenderer r;
    std::string error;
    EXPECT_TRUE(r.Start(m, pair, opt, error)) << error;
    std::vector<uint8_t> buf(4096 * r.BytesPerFrame());
    std::vector<int32_t> out;
    const std::size_t width = static_cast<std::size_t>(r.Options().Bits / 8);
    while (!r.Done()) {
        const std::size_t n = r.Render(buf.data(), 4096);
        for (std::size_t i = 0; i < n; ++i) {
            const uint8_t* p = buf.data() + i * r.BytesPerFrame() + static_cast<std::size_t>(side) * width;
            int32_t v = 0;
            // Eight-bit WAV samples are unsigned, so they stay 0 to 255 and get no sign extension.
            if (width == 1) {
                v = p[0];
            } else {
                for (std::size_t b = 0; b < width; ++b) v |= static_cast<int32_t>(p[b]) << (8 * b);
                // Moves the sample's top bit to bit 31 and back to spread the sign: 16-bit FFFF is
                // first 65535 and becomes -1. Four-byte samples already fill the integer.
                if (width < 4) v = (v << (32 - 8 * width)) >> (32 - 8 * width);
            }
            out.push_back(v);
        }
    }
    return out;
}

// Finds the pitch from the rising crossings of the mean, starting at sample `from` to leave out
// the onset of the sound.
double MeasureFrequency(const std::vector<int32_t>& x, std::size_t from, int rate) {
    double mean = 0;
    // The tone may ride on a constant offset and never cross zero, so its own mean serves as the
    // zero line.
    for (std::size_t i = from; i < x.size(); ++i) mean += x[i];
    mean /= static_cast<double>(x.size() - from);
    double first = -1, last = -1;
    int count = 0;
    for (std::size_t i = from + 1; i < x.size(); ++i) {
        const double a = x[i - 1] - mean, b = x[i] - mean;
        if (a < 0 && b >= 0) {
            // Places the crossing between two samples by a straight line: with a = -1 and b = 3 it
            // lies 0.25 of a sample after i - 1.
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0) first = t;
            last = t;
            ++count;
        }
    }
    // n crossings enclose n - 1 periods: 11 crossings over 1000 samples at 44100 give 10 / 1000 x
    // 44100 = 441 Hz. Fewer than two enclose none, so the result is 0.
    return count < 2 ? 0 : (count - 1) / (last - first) * rate;
}

TEST(WavExport, SustainedNoteSoundsAtItsPitch) {
    TModule m = Song(1, 64);
    // The chip's tone is its clock divided by 16 times the period. The clock and note table 2 must
    // match those in the text that Song writes; note 36 is its C-4, three octaves of 12 above C-1.
    const double expected = 1750000.0 / (16.0 * NoteToPeriod(2, 36));
    for (TRenderEngine engine : {TRenderEngine::HiFi, TRenderEngine::Quality, TRenderEngine::Performance}) {
        TWavExportOptions opt;
        opt.Engine = engine;
        const std::vector<int32_t> s = RenderAll(m, nullptr, opt);
        // The tolerance is 0.05 percent, far less than a semitone, so a period off by a little
        // shows up.
        EXPECT_NEAR(MeasureFrequency(s, 2000, 44100), expected, expected * 5e-4) << static_cast<int>(engine);
    }
}

TEST(WavExport, FullScaleClampsAt32766) {
    // A constant full level on all channels of both chips of a pair sums to
    // 3, clamped to 1.6.
    TModule a = Song(1, 16, 0, "... +000_ +00_ F_ L"), b = a;
    TWavExportOptions opt;
    // DC removal would pull a constant level towards zero, and the clamp would not be reached
    // steadily.
    opt.DCType = THiFi::DCOff;
    const std::vector<int32_t> one = RenderAll(a, nullptr, opt);
    const std::vector<int32_t> two = RenderAll(a, &b, opt);
    EXPECT_EQ(*std::max_element(two.begin(), two.end()), 32766);
    // 381 is 191 + 127 + 63, that is 255 less each of the pans 64, 128 and 192. One chip thus
    // reaches about 1.49 of the 1.6 limit, near 30598; 20479 is 32766 / 1.6 rounded.
    EXPECT_NEAR(one[2000], 381.0 / 255 * 20479, 30);
    EXPECT_LT(*std::max_element(one.begin(), one.end()), 32766);
    opt.Bits = 24;
    const std::vector<int32_t> wide = RenderAll(a, &b, opt);
    // The 24-bit limit is 2^23 - 2, just as 32766 is 2^15 - 2.
    EXPECT_EQ(*std::max_element(wide.begin(), wide.end()), 8388606);
}

TEST(WavExport, MonoAveragesTheSides) {
    TModule m = Song(1, 32);
    TWavExportOptions opt;
    const std::vector<int32_t> l = RenderAll(m, nullptr, opt, 0), r = RenderAll(m, nullptr, opt, 1);
    opt.Channels = 1;
    const std::vector<int32_t> mono = RenderAll(m, nullptr, opt);
    ASSERT_EQ(mono.size(), l.size());
    // Each side was rounded on its own before this average, so mono may differ from it by one
    // step.
    for (std::size_t i = 0; i < mono.size(); ++i) ASSERT_NEAR(mono[i], (l[i] + r[i]) / 2.0, 1.0) << i;
}

TEST(WavExport, NoPositionsIsAnError) {
    TModule m = NewModule();
    m.Positions.Length = 0;
    TWavRenderer r;
    std::string error;
    EXPECT_FALSE(r.Start(m, nullptr, TWavExportOptions{}, error));
    EXPECT_FALSE(error.empty());
}

TEST(WavExportFile, WritesHeaderAndData) {
    const std::string dir = test::TempDir();
    const std::string path = dir + "/song.wav";
    TModule m = Song(2, 8);
    for (int bits : {16, 24, 32}) {
        TWavExportOptions opt;
        opt.Bits = bits;
        // The 24-bit case is mono, so its frames are 3 bytes long and the division below is not
        // always by an even size.
        opt.Channels = bits == 24 ? 1 : 2;
        std::vector<std::pair<int, int>> progress;
        TWavExportHooks hooks;
        hooks.Progress = [&](int done, int total) { progress.emplace_back(done, total); };
        const TWavExportStatus s = ExportToWavFile(path, m, nullptr, opt, hooks);
        ASSERT_EQ(s.Result, TWavExportResult::Ok) << s.Error;
        const std::vector<uint8_t> b = ReadFile(path);
        ASSERT_GT(b.size(), WavHeaderSize);
        // The sizes in the header must agree with the finished file, though the data length is the
        // result of rendering.
        EXPECT_EQ(Get32(b, 40), b.size() - WavHeaderSize);
        EXPECT_EQ(Get32(b, 4), b.size() - 8);
        EXPECT_EQ(Get16(b, 34), bits);
        EXPECT_EQ(Get16(b, 22), opt.Channels);
        EXPECT_EQ((b.size() - WavHeaderSize) % static_cast<std::size_t>(bits / 8 * opt.Channels), 0u);
        EXPECT_FALSE(fs::exists(path + ".tmp"));
        ASSERT_FALSE(progress.empty());
        // The last report is the full count, 2 of 2 positions.
        EXPECT_EQ(progress.back(), std::make_pair(2, 2));
    }
}

TEST(WavExportFile, ComparisonEnginesWriteEightAndSixteenBits) {
    const std::string path = test::TempDir() + "/cmp.wav";
    TModule m = Song(1, 8);
    for (TRenderEngine engine : {TRenderEngine::Quality, TRenderEngine::Performance})
        for (int bits : {8, 16}) {
            TWavExportOptions opt;
            opt.Engine = engine;
            opt.Bits = bits;
            ASSERT_EQ(ExportToWavFile(path, m, nullptr, opt).Result, TWavExportResult::Ok);
            const std::vector<uint8_t> b = ReadFile(path);
            EXPECT_EQ(Get16(b, 34), bits);
            EXPECT_EQ(Get32(b, 40), b.size() - WavHeaderSize);
        }
}

TEST(WavExportFile, CancelLeavesNothingAndKeepsTheOldFile) {
    const std::string dir = test::TempDir();
    const std::string path = dir + "/keep.wav";
    { std::ofstream(path) << "old"; }
    TModule m = Song(2, 8);
    std::atomic<bool> cancel{false};
    TWavExportHooks hooks;
    hooks.Cancel = &cancel;
    // Cancels from inside the first progress report, so the export is stopped when it has already
    // begun.
    hooks.Progress = [&](int, int) { cancel = true; };
    const TWavExportStatus s = ExportToWavFile(path, m, nullptr, TWavExportOptions{}, hooks);
    EXPECT_EQ(s.Result, TWavExportResult::Cancelled);
    // Three bytes are the length of "old": the earlier file is still there, not cut short or
    // replaced.
    EXPECT_EQ(ReadFile(path).size(), 3u);
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    const std::string fresh = dir + "/fresh.wav";
    // Here the flag is set before the export begins, and even then neither the target nor its
    // temporary file may appear.
    cancel = true;
    EXPECT_EQ(ExportToWavFile(fresh, m, nullptr, TWavExportOptions{}, hooks).Result, TWavExportResult::Cancelled);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_FALSE(fs::exists(fresh + ".tmp"));
}

TEST(WavExportFile, FailureLeavesNothing) {
    const std::string dir = test::TempDir();
    TModule m = Song(1, 8);
    // The parent folder does not exist, so the output cannot be created; the export must report
    // that and not make the folder.
    const TWavExportStatus s = ExportToWavFile(dir + "/missing/x.wav", m, nullptr, TWavExportOptions{});
    EXPECT_EQ(s.Result, TWavExportResult::Failed);
    EXPECT_NE(s.Error.find("Can't write file"), std::string::npos) << s.Error;
    EXPECT_TRUE(fs::is_empty(dir));

    TModule empty = NewModule();
    empty.Positions.Length = 0;
    // This failure comes from a module with nothing to play, not from the disk, and must leave the
    // folder just as empty.
    EXPECT_EQ(ExportToWavFile(dir + "/e.wav", empty, nullptr, TWavExportOptions{}).Result, TWavExportResult::Failed);
    EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace brisko

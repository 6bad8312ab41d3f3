/*
 * Makes the reference side of the replay comparisons: a module is loaded, its run length worked
 * out in ticks, and the editor's playback stepped one tick at a time into frames of register
 * values. A replay routine's frames are compared with these, and both sides are put into text when
 * they differ. The remaining functions choose the corpus files to play and print what the calls
 * cost.
 */
#include "playertest.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/playback.h"
#include "engine/timing.h"
#include "testutil.h"

namespace brisko::test {

std::string FrameText(const TFrame& f) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t v : f.R) {
        s += hex[v >> 4];
        s += hex[v & 15];
        s += ' ';
    }
    // A shape of -1 prints as "--", so that a tick without a shape write reads differently from
    // one that wrote shape 0, "00".
    if (f.Shape < 0) {
        s += "--";
    } else {
        s += hex[(f.Shape >> 4) & 15];
        s += hex[f.Shape & 15];
    }
    return s;
}

std::vector<std::array<TFrame, 2>> EngineFrames(const TModule& first, const TModule* second, int64_t ticks) {
    // The playback takes pointers to modules it may change, so it gets copies; they are declared
    // before it and so outlive it.
    TModule a = first;
    std::optional<TModule> b;
    if (second) b = *second;
    TPlayback pb;
    pb.SetPlayingSet(&a, b ? &*b : nullptr);
    pb.SetLooping(true);
    std::vector<std::array<TFrame, 2>> frames;
    if (!pb.PlayFromStart()) return frames;
    frames.reserve(static_cast<std::size_t>(ticks));
    for (int64_t t = 0; t < ticks; ++t) {
        pb.Tick();
        std::array<TFrame, 2> f{};
        for (int chip = 1; chip <= pb.ChipCount(); ++chip) {
            TChipRegisters& r = pb.Player().Registers(chip);
            TFrame& out = f[static_cast<std::size_t>(chip - 1)];
            std::copy_n(r.R.begin(), 13, out.R.begin());
            // The flag is cleared once read, so a later frame has a shape only if its own tick
            // wrote one. Comparing values would miss the same shape written again, which restarts
            // the envelope.
            out.Shape = r.EnvelopeShapeWritten ? r.R[13] : -1;
            r.EnvelopeShapeWritten = false;
        }
        frames.push_back(f);
    }
    return frames;
}

int64_t PassAndLoopTicks(const TModule& first, const TModule* second) {
    auto one = [](const TModule& m) {
        const int64_t total = SongLength(m);
        // The inner max keeps the upper bound at 0 for an empty position list, as clamp needs
        // bounds in order.
        const int loop = std::clamp<int>(m.Positions.Loop, 0, std::max(0, m.Positions.Length - 1));
        // A song of 1000 ticks whose loop starts at tick 200 gives 1000 + 800 = 1800.
        return total + (total - LengthBefore(m, loop).Ticks);
    };
    return std::max(one(first), second ? one(*second) : int64_t{0});
}

std::vector<std::string> CorpusPT3Files() {
    std::vector<std::string> files;
    const std::string dir = CorpusDir();
    if (dir.empty()) return files;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/pt3"))
        if (e.path().extension() == ".pt3") files.push_back(e.path().string());
    // Directory order is unspecified; sorting keeps the choice of every eighth file stable.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> SweepFiles() {
    std::vector<std::string> files = CorpusPT3Files();
#ifdef BRISKO_SANITIZED
    std::vector<std::string> some;
    for (std::size_t i = 0; i < files.size(); i += 8) some.push_back(files[i]);
    files = some;
#endif
    return files;
}

std::optional<TLoadedSong> LoadSong(const std::string& path) {
    TLoadResult r = LoadTrackerModule(path);
    if (!r.Ok) return std::nullopt;
    TLoadedSong s{std::move(r.Module), std::nullopt};
    if (r.Second && r.SecondPassedCheck) s.Second = std::move(r.Second);
    return s;
}

void PrintQuantiles(std::vector<int32_t>& calls) {
    std::sort(calls.begin(), calls.end());
    if (calls.empty()) return;
    // The index is clamped because q = 1.0 gives the size itself: of 10 calls, 0.25 takes index 2
    // and 1.0 takes 9, the dearest.
    for (double q : {0.1, 0.25, 0.5, 0.75, 0.9, 0.99, 0.999, 1.0})
        std::printf("q%.3f: %d\n", q, calls[std::min(calls.size() - 1, static_cast<std::size_t>(q * calls.size()))]);
}

void PrintCallsOver(const std::string& file, const std::vector<int32_t>& calls, int32_t limit) {
    std::vector<std::size_t> over;
    for (std::size_t t = 0; t < calls.size(); ++t)
        if (calls[t] > limit) over.push_back(t);
    if (over.empty()) return;
    const auto worst = std::max_element(calls.begin(), calls.end());
    int64_t sum = 0;
    for (int32_t c : calls) sum += c;
    std::printf("%5zu over, worst %5d at tick %td, mean %lld: %s\n  ", over.size(), *worst,
                worst - calls.begin() + 1, static_cast<long long>(sum / static_cast<int64_t>(calls.size())),
                file.c_str());
    for (std::size_t k = 0; k < std::min<std::size_t>(over.size(), 12); ++k)
        std::printf(" %zu:%d", over[k] + 1, calls[over[k]]);
    std::printf("\n");
}

}  // namespace brisko::test

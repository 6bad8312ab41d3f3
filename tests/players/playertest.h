#pragma once
// Helpers of the replay routine tests: the editor's own frames of a song
// (the reference every routine must reproduce, interrupt by interrupt), and
// the corpus modules.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "formats/loader.h"
#include "model/module.h"

namespace brisko::test {

// One interrupt of one chip: R0..R12, and R13 when the tick wrote a shape.
struct TFrame {
    std::array<uint8_t, 13> R{};
    int Shape = -1;  // -1: no shape written
    friend bool operator==(const TFrame&, const TFrame&) = default;
};

std::string FrameText(const TFrame& f);

// The interpreter's frames of `ticks` interrupts from the start of the song,
// looping, for chip 1 (and chip 2 of a pair). The first frame carries the
// shape write of the reset.
std::vector<std::array<TFrame, 2>> EngineFrames(const TModule& first, const TModule* second, int64_t ticks);

// Interrupts that cover one pass of the song and one pass of its loop (of
// the longer module of a pair).
int64_t PassAndLoopTicks(const TModule& first, const TModule* second);

// The corpus PT3 files (empty without the corpus), sorted.
std::vector<std::string> CorpusPT3Files();

// The corpus files a sweep plays: all of them, or every eighth in a build
// with sanitizers, where the emulators run many times slower.
std::vector<std::string> SweepFiles();

// f(i) for i in 0..count-1 on worker threads (the emulators are separate
// objects); the results in order.
template <class R, class F>
std::vector<R> ParallelMap(std::size_t count, F f) {
    std::vector<R> results(count);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < count;) results[i] = f(i);
    };
    const unsigned n = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 8));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < n; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    return results;
}

// For the tuning tools: the cost of every call of the corpus sorted, and
// printed at a few quantiles.
void PrintQuantiles(std::vector<int32_t>& calls);
// The calls of one file over `limit`: how many, the worst and where, and
// the first few (tick:cost); nothing when none is over.
void PrintCallsOver(const std::string& file, const std::vector<int32_t>& calls, int32_t limit);

struct TLoadedSong {
    TModule First;
    std::optional<TModule> Second;
};
// Loads a module file with the default settings (a PT 3.6 TurboSound guess
// answered No); nullopt when it does not load.
std::optional<TLoadedSong> LoadSong(const std::string& path);

}  // namespace brisko::test

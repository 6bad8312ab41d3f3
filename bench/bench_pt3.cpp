// Loading plus compiling the largest PT3 module of the corpus (target: under
// 5 ms), and the two steps alone.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "formats/filesys.h"
#include "formats/loader.h"
#include "formats/pt3.h"

namespace {

// Returns the path of the biggest .pt3 file, or an empty string if there is none. The extension is
// compared with its case, empty files are passed over, and of equal sizes the first one met stays.
std::string LargestCorpusPT3() {
    const std::filesystem::path dir = std::filesystem::path(BRISKO_CORPUS_DIR) / "pt3";
    std::error_code ec;
    std::string best;
    std::uintmax_t size = 0;
    // With ec given, a directory that cannot be opened yields an empty range instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".pt3" && e.file_size() > size) {
            size = e.file_size();
            best = e.path().string();
        }
    return best;
}

void BM_LoadAndCompile(benchmark::State& state) {
    const std::string path = LargestCorpusPT3();
    if (path.empty()) return state.SkipWithError("no corpus");
    for (auto _ : state) {
        // Loading by path sits inside the timed loop, so file access is part of this figure,
        // unlike in BM_Load.
        brisko::TLoadResult r = brisko::LoadTrackerModule(path);
        brisko::TPT3Compiled one = brisko::CompilePT3(r.Module);
        brisko::TPT3Compiled two = brisko::CompilePT3(*r.Second);
        benchmark::DoNotOptimize(one.Bytes.data());
        benchmark::DoNotOptimize(two.Bytes.data());
    }
    // Names the chosen file in the report, because the figures depend on which corpus is
    // installed.
    state.SetLabel(std::filesystem::path(path).filename().string());
}
BENCHMARK(BM_LoadAndCompile)->Unit(benchmark::kMillisecond);

// The bytes are read once before the loop, which leaves the parsing as the timed work.
void BM_Load(benchmark::State& state) {
    const std::string path = LargestCorpusPT3();
    if (path.empty()) return state.SkipWithError("no corpus");
    const std::string bytes = *brisko::ReadWholeFile(path);
    for (auto _ : state) benchmark::DoNotOptimize(brisko::LoadTrackerModuleFromBytes(path, bytes).Ok);
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// Compiles just the first module, so this time and that of BM_Load do not add up to
// BM_LoadAndCompile.
void BM_Compile(benchmark::State& state) {
    const std::string path = LargestCorpusPT3();
    if (path.empty()) return state.SkipWithError("no corpus");
    const brisko::TLoadResult r = brisko::LoadTrackerModule(path);
    for (auto _ : state) benchmark::DoNotOptimize(brisko::CompilePT3(r.Module).Bytes.size());
}
BENCHMARK(BM_Compile)->Unit(benchmark::kMillisecond);

}  // namespace

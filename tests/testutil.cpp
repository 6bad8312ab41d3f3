/*
 * Finds the tests' folders, from build macros or, for temporary files, by making a new one.
 */
#include "testutil.h"

#include <filesystem>
#include <random>

namespace brisko::test {

std::string CorpusDir() {
    // With an error code, a failed lookup gives false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_directory(BRISKO_CORPUS_DIR, ec) ? std::string(BRISKO_CORPUS_DIR) : std::string();
}

std::string FixturesDir() { return BRISKO_FIXTURES_DIR; }
std::string SourceDir() { return BRISKO_SOURCE_DIR; }

std::string TempDir() {
    // Seeded once per process; later calls draw further numbers.
    static std::mt19937_64 rng{std::random_device{}()};
    auto dir = std::filesystem::temp_directory_path() / ("brisko-test-" + std::to_string(rng()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace brisko::test

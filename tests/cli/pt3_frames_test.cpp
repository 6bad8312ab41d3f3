// The real test of the PT3 compiler: a song and its recompiled form play the
// same register frames, tick for tick, on both chips of a pair.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/cli.h"
#include "engine/playback.h"
#include "formats/pt3.h"
#include "testutil.h"

namespace brisko::cli {
namespace {

std::string Brisko(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    std::istringstream in;
    TCommandContext ctx{out, err, in, false};
    EXPECT_EQ(RunCli(args, ctx), ExitOk) << err.str();
    return out.str();
}

// The frames without the pattern column: the compiler renumbers patterns.
std::string WithoutPatternNumbers(const std::string& frames) {
    std::istringstream in(frames);
    std::string line, out;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tick, position, pattern;
        fields >> tick >> position >> pattern;
        std::string rest;
        std::getline(fields, rest);
        out += tick + ' ' + position + rest + '\n';
    }
    return out;
}

TEST(PT3Frames, CorpusSongsPlayTheSameAfterRecompiling) {
    const std::string dir = test::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << "no corpus";
    const std::string out = test::TempDir() + "/again.pt3";
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/pt3")) {
        const std::string in = e.path().string();
        const std::string name = e.path().filename().string();
        Brisko({"convert", in, out});
        const bool pair = Brisko({"info", in}).find("TurboSound pair") != std::string::npos;
        for (const char* chip : {"1", "2"}) {
            if (chip[0] == '2' && !pair) continue;
            const std::string original = Brisko({"frames", in, "--chip", chip});
            ASSERT_FALSE(original.empty()) << name;
            EXPECT_EQ(WithoutPatternNumbers(Brisko({"frames", out, "--chip", chip})), WithoutPatternNumbers(original))
                << name << " chip " << chip;
        }
        ++files;
    }
    EXPECT_GT(files, 0);
}

// Channel A's first note names no sample and plays sample 1. Without sample
// 1 in the file it would fall silent.
TEST(PT3Frames, FirstNoteWithoutSampleStillSounds) {
    TLoadResult r = LoadTrackerModule(test::FixturesDir() + "/formats/pt3/rule4-first-note-without-sample.zk2");
    ASSERT_TRUE(r.Ok) << r.ErrorLine();
    std::vector<uint8_t> bytes = CompilePT3(r.Module).Bytes;
    auto amplitudeA = [](const std::vector<uint8_t>& b) {
        TLoadResult m =
            LoadTrackerModuleFromBytes("x.pt3", std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
        EXPECT_TRUE(m.Ok);
        TPlayback playback;
        playback.SetPlayingSet(&m.Module);
        playback.PlayFromStart();
        playback.Player().SelectModule(m.Module, 1);
        playback.Player().ModuleTick();
        return playback.Player().Chip(1).Regs.R[8] & 15;
    };
    EXPECT_EQ(amplitudeA(bytes), 15);
    bytes[105 + 2] = bytes[106 + 2] = 0;  // sample 1 left out
    EXPECT_EQ(amplitudeA(bytes), 0);
}

}  // namespace
}  // namespace brisko::cli

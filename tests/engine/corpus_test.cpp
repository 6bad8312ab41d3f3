// The interpreter against ground truth: real PT3 modules by third-party
// musicians and the register streams a widely used independent player makes
// of them; and seeking on the same modules against playing straight through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/playback.h"
#include "engine/player.h"
#include "engine/timing.h"
#include "formats/loader.h"
#include "enginetest.h"
#include "testutil.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t RecordSize = 14;
constexpr uint8_t NoShapeWritten = 0xFF;

// Bits that mean something in each register of a dump record.
constexpr std::array<uint8_t, 14> RegisterMasks = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F,
                                                   0x3F, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F};

// Files the reference player plays with older tables (not a target), and
// files with slide steps of 256 or more, which a module keeps modulo 256.
bool OldVersionHeader(const std::string& bytes) {
    return bytes.rfind("ProTracker 3.3", 0) == 0 || bytes.rfind("ProTracker 3.4", 0) == 0;
}
bool KnownSlideException(const std::string& name) {
    return name == "durkadablues.pt3" || name == "pator-lost-memories.pt3";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<fs::path> CorpusPt3Files() {
    std::vector<fs::path> files;
    const std::string dir = test::CorpusDir();
    if (dir.empty() || !fs::is_directory(dir + "/pt3")) return files;
    for (const auto& e : fs::directory_iterator(dir + "/pt3"))
        if (e.path().extension() == ".pt3") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Skips the test when there is no corpus or PT3 files cannot be read yet.
bool CorpusReadable(const std::vector<fs::path>& files) {
    return !files.empty() && LoadTrackerModule(files.front().string()).Ok;
}

struct TAgreement {
    std::string Name;
    std::string Header;
    long Records = 0;
    long Agreeing = 0;
    long PassTicks = 0;
    std::string FirstDifference;
};

// Plays `m` against the dump tick by tick.
TAgreement Compare(TModule& m, const std::string& dump) {
    TAgreement a;
    a.Records = static_cast<long>(dump.size() / RecordSize);
    TPlayer p;
    test::StartSong(p, m);
    TChipRegisters& regs = p.Chip().Regs;
    for (long tick = 0; tick < a.Records; ++tick) {
        p.ModuleTick();
        const auto* rec = reinterpret_cast<const uint8_t*>(dump.data()) + tick * RecordSize;
        bool same = true;
        for (std::size_t r = 0; r < RecordSize && same; ++r) {
            const uint8_t mine = r == 13 && !regs.EnvelopeShapeWritten ? NoShapeWritten : regs.R[r];
            if (((mine ^ rec[r]) & RegisterMasks[r]) == 0) continue;
            // A channel past the end of its sample is silent either way; the
            // reference player also turns its tone and noise off.
            if (r == 7) {
                uint8_t diff = (mine ^ rec[r]) & RegisterMasks[r];
                for (int c = 0; c < 3; ++c) {
                    const TChannelPlayer& ch = p.Chip().Chan[static_cast<std::size_t>(c)];
                    const TSample* s = m.Samples.find(m.ChannelState[static_cast<std::size_t>(c)].CurSample);
                    if (s && ch.PrevSamplePos >= s->Length && regs.R[static_cast<std::size_t>(8 + c)] == 0)
                        diff &= static_cast<uint8_t>(~((1u << c) | (8u << c)));
                }
                if (diff == 0) continue;
            }
            same = false;
            if (a.FirstDifference.empty()) {
                char text[96];
                std::snprintf(text, sizeof text, "tick %ld (position %d, line %d): R%zu is %02X, reference %02X",
                              tick + 1, p.Chip().CurrentPosition, p.Chip().PlayingLine(), r, mine, rec[r]);
                a.FirstDifference = text;
            }
        }
        if (same) ++a.Agreeing;
        regs.EnvelopeShapeWritten = false;
    }
    TModule copy = m;
    TPlayer pass;
    test::StartSong(pass, copy);
    while (a.PassTicks < MaxSongTicks && pass.ModuleTick() != TickSongEnd) ++a.PassTicks;
    return a;
}

TEST(CorpusPt3, PlaysTickForTickAsTheReferenceDumps) {
    const std::vector<fs::path> files = CorpusPt3Files();
    if (!CorpusReadable(files)) GTEST_SKIP() << "no corpus, or PT3 files cannot be read";
    std::vector<TAgreement> rows;
    for (const fs::path& path : files) {
        const std::string dumpPath =
            test::CorpusDir() + "/reference/pt3/" + path.filename().string() + ".aydump.gz";
        if (!fs::exists(dumpPath)) continue;
        TLoadResult r = LoadTrackerModule(path.string());
        ASSERT_TRUE(r.Ok) << path << ": " << r.ErrorLine();
        const std::string bytes = ReadFile(path.string());
        const std::string dump = test::ReadGzipFile(dumpPath);
        ASSERT_FALSE(dump.empty()) << dumpPath;
        TAgreement a = Compare(r.Module, dump);
        a.Name = path.filename().string();
        a.Header = bytes.substr(0, 14);
        rows.push_back(a);

        const bool target = !OldVersionHeader(bytes) && !KnownSlideException(a.Name);
        SCOPED_TRACE(a.Name);
        // The dump lacks the last tick before the wrap; the song timing agrees.
        EXPECT_EQ(a.PassTicks, a.Records + 1);
        EXPECT_EQ(a.PassTicks, SongLength(r.Module));
        if (target) {
            EXPECT_EQ(a.Agreeing, a.Records) << a.FirstDifference;
        }
    }
    long targets = 0, exact = 0;
    std::cout << "PT3 corpus agreement (ticks agreeing / ticks in the reference dump):\n";
    for (const TAgreement& a : rows) {
        const bool old = OldVersionHeader(a.Header);
        const bool target = !old && !KnownSlideException(a.Name);
        targets += target;
        exact += target && a.Agreeing == a.Records;
        std::printf("  %-60s %7ld / %7ld %6.2f%%%s%s\n", a.Name.c_str(), a.Agreeing, a.Records,
                    a.Records ? 100.0 * static_cast<double>(a.Agreeing) / static_cast<double>(a.Records) : 100.0,
                    old ? "  (3.3/3.4 header, not a target)" : target ? "" : "  (known exception)",
                    a.FirstDifference.empty() || a.Agreeing == a.Records ? "" : ("  first: " + a.FirstDifference).c_str());
    }
    std::printf("  %ld of %ld target files agree on every tick\n", exact, targets);
}

// Frames of a straight run, the first tick of every position, and the state
// at each line's decoding tick.
struct TStraightRun {
    std::vector<TChipRegisters> Frames;          // frame of tick i + 1
    std::vector<int32_t> PositionStart;          // tick index entering each position (first pass)
    std::vector<int32_t> LineTick;               // decoding tick of each line, by position * 256 + line
};

TStraightRun PlayStraight(const TModule& module, long extra) {
    TModule m = module;
    TStraightRun run;
    run.PositionStart.assign(static_cast<std::size_t>(m.Positions.Length), -1);
    run.LineTick.assign(static_cast<std::size_t>(m.Positions.Length) * MaxPatternLength, -1);
    TPlayer p;
    test::StartSong(p, m);
    bool wrapped = false;
    long after = 0;
    for (int64_t n = 0; n < MaxSongTicks && (!wrapped || after < extra); ++n) {
        const int r = p.ModuleTick();
        if (r == TickSongEnd) wrapped = true;
        if (wrapped) ++after;
        const TChipPlayer& cp = p.Chip();
        const auto tick = static_cast<int32_t>(run.Frames.size());
        if (!wrapped && r >= TickLineDecoded) {
            const auto pos = static_cast<std::size_t>(cp.CurrentPosition);
            if (cp.PlayingLine() == 0 && run.PositionStart[pos] < 0) run.PositionStart[pos] = tick;
            run.LineTick[pos * MaxPatternLength + static_cast<std::size_t>(cp.PlayingLine())] = tick;
        }
        run.Frames.push_back(cp.Regs);
    }
    return run;
}

// The frame the seek computed, then the next `count` - 1 ticks, against the
// straight run from `tick` on.
void ExpectSameAfterSeek(TPlayback& pb, const TStraightRun& run, int32_t tick, int count, const std::string& what) {
    TPlayer& p = pb.Player();
    ASSERT_TRUE(pb.FramePending) << what;
    for (int k = 0; k < count && tick + k < static_cast<int32_t>(run.Frames.size()); ++k) {
        if (k > 0) pb.TickChip(1);
        ASSERT_EQ(p.Registers(1).R, run.Frames[static_cast<std::size_t>(tick + k)].R) << what << ", frame " << k;
    }
}

TEST(CorpusPt3, SeekingEqualsPlayingThrough) {
    const std::vector<fs::path> files = CorpusPt3Files();
    if (!CorpusReadable(files)) GTEST_SKIP() << "no corpus, or PT3 files cannot be read";
    constexpr int Frames = 100;
    for (const fs::path& path : files) {
        TLoadResult r = LoadTrackerModule(path.string());
        ASSERT_TRUE(r.Ok) << path;
        const TStraightRun run = PlayStraight(r.Module, Frames);
        TPlayback pb;
        pb.SetLooping(true);
        pb.SetPlayingSet(&r.Module);
        const std::string name = path.filename().string();
        for (int pos = 0; pos < r.Module.Positions.Length; ++pos) {
            // Position 0 starts from the reset: the first frame is the first tick's.
            if (pos == 0) {
                ASSERT_TRUE(pb.RerollToPos(1, 0));
                pb.TickChip(1);
                pb.FramePending = true;
                ExpectSameAfterSeek(pb, run, 0, Frames, name + " position 0");
                continue;
            }
            ASSERT_TRUE(pb.RerollToPos(1, pos)) << name << " position " << pos;
            ExpectSameAfterSeek(pb, run, run.PositionStart[static_cast<std::size_t>(pos)], Frames,
                                name + " position " + std::to_string(pos));
            // And a line in the middle of the position's pattern.
            const TPattern* pat = r.Module.Patterns.find(r.Module.Positions.Value[static_cast<std::size_t>(pos)]);
            const int line = pat->Length / 2;
            const int32_t lineTick =
                run.LineTick[static_cast<std::size_t>(pos) * MaxPatternLength + static_cast<std::size_t>(line)];
            if (line > 0 && lineTick >= 0) {
                ASSERT_TRUE(pb.RerollToLine(1, pos, line)) << name << " position " << pos << " line " << line;
                ExpectSameAfterSeek(pb, run, lineTick, Frames,
                                    name + " position " + std::to_string(pos) + " line " + std::to_string(line));
            }
        }
    }
}

TEST(CorpusPt3, SecondChipOfAPairFollowsBySeekAtTheSameTickCount) {
    const std::vector<fs::path> files = CorpusPt3Files();
    if (!CorpusReadable(files)) GTEST_SKIP() << "no corpus, or PT3 files cannot be read";
    int pairs = 0;
    for (const fs::path& path : files) {
        TLoadResult r = LoadTrackerModule(path.string());
        if (!r.Ok || !r.Second || r.Second->Positions.Length == 0) continue;
        ++pairs;
        const TStraightRun first = PlayStraight(r.Module, 0);
        const TStraightRun second = PlayStraight(*r.Second, 0);
        TPlayback pb;
        pb.SetPlayingSet(&r.Module, &*r.Second);
        for (int pos = 1; pos < r.Module.Positions.Length; pos += 3) {
            ASSERT_TRUE(pb.RerollToPos(1, pos));
            const int32_t tick = first.PositionStart[static_cast<std::size_t>(pos)];
            // Within the second song's first pass (its wrap tick ends it).
            const auto secondPass = static_cast<int32_t>(second.Frames.size()) - 1;
            for (int k = 0; k < 50 && tick + k < secondPass; ++k) {
                if (k > 0) pb.Tick();
                ASSERT_FALSE(pb.Finished(2));
                ASSERT_EQ(pb.Player().Registers(2).R, second.Frames[static_cast<std::size_t>(tick + k)].R)
                    << path.filename() << " position " << pos << " frame " << k;
            }
        }
    }
    EXPECT_GT(pairs, 0);
}

}  // namespace
}  // namespace brisko

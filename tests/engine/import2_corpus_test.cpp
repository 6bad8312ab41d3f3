// Imported Global Tracker, Fast Tracker, SQ-Tracker, Pro Sound Creator and
// Pro Sound Maker modules against the register streams a widely used
// independent player makes of them. The import converts into this program's
// model, and that player uses each tracker's own note and volume tables, so
// this measures agreement per register group and holds each format to what
// its conversion reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/player.h"
#include "engine/timing.h"
#include "formats/loader.h"
#include "enginetest.h"
#include "formats/importtest.h"
#include "testutil.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t RecordSize = 14;

struct TAgreement {
    long Ticks = 0;
    long Heard = 0;      // channel ticks the reference plays with tone and some amplitude
    long HeardTone = 0;  // ... where the tone periods are equal
    long HeardNear = 0;  // ... within 2 % (another note table)
    long Amplitude = 0;  // channel ticks with the same amplitude
    long Other = 0;      // ticks whose noise, mixer, envelope period and shape agree
    static double Percent(long n, long of) {
        return of ? 100.0 * static_cast<double>(n) / static_cast<double>(of) : 100.0;
    }
};

TAgreement Compare(TModule m, const std::string& dump) {
    TAgreement a;
    a.Ticks = static_cast<long>(dump.size() / RecordSize);
    TPlayer p;
    test::StartSong(p, m);
    TChipRegisters& regs = p.Chip().Regs;
    for (long tick = 0; tick < a.Ticks; ++tick) {
        p.ModuleTick();
        const auto* rec = reinterpret_cast<const uint8_t*>(dump.data()) + tick * RecordSize;
        int mixerMask = 0x3F;
        for (int c = 0; c < 3; ++c) {
            const int mine = regs.TonePeriod(c) & 0xFFF;
            const int ref = rec[2 * c] | ((rec[2 * c + 1] & 0x0F) << 8);
            const int amp = regs.R[static_cast<std::size_t>(8 + c)] & 0x1F, refAmp = rec[8 + c] & 0x1F;
            if (refAmp != 0 && (rec[7] & (1 << c)) == 0) {
                ++a.Heard;
                a.HeardTone += mine == ref;
                a.HeardNear += std::abs(mine - ref) <= std::max(2, ref / 50);
            }
            a.Amplitude += amp == refAmp;
            // The mixer bits of a channel that is silent in both do not sound.
            if (amp == 0 && refAmp == 0) mixerMask &= ~((1 << c) | (8 << c));
        }
        const int shape = regs.EnvelopeShapeWritten ? regs.R[13] & 0x0F : 0xFF;
        const int refShape = rec[13] == 0xFF ? 0xFF : rec[13] & 0x0F;
        a.Other += (regs.R[6] & 0x1F) == (rec[6] & 0x1F) && ((regs.R[7] ^ rec[7]) & mixerMask) == 0 &&
                   regs.R[11] == rec[11] && regs.R[12] == rec[12] && shape == refShape;
        regs.EnvelopeShapeWritten = false;
    }
    return a;
}

// The lowest agreement each format's conversion reaches on the corpus (per
// cent of the heard channel ticks for tones, of all ticks otherwise), below
// which something is broken.
struct TFormatTarget {
    const char* Folder;
    bool NearTone;  // the tracker's own note table differs: near tones count
    double Tone;
    double Amplitude;
    double Other;
};
constexpr TFormatTarget Targets[] = {
    // Global Tracker: its own volume table.
    {"gtr", false, 99, 50, 75},
    // Fast Tracker: glides, portamento and envelope periods are heard a tick
    // earlier in its player.
    {"ftc", false, 90, 98, 85},
    // SQ-Tracker: its own note table; volumes subtract where this program
    // scales; two channels with noise at once take the other one's noise.
    {"sqt", true, 95, 80, 55},
    // Pro Sound Creator: its own note table; its noise shifts run on across
    // notes.
    {"psc", true, 70, 85, 55},
    // Pro Sound Maker: its own note table.
    {"psm", true, 99, 94, 95},
};

TEST(CorpusImport2, PlaysCloseToTheReferenceDumps) {
    const std::string dir = test::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << "no corpus";
    int files = 0;
    for (const TFormatTarget& target : Targets) {
        const std::vector<fs::path> paths = test::CorpusFiles({target.Folder});
        std::printf("%s corpus agreement with the reference dumps (heard tone / near tone / amplitude / "
                    "noise+mixer+envelope):\n",
                    target.Folder);
        for (const fs::path& path : paths) {
            const std::string name = path.filename().string();
            const std::string dumpPath = dir + "/reference/" + target.Folder + "/" + name + ".aydump.gz";
            if (!fs::exists(dumpPath)) continue;
            SCOPED_TRACE(name);
            const TLoadResult r = LoadTrackerModule(path.string());
            if (!r.Ok) {
                std::printf("  %-36s not loaded: %s\n", name.c_str(), r.ErrorText.c_str());
                continue;  // the corpus test of the formats says which
            }
            const std::string dump = test::ReadGzipFile(dumpPath);
            ASSERT_FALSE(dump.empty());
            const TAgreement a = Compare(r.Module, dump);
            ++files;
            const double tone = TAgreement::Percent(a.HeardTone, a.Heard);
            const double near = TAgreement::Percent(a.HeardNear, a.Heard);
            const double amp = TAgreement::Percent(a.Amplitude, 3 * a.Ticks);
            const double other = TAgreement::Percent(a.Other, a.Ticks);
            std::printf("  %-36s %6.1f%% %6.1f%% %6.1f%% %6.1f%%\n", name.c_str(), tone, near, amp, other);
            // A dump holds one record fewer than one pass of the song.
            EXPECT_EQ(SongLength(r.Module), a.Ticks + 1);
            EXPECT_GE(target.NearTone ? near : tone, target.Tone);
            EXPECT_GE(amp, target.Amplitude);
            EXPECT_GE(other, target.Other);
        }
    }
    EXPECT_GE(files, 20);
}

// Saving an imported module as PT3 keeps its sound: the compiled module,
// read back, plays the same registers on every tick of a pass and then some.
TEST(CorpusImport2, SavedAsPT3PlaysTheSame) {
    if (test::CorpusDir().empty()) GTEST_SKIP() << "no corpus";
    for (const TFormatTarget& target : Targets) test::ExpectCorpusPlaysTheSameThroughPT3({target.Folder});
}

}  // namespace
}  // namespace brisko

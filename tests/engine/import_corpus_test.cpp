// Imported modules of other trackers against ground truth: real modules by
// third-party musicians played by the interpreter and compared with the
// register streams a widely used independent player makes of them. Exact
// identity is not always possible (the import converts into this program's
// model, and the reference player uses its own volume and note tables for
// some formats), so this measures agreement per register group and holds each
// format to what its conversion reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/player.h"
#include "engine/timing.h"
#include "formats/loader.h"
#include "formats/pt3.h"
#include "enginetest.h"
#include "formats/importtest.h"
#include "testutil.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t RecordSize = 14;
constexpr long MaxTicks = 1000000;

// Per-register-group agreement of one module with its dump.
struct TAgreement {
    long Ticks = 0;        // records compared
    long SongTicks = 0;    // ticks of one pass of the imported song
    long Tone = 0;         // channel ticks with the same tone period
    long NearTone = 0;     // ... within 2 % (another note table)
    long Amplitude = 0;    // channel ticks with the same amplitude
    long Other = 0;        // ticks whose noise, mixer, envelope period and shape all agree
    double Percent(long n, int per) const { return Ticks ? 100.0 * static_cast<double>(n) / (per * static_cast<double>(Ticks)) : 100.0; }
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
        for (int c = 0; c < 3; ++c) {
            const int mine = regs.TonePeriod(c) & 0xFFF;
            const int ref = rec[2 * c] | ((rec[2 * c + 1] & 0x0F) << 8);
            a.Tone += mine == ref;
            a.NearTone += std::abs(mine - ref) <= std::max(2, ref / 50);
            a.Amplitude += (regs.R[static_cast<std::size_t>(8 + c)] & 0x1F) == (rec[8 + c] & 0x1F);
        }
        const int shape = regs.EnvelopeShapeWritten ? regs.R[13] & 0x0F : 0xFF;
        const int refShape = rec[13] == 0xFF ? 0xFF : rec[13] & 0x0F;
        // The mixer bits of a channel that is silent in both do not sound.
        int mixerMask = 0x3F;
        for (int c = 0; c < 3; ++c)
            if ((regs.R[static_cast<std::size_t>(8 + c)] & 0x1F) == 0 && (rec[8 + c] & 0x1F) == 0)
                mixerMask &= ~((1 << c) | (8 << c));
        a.Other += (regs.R[6] & 0x1F) == (rec[6] & 0x1F) && ((regs.R[7] ^ rec[7]) & mixerMask) == 0 &&
                   regs.R[11] == rec[11] && regs.R[12] == rec[12] && shape == refShape;
        regs.EnvelopeShapeWritten = false;
    }
    TPlayer pass;
    test::StartSong(pass, m);
    while (a.SongTicks < MaxTicks && pass.ModuleTick() != TickSongEnd) ++a.SongTicks;
    return a;
}

// The lowest agreement each format's conversion reaches on the corpus (in
// per cent), below which something is broken.
struct TFormatTarget {
    const char* Folder;
    double Tone;       // exact tone periods (near ones for ASC, whose table differs)
    double Other;      // noise, mixer, envelope
};
constexpr TFormatTarget Targets[] = {
    // Sound Tracker: the reference table has a few periods one off (A#-4 267, not 266).
    {"stc", 90, 80},
    // Sound Tracker Pro: silent channels keep tone and noise on (the reference turns them off).
    {"stp", 88, 70},
    {"pt1", 95, 99},
    // Pro Tracker 2: all but the amplitudes agree on every tick (the reference
    // uses an older volume table).
    {"pt2", 100, 100},
    // ASC Sound Master: its own note table (periods within 1 %), ornaments with
    // noise offsets the model cannot hold, and every note in envelope mode
    // restarts the envelope.
    {"asc", 90, 50},
};

TEST(CorpusImport, PlaysCloseToTheReferenceDumps) {
    const std::string dir = test::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << "no corpus";
    int files = 0;
    for (const TFormatTarget& target : Targets) {
        const std::vector<fs::path> paths = test::CorpusFiles({target.Folder});
        std::printf("%s corpus agreement with the reference dumps (tone / near tone / amplitude / noise+mixer+envelope):\n",
                    target.Folder);
        for (const fs::path& path : paths) {
            const std::string name = path.filename().string();
            const std::string dumpPath = dir + "/reference/" + target.Folder + "/" + name + ".aydump.gz";
            if (!fs::exists(dumpPath)) continue;
            SCOPED_TRACE(name);
            TLoadResult r = LoadTrackerModule(path.string());
            ASSERT_TRUE(r.Ok) << r.ErrorLine();
            const std::string dump = test::ReadGzipFile(dumpPath);
            ASSERT_FALSE(dump.empty());
            const TAgreement a = Compare(r.Module, dump);
            ++files;
            std::printf("  %-44s %6.1f%% %6.1f%% %6.1f%% %6.1f%%\n", name.c_str(), a.Percent(a.Tone, 3),
                        a.Percent(a.NearTone, 3), a.Percent(a.Amplitude, 3), a.Percent(a.Other, 1));
            // A dump holds one record fewer than one pass of the song.
            EXPECT_EQ(a.SongTicks, a.Ticks + 1);
            EXPECT_EQ(a.SongTicks, SongLength(r.Module));
            const bool asc = std::string(target.Folder) == "asc";
            EXPECT_GE(a.Percent(asc ? a.NearTone : a.Tone, 3), target.Tone);
            EXPECT_GE(a.Percent(a.Other, 1), target.Other);
            if (name == "ziutek-shock6.stc") {
                EXPECT_GE(a.Percent(a.Tone, 3), 98.0);
            }
        }
    }
    EXPECT_GT(files, 40);
}

// Saving an imported module as PT3 keeps its sound: the compiled module,
// read back, plays the same registers on every tick of a pass and then some.
TEST(CorpusImport, SavedAsPT3PlaysTheSame) {
    if (test::CorpusDir().empty()) GTEST_SKIP() << "no corpus";
    test::ExpectCorpusPlaysTheSameThroughPT3({"stc", "stp", "pt1", "pt2", "asc"});
}

}  // namespace
}  // namespace brisko

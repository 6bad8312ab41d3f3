/*
 * Builds small modules from text and runs the interpreter over them tick by tick, giving tests
 * register states to compare. A run first selects the module, resets the player, sets speed and
 * position, and last clears the shape-written flag that the reset raised. From there it either
 * collects snapshots of the chip or steps two players in lockstep. The corpus check joins these
 * parts: load a module, convert it through PT3, and compare both versions' playback.
 */
#include "enginetest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifdef BRISKO_HAVE_ZLIB
#include <zlib.h>
#endif

#include "engine/timing.h"
#include "formats/importtest.h"
#include "formats/loader.h"
#include "formats/trfuncs.h"
#include "testutil.h"

namespace brisko::test {

// EXPECT is used because gtest's fatal ASSERT macros need a function returning void.
TModule TextModule(std::string_view text) {
    TModule m = NewModule();
    TTextReadResult r = ReadTextModule(text, m, TCoreSettings{});
    EXPECT_TRUE(r.ok()) << r.Message() << "\n" << text;
    return m;
}

TModule SmallModule(const std::string& header, const std::string& instruments, const std::string& patterns) {
    std::string text = "[Module]\n" + header + "\n";
    // Any ornament section suppresses this default, whereas only "[Sample1]" itself suppresses the
    // next: instruments holding just "[Sample2]" still get the steady Sample 1.
    if (instruments.find("[Ornament") == std::string::npos) text += "[Ornament1]\n0\n";
    if (instruments.find("[Sample1]") == std::string::npos) text += "[Sample1]\nT.. +000_ +00_ F_ L\n";
    text += instruments + "\n" + patterns;
    return TextModule(text);
}

namespace {

TTick Record(int result, TChipPlayer& cp) {
    TTick t{result, cp.CurrentPosition, cp.CurrentPattern, cp.PlayingLine(), cp.Regs};
    // Cleared only after the copy is taken, so the flag in each snapshot tells of that tick alone.
    cp.Regs.EnvelopeShapeWritten = false;
    return t;
}

void Start(TPlayer& p, TModule& m) {
    p.SelectModule(m, 1);
    p.InitPlayer(true);
    p.SetSpeed(m.Speed);
    p.SetPosition(0);
    p.Chip().Regs.EnvelopeShapeWritten = false;  // the reset's own shape write
}

}  // namespace

std::vector<TTick> PlayTicks(TModule& m, int ticks) {
    TPlayer p;
    Start(p, m);
    std::vector<TTick> out;
    for (int i = 0; i < ticks; ++i) {
        // Unlike PlayPass, the run goes on through the song's end and records that tick too.
        const int r = p.ModuleTick();
        out.push_back(Record(r, p.Chip()));
    }
    return out;
}

std::vector<TTick> PlayPass(TModule& m) {
    TPlayer p;
    Start(p, m);
    std::vector<TTick> out;
    // The bound stops a song that never reports its end.
    for (int64_t n = 0; n < MaxSongTicks; ++n) {
        const int r = p.ModuleTick();
        if (r == TickSongEnd) break;
        out.push_back(Record(r, p.Chip()));
    }
    return out;
}

std::array<uint8_t, 14> Visible(const TChipRegisters& r) {
    std::array<uint8_t, 14> v = r.R;
    if (!r.EnvelopeShapeWritten) v[13] = 0xFF;
    return v;
}

void StartSong(TPlayer& p, TModule& m, int chip) {
    p.SelectModule(m, chip);
    p.InitPlayer(true);
    p.SetSpeed(m.Speed);
    p.SetPosition(0);
    p.Chip().Regs.EnvelopeShapeWritten = false;
}

std::string ReadGzipFile(const std::string& path) {
#ifdef BRISKO_HAVE_ZLIB
    std::string out;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    gzclose(f);
    return out;
#else
    // Without zlib the gzip command unpacks into a temporary file, overwritten by each call.
    const std::string tmp = TempDir() + "/dump";
    const std::string cmd = "gzip -dc '" + path + "' > '" + tmp + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(tmp, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
#endif
}

long FirstDifferentTick(TModule a, TModule b, long ticks) {
    TPlayer pa, pb;
    StartSong(pa, a);
    StartSong(pb, b);
    for (long t = 0; t < ticks; ++t) {
        pa.SelectModule(a, 1);
        const int ra = pa.ModuleTick();
        pb.SelectModule(b, 1);
        const int rb = pb.ModuleTick();
        // Counting from 1 keeps 0 free for "no difference": a mismatch on the very first tick
        // returns 1.
        if (ra != rb || pa.Chip().Regs.R != pb.Chip().Regs.R) return t + 1;
    }
    return 0;
}

void ExpectCorpusPlaysTheSameThroughPT3(std::initializer_list<const char*> folders) {
    for (const auto& path : CorpusFiles(folders)) {
        SCOPED_TRACE(path.filename().string());
        const TLoadResult r = LoadTrackerModule(path.string());
        if (!r.Ok) continue;  // the corpus tests of the formats say which
        TModule back;
        std::string why;
        // A failed conversion ends the whole check, while a playback difference lets the remaining
        // files run.
        ASSERT_TRUE(ThroughPT3(r.Module, back, why)) << why;
        // The 500 extra ticks carry the comparison past the wrap to the loop.
        EXPECT_EQ(FirstDifferentTick(r.Module, back, SongLength(r.Module) + 500), 0);
    }
}

}  // namespace brisko::test

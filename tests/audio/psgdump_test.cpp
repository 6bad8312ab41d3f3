/*
 * Checks the register dump of a module against bytes written out by hand and, where a corpus is
 * present, against the stream of an independent player. Small modules go through the text loader,
 * so a test states only its pattern lines and compares the whole returned string. A dump is a
 * 16-byte header, then for a tick the byte 255 followed by register and value pairs. Saving to
 * disk has to give the same bytes as the in-memory dump.
 */
#include "audio/psgdump.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "formats/loader.h"
#include "formats/trfuncs.h"
#include "testutil.h"

namespace brisko {
namespace {

// Speed 1 makes a pattern line last one tick, so a two-line pattern gives two records. The check
// is EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
// that returns one.
TModule Module(const std::string& patternLines) {
    TModule m = NewModule();
    const std::string text = "[Module]\nSpeed=1\nPlayOrder=0\n[Ornament1]\n0\n[Sample1]\nT.E +000_ +00_ F_ L\n"
                             "[Pattern0]\n" + patternLines;
    EXPECT_TRUE(ReadTextModule(text, m, TCoreSettings{}).ok());
    return m;
}

// Four signature bytes and twelve zeros make the 16 bytes after which the replay test starts
// reading records.
std::string Header() { return std::string("PSG\x1A", 4) + std::string(12, '\0'); }

// Taking int lets callers write 255 in braces, which would be a narrowing error for a signed char.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

TEST(PsgDump, RecordsHoldTheRegistersThatChanged) {
    // Tick 1: C-4 (period 0x1A2) with envelope shape 14, period 0x10, noise
    // 3; tick 2: the same shape again (not recorded) and noise 0. The third
    // tick wraps to the loop and is not written.
    const TModule m = Module("..10|.3|C-4 1E.F ....|--- .... ....|--- .... ....\n"
                             "..10|..|--- .E.. ....|--- .... ....|--- .... ....\n");
    // R7 is 0x08: bit 3 turns noise off on channel A while its tone stays on. R8 is 0x1F, the
    // envelope flag 0x10 plus volume 15. Registers still at zero, such as R2 to R5, get no pair.
    const std::string expected = Header() +
                                 Bytes({255, 0, 0xA2, 1, 0x01, 6, 3, 7, 0x08, 8, 0x1F, 11, 0x10, 13, 14}) +
                                 Bytes({255, 6, 0});
    EXPECT_EQ(PsgRegisterDump(m), expected);
}

TEST(PsgDump, ModuleWithoutPositionsGivesTheHeaderOnly) {
    TModule m = Module("....|..|C-4 1... ....|--- .... ....|--- .... ....\n");
    // The pattern stays loaded, so the empty result comes from the position count alone.
    m.Positions.Length = 0;
    EXPECT_EQ(PsgRegisterDump(m), Header());
}

TEST(PsgDump, LeavesTheModuleAsItWas) {
    TModule m = Module("....|..|C-4 1..3 ....|--- .... ....|--- .... ....\n");
    // A distinctive value makes the comparison below notice a dump that resets or overwrites the
    // caller's channel state.
    m.ChannelState[1].CurVolume = 7;
    const TModule before = m;
    const std::string first = PsgRegisterDump(m);
    EXPECT_EQ(m.ChannelState, before.ChannelState);
    EXPECT_EQ(PsgRegisterDump(m), first);
}

TEST(PsgDump, SavesTheFileAndReportsFailure) {
    const TModule m = Module("....|..|C-4 1... ....|--- .... ....|--- .... ....\n");
    const std::string path = test::TempDir() + "/song.psg";
    std::string error;
    ASSERT_TRUE(SavePSGRegisterDump(path, m, 1, error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), PsgRegisterDump(m));
    EXPECT_FALSE(SavePSGRegisterDump(test::TempDir() + "/missing/song.psg", m, 1, error));
    EXPECT_FALSE(error.empty());
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(PsgDump, ReplaysAsTheReferenceRegisterStream) {
    // Replaying the change records of real modules gives, tick for tick, the
    // registers an independent player produces (shape register aside: the
    // dump records values, the reference marks writes). The reference lacks
    // the last tick before the wrap.
    const std::string corpus = test::CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "no corpus";
    // Registers narrower than eight bits are compared only in the bits they have: 4 for the high
    // tone bytes, 5 for noise and volume, 6 for the mixer. R13 has no entry because it is not
    // compared.
    constexpr std::array<uint8_t, 13> masks = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F,
                                               0x3F, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF};
    for (const char* name : {"cave.pt3", "3-steps.pt3", "hard.pt3"}) {
        TLoadResult r = LoadTrackerModule(corpus + "/pt3/" + name);
        if (!r.Ok) GTEST_SKIP() << "PT3 files cannot be read";
        const std::string dumpFile = test::TempDir() + "/reference";
        const std::string cmd = "gzip -dc '" + corpus + "/reference/pt3/" + name + ".aydump.gz' > '" + dumpFile + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::string reference = ReadFile(dumpFile);
        const std::string psg = PsgRegisterDump(r.Module);
        ASSERT_EQ(psg.compare(0, 16, Header()), 0);
        // Kept across ticks, since a record names only what changed; zeros are the state before
        // the first record.
        std::array<uint8_t, 14> regs{};
        std::size_t i = 16, ticks = 0;
        while (i < psg.size()) {
            ASSERT_EQ(static_cast<uint8_t>(psg[i++]), 255) << name;
            // A value of 255 cannot be taken for a tick marker: the loop steps over whole pairs,
            // so only register numbers, which stay below 14, are tested here.
            while (i < psg.size() && static_cast<uint8_t>(psg[i]) != 255) {
                const auto reg = static_cast<uint8_t>(psg[i]);
                ASSERT_LT(reg, 14);
                ASSERT_LT(i + 1, psg.size());
                regs[reg] = static_cast<uint8_t>(psg[i + 1]);
                i += 2;
            }
            // The reference holds 14 bytes a tick and ends one tick early, so the dump's final
            // tick is parsed but not compared.
            if (ticks * 14 < reference.size()) {
                for (std::size_t k = 0; k < 13; ++k)
                    ASSERT_EQ(regs[k] & masks[k], static_cast<uint8_t>(reference[ticks * 14 + k]) & masks[k])
                        << name << " tick " << ticks + 1 << " R" << k;
            }
            ++ticks;
        }
        EXPECT_EQ(ticks, reference.size() / 14 + 1) << name;
    }
}

TEST(PsgDump, PairFileNames) {
    struct Case {
        const char* path;
        int chip;
        const char* name;
    };
    // The extension is matched in either case and written back in lower case. Only the last one is
    // replaced, and a ".psg" in a directory name is left alone.
    const Case cases[] = {
        {"song.psg", 1, "song.1.psg"},         {"song.psg", 2, "song.2.psg"},
        {"/a/SONG.PSG", 1, "/a/SONG.1.psg"},   {"a.psg.psg", 2, "a.psg.2.psg"},
        {"dir.psg/song", 1, "dir.psg/song.1.psg"}, {"song", 2, "song.2.psg"},
    };
    for (const Case& c : cases) EXPECT_EQ(PsgPairFileName(c.path, c.chip), c.name) << c.path;
}

}  // namespace
}  // namespace brisko

/*
 * Plays songs through the exported Z80 routine and expects the editor's output at every tick. The
 * corpus tests first collect one result per file and then check them in file order; the smaller
 * tests build a module with Synthetic and hand it to RunZX. The loop test drives TZ80Machine
 * itself, because it has to change the setup byte between two calls. The layout test checks the
 * entry points that the callers reach by fixed offsets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "formats/ExportZX.h"
#include "model/notetables.h"
#include "resources/players/players.h"
#include "testutil.h"
#include "z80harness.h"
#include "zxrun.h"

namespace brisko::test {
namespace {

TEST(ZXPlayerCorpus, OneChipSongsPlayAsTheEditorPlaysThem) {
    const auto files = SweepFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    const auto runs = ParallelMap<std::optional<TZXRun>>(files.size(), [&](std::size_t i) -> std::optional<TZXRun> {
        auto song = LoadSong(files[i]);
        if (!song) return std::nullopt;
        // Without its second module a pair is exported with the one-chip player, so pairs take
        // part here too.
        song->Second.reset();
        // Three load addresses in turn, one of them odd; every third song
        // is initialised through START + 3 with HL.
        static constexpr uint16_t addresses[] = {0xC000, 0x6A37, 0x8100};
        // Both choices hang on i % 3, so the start with HL is tried at 0x6A37 only, and the other
        // two addresses start through START.
        return RunZX(*song, addresses[i % 3], -1, i % 3 == 1);
    });
    const TZXRun* worst = nullptr;
    std::size_t worstFile = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A song that didn't load has no result and is passed over, not counted as a failure.
        if (!runs[i]) continue;
        EXPECT_TRUE(runs[i]->Ok) << files[i] << ": " << runs[i]->Failure;
        // A strict comparison keeps the first of equal times. The pointer stays good because runs
        // no longer changes.
        if (!worst || runs[i]->MaxPlayTStates > worst->MaxPlayTStates) {
            worst = &*runs[i];
            worstFile = i;
        }
    }
    if (worst)
        std::printf("one chip: worst %lld T-states, tick %lld of %s\n", static_cast<long long>(worst->MaxPlayTStates),
                    static_cast<long long>(worst->MaxTick), files[worstFile].c_str());
}

// A song of one pattern: `lines` lines at speed 1, channel A playing
// note(i) with command `cmd` on every fourth line.
TLoadedSong Synthetic(int table, int level, int lines, int (*note)(int), int cmd, int delay, int param) {
    TModule m = NewModule();
    m.NoteTable = static_cast<uint8_t>(table);
    m.FeaturesLevel = level;
    // At speed 1 a line lasts one tick, so a pass takes as many ticks as there are lines.
    m.Speed = 1;
    m.Positions.Length = 1;
    m.Positions.Value[0] = 0;
    TPattern& p = EnsurePattern(m, 0);
    p.Length = lines;
    for (int i = 0; i < lines; ++i) {
        TChannelLine& c = p.Items[static_cast<std::size_t>(i)].Channel[0];
        c.Note = static_cast<int8_t>(note(i));
        if (i % 4 == 0 && cmd) {
            c.Command = static_cast<uint8_t>(cmd);
            c.CommandDelay = static_cast<uint8_t>(delay);
            c.CommandParam = static_cast<uint8_t>(param);
        }
    }
    p.Items[0].Channel[0].Sample = 1;
    TSample& s = m.Samples[1].emplace();
    s.Length = 2;
    // Neither sample line has amplitude 0, so channel A's volume register can tell playing from
    // stopped in the loop test.
    s.Items[0].Amplitude = 15;
    s.Items[0].MixerTone = true;
    s.Items[1].Amplitude = 9;
    s.Items[1].MixerTone = true;
    s.Items[1].ToneShift = -3;
    s.Items[1].ToneAccumulation = true;
    return {m, std::nullopt};
}

TEST(ZXPlayer, EveryNoteOfEveryTable) {
    for (int table = 0; table < NoteTableCount; ++table) {
        // 96 lines give the notes 0 to 95, one on each line.
        const TLoadedSong song = Synthetic(table, 1, 96, [](int i) { return i; }, 0, 0, 0);
        const TZXRun r = RunZX(song, 0x9001);
        EXPECT_TRUE(r.Ok) << "table " << table << ": " << r.Failure;
    }
}

TEST(ZXPlayer, SlidesAtEachFeaturesLevel) {
    struct TCase {
        int Cmd, Delay, Param;
        int (*Note)(int);
    };
    const TCase cases[] = {
        {1, 0, 5, [](int i) { return i % 8 == 0 ? 40 : -1; }},  // delay 0: one step at level 2
        {2, 2, 9, [](int i) { return i % 8 == 0 ? 40 : -1; }},
        {3, 1, 7, [](int i) { return i % 4 == 0 ? 30 + i % 24 : -1; }},  // portamento to each note
        {3, 1, 3, [](int i) { return i == 0 ? 50 : -1; }},  // portamento without a note
        {6, 0, 0x21, [](int i) { return i % 16 == 0 ? 60 : -1; }},  // vibrato
        {4, 0, 1, [](int i) { return i % 4 == 0 ? 20 : -1; }},
    };
    for (int level = 0; level <= 2; ++level)
        for (const TCase& c : cases) {
            const TLoadedSong song = Synthetic(2, level, 64, c.Note, c.Cmd, c.Delay, c.Param);
            const TZXRun r = RunZX(song, 0xA000);
            EXPECT_TRUE(r.Ok) << "level " << level << " command " << c.Cmd << ": " << r.Failure;
        }
}

TEST(ZXPlayer, DisabledLoopStopsSilentAndMarksTheSetupByte) {
    // Two positions of four lines: the end comes after a change of position,
    // which the routine may take ahead of its line from speed 2 on. Looping is
    // switched off at the export, or by the caller just before the end.
    constexpr int AtExport = -1;
    for (int speed : {1, 2, 3, 5})
        for (int before : {AtExport, 1, 2}) {
            SCOPED_TRACE("speed " + std::to_string(speed) + ", switched off " + std::to_string(before) +
                         " calls before the end");
            TLoadedSong song = Synthetic(2, 1, 4, [](int i) { return i == 0 ? 40 : -1; }, 0, 0, 0);
            song.First.Speed = static_cast<uint8_t>(speed);
            song.First.Positions.Length = 2;
            song.First.Positions.Value[1] = 0;
            const std::string_view resource = FindPlayer(ZXAYPlayerName);
            TZXExportRequest rq;
            rq.Format = TZXFormat::HobetaPlayer;
            rq.Address = 0xB000;
            rq.DisableLoop = before == AtExport;
            rq.First = &song.First;
            rq.Player = resource;
            const TExportResult ex = ExportZX(rq);
            ASSERT_TRUE(ex.Ok);
            TZ80Machine z80;
            // A Hobeta file begins with a 17-byte header; the routine itself follows it and must
            // land on the address it was exported for.
            z80.Load(0xB000, std::span(reinterpret_cast<const uint8_t*>(ex.Bytes.data()) + 17, ex.Bytes.size() - 17));
            // The stack starts at the load address and grows down, away from the code.
            ASSERT_TRUE(z80.Call(0xB000, 0, 0, 0xB000)) << z80.Error();
            const uint16_t setup = 0xB000 + TZ80Player::SetupByte;
            EXPECT_EQ(z80.Peek(setup), before == AtExport ? TZ80Player::SetupNoLoop : 0);
            // Two positions of four lines: at speed 3 the last sounding tick is 2 * 4 * 3 = 24.
            const int lastTick = 2 * 4 * speed;
            for (int tick = 1; tick <= lastTick + 6; ++tick) {
                // At speed 3 with before = 2 the bit is set ahead of tick 23, leaving calls 23 and
                // 24 before the end. With AtExport this falls on tick 26 and sets a bit that the
                // export had already set. The OR keeps the byte's other bits.
                if (tick == lastTick + 1 - before) z80.Poke(setup, z80.Peek(setup) | TZ80Player::SetupNoLoop);
                ASSERT_TRUE(z80.Call(0xB000 + TZ80Player::PlayEntry, 0, 0, 0xB000)) << z80.Error();
                const bool ended = tick > lastTick;
                // Both checks work in two directions: up to lastTick channel A must have volume
                // and the looped bit must be clear, and for the six calls after it the volume must
                // be 0 and the bit set.
                EXPECT_EQ(z80.Registers()[0][8] == 0, ended) << "tick " << tick;
                EXPECT_EQ((z80.Peek(setup) & TZ80Player::SetupLooped) != 0, ended) << "tick " << tick;
            }
            ASSERT_TRUE(z80.Call(0xB000 + TZ80Player::MuteEntry, 0, 0, 0xB000)) << z80.Error();
        }
}

// The entries are packed: ld takes three bytes, jr two and jp three, which puts them at offsets 0,
// 3, 5 and 8. A change in the size of one moves those after it away from where callers jump.
TEST(ZXPlayer, ResourcesKeepTheirLayout) {
    for (std::string_view name : {ZXAYPlayerName, ZXTSPlayerName}) {
        const auto p = ParseZ80Player(FindPlayer(name));
        ASSERT_TRUE(p) << name;
        EXPECT_EQ(p->Code[0], 0x21) << name;                            // START: ld hl,module
        // The operand of ld, low byte first, is the module's offset: right behind the code and the
        // variables.
        EXPECT_EQ(p->Code[1] | (p->Code[2] << 8), p->CodeLength + p->VarsLength) << name;
        EXPECT_EQ(p->Code[3], 0x18) << name;                            // START+3: jr init
        EXPECT_EQ(p->Code[5], 0xC3) << name;                            // START+5: jp play
        EXPECT_EQ(p->Code[8], 0x18) << name;                            // START+8: jr mute
        EXPECT_EQ(p->Code[TZ80Player::SetupByte], 0) << name;
        std::printf("%s: code %d, variables %d, total %d bytes\n", std::string(name).c_str(), p->CodeLength,
                    p->VarsLength, p->CodeLength + p->VarsLength);
    }
    EXPECT_EQ(FindPlayer("nothing"), "");
}

}  // namespace
}  // namespace brisko::test

namespace brisko::test {
namespace {

TEST(ZXPlayerCorpus, TurboSoundPairsPlayAsTheEditorPlaysThem) {
    const auto files = CorpusPT3Files();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    const auto runs = ParallelMap<std::optional<TZXRun>>(files.size(), [&](std::size_t i) -> std::optional<TZXRun> {
        auto song = LoadSong(files[i]);
        // Songs for one chip give no result here and aren't counted as pairs.
        if (!song || !song->Second) return std::nullopt;
        return RunZX(*song, 0x8001);
    });
    int pairs = 0;
    int64_t worst = 0;
    std::string worstAt;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!runs[i]) continue;
        ++pairs;
        EXPECT_TRUE(runs[i]->Ok) << files[i] << ": " << runs[i]->Failure;
        if (runs[i]->MaxPlayTStates > worst) {
            worst = runs[i]->MaxPlayTStates;
            worstAt = "tick " + std::to_string(runs[i]->MaxTick) + " of " + files[i];
        }
    }
    // Without this a corpus that held no pairs would pass with nothing played.
    EXPECT_GT(pairs, 0);
    std::printf("TurboSound: %d pairs, worst %lld T-states, %s\n", pairs, static_cast<long long>(worst), worstAt.c_str());
}

}  // namespace
}  // namespace brisko::test

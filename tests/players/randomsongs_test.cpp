// Songs made of random cells, samples and ornaments: the corners a real
// module rarely reaches (positions set past an instrument's end, loops on
// the last tick, ornament sums out of range, every command with any
// parameter, speed 1) played by the replay routines and the editor alike.
#include <gtest/gtest.h>

#include <random>

#include "formats/pt3.h"
#include "sndhrun.h"
#include "zxrun.h"

namespace brisko::test {
namespace {

// Draws a whole module from one seeded generator, so a failing song can be made again from its
// number. Every value comes from the same sequence: adding, removing or reordering a draw changes
// all that follows it, and with it the songs the seeds stand for. The distribution's algorithm is
// left to the standard library, so another library may give other songs for the same seeds.
class TRandomSong {
public:
    explicit TRandomSong(uint32_t seed) : rng_(seed) {}

    TModule Make() {
        TModule m = NewModule();
        m.NoteTable = static_cast<uint8_t>(Int(0, 4));
        m.FeaturesLevel = Int(0, 2);
        m.Speed = static_cast<uint8_t>(Int(1, 5));
        const int patterns = Int(1, 3);
        for (int p = 0; p < patterns; ++p) Pattern(EnsurePattern(m, p));
        m.Positions.Length = Int(1, 4);
        // Positions name only the patterns made above, though some of those may stay unused.
        for (int i = 0; i < m.Positions.Length; ++i) m.Positions.Value[static_cast<std::size_t>(i)] = Int(0, patterns - 1);
        m.Positions.Loop = Int(0, m.Positions.Length - 1);
        // Instruments are numbered from 1. The ornament count may be 0, and then none is made.
        for (int s = 1; s <= samples_; ++s) Sample(m.Samples[s].emplace());
        for (int o = 1; o <= ornaments_; ++o) Ornament(m.Ornaments[o].emplace());
        return m;
    }

private:
    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    bool Chance(int percent) { return Int(1, 100) <= percent; }

    void Pattern(TPattern& p) {
        p.Length = Int(1, 40);
        for (int l = 0; l < p.Length; ++l) {
            TPatternLine& line = p.Items[static_cast<std::size_t>(l)];
            if (Chance(20)) line.Noise = static_cast<uint8_t>(Int(0, 31));
            if (Chance(20)) line.Envelope = static_cast<uint16_t>(Int(0, 0xFFFF));
            for (TChannelLine& c : line.Channel) Cell(c);
        }
    }

    void Cell(TChannelLine& c) {
        // The release is tried only when no note was drawn: 40% of cells get a note, 5% of the
        // other 60%, that is 3%, a release, and 57% neither.
        if (Chance(40)) c.Note = static_cast<int8_t>(Int(0, 95));
        else if (Chance(5)) c.Note = NoteRelease;
        if (Chance(40)) c.Sample = static_cast<uint8_t>(Int(1, samples_ + 1));  // one more: a missing sample
        if (Chance(15)) c.EnvelopeType = static_cast<uint8_t>(Int(1, 15));
        // With 3 ornaments this draws 0 to 4, where 4 is an ornament that was not made.
        if (Chance(20)) c.Ornament = static_cast<uint8_t>(Int(0, ornaments_ + 1));
        if (Chance(25)) c.Volume = static_cast<uint8_t>(Int(1, 15));
        if (!Chance(35)) return;
        static constexpr uint8_t commands[] = {1, 2, 3, 4, 5, 6, 9, 10, 11};
        c.Command = commands[Int(0, static_cast<int>(std::size(commands)) - 1)];
        c.CommandDelay = static_cast<uint8_t>(Int(0, 3));
        switch (c.Command) {
        // Samples here have at most 12 ticks and ornaments at most 10, so a parameter up to 20
        // reaches both sides of the end.
        case 4:
        case 5: c.CommandParam = static_cast<uint8_t>(Int(0, 20)); break;  // past the end, at times
        case 11: c.CommandParam = static_cast<uint8_t>(Int(0, 4)); break;
        default: c.CommandParam = static_cast<uint8_t>(Chance(80) ? Int(0, 40) : Int(0, 255)); break;
        }
    }

    void Sample(TSample& s) {
        s.Length = static_cast<uint8_t>(Int(1, 12));
        // Besides the 30% that loop on their last tick on purpose, the even draw can land there
        // too; a length of 1 leaves only loop 0.
        s.Loop = static_cast<uint8_t>(Chance(30) ? s.Length - 1 : Int(0, s.Length - 1));
        for (int i = 0; i < s.Length; ++i) {
            TSampleTick& t = s.Items[static_cast<std::size_t>(i)];
            t.ToneShift = static_cast<int16_t>(Chance(80) ? Int(-40, 40) : Int(-2048, 2047));
            t.ToneAccumulation = Chance(30);
            t.Amplitude = static_cast<uint8_t>(Int(0, 15));
            t.AmplitudeSliding = Chance(25);
            t.AmplitudeSlideUp = Chance(50);
            t.EnvelopeEnabled = Chance(30);
            t.EnvNoiseAccumulation = Chance(30);
            t.EnvNoiseShift = static_cast<int8_t>(Int(-16, 15));
            t.MixerTone = Chance(80);
            t.MixerNoise = Chance(30);
        }
    }

    void Ornament(TOrnament& o) {
        o.Length = Int(1, 10);
        o.Loop = Int(0, o.Length - 1);
        // The wide range drives sums off both ends of the notes 0 to 95: 95 + 100 = 195, 0 - 100 =
        // -100.
        for (int i = 0; i < o.Length; ++i)
            o.Items[static_cast<std::size_t>(i)] = static_cast<int8_t>(Chance(85) ? Int(-12, 12) : Int(-100, 100));
    }

    // Must stay declared before the two counts: members are initialised in declaration order, and
    // their initialisers already draw from the generator.
    std::mt19937 rng_;
    int samples_ = Int(1, 4);
    int ornaments_ = Int(0, 3);
};

// The module as its PT3 file gives it back, so that both sides play the
// same bytes.
std::optional<TModule> ThroughPT3(const TModule& m) {
    const TPT3Compiled c = CompilePT3(m);
    if (!c.Ok) return std::nullopt;
    TLoadResult r = LoadTrackerModuleFromBytes(
        "random.pt3", std::string_view(reinterpret_cast<const char*>(c.Bytes.data()), c.Bytes.size()));
    if (!r.Ok) return std::nullopt;
    // A member of a local is not moved from implicitly, so without the move the module would be
    // copied.
    return std::move(r.Module);
}

#ifdef BRISKO_SANITIZED
constexpr uint32_t Songs = 12;
#else
constexpr uint32_t Songs = 300;
#endif

TEST(RandomSongs, PlayAsTheEditorPlaysThemOnEveryRoutine) {
    struct TResult {
        bool Made = false;
        std::string One, Pair, Atari;
    };
    // The workers only record failures as text, and an empty string means a pass; the checks run
    // afterwards on the test's own thread, in song order. ASSERT macros could not be used in this
    // lambda, as they return without a value.
    const auto results = ParallelMap<TResult>(Songs, [](std::size_t i) {
        TResult r;
        const auto seed = static_cast<uint32_t>(i);
        const std::optional<TModule> a = ThroughPT3(TRandomSong(seed).Make());
        // The offset keeps the second songs apart from the first: seeds 0 to 299 against 100000 to
        // 100299.
        const std::optional<TModule> b = ThroughPT3(TRandomSong(seed + 100000).Make());
        if (!a || !b) return r;
        r.Made = true;
        const TZXRun one = RunZX({*a, std::nullopt}, i % 2 ? 0x8001 : 0xC000);
        if (!one.Ok) r.One = one.Failure;
        else if (one.Ticks == 0) r.One = "nothing played";
        const TZXRun pair = RunZX({*a, *b}, 0x9003);
        if (!pair.Ok) r.Pair = pair.Failure;
        const TSNDHRun atari = RunSNDH(*a, 0x10000);
        if (!atari.Ok) r.Atari = atari.Failure;
        return r;
    });
    for (uint32_t i = 0; i < Songs; ++i) {
        const TResult& r = results[i];
        // A song that was not made has empty failure texts and would pass the checks below, so
        // this one comes first.
        ASSERT_TRUE(r.Made) << "song " << i << " does not compile";
        EXPECT_EQ(r.One, "") << "song " << i << ", one chip";
        EXPECT_EQ(r.Pair, "") << "song " << i << ", TurboSound";
        EXPECT_EQ(r.Atari, "") << "song " << i << ", 68000";
    }
}

}  // namespace
}  // namespace brisko::test

// Exported files read by third-party tools: a ".ay" file played by Game Music
// Emu, TAP images listed by tzxlist.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gme/gme.h>

#include "chip/synth.h"
#include "engine/playback.h"
#include "engine/timing.h"
#include "formats/ExportZX.h"
#include "model/notetables.h"
#include "playertest.h"
#include "resources/players/players.h"
#include "testutil.h"

namespace brisko::test {
namespace {

constexpr int Rate = 44100;
constexpr int ZXClock = 1773400;  // the Spectrum 128's AY clock, as ".ay" players use

// The player is chosen by whether there is a second module, while the length in ticks comes from
// the first alone. A failed export is reported but its bytes are still returned, so the calling
// test goes on.
std::string ExportFile(const TModule& first, const TModule* second, TZXFormat format) {
    TZXExportRequest rq;
    rq.Format = format;
    rq.FileName = "song.x";
    rq.First = &first;
    rq.Second = second;
    rq.Player = FindPlayer(second ? ZXTSPlayerName : ZXAYPlayerName);
    rq.SongTicks = SongLength(first);
    const TExportResult r = ExportZX(rq);
    EXPECT_TRUE(r.Ok) << r.ErrorText;
    return r.Bytes;
}

// Left channel of `seconds` of the ".ay" file through libgme.
std::vector<double> PlayWithGme(const std::string& file, double seconds) {
    Music_Emu* emu = nullptr;
    std::vector<double> left;
    // libgme returns a null pointer on success and a message otherwise. After a refusal the result
    // is empty.
    if (gme_err_t e = gme_open_data(file.data(), static_cast<long>(file.size()), &emu, Rate)) {
        ADD_FAILURE() << "libgme refuses the file: " << e;
        return left;
    }
    EXPECT_EQ(gme_start_track(emu, 0), nullptr);
    // gme_play counts single samples of interleaved stereo, hence the factor 2: one second is
    // 88200 values, of which the 44100 at even indexes are the left channel.
    std::vector<short> pcm(static_cast<std::size_t>(seconds * Rate) * 2);
    EXPECT_EQ(gme_play(emu, static_cast<int>(pcm.size()), pcm.data()), nullptr);
    gme_delete(emu);
    for (std::size_t i = 0; i < pcm.size(); i += 2) left.push_back(pcm[i]);
    return left;
}

// Our own render of the song, mono, at the Spectrum's clock and 50 Hz.
std::vector<double> RenderOurselves(TModule m, double seconds) {
    struct TContext {
        TPlayback Playback;
        TSynthesizer* Synth;
    };
    TSynthesizer synth;
    TSynthSettings s;
    s.ChipFreq = ZXClock;
    // In thousandths of a hertz: 50000 is 50 Hz.
    s.IntFreq = 50000;
    s.SampleRate = Rate;
    s.Channels = 1;
    s.SampleBits = 16;
    synth.Configure(s);
    TContext ctx{{}, &synth};
    ctx.Playback.SetPlayingSet(&m);
    // Without looping, a song shorter than the requested time would end in silence and spoil the
    // frequency count.
    ctx.Playback.SetLooping(true);
    ctx.Playback.PlayFromStart();
    std::vector<int16_t> pcm(static_cast<std::size_t>(seconds * Rate));
    // The buffer is passed as bytes but its length as samples, which are the same as frames in
    // mono. The callback advances the song by one tick before loading the registers, so the
    // synthesizer hears the new tick and not the previous one.
    synth.Render(reinterpret_cast<uint8_t*>(pcm.data()), pcm.size(),
                 [](void* p) {
                     auto* c = static_cast<TContext*>(p);
                     c->Playback.Tick();
                     c->Synth->LoadRegisters(0, c->Playback.Player().Registers(1));
                     return true;
                 },
                 &ctx);
    return std::vector<double>(pcm.begin(), pcm.end());
}

// The frequency of a steady tone: crossings of its mean per second, halved.
double ToneFrequency(const std::vector<double>& v, std::size_t from) {
    // Comparing with the mean rather than zero makes the count work for a wave that lies wholly
    // above zero. A 440 Hz tone over 0.9 s crosses about 792 times; halved and divided by 0.9 that
    // is 440 again. `from` must be below the size, or the division is by zero.
    double mean = 0;
    for (std::size_t i = from; i < v.size(); ++i) mean += v[i];
    mean /= static_cast<double>(v.size() - from);
    int crossings = 0;
    for (std::size_t i = from + 1; i < v.size(); ++i)
        if ((v[i - 1] < mean) != (v[i] < mean)) ++crossings;
    return crossings / 2.0 / (static_cast<double>(v.size() - from) / Rate);
}

// The mean is subtracted, so a constant offset counts as silence.
double Rms(const std::vector<double>& v) {
    double mean = 0, sq = 0;
    for (double x : v) mean += x;
    mean /= static_cast<double>(v.size());
    for (double x : v) sq += (x - mean) * (x - mean);
    return std::sqrt(sq / static_cast<double>(v.size()));
}

// A-4 held on channel A with a plain tone sample.
TModule HeldNote() {
    TModule m = NewModule();
    m.Positions.Length = 1;
    m.Positions.Value[0] = 0;
    TPattern& p = EnsurePattern(m, 0);
    p.Items[0].Channel[0].Note = 45;
    p.Items[0].Channel[0].Sample = 1;
    TSample& s = m.Samples[1].emplace();
    s.Length = 1;
    s.Items[0].Amplitude = 15;
    s.Items[0].MixerTone = true;
    return m;
}

TEST(AyExport, GameMusicEmuPlaysItAtTheEditorsPitch) {
    const TModule m = HeldNote();
    const std::string ay = ExportFile(m, nullptr, TZXFormat::AY);
    const std::vector<double> gme = PlayWithGme(ay, 1.0);
    const std::vector<double> ours = RenderOurselves(m, 1.0);
    ASSERT_FALSE(gme.empty());
    EXPECT_GT(Rms(gme), 500.0);
    // A tone lasts 16 clocks per unit of period: with period 249 this would be 1773400 / 16 / 249,
    // about 445 Hz.
    const double expected = ZXClock / 16.0 / NoteToPeriod(m.NoteTable, 45);
    // The first tenth of a second, 4410 samples, is left out so that the start of playback does
    // not disturb the count.
    const double fGme = ToneFrequency(gme, Rate / 10);
    const double fOurs = ToneFrequency(ours, Rate / 10);
    // Neighbouring semitones are about 6% apart, so a tolerance of 1% still catches a wrong note.
    EXPECT_NEAR(fGme / fOurs, 1.0, 0.01) << fGme << " Hz against " << fOurs << " Hz";
    EXPECT_NEAR(fOurs / expected, 1.0, 0.01);
}

TEST(AyExport, CorpusSongsAreNotSilentInGameMusicEmu) {
    const auto files = CorpusPT3Files();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    // One plain song and one TurboSound pair.
    int checked = 0;
    bool pairDone = false, oneDone = false;
    for (const std::string& f : files) {
        auto song = LoadSong(f);
        // Skips files that do not load and kinds already covered, so long corpora cost only two
        // renders.
        if (!song || (song->Second ? pairDone : oneDone)) continue;
        const std::string ay = ExportFile(song->First, song->Second ? &*song->Second : nullptr, TZXFormat::AY);
        const std::vector<double> gme = PlayWithGme(ay, 4.0);
        EXPECT_GT(Rms(gme), 100.0) << f;
        (song->Second ? pairDone : oneDone) = true;
        ++checked;
        if (pairDone && oneDone) break;
    }
    // A corpus that lacks either kind fails here instead of passing with half the check.
    EXPECT_EQ(checked, 2);
}

TEST(TapExport, TzxlistReadsEveryBlockWithoutFailure) {
    const std::string tool = BRISKO_TZXLIST;
    if (tool.empty()) GTEST_SKIP() << "tzxlist is not installed";
    const TModule a = HeldNote();
    TModule b = HeldNote();
    // Makes the second module differ from the first.
    b.Speed = 4;
    const std::string dir = TempDir();
    // The casts give both list elements one type; a bare nullptr beside a pointer would not let
    // the list's type be deduced.
    for (const TModule* second : {static_cast<const TModule*>(nullptr), static_cast<const TModule*>(&b)}) {
        const std::string path = dir + (second ? "/pair.tap" : "/one.tap");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before tzxlist opens it.
        std::ofstream(path, std::ios::binary) << ExportFile(a, second, TZXFormat::TAP);
        FILE* p = popen((tool + " " + path + " 2>&1").c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        // pclose gives the raw wait status, which is zero only for a normal exit with code 0.
        EXPECT_EQ(pclose(p), 0) << out;
        EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
        EXPECT_NE(out.find("PASS"), std::string::npos) << out;
        EXPECT_NE(out.find(second ? "tsplayer" : "zkplayer"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace brisko::test

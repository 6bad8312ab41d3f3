#include "audio/WaveOutAPI.h"

#include <gtest/gtest.h>

#include "audio/playbackcontrol.h"
#include "waveouttest.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;
using test::BufferSamples;
using test::TestSong;
using test::TickSamples;
using test::WaitForMessage;
using test::WaitUntil;

struct TOutput {
    TNullDevice Device{TNullDevice::TClock::Manual};
    TWaveOut Out{Device};
    explicit TOutput(TRenderEngine engine = TRenderEngine::HiFi) {
        TSynthSettings s;
        s.Engine = engine;
        Out.Synth().Configure(s);
    }
    std::string Play(TModule& m, int position = 0, bool looping = false) {
        TPlayRequest r;
        r.Chip1 = &m;
        r.Position = position;
        r.Looping = looping;
        return StartPlaying(Out, r);
    }
    bool RingFull() { return Device.QueuedFrames() == std::size_t{3} * BufferSamples; }
    // Every buffer played to its end has been refilled.
    bool Refilled() {
        for (int i = 0; i < Device.BufferCount(); ++i)
            if (Device.Done(i)) return false;
        return true;
    }
    TPlayingPlace Audible() { return UnpackPlace(Out.AudiblePlaces()[0]); }
};

TEST(WaveOut, PackedPlaces) {
    const TPlayingPlace cases[] = {{0, 0, 0}, {255, 84, 255}, {3, -1, 0}, {0, 5, -1}, {17, 1, 63}};
    for (const TPlayingPlace& p : cases) EXPECT_EQ(UnpackPlace(PackPlace(p)), p) << p.Position << " " << p.Line;
    EXPECT_EQ(PackPlace(TPlayingPlace{1, 2, 3}), 1u | (2u << 9) | (3u << 17));
    EXPECT_EQ(SamplesPerBuffer(100, 44100), 4410);
    EXPECT_EQ(SamplesPerBuffer(5, 11025), 55);  // 55.125
    const TAudioSettings s = NormalizeAudioSettings({-1, 1, 11});
    EXPECT_EQ(s.BufLenMs, 5);
    EXPECT_EQ(s.NumberOfBuffers, 10);
}

TEST(WaveOut, EventQueueKeepsTheLatestRedraw) {
    TWaveOutEvents q;
    int woken = 0;
    q.SetWakeHandler([&] { ++woken; });
    q.Post({TWaveOutMessage::RedrawTracks, 1, 0});
    q.Post({TWaveOutMessage::FinalizeWaveOut});
    q.Post({TWaveOutMessage::RedrawTracks, 2, 0});
    EXPECT_EQ(woken, 3);
    EXPECT_EQ(q.Size(), 2u);
    TWaveOutEvent e;
    ASSERT_TRUE(q.Poll(e));
    EXPECT_EQ(e.Message, TWaveOutMessage::RedrawTracks);
    EXPECT_EQ(e.Place1, 2u);
    EXPECT_TRUE(q.Take(TWaveOutMessage::FinalizeWaveOut));
    EXPECT_FALSE(q.Take(TWaveOutMessage::FinalizeWaveOut));
    EXPECT_FALSE(q.WaitFor(e, 1ms));
}

// The render thread runs the whole ring ahead; the place reported is the
// one at the device's play position.
TEST(WaveOut, ReportedLineFollowsThePlayPosition) {
    TModule m = TestSong(1, 32, 2);  // a line is 2 ticks, 1764 samples
    TOutput o;
    ASSERT_EQ(o.Play(m), "");
    ASSERT_TRUE(WaitUntil([&] { return o.RingFull(); }));
    EXPECT_EQ(o.Out.SamplesSynthesized(), 3u * BufferSamples);  // about line 7
    EXPECT_EQ(o.Audible(), (TPlayingPlace{0, 0, 0}));

    for (int line : {3, 5, 11, 20}) {
        const uint64_t target = uint64_t{1764} * static_cast<uint64_t>(line) + TickSamples;  // mid-line
        while (o.Device.Position() < target) {
            ASSERT_TRUE(WaitUntil([&] { return o.Refilled(); }));
            o.Device.Advance(static_cast<std::size_t>(std::min<uint64_t>(target - o.Device.Position(), BufferSamples)));
        }
        EXPECT_EQ(o.Audible().Line, line);
        TWaveOutEvent e;
        int last = -1;
        ASSERT_TRUE(WaitForMessage(o.Out, TWaveOutMessage::RedrawTracks, &e));
        // Redraws only ever show lines up to the one heard.
        for (;;) {
            last = UnpackPlace(e.Place1).Line;
            EXPECT_LE(last, line);
            if (last == line) break;
            ASSERT_TRUE(WaitForMessage(o.Out, TWaveOutMessage::RedrawTracks, &e));
        }
    }
    EXPECT_EQ(o.Out.StopWaveOut(), "");
}

TEST(WaveOut, SongEndsOnlyAfterItsLastBufferIsPlayed) {
    TModule m = TestSong(1, 4, 1);  // 4 ticks: less than one buffer
    TOutput o;
    ASSERT_EQ(o.Play(m), "");
    ASSERT_TRUE(WaitUntil([&] { return o.Out.AllChipsFinished() && o.Device.WriteCount() == 1; }));
    const std::size_t song = o.Device.QueuedFrames();
    EXPECT_NEAR(static_cast<double>(song), 4.0 * TickSamples, 2);

    // Rendered to the end, not yet heard to the end: still playing.
    o.Device.Advance(song - 1);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(o.Out.RenderThreadRunning());
    EXPECT_FALSE(o.Out.Events().Take(TWaveOutMessage::FinalizeWaveOut));

    o.Device.Advance(1);
    ASSERT_TRUE(WaitForMessage(o.Out, TWaveOutMessage::FinalizeWaveOut));
    EXPECT_TRUE(WaitUntil([&] { return !o.Out.RenderThreadRunning(); }));
    EXPECT_EQ(o.Out.CloseWaveOut(), "");
    EXPECT_FALSE(o.Device.IsOpen());
    EXPECT_EQ(o.Device.WriteCount(), 1);
}

TEST(WaveOut, StopWhileTheRenderThreadWaitsReturnsAtOnce) {
    TModule m = TestSong(1, 64, 3);
    TOutput o;
    o.Out.Settings.BufLenMs = 1000;
    o.Out.Settings.NumberOfBuffers = 2;
    ASSERT_EQ(o.Play(m), "");
    ASSERT_TRUE(WaitUntil([&] { return o.Device.WriteCount() == 2; }));
    std::this_thread::sleep_for(10ms);  // the render thread is now waiting on the device
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(o.Out.StopWaveOut(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);  // one buffer is 1000 ms
    EXPECT_FALSE(o.Out.IsPlaying());
    EXPECT_FALSE(o.Device.IsOpen());
    EXPECT_EQ(o.Out.Events().Size(), 0u);  // its finalize was taken from the queue
}

TEST(WaveOut, SeekPausesWithoutReopeningAndRestartsTheHistory) {
    TModule m = TestSong(4, 8, 2);
    TOutput o;
    ASSERT_EQ(o.Play(m), "");
    ASSERT_TRUE(WaitUntil([&] { return o.RingFull(); }));
    o.Device.Advance(BufferSamples);
    ASSERT_TRUE(WaitUntil([&] { return o.RingFull() && o.Device.WriteCount() == 4; }));

    EXPECT_TRUE(RestartPlayingPos(o.Out, 2));
    EXPECT_EQ(o.Device.OpenCount(), 1);
    EXPECT_EQ(o.Device.ResetCount(), 1);
    EXPECT_EQ(o.Device.Position(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return o.RingFull(); }));
    EXPECT_EQ(o.Out.SamplesSynthesized(), 3u * BufferSamples);
    // A seek beyond the song is refused without touching what is queued.
    EXPECT_FALSE(RestartPlayingPos(o.Out, 4));
    EXPECT_EQ(o.Device.ResetCount(), 1);
    EXPECT_TRUE(o.RingFull());
    // The first interrupt after the pause finishes the one begun before it
    // (less than a tick), then the seek's place sounds; lines are looked at
    // late in each line.
    o.Device.Advance(TickSamples + 100);
    EXPECT_EQ(o.Audible(), (TPlayingPlace{2, 2, 0}));
    o.Device.Advance(1764 * 2 + 1700 - TickSamples - 100);
    EXPECT_EQ(o.Audible(), (TPlayingPlace{2, 2, 2}));
    EXPECT_EQ(o.Out.StopWaveOut(), "");
    EXPECT_EQ(o.Device.OpenCount(), 1);
}

TEST(WaveOut, PauseHoldsTheRenderThread) {
    TModule m = TestSong(1, 64, 3);
    TOutput o;
    ASSERT_EQ(o.Play(m), "");
    ASSERT_TRUE(WaitUntil([&] { return o.RingFull(); }));
    o.Out.PauseWaveOut();
    EXPECT_TRUE(o.Out.IsPaused());
    EXPECT_EQ(o.Device.QueuedFrames(), 0u);
    o.Device.Advance(BufferSamples);  // nothing to play, nothing refilled
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(o.Device.WriteCount(), 3);
    EXPECT_EQ(o.Out.SamplesSynthesized(), 0u);
    o.Out.ResumeWaveOut();
    ASSERT_TRUE(WaitUntil([&] { return o.RingFull(); }));
    EXPECT_EQ(o.Device.WriteCount(), 6);
    // Closing while paused does not wait for ever.
    o.Out.PauseWaveOut();
    EXPECT_EQ(o.Out.CloseWaveOut(), "");
    EXPECT_FALSE(o.Out.IsPaused());
}

TEST(WaveOut, DeviceThatCannotBeOpened) {
    TModule m = TestSong(1, 8, 3);
    TOutput o;
    o.Device.FailNextOpen("The device is in use by another program.");
    EXPECT_EQ(o.Play(m), CantPlayMessage);
    EXPECT_EQ(o.Out.LastDeviceError(), "The device is in use by another program.");
    EXPECT_FALSE(o.Out.IsPlaying());
    EXPECT_FALSE(o.Out.RenderThreadRunning());
    EXPECT_TRUE(o.Out.Events().Take(TWaveOutMessage::PlayingOff));
    // The next start works.
    EXPECT_EQ(o.Play(m), "");
    EXPECT_TRUE(o.Out.IsPlaying());
    EXPECT_EQ(o.Out.StopWaveOut(), "");
}

TEST(WaveOut, DeviceThatFailsDuringPlayback) {
    for (bool onWrite : {true, false}) {
        TModule m = TestSong(1, 64, 3);
        TOutput o;
        ASSERT_EQ(o.Play(m), "");
        ASSERT_TRUE(WaitUntil([&] { return o.RingFull(); }));
        o.Device.FailWrites("The device was unplugged.");
        // A played buffer makes the render thread write; without one, the
        // check after a buffer's length of waiting finds the failure.
        if (onWrite) o.Device.Advance(BufferSamples);
        ASSERT_TRUE(WaitForMessage(o.Out, TWaveOutMessage::FinalizeWaveOut)) << onWrite;
        EXPECT_FALSE(o.Out.IsPlaying());
        EXPECT_FALSE(o.Device.IsOpen());
        EXPECT_EQ(o.Out.CloseWaveOut(), DeviceSettingsChangedMessage);
        EXPECT_EQ(o.Out.LastDeviceError(), "The device was unplugged.");
        EXPECT_EQ(o.Out.CloseWaveOut(), "");  // said once
    }
}

TEST(WaveOut, PlaysAPairAndReportsBothChips) {
    TModule a = TestSong(2, 8, 2);
    TModule b = TestSong(1, 4, 1);  // ends after 4 ticks, then silent
    TOutput o;
    TPlayRequest r;
    r.Chip1 = &a;
    r.Chip2 = &b;
    ASSERT_EQ(StartPlaying(o.Out, r), "");
    ASSERT_TRUE(WaitUntil([&] { return o.RingFull(); }));
    EXPECT_EQ(o.Out.Synth().Settings().NumChips, 2);
    o.Device.Advance(3 * TickSamples + 400);
    const auto places = o.Out.AudiblePlaces();
    EXPECT_EQ(UnpackPlace(places[0]), (TPlayingPlace{0, 0, 1}));
    EXPECT_EQ(UnpackPlace(places[1]), (TPlayingPlace{0, 0, 3}));
    EXPECT_FALSE(o.Out.AllChipsFinished());  // chip 1 plays on
    EXPECT_EQ(o.Out.StopWaveOut(), "");
}

// The edit is made while the ring holds sound rendered before it; the first
// tick rendered after it already plays the edited sample.
TEST(WaveOut, AnEditIsHeardFromTheNextTick) {
    TModule m = TestSong(1, 64, 3);
    TOutput o(TRenderEngine::Performance);
    ASSERT_EQ(o.Play(m, 0, true), "");
    ASSERT_TRUE(WaitUntil([&] { return o.RingFull(); }));
    {
        auto lock = o.Out.LockModules();
        m.Samples[1]->Items[0].Amplitude = 0;
    }
    o.Device.Advance(BufferSamples);
    ASSERT_TRUE(WaitUntil([&] { return o.RingFull(); }));
    std::vector<uint8_t> pcm;
    ASSERT_EQ(o.Device.Advance(3 * BufferSamples, &pcm), 3u * BufferSamples);
    const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
    auto constant = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
            if (s[2 * k] != s[2 * from]) return false;
        return true;
    };
    EXPECT_FALSE(constant(0, 2 * BufferSamples));  // rendered before the edit: a tone
    // Rendered after it: silent once the interrupt begun before the edit ends.
    EXPECT_TRUE(constant(2 * BufferSamples + TickSamples + 1, 3 * BufferSamples));
    EXPECT_EQ(o.Out.StopWaveOut(), "");
}

TEST(WaveOut, LineAuditionIsNotReported) {
    TModule m = TestSong(1, 8, 3);
    TOutput o;
    o.Out.Playback().AuditionLine(m, 0, 2);
    ASSERT_EQ(o.Out.StartWaveOut(), "");
    ASSERT_TRUE(WaitUntil([&] { return o.RingFull(); }));
    o.Device.Advance(BufferSamples);
    ASSERT_TRUE(WaitUntil([&] { return o.RingFull(); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(o.Out.Events().Take(TWaveOutMessage::RedrawTracks));
    EXPECT_FALSE(o.Out.AllChipsFinished());  // an audition sounds until stopped
    EXPECT_EQ(o.Out.StopWaveOut(), "");
}

}  // namespace
}  // namespace brisko

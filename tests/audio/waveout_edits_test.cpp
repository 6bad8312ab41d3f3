// Module edits from another thread while the render thread plays the module:
// whole samples, ornaments and patterns replaced or removed, positions moved,
// while seeks pause and resume the output. Nothing may crash, and under
// ThreadSanitizer nothing may race.
#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "audio/playbackcontrol.h"
#include "waveouttest.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;
using test::TestSong;

void EditOnce(TModule& m, std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    switch (pick(0, 6)) {
        case 0: {  // a new sample, of any length and loop, also past its end
            TSample& s = m.Samples[pick(1, 4)].emplace();
            s.Length = static_cast<uint8_t>(pick(1, MaxSampleLength));
            s.Loop = static_cast<uint8_t>(pick(0, MaxSampleLength + 4));
            for (int t = 0; t < s.Length; ++t) {
                TSampleTick& k = s.Items[static_cast<std::size_t>(t)];
                k.Amplitude = static_cast<uint8_t>(pick(0, 15));
                k.ToneShift = static_cast<int16_t>(pick(-300, 300));
                k.MixerTone = pick(0, 1) == 1;
                k.MixerNoise = pick(0, 3) == 0;
                k.EnvelopeEnabled = pick(0, 3) == 0;
                k.AmplitudeSliding = pick(0, 3) == 0;
            }
            break;
        }
        case 1:
            m.Samples[pick(1, 4)].reset();
            break;
        case 2: {  // a new pattern, with commands that jump in samples and ornaments
            TPattern& p = m.Patterns[pick(0, 6)].emplace();
            p.Length = pick(1, 48);
            for (int l = 0; l < p.Length; ++l)
                for (TChannelLine& c : p.Items[static_cast<std::size_t>(l)].Channel) {
                    c.Note = static_cast<int8_t>(pick(-2, 95));
                    c.Sample = static_cast<uint8_t>(pick(0, 5));
                    c.Ornament = static_cast<uint8_t>(pick(0, 3));
                    c.EnvelopeType = static_cast<uint8_t>(pick(0, 15));
                    c.Command = static_cast<uint8_t>(pick(0, 11));
                    c.CommandDelay = static_cast<uint8_t>(pick(0, 3));
                    c.CommandParam = static_cast<uint8_t>(c.Command == 11 ? pick(1, 3) : pick(0, 255));
                }
            break;
        }
        case 3:
            m.Patterns[pick(0, 6)].reset();  // positions may name it
            break;
        case 4: {  // the order list, naming patterns that may not exist
            m.Positions.Length = pick(1, 8);
            for (int i = 0; i < m.Positions.Length; ++i) m.Positions.Value[static_cast<std::size_t>(i)] = pick(0, 8);
            m.Positions.Loop = pick(0, m.Positions.Length - 1);
            break;
        }
        case 5: {
            TOrnament& o = m.Ornaments[pick(1, 3)].emplace();
            o.Length = pick(1, MaxOrnamentLength);
            o.Loop = pick(0, o.Length + 3);
            for (int i = 0; i < o.Length; ++i) o.Items[static_cast<std::size_t>(i)] = static_cast<int8_t>(pick(-40, 40));
            break;
        }
        default:
            m.Ornaments[pick(1, 3)].reset();
            break;
    }
}

TEST(WaveOutEdits, EditsFromAnotherThreadWhilePlaying) {
    TModule a = TestSong(4, 16, 1);
    TModule b = TestSong(3, 12, 2);
    TNullDevice device(TNullDevice::TClock::Manual);
    TWaveOut out(device);
    out.Settings.BufLenMs = 20;
    TPlayRequest r;
    r.Chip1 = &a;
    r.Chip2 = &b;
    r.Looping = true;
    ASSERT_EQ(StartPlaying(out, r), "");

    std::atomic<bool> stop{false};
    std::atomic<int> edits{0};
    // The device plays as fast as the render thread can fill it.
    std::thread pump([&] {
        while (!stop) {
            if (device.Advance(256) == 0) std::this_thread::yield();
        }
    });
    std::thread editor([&] {
        std::mt19937 rng(12345);
        while (!stop) {
            TModule& m = (edits % 3 == 0) ? b : a;
            auto lock = out.LockModules();
            EditOnce(m, rng);
            ++edits;
        }
    });

    std::mt19937 rng(777);
    const auto until = std::chrono::steady_clock::now() + 400ms;
    uint64_t rendered = 0;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
        rendered += out.SamplesSynthesized();
        RestartPlayingPos(out, std::uniform_int_distribution<int>(0, 7)(rng));
        // The volume control moves from a third thread.
        out.SetGlobalVolume(std::uniform_int_distribution<int>(0, 64)(rng));
    }
    stop = true;
    pump.join();
    editor.join();
    EXPECT_GT(edits.load(), 100);
    EXPECT_GT(rendered, 0u);
    EXPECT_TRUE(out.RenderThreadRunning());  // looping: it never ended by itself
    EXPECT_EQ(out.StopWaveOut(), "");
}

}  // namespace
}  // namespace brisko

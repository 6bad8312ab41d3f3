#pragma once
// Helpers of the real-time playback tests: small songs built in code, and
// waiting for what the output threads do (by condition, with a generous
// deadline, never by a fixed sleep).
#include <chrono>
#include <functional>
#include <thread>

#include "audio/WaveOutAPI.h"
#include "model/module.h"

namespace brisko::test {

// 50 Hz and 44100 Hz: 882 samples per tick, 4410 per 100 ms buffer.
inline constexpr int TickSamples = 882;
inline constexpr int BufferSamples = 4410;

// `positions` positions playing patterns 0, 1, 2, ... of `lines` lines each
// at `speed`, a note on every line, sample 1 a steady full-volume tone.
inline TModule TestSong(int positions, int lines, int speed) {
    TModule m = NewModule();
    m.IntFreq = 50000;
    m.Speed = static_cast<uint8_t>(speed);
    TSample& s = m.Samples[1].emplace();
    s.Length = 1;
    s.Loop = 0;
    s.Items[0].Amplitude = 15;
    s.Items[0].MixerTone = true;
    m.Positions.Length = positions;
    for (int p = 0; p < positions; ++p) {
        m.Positions.Value[static_cast<std::size_t>(p)] = p;
        TPattern& pat = EnsurePattern(m, p);
        pat.Length = lines;
        for (int l = 0; l < lines; ++l) {
            TChannelLine& c = pat.Items[static_cast<std::size_t>(l)].Channel[0];
            c.Note = static_cast<int8_t>(36 + (p * 5 + l) % 24);
            c.Sample = 1;
            c.Volume = 15;
        }
    }
    return m;
}

inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Waits for an event of that kind, passing every other one to `seen`.
inline bool WaitForMessage(TWaveOut& out, TWaveOutMessage m, TWaveOutEvent* got = nullptr,
                           const std::function<void(const TWaveOutEvent&)>& seen = {},
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        TWaveOutEvent e;
        if (!out.Events().WaitFor(e, left)) return false;
        if (e.Message == m) {
            if (got) *got = e;
            return true;
        }
        if (seen) seen(e);
    }
}

}  // namespace brisko::test

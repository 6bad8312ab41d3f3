#pragma once
// Starting, seeking and restarting real-time playback: the play commands as
// they reach the audio output. Everything here runs on the main thread.
#include <string>

#include "audio/WaveOutAPI.h"

namespace brisko {

// Runs `change(playback, synthesizer)` with the output paused and the
// modules locked, then resumes. Every seek, restart and settings change
// reaches a running output this way; with the output stopped it only takes
// the module lock.
template <class F>
void ChangePlayback(TWaveOut& out, F&& change) {
    out.PauseWaveOut();
    {
        auto lock = out.LockModules();
        change(out.Playback(), out.Synth());
    }
    out.ResumeWaveOut();
}

struct TPlayRequest {
    TModule* Chip1 = nullptr;
    TModule* Chip2 = nullptr;  // the TurboSound partner, or nullptr
    int Position = 0;
    int Line = -1;             // -1: from the start of the position
    bool PatternMode = false;  // play the position's pattern only
    bool Looping = false;      // "Toggle looping"
};

// Stops any playback, forms the playing set, places the chips (by silent
// fast-forward for a later place) and starts the output. Returns "" or the
// message to show; nothing starts when chip 1's module has no positions or
// the place is not in the song (then IsPlaying stays false).
std::string StartPlaying(TWaveOut& out, const TPlayRequest& request);

// While playing in module or pattern mode: continues from the start of
// `position`. False (and nothing changes) for a position beyond the song.
bool RestartPlayingPos(TWaveOut& out, int position);

}  // namespace brisko

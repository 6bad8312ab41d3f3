#include "audio/playbackcontrol.h"

#include <algorithm>

namespace brisko {
namespace {

// Places chip 1 (and its partner) as asked; false when the place is not in
// the song. Runs with the modules locked and the output stopped.
bool Place(TPlayback& pb, const TPlayRequest& r) {
    if (!r.Chip1 || r.Chip1->Positions.Length <= 0) return false;
    if (r.Position < 0 || r.Position >= r.Chip1->Positions.Length) return false;
    pb.SetPlayingSet(r.Chip1, r.Chip2);
    pb.SetLooping(r.Looping);
    if (r.PatternMode && r.Line <= 0) {
        const int pattern = r.Chip1->Positions.Value[static_cast<std::size_t>(r.Position)];
        pb.Mode = TPlayMode::Pattern;
        if (!pb.RerollToPatternStart(1, r.Position, pattern)) return false;
        // The pair starts at chip 1's tick count, as every seek leaves it.
        for (int chip = 2; chip <= pb.ChipCount(); ++chip) pb.RerollToInt(chip, pb.Player().Chip(1).IntCnt);
        pb.FramePending = false;  // nothing decoded yet: the first tick decodes line 0
        return true;
    }
    pb.Mode = TPlayMode::Module;
    bool placed = false;
    if (r.Line >= 0)
        placed = pb.RerollToLine(1, r.Position, r.Line);
    else if (r.Position == 0)
        placed = pb.PlayFromStart();
    else
        placed = pb.RerollToPos(1, r.Position);
    if (r.PatternMode) pb.Mode = TPlayMode::Pattern;
    return placed;
}

}  // namespace

std::string StartPlaying(TWaveOut& out, const TPlayRequest& r) {
    // A message of the playback being stopped was shown when it ended.
    out.StopWaveOut();
    bool placed = false;
    {
        auto lock = out.LockModules();
        placed = Place(out.Playback(), r);
    }
    return placed ? out.StartWaveOut() : std::string();
}

bool RestartPlayingPos(TWaveOut& out, int position) {
    if (!out.IsPlaying() || out.Playback().Mode == TPlayMode::Line) return false;
    {
        // Refused before pausing: a pause drops the audio already queued,
        // and the render thread would then carry on past it.
        auto lock = out.LockModules();
        const TModule* m = out.Playback().ModuleOf(1);
        if (!m || position < 0 || position >= std::min<int>(m->Positions.Length, MaxPositions)) return false;
    }
    bool ok = false;
    // RerollToPos refuses a position beyond the song without touching the
    // playback, so the check is made under the same lock as the seek.
    ChangePlayback(out, [&](TPlayback& pb, TSynthesizer&) { ok = pb.RerollToPos(1, position); });
    return ok;
}

}  // namespace brisko

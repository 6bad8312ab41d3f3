/*
 * Turns play commands, auditions and output events into calls on one TWaveOut, and remembers which
 * one or two windows are being heard. A play command halts the output, names its windows through
 * SetWindows, places the playback and then calls Start; the halt comes first because the render
 * thread owns the player while it runs. Requests made by the pattern editor during an Edit are
 * queued and run once the module lock is released. Events polled by HandleEvents move the shown
 * line, or clear the playing set when playback ends.
 */
#include "app/playctl.h"

#include <algorithm>

namespace brisko {

TPlayControl::TPlayControl(TWaveOut& out) : out_(out) {}

// A partner without positions has nothing to play, so the window then plays alone as chip 1.
TEditorWindow* TPlayControl::PartnerWithPositions(TEditorWindow& w) const {
    return w.Partner && w.Partner->Module.Positions.Length > 0 ? w.Partner : nullptr;
}

void TPlayControl::SetWindows(TEditorWindow* chip1, TEditorWindow* chip2) {
    windows_[0] = chip1;
    windows_[1] = chip2;
    lastFirst_ = chip1;
    TPlayback& pb = Playback();
    pb.SetPlayingSet(chip1 ? &chip1->Module : nullptr, chip2 ? &chip2->Module : nullptr);
    pb.OpenWindows = OpenWindowCount();
    pb.MoveBetweenPatterns = chip1 && chip1->Settings.MoveBetweenPatrns;
}

// True means the output is paused and can be resumed with Start(true). When the render thread has
// already ended, the result is false even if a pause was asked for, and an output still marked as
// running is closed here.
bool TPlayControl::Halt(bool pauseOnly) {
    if (!out_.RenderThreadRunning()) {
        if (running_) out_.CloseWaveOut();
        running_ = false;
        return false;
    }
    if (pauseOnly) {
        if (!out_.IsPaused()) out_.PauseWaveOut();
        return true;
    }
    out_.StopWaveOut();
    // Events of the stopped run may still be queued. A leftover FinalizeWaveOut would close the
    // next run's output and clear its windows.
    out_.Events().RemoveAll(TWaveOutMessage::RedrawTracks);
    out_.Events().RemoveAll(TWaveOutMessage::FinalizeWaveOut);
    running_ = false;
    return false;
}

bool TPlayControl::Start(bool resume) {
    if (resume) {
        out_.ResumeWaveOut();
        running_ = true;
        return true;
    }
    // An empty message means success; otherwise it is the error text, and the playing set is
    // cleared so that no window counts as heard.
    const std::string message = out_.StartWaveOut();
    out_.Events().RemoveAll(TWaveOutMessage::PlayingOff);
    if (!message.empty()) {
        running_ = false;
        windows_[0] = windows_[1] = nullptr;
        ShowError(message);
        return false;
    }
    running_ = true;
    return true;
}

bool TPlayControl::PlayFromStart(TEditorWindow& w) {
    if (w.Module.Positions.Length <= 0) return false;
    Halt(false);
    SetWindows(&w, PartnerWithPositions(w));
    if (!Playback().PlayFromStart()) return false;
    return Start(false);
}

bool TPlayControl::PlayFromLine(TEditorWindow& w) {
    if (w.Module.Positions.Length <= 0) return false;
    // A window that already plays its module or pattern refuses the command, while a line audition
    // may be replaced.
    if (running_ && InPlayingSet(w) && Mode() != TPlayMode::Line) return false;
    Halt(false);
    w.ValidatePattern2(w.PatNum);
    TEditorWindow* partner = PartnerWithPositions(w);
    SetWindows(&w, partner);
    TPlayback& pb = Playback();
    pb.Mode = TPlayMode::Module;
    const int line = w.Tracks.CurrentLine();
    bool ok;
    if (ShiftHeld()) {
        ok = pb.RerollToLine0(1, w.PositionNumber, line);
        pb.SetLineHold(ok);
    } else {
        ok = pb.RerollToLine(1, w.PositionNumber, line);
    }
    // If the line cannot be reached, playback falls back to the start of the position, clamped
    // into the list: with 4 positions, a PositionNumber of 6 becomes 3.
    if (!ok) ok = pb.RerollToPos(1, std::clamp(w.PositionNumber, 0, w.Module.Positions.Length - 1));
    return ok && Start(false);
}

bool TPlayControl::PlayPatternFromStart(TEditorWindow& w) {
    if (w.Module.Positions.Length <= 0) return false;
    Halt(false);
    w.ValidatePattern2(w.PatNum);
    SetWindows(&w, PartnerWithPositions(w));
    if (!Playback().PlayPatternFromStart(w.PositionNumber, w.PatNum)) return false;
    return Start(false);
}

bool TPlayControl::PlayPattern(TEditorWindow& w) {
    if (w.Module.Positions.Length <= 0) return false;
    if (running_ && InPlayingSet(w) && Mode() != TPlayMode::Line) return false;
    Halt(false);
    w.ValidatePattern2(w.PatNum);
    // The partner is left out on purpose: a single pattern is played from this window alone.
    SetWindows(&w, nullptr);
    TPlayback& pb = Playback();
    const int position = std::clamp(w.PositionNumber, 0, w.Module.Positions.Length - 1);
    if (!pb.RerollToPatternStart(1, position, w.PatNum)) return false;
    pb.Mode = TPlayMode::Pattern;
    const int line = w.Tracks.CurrentLine();
    if (line > 0) pb.RerollToPatternLine(1, line);
    if (ShiftHeld()) pb.SetLineHold(true);
    return Start(false);
}

bool TPlayControl::PlayStop(TEditorWindow& w) {
    // A line audition does not count as playing here; it is halted below and the module starts in
    // its place.
    if (running_ && Mode() != TPlayMode::Line) {
        Stop();
        return true;
    }
    if (w.Module.Positions.Length <= 0) return false;
    Halt(false);
    SetWindows(&w, PartnerWithPositions(w));
    TPlayback& pb = Playback();
    pb.Mode = TPlayMode::Module;
    const int position = std::clamp(w.PositionNumber, 0, w.Module.Positions.Length - 1);
    return pb.RerollToPos(1, position) && Start(false);
}

void TPlayControl::RestartPlayingPos(TEditorWindow& w, int position) {
    if (!running_ || Mode() == TPlayMode::Line || !InPlayingSet(w)) return;
    if (position < 0 || position >= w.Module.Positions.Length) return;
    // The output is paused rather than stopped, so the playback can be moved while the render
    // thread is held and then go on without reopening the device.
    const bool paused = Halt(true);
    TPlayback& pb = Playback();
    // The slot in windows_ gives the chip number: slot 1 is chip 2, slot 0 is chip 1.
    const int chip = &w == windows_[1] ? 2 : 1;
    const bool ok = pb.RerollToPos(chip, position);
    // When Halt returned false the render thread had already ended, so there is nothing to resume.
    // A failed jump ends playback altogether.
    if (paused) Start(true);
    if (!ok) Stop();
}

void TPlayControl::Stop() {
    Halt(false);
    windows_[0] = windows_[1] = nullptr;
}

void TPlayControl::WindowClosing(TEditorWindow& w) {
    if (InPlayingSet(w)) Stop();
    // Stop leaves lastFirst_ as it is, so it must be cleared here or it would point to a closed
    // window.
    if (lastFirst_ == &w) lastFirst_ = nullptr;
}

// ---- edits ------------------------------------------------------------------

void TPlayControl::Edit(const std::function<void()>& edit) {
    // The outer edit already holds the lock, so a nested one runs directly and leaves the deferred
    // work to the outer one.
    if (editDepth_ > 0) {
        edit();
        return;
    }
    {
        auto lock = out_.LockModules();
        ++editDepth_;
        edit();
        --editDepth_;
    }
    // The list is swapped out before it is run, because a deferred call may itself add to
    // deferred_ and so invalidate the iteration. The loop repeats until no new work has been
    // added.
    while (!deferred_.empty()) {
        std::vector<std::function<void()>> work;
        work.swap(deferred_);
        for (auto& f : work) f();
    }
}

// ---- what the pattern editor asks ------------------------------------------

void TPlayControl::RestartPlayingNote(TEditorWindow& w, int line) {
    if (Deferring()) {
        // The window is captured by reference, so it must still exist when the outermost edit
        // ends.
        Defer([this, &w, line] { RestartPlayingNote(w, line); });
        return;
    }
    // The line being entered is heard instead of what played; releasing the
    // key ends it.
    const bool paused = Halt(true);
    SetWindows(&w, nullptr);
    TPlayback& pb = Playback();
    // A module without positions skips this step, yet its line can still be auditioned below.
    if (w.Module.Positions.Length > 0)
        pb.RerollToLineNum(1, w.Module, std::clamp(w.PositionNumber, 0, w.Module.Positions.Length - 1), line, true);
    w.ValidatePattern2(w.PatNum);
    pb.AuditionLine(w.Module, w.PatNum, line);
    // The result of Halt is passed on: a paused output is resumed, otherwise a new one is started.
    Start(paused);
}

void TPlayControl::RestartPlaying(TEditorWindow& w, int line, bool pair) {
    if (Deferring()) {
        Defer([this, &w, line, pair] { RestartPlaying(w, line, pair); });
        return;
    }
    if (w.Module.Positions.Length <= 0) return;
    Halt(false);
    w.ValidatePattern2(w.PatNum);
    SetWindows(&w, pair ? PartnerWithPositions(w) : nullptr);
    TPlayback& pb = Playback();
    const int position = std::clamp(w.PositionNumber, 0, w.Module.Positions.Length - 1);
    if (!pb.RerollToPatternStart(1, position, w.PatNum)) return;
    pb.Mode = TPlayMode::Pattern;
    if (line > 0) pb.RerollToPatternLine(1, line);
    Start(false);
}

void TPlayControl::StopPlaying(TEditorWindow&) {
    if (Deferring()) Defer([this] { Stop(); });
    else Stop();
}

bool TPlayControl::IsPlaying(const TEditorWindow& w) const { return running_ && InPlayingSet(w); }

bool TPlayControl::IsPlayingModuleOrPattern(const TEditorWindow& w) const {
    return running_ && InPlayingSet(w) && out_.Playback().Mode != TPlayMode::Line;
}

void TPlayControl::SetCurrentNote(TEditorWindow& w, int channel, int note) {
    // The channel is used as an index and the note is narrowed to uint8_t below, so values out of
    // range are dropped first.
    if (channel < 0 || channel > 2 || note < 0 || note >= NoteCount) return;
    if (Deferring()) {
        Defer([this, &w, channel, note] { SetCurrentNote(w, channel, note); });
        return;
    }
    if (running_ && InPlayingSet(w) && Mode() != TPlayMode::Line) return;
    // The player belongs to the render thread while it runs.
    const bool paused = Halt(true);
    Playback().Player().Chip(1).Chan[static_cast<std::size_t>(channel)].Note = static_cast<uint8_t>(note);
    // If nothing was paused, the note is just stored and no output is started.
    if (paused) Start(true);
}

// ---- events ------------------------------------------------------------------

void TPlayControl::ShowPlace(int chip, uint32_t packed, TEventResult& r) {
    TEditorWindow* w = PlayingWindow(chip);
    if (!w) return;
    out_.SetShownPlace(chip, packed);
    const TPlayingPlace p = UnpackPlace(packed);
    // A line audition must not move the window to another place, and negative numbers give no line
    // to show.
    if (p.Line < 0 || p.Pattern < 0 || Mode() == TPlayMode::Line) return;
    // Running this as an edit defers whatever it asks of playback until the lock is free.
    Edit([&] { w->ShowPlayedLine(p.Position, p.Line, p.Pattern); });
    r.Moved.push_back(w);
}

TPlayControl::TEventResult TPlayControl::HandleEvent(const TWaveOutEvent& e) {
    TEventResult r;
    switch (e.Message) {
    case TWaveOutMessage::RedrawTracks:
        // A redraw that arrives after playback has ended must not move the window.
        if (!running_) break;
        ShowPlace(1, e.Place1, r);
        if (windows_[1]) ShowPlace(2, e.Place2, r);
        break;
    case TWaveOutMessage::PlayingOff:
        running_ = false;
        windows_[0] = windows_[1] = nullptr;
        r.Ended = true;
        break;
    case TWaveOutMessage::FinalizeWaveOut: {
        const std::string message = out_.CloseWaveOut();
        // Kept before the flag is cleared, since looping over all windows goes on only if this
        // playback was still running. An error message takes precedence over the restart.
        const bool wasPlaying = running_;
        running_ = false;
        windows_[0] = windows_[1] = nullptr;
        r.Ended = true;
        if (!message.empty()) ShowError(message);
        else if (wasPlaying && Playback().LoopingAll() && OpenWindowCount() > 1) r.PlayAllAgain = true;
        break;
    }
    }
    return r;
}

TPlayControl::TEventResult TPlayControl::HandleEvents() {
    TEventResult all;
    TWaveOutEvent e;
    while (out_.Events().Poll(e)) {
        TEventResult r = HandleEvent(e);
        // Several redraws may be drained in one call, so a window can appear in Moved more than
        // once.
        all.Moved.insert(all.Moved.end(), r.Moved.begin(), r.Moved.end());
        all.Ended = all.Ended || r.Ended;
        all.PlayAllAgain = all.PlayAllAgain || r.PlayAllAgain;
    }
    return all;
}

}  // namespace brisko

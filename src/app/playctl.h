#pragma once
// Playback from the editor windows: the play commands, the note and line
// auditions the pattern editor asks for, and the following of what is heard.
// It drives the real-time output (TWaveOut) on the main thread; the events
// the output threads post come back here through HandleEvent. No widgets.
#include <functional>
#include <string>
#include <vector>

#include "audio/WaveOutAPI.h"
#include "editor/audition.h"
#include "editor/editorwindow.h"

namespace brisko {

class TPlayControl final : public TAuditionSink {
public:
    explicit TPlayControl(TWaveOut& out);

    // Asked of the program: the number of open editor windows, whether Shift
    // or Enter is held down, and messages to show.
    std::function<int()> OpenWindowCount = [] { return 1; };
    std::function<bool()> ShiftHeld = [] { return false; };
    std::function<bool()> EnterHeld = [] { return false; };
    std::function<void(const std::string&)> ShowError = [](const std::string&) {};

    TWaveOut& Output() { return out_; }
    TPlayback& Playback() { return out_.Playback(); }

    // ---- the play commands ---------------------------------------------------

    bool PlayFromStart(TEditorWindow& w);
    bool PlayFromLine(TEditorWindow& w);
    bool PlayPatternFromStart(TEditorWindow& w);
    bool PlayPattern(TEditorWindow& w);
    // Stops when playing; otherwise plays the module from the current position.
    bool PlayStop(TEditorWindow& w);
    // Jumps to a position while the window plays (a click in the position list).
    void RestartPlayingPos(TEditorWindow& w, int position);
    void Stop();
    void SetLooping(bool on) { Playback().SetLooping(on); }
    void SetLoopingAll(bool on) { Playback().SetLoopingAll(on); }

    // Playback or an audition runs.
    bool Running() const { return running_; }
    TPlayMode Mode() const { return out_.Playback().Mode; }
    TEditorWindow* PlayingWindow(int chip) const { return chip == 2 ? windows_[1] : windows_[0]; }
    bool InPlayingSet(const TEditorWindow& w) const { return &w == windows_[0] || &w == windows_[1]; }
    // The window closes: playback stops when it plays it.
    void WindowClosing(TEditorWindow& w);

    // ---- what the pattern editor asks --------------------------------------

    void RestartPlayingNote(TEditorWindow& w, int line) override;
    void RestartPlaying(TEditorWindow& w, int line, bool pair) override;
    void StopPlaying(TEditorWindow& w) override;
    bool IsPlaying(const TEditorWindow& w) const override;
    bool IsPlayingModuleOrPattern(const TEditorWindow& w) const override;
    void SetCurrentNote(TEditorWindow& w, int channel, int note) override;

    // ---- edits while the module may be playing ---------------------------------

    // Runs an edit of a module under the output's module lock, so that the
    // render thread sees it whole from its next tick on. Whatever the edit
    // asks of playback, and what Defer is given meanwhile (commands,
    // messages), runs after the lock is released: pausing the output waits
    // for the render thread, which may be waiting for this lock. Nested
    // edits run inside the outer one.
    void Edit(const std::function<void()>& edit);
    bool Deferring() const { return editDepth_ > 0; }
    void Defer(std::function<void()> f) { deferred_.push_back(std::move(f)); }

    // ---- events of the output threads ----------------------------------------

    struct TEventResult {
        std::vector<TEditorWindow*> Moved;  // windows that show a new played line
        bool Ended = false;                 // playback ended: restore the controls
        bool PlayAllAgain = false;          // loop all: tile the windows and play from start
    };
    TEventResult HandleEvent(const TWaveOutEvent& e);
    // Drains the queue.
    TEventResult HandleEvents();

private:
    TEditorWindow* PartnerWithPositions(TEditorWindow& w) const;
    void SetWindows(TEditorWindow* chip1, TEditorWindow* chip2);
    // Pauses a running output or stops it; true when it was paused.
    bool Halt(bool pauseOnly);
    bool Start(bool resume);
    void ShowPlace(int chip, uint32_t packed, TEventResult& r);

    TWaveOut& out_;
    TEditorWindow* windows_[2] = {nullptr, nullptr};
    TEditorWindow* lastFirst_ = nullptr;  // chip 1 of the last playback, for loop all
    bool running_ = false;
    int editDepth_ = 0;
    std::vector<std::function<void()>> deferred_;
};

}  // namespace brisko

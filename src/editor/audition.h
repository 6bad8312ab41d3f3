#pragma once
// What the pattern editor asks of playback. The real-time output implements
// it; without one, editing works silently.
namespace brisko {

class TEditorWindow;

class TAuditionSink {
public:
    virtual ~TAuditionSink() = default;
    // Sound line `line` of the window's pattern on view once (note entry).
    virtual void RestartPlayingNote(TEditorWindow& w, int line) = 0;
    // Play the window's module from `line` of its pattern on view (Enter);
    // `pair` plays the TurboSound pair.
    virtual void RestartPlaying(TEditorWindow& w, int line, bool pair) = 0;
    // Stop playback or audition and restore the main window's controls.
    virtual void StopPlaying(TEditorWindow& w) = 0;
    // Playback or an audition is running.
    virtual bool IsPlaying(const TEditorWindow& w) const = 0;
    // This window plays its module or a pattern (an audition does not count).
    virtual bool IsPlayingModuleOrPattern(const TEditorWindow& w) const = 0;
    // The note a slide audition starts from on `channel`: the note a cell
    // held before it was overwritten.
    virtual void SetCurrentNote(TEditorWindow& w, int channel, int note) = 0;
};

class TSilentAudition final : public TAuditionSink {
public:
    void RestartPlayingNote(TEditorWindow&, int) override {}
    void RestartPlaying(TEditorWindow&, int, bool) override {}
    void StopPlaying(TEditorWindow&) override {}
    bool IsPlaying(const TEditorWindow&) const override { return false; }
    bool IsPlayingModuleOrPattern(const TEditorWindow&) const override { return false; }
    void SetCurrentNote(TEditorWindow&, int, int) override {}
};

}  // namespace brisko

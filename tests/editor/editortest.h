#pragma once
// Helpers of the editor tests: an editor window with a recording audition
// and host, driven by key scripts, and small modules built in code.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editorwindow.h"

namespace brisko::test {

class TRecordingAudition final : public TAuditionSink {
public:
    std::vector<std::string> Calls;  // "note L", "play L", "play-pair L", "stop"
    bool Playing = false;            // playback or audition running
    bool PlayingModule = false;      // the window plays its module or pattern
    std::array<int, 3> CurrentNote{-1, -1, -1};

    void RestartPlayingNote(TEditorWindow&, int line) override;
    void RestartPlaying(TEditorWindow&, int line, bool pair) override;
    void StopPlaying(TEditorWindow&) override;
    bool IsPlaying(const TEditorWindow&) const override { return Playing; }
    bool IsPlayingModuleOrPattern(const TEditorWindow&) const override { return PlayingModule; }
    void SetCurrentNote(TEditorWindow&, int channel, int note) override;
};

class TRecordingHost final : public TEditorHost {
public:
    std::vector<std::string> Messages;
    std::vector<TFocusTarget> Focused;
    std::vector<THotKeyFunction> Commands;
    std::vector<TClipboardAction> ClipboardActions;
    std::vector<std::pair<bool, int>> Opened;  // sample?, number
    TEditorWindow* FocusedWindow = nullptr;
    int ShowStats = 0;

    void ShowStat(TEditorWindow&) override { ++ShowStats; }
    void Focus(TEditorWindow& w, TFocusTarget t) override;
    void ShowMessage(TEditorWindow&, std::string_view text) override { Messages.emplace_back(text); }
    void OpenSampleOrnament(TEditorWindow&, bool sample, int number) override { Opened.emplace_back(sample, number); }
    bool RunCommand(TEditorWindow&, THotKeyFunction f) override {
        Commands.push_back(f);
        return true;
    }
    void Clipboard(TEditorWindow&, TClipboardAction a) override { ClipboardActions.push_back(a); }
};

// A window with a module open, its view focused, 21 rows (centre row 10).
class TEditor {
public:
    explicit TEditor(TModule m);
    TEditor(const TEditor&) = delete;

    TEditorSettings Settings;
    TRecordingAudition Audition;
    TRecordingHost Host;
    TEditorWindow W;

    // Each key pressed and released, as "brisko edit" sends a script.
    void Keys(std::string_view script);
    void Press(std::string_view key, bool repeat = false);
    void Release(std::string_view key);

    TTracks& View() { return W.Tracks; }
    int CurrentLine() const { return W.Tracks.CurrentLine(); }
    int Stop() const { return W.Tracks.CursorX; }
    // Line `line` of pattern `pattern` (the one on view by default) in the file form.
    std::string Text(int line, int pattern = -1) const;
    TPatternLine& Line(int line, int pattern = -1);
    TChannelLine& Cell(int line, int channel, int pattern = -1) { return Line(line, pattern).Channel[static_cast<std::size_t>(channel)]; }
};

// Patterns 0, 1, ... of the given lengths, played in that order (or in
// `order`), all lines empty.
TModule Song(const std::vector<int>& lengths, const std::vector<int>& order = {});

// A pattern line from its file form.
TPatternLine ParseLine(std::string_view text);

// The file form of a channel block: "C-4 1F2F B101".
inline constexpr std::string_view EmptyBlock = "--- .... ....";
std::string LineOf(std::string_view a = EmptyBlock, std::string_view b = EmptyBlock, std::string_view c = EmptyBlock,
                   std::string_view envNoise = "....|..");

}  // namespace brisko::test

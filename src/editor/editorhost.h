#pragma once
// What the editor window asks of the program around it: displays, focus,
// messages, and the commands whose work lies outside the pattern editor
// (playback, clipboard, the instrument editors). Every call has a
// do-nothing default, so a test or a script can run without a desktop.
#include <string_view>

#include "editor/hotkeys.h"
#include "editor/undo.h"

namespace brisko {

class TEditorWindow;

// Controls an undo step or a key may focus.
enum class TFocusTarget {
    PatternView,
    PositionList,
    SpeedBox,
    NoteTableBox,
    FeaturesLevelBox,
    SaveHeaderBox,
    AuthorBox,
    TitleBox,
    SampleEditor,
    OrnamentEditor,
};

enum class TClipboardAction { Cut, Copy, Paste, Merge };

class TEditorHost {
public:
    virtual ~TEditorHost() = default;
    // Song time and position display after a cursor move.
    virtual void ShowStat(TEditorWindow&) {}
    // The song's total length was recomputed.
    virtual void SongLengthChanged(TEditorWindow&) {}
    // Show a page's control with the focus (the pattern view of another
    // window too, when the cursor moves into the TurboSound partner).
    virtual void Focus(TEditorWindow&, TFocusTarget) {}
    virtual void ShowMessage(TEditorWindow&, std::string_view /*text*/) {}
    // Ctrl+Enter or Ctrl+Click on a sample or ornament number.
    virtual void OpenSampleOrnament(TEditorWindow&, bool /*sample*/, int /*number*/) {}
    // A hot-key command whose work is done outside the pattern editor
    // (playback, split, pack, copies for other trackers, dialogs). True when
    // it took the key.
    virtual bool RunCommand(TEditorWindow&, THotKeyFunction) { return true; }
    virtual void Clipboard(TEditorWindow&, TClipboardAction) {}
    // An undo step put back a sample or an ornament: show it in its editor
    // with the stored cursor.
    virtual void InstrumentRestored(TEditorWindow&, TUndoKind, int /*number*/, const TUndoView&) {}
    // Mute and solo buttons changed (the view's greyed blocks follow).
    virtual void ChannelsChanged(TEditorWindow&) {}
    // The initial speed changed (a running playback restarts at its position).
    virtual void SpeedChanged(TEditorWindow&) {}
    // The active window shows another pattern (the tool windows follow).
    virtual void PatternShown(TEditorWindow&) {}
    // A global option changed in one window (the other windows' boxes follow).
    virtual void OptionsChanged(TEditorWindow&) {}
};

}  // namespace brisko

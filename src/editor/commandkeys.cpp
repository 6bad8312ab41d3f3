// Key dispatch ahead of the pattern view: the main window's hot-key commands
// and fixed keys, then the editor window's own keys.
#include "editor/editorwindow.h"

namespace brisko {
namespace {

// The modifiers must match exactly, so Ctrl+Alt+V is not taken for Ctrl+V and the order of a table
// of chords does not matter.
bool Is(const TKeyEvent& ev, TKey key, TShiftState shift) { return ev.Key == key && ev.Shift == shift; }

// Functions that never reach the pattern view by key: the position list's
// entries act only while the list has the focus, and the four jumps are
// matched by the view itself (with Shift extending).
bool HandledElsewhere(int f) {
    // Both tests are ranges over THotKeyFunction, so they depend on the order of its enumerators:
    // a function inserted between the two ends of a range would stop being matched by CommandKey.
    return (f >= hkSetLoopPosition && f <= hkClonePositions) || (f >= hkJumpFirstLine && f <= hkJumpLineEnd);
}

}  // namespace

void TEditorWindow::KeyDown(const TKeyEvent& ev) {
    if (!ev.Pressed) {
        KeyUp(ev);
        return;
    }
    // The order gives a hot key precedence over a fixed window key on the same chord, and the view
    // sees just what both have declined.
    if (CommandKey(ev) || WindowKey(ev)) return;
    TracksKeyDown(ev);
}

void TEditorWindow::KeyUp(const TKeyEvent& ev) { TracksKeyUp(ev); }

// Returns true when the key is used up. False passes it on to WindowKey and then to the view.
bool TEditorWindow::CommandKey(const TKeyEvent& ev) {
    // Fixed keys: the auto-step values and the clipboard.
    if (ev.Shift == ssCtrl && IsDigitKey(ev.Key)) {
        // The distance from D0 is the step, so Ctrl+4 sets 4. Ctrl+0 sets 0, with which DoStep
        // does not move.
        SetStepValue(KeyCode(ev.Key) - KeyCode(TKey::D0));
        return true;
    }
    static constexpr struct {
        TKey Key;
        TShiftState Shift;
        TClipboardAction Action;
    } clipboard[] = {{TKey::X, ssCtrl, TClipboardAction::Cut},
                     {TKey::C, ssCtrl, TClipboardAction::Copy},
                     {TKey::V, ssCtrl, TClipboardAction::Paste},
                     {TKey::V, ssCtrl | ssAlt, TClipboardAction::Merge}};
    for (const auto& c : clipboard)
        if (Is(ev, c.Key, c.Shift)) {
            // The key counts as taken even with no host, so a clipboard chord is not typed into
            // the pattern.
            if (Host) Host->Clipboard(*this, c.Action);
            return true;
        }
    const TKeyChord chord = ev.Chord();
    // Functions are tried in index order. If two share a chord, the later one gets its turn when
    // the host declines the earlier; a disabled undo or redo ends the search at once.
    for (int f = 0; f < HotKeyCount; ++f) {
        if (HandledElsewhere(f) || !Settings.HotKeys.Matches(f, chord)) continue;
        const auto fn = static_cast<THotKeyFunction>(f);
        switch (fn) {
            case hkUndo:
            case hkRedo:
                // A disabled command leaves the key to the view.
                if (!(fn == hkUndo ? Undo.CanUndo() : Undo.CanRedo())) return false;
                RunHotKey(fn);
                return true;
            case hkTransposeUp1:
            case hkTransposeDown1:
            case hkTransposeUp3:
            case hkTransposeDown3:
            case hkTransposeUp5:
            case hkTransposeDown5:
            case hkTransposeUp12:
            case hkTransposeDown12:
            case hkExpandPattern:
            case hkCompressPattern:
            case hkDupNoteParams:
            case hkMoveBetweenPatterns:
            case hkSwapChannelsLeft:
            case hkSwapChannelsRight: RunHotKey(fn); return true;
            default:
                // With no host the key is taken, just as the host's default RunCommand does. The
                // break leaves the switch but not the loop, so a refused command lets the search
                // go on.
                if (!Host || Host->RunCommand(*this, fn)) return true;
                break;
        }
    }
    return false;
}

// Runs a function without looking at a key or at CanUndo and CanRedo; CommandKey tests those
// before it calls. The four jumps are here for callers other than CommandKey, which skips them,
// and they run without extending the selection. For the host's commands the answer is dropped.
void TEditorWindow::RunHotKey(THotKeyFunction f) {
    switch (f) {
        case hkUndo: DoUndo(1, true); break;
        case hkRedo: DoUndo(1, false); break;
        case hkTransposeUp1: TransposeSelection(1); break;
        case hkTransposeDown1: TransposeSelection(-1); break;
        case hkTransposeUp3: TransposeSelection(3); break;
        case hkTransposeDown3: TransposeSelection(-3); break;
        case hkTransposeUp5: TransposeSelection(5); break;
        case hkTransposeDown5: TransposeSelection(-5); break;
        case hkTransposeUp12: TransposeSelection(12); break;
        case hkTransposeDown12: TransposeSelection(-12); break;
        case hkExpandPattern: ExpandPattern(); break;
        case hkCompressPattern: CompressPattern(); break;
        case hkDupNoteParams: ToggleDupNoteParams(); break;
        case hkMoveBetweenPatterns: ToggleMoveBetweenPatterns(); break;
        case hkSwapChannelsLeft: DoSwapChannels(false); break;
        case hkSwapChannelsRight: DoSwapChannels(true); break;
        case hkJumpFirstLine: Tracks.JumpFirstLine(false, false); break;
        case hkJumpLastLine: Tracks.JumpLastLine(false, false); break;
        case hkJumpLineStart: Tracks.JumpLineStart(false, false); break;
        case hkJumpLineEnd: Tracks.JumpLineEnd(false, false); break;
        default:
            if (Host) Host->RunCommand(*this, f);
            break;
    }
}

bool TEditorWindow::WindowKey(const TKeyEvent& ev) {
    if (Is(ev, TKey::R, ssCtrl)) {
        ToggleAutoStep();
    } else if (Is(ev, TKey::E, ssCtrl) || Is(ev, TKey::Num0, ssCtrl)) {
        ToggleAutoEnv();
    } else if (Is(ev, TKey::E, ssCtrl | ssAlt)) {
        ToggleStdAutoEnv();
    } else if (Is(ev, TKey::Grave, ssCtrl)) {
        Focus(TFocusTarget::PatternView);
    } else {
        return false;
    }
    return true;
}

// Shift is taken out of the chord before matching and handed to the jump instead. With a jump
// bound to Ctrl+Home, Ctrl+Shift+Home matches as well and extends the selection.
bool TEditorWindow::JumpKey(const TKeyEvent& ev) {
    const bool shift = ev.Has(ssShift);
    const TKeyChord bare{ev.Key, static_cast<TShiftState>(ev.Shift & ~ssShift)};
    const THotKeys& keys = Settings.HotKeys;
    if (keys.Matches(hkJumpFirstLine, bare))
        Tracks.JumpFirstLine(shift, shift);
    else if (keys.Matches(hkJumpLastLine, bare))
        Tracks.JumpLastLine(shift, shift);
    else if (keys.Matches(hkJumpLineStart, bare))
        Tracks.JumpLineStart(shift, shift);
    else if (keys.Matches(hkJumpLineEnd, bare))
        Tracks.JumpLineEnd(shift, shift);
    else
        return false;
    // Reached after a jump alone; a key that matches none has already returned false with the
    // caret untouched.
    Tracks.UpdateCaret();
    return true;
}

}  // namespace brisko

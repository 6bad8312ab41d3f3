#pragma once
// One editor window without its widgets: it owns a module, the pattern view
// over it and the undo history, and carries every pattern edit, cursor move
// and undo step the keys, the mouse and MIDI notes ask for.
#include <array>
#include <cstdint>
#include <string>

#include "editor/audition.h"
#include "editor/editorhost.h"
#include "editor/editorsettings.h"
#include "editor/keyevent.h"
#include "editor/patternlayout.h"
#include "editor/patternview.h"
#include "editor/undo.h"
#include "model/module.h"

namespace brisko {

inline constexpr int MinOctave = 1;
inline constexpr int MaxOctave = 8;
inline constexpr int MaxAutoStep = 64;
inline constexpr int AutoEnvPresetCount = 8;

// The standard tone : envelope ratios, in the order Ctrl+Alt+E steps through them.
struct TAutoEnvRatio {
    int Tone, Env;
};
const std::array<TAutoEnvRatio, AutoEnvPresetCount>& AutoEnvPresets();

class TEditorWindow {
public:
    explicit TEditorWindow(TEditorSettings& settings, TAuditionSink* audition = nullptr, TEditorHost* host = nullptr);
    TEditorWindow(const TEditorWindow&) = delete;
    TEditorWindow& operator=(const TEditorWindow&) = delete;

    TEditorSettings& Settings;
    TAuditionSink* Audition;
    TEditorHost* Host;
    TEditorWindow* Partner = nullptr;  // the other window of a TurboSound pair

    TModule Module;
    TTracks Tracks;
    TUndoHistory Undo;

    int PatNum = 0;
    int PositionNumber = 0;
    TGridSelection PositionSelection;
    int TypedPatternNumber = 0;

    int Octave = 3;
    bool AutoStep = false;
    int StepValue = 0;  // -64..64
    bool AutoEnv = false;
    int AutoEnvTone = 1;
    int AutoEnvEnv = 1;
    int AutoEnvPreset = 0;  // -1: set by hand
    bool HLAuto = true;

    bool UndoSuspended = false;
    bool SongChanged = false;
    bool BackupChanged = false;

    std::array<bool, 3> SoloPressed{};  // the "S" buttons
    int64_t TotalTicks = 0;             // song length after the last CalcTotLen

    // ---- module and lifecycle (editorwindow.cpp) ----------------------------

    // A new module as a new window makes it (configured note table).
    void NewModule();
    // Takes a loaded module: nothing to undo, nothing changed, position 0 on view.
    void OpenModule(TModule m);
    // Pattern n exists afterwards.
    void ValidatePattern2(int n);
    void SetChanged() { SongChanged = BackupChanged = true; }
    void CalcTotLen();
    TPattern* ShownPattern() { return Module.Patterns.find(PatNum); }
    int ShownLength() const { return Tracks.PatternLength(); }
    void ShowStat();
    void Focus(TFocusTarget t);

    // ---- single-field writers and the note-entry helpers -------------------

    void ChangeNote(int pattern, int line, int note, int channel);
    // `setDigit`: `value` is one digit for the stop; else the whole field.
    void ChangeTracks(int pattern, int line, bool setDigit, int value, int stop, int channel);
    void SetEnvelope(int pattern, int line, int period);
    bool DoStep(int line, bool forward, bool force);
    void DoAutoEnv(int pattern, int line, int channel);
    void ToggleAutoStep() { AutoStep = !AutoStep; }
    void ToggleAutoEnv() { AutoEnv = !AutoEnv; }
    void ToggleStdAutoEnv();
    // The "1" buttons: step one factor of the ratio by hand.
    void StepAutoEnvFactor(bool tone);
    void SetOctave(int octave);
    void SetStepValue(int step);
    // Envelope period of a note at the auto-envelope ratio and a divisor.
    int EnvelopeForNote(int note, int divisor) const;

    // The global options, for all windows.
    void ToggleEnvelopeAsNote();
    void ToggleDupNoteParams();
    void ToggleMoveBetweenPatterns();

    // ---- positions, pattern, lengths, settings -----------------------------

    bool PositionPlaysPattern() const;
    void SelectPosition2(int position);
    void ChangePattern(int n);
    void ChangePatternLength(int length);
    void CheckTracksAfterSizeChanged(int length);
    void ChangePositionValue(int position, int pattern);
    void ChangePositionValueNoUndo(int position, int pattern);
    void SetLoopPos(int position);
    void SetInitDelay(int speed);
    void SetNoteTable(int table);
    void SetFeaturesLevel(int level);
    void SetSaveHeader(int choice);  // 0 native header, 1 compilation header
    void SetTitle(const std::string& text);
    void SetAuthor(const std::string& text);
    void CalcHLStep();
    void ChangeHLStep(int step);
    // The box changed by hand: "Auto" goes off.
    void SetHLStepByHand(int step);
    void SetHLAuto(bool on);
    // The player reports the line it plays.
    void ShowPlayedLine(int position, int line, int pattern);
    // The channel allocation changed from `oldOrder`: the cursor keeps its channel.
    void ChannelAllocationChanged(const std::array<int, 3>& oldOrder);
    void FocusGained();
    void FocusLost();

    // ---- pattern edits (patternedit.cpp) -----------------------------------

    // Insert, delete or clear the item at the cursor in the cursor's column,
    // or in all columns.
    void InsertItem(bool allColumns, bool shift);
    void DeleteItem(bool allColumns, bool shift);
    void ClearItem(bool allColumns, bool shift);
    // Delete without modifiers: the selection or the stop under the cursor.
    void ClearSelection();
    void ToneSlideToNextNote();
    void TransposeSelection(int semitones);
    void TransposeColumns(int pattern, bool recordUndo, int semitones, int lastLine, int firstLine,
                          const std::array<bool, 3>& channels, bool envelope);
    void TransposeChannel(int pattern, int semitones, int line, int channel);
    void DoSwapChannels(bool right);
    void ExpandPattern();
    void CompressPattern();

    // ---- keys (patternkeys.cpp, commandkeys.cpp) -----------------------------

    // A key as the main window receives it while the pattern view has the
    // focus: commands first, then the window's keys, then the view's.
    void KeyDown(const TKeyEvent& ev);
    void KeyUp(const TKeyEvent& ev);
    // A hot-key function as its command runs.
    void RunHotKey(THotKeyFunction f);
    void TracksKeyDown(const TKeyEvent& ev);
    void TracksKeyUp(const TKeyEvent& ev);

    // ---- cursor moves (cursormoves.cpp) --------------------------------------

    void LineDown(TShiftState s);
    void LineUp(TShiftState s);
    void PageDown(TShiftState s);
    void PageUp(TShiftState s);
    void StopRight(TShiftState s);
    void StopLeft(TShiftState s);
    void TabRight();
    void TabLeft();
    void BetweenPatternsDown();
    void BetweenPatternsUp();
    // The cursor goes into the TurboSound partner on stop `x`, same row.
    bool MoveIntoPartner(int x);

    // ---- mouse, wheel, MIDI (patternmouse.cpp) -------------------------------

    void TracksMouseDown(int x, int y, bool left, bool right, TShiftState s);
    void TracksMouseMove(int x, int y, bool buttonDown, TShiftState s);
    void TracksMoveCursorMouse(int x, int y, bool right, bool dragging, bool extend);
    void TracksMouseWheel(bool down, TShiftState s);
    void TracksMidiNoteOn(int note);
    void TracksMidiNoteOff(int note);

    // ---- mute and solo (channels.cpp) ----------------------------------------

    bool ChannelMuted(int c) const;
    void MuteChannel(int c, bool force);
    void DismuteChannel(int c);
    void DismuteAllChannels(bool all);
    void SoloChannel(int c, bool force);
    void UpdateChannelsState();
    // Caps Lock and Numpad *: solo by the cursor's column.
    void SoloKey();

    // ---- undo (undoreplay.cpp) -----------------------------------------------

    // Records one entry (nullptr while suspended) with both views set from
    // the window as it is now.
    TUndoEntry* AddUndo(TUndoKind kind, int oldValue, int newValue);
    void DoUndo(int steps, bool undo);
    void DisposeUndo(bool all) { Undo.Dispose(all); }
    TUndoView CurrentView() const;
    void StoreViewAfter(TUndoEntry& e);
    void SavePatternUndo();
    void SavePatternRedo();
    void SavePositionsUndo();
    void SavePositionsRedo();
    void SaveTrackUndo();
    void SaveTrackRedo();
    void SaveSampleUndo(int sample);
    void SaveSampleRedo(int sample);
    void SaveOrnamentUndo(int ornament);
    void SaveOrnamentRedo(int ornament);

private:
    // Title or author text, cut to the module's limit, with its undo entry.
    void SetText(std::string& field, TUndoKind kind, const std::string& text);
    void NoteEntry(const TKeyEvent& ev);
    void DigitEntry(const TKeyEvent& ev);
    void EnvelopeNoteEntry(const TKeyEvent& ev);
    void PlayFromLine(const TKeyEvent& ev);
    bool CommandKey(const TKeyEvent& ev);
    bool WindowKey(const TKeyEvent& ev);
    bool JumpKey(const TKeyEvent& ev);
    void FinishEntry(int line);
    void CopyLastNoteParams(int line, int channel, const TChannelLine& before, TUndoEntry* noteEntry);
    void UpdateLastNoteParams(int line, int channel, const TChannelLine& cell, TStopKind field, int value);
    void SelectionSectionMove(bool right);
    void AfterMove(TShiftState s);
    void EditItems(int kind, bool allColumns, bool shift);
    void RecordPatternCopy(TUndoKind kind);
    void ApplyEntry(TUndoEntry& e, bool undo);
    void RestoreView(const TUndoView& v, bool patternLength);
    TAuditionSink& Sound() { return Audition ? *Audition : silent_; }

    TSilentAudition silent_;
};

}  // namespace brisko

/*
 * Holds one constant row per command and answers whether a command may run at a given moment. A
 * command's enum value is the index of its row, so the order of the rows carries meaning, and a
 * compile-time check ties it to the enum. CommandEnabled reads the rule from the row and tests it
 * against a state snapshot supplied by the caller. Nothing here changes at run time, so the answer
 * depends on the arguments alone.
 */
#include "app/commands.h"

#include "editor/hotkeys.h"

namespace brisko {

namespace {
using C = TCommand;
using Cat = TCommandCategory;
using R = TEnableRule;
// Fills the HotKeyRow column of commands that take no key from the hot-key rows. Every row with a
// fixed key uses it, so no command gets its key from two sources.
constexpr int None = -1;

// A new command needs an enumerator before Count and a row at the same position here. A forgotten
// row leaves a zero-filled one at the end, whose Id reads as PlayStop, and the order check below
// then fails.
constexpr std::array<TCommandInfo, CommandCount> Table = {{
    {C::PlayStop, "PlayStop", Cat::Play, "Play/Stop", "", hkPlayStop, R::Window, false},
    {C::PlayFromLine, "PlayFromLine", Cat::Play, "Play from Line", "", hkPlayFromLine, R::Window, false},
    {C::Play1, "Play1", Cat::Play, "Play from Start", "", hkPlayTrackFromStart, R::Window, false},
    {C::PlayPatFromLine, "PlayPatFromLine", Cat::Play, "Play pattern", "", hkPlayPatternFromLine, R::Window, false},
    {C::PlayPat, "PlayPat", Cat::Play, "Play pattern from start", "", hkPlayPatternFromStart, R::Window, false},
    {C::Stop, "Stop", Cat::Play, "Stop", "", hkStop, R::NoExport, false},
    {C::ToggleLooping, "ToggleLooping", Cat::Play, "Toggle looping", "", hkToggleLooping, R::NoExport, true},
    {C::ToggleLoopingAll, "ToggleLoopingAll", Cat::Play, "Toggle looping all", "", hkToggleLoopingAll, R::NoExport,
     true},
    {C::FileNew1, "FileNew1", Cat::File, "&New", "Ctrl+N", None, R::NoExport, false},
    {C::FileOpen1, "FileOpen1", Cat::File, "&Open", "Ctrl+O", None, R::NoExport, false},
    {C::FileClose1, "FileClose1", Cat::File, "&Close", "Ctrl+W", None, R::Window, false},
    {C::FileSave1, "FileSave1", Cat::File, "&Save", "Ctrl+S", None, R::Window, false},
    {C::FileSaveAs1, "FileSaveAs1", Cat::File, "Save &As...", "Ctrl+Shift+S", None, R::Window, false},
    {C::SaveAsTemplate, "SaveAsTemplate", Cat::File, "Set As Startup Template", "", None, R::Window, false},
    {C::FileAssociations, "FileAssociations", Cat::File, "Register file types", "", None, R::NoExport, false},
    {C::FileExit1, "FileExit1", Cat::File, "E&xit", "", None, R::Always, false},
    {C::Undo, "Undo", Cat::Edit, "Undo", "", hkUndo, R::WindowCanUndo, false},
    {C::Redo, "Redo", Cat::Edit, "Redo", "", hkRedo, R::WindowCanRedo, false},
    {C::TransposeUp1, "TransposeUp1", Cat::Edit, "Transpose +1", "", hkTransposeUp1, R::Window, false},
    {C::TransposeDown1, "TransposeDown1", Cat::Edit, "Transpose -1", "", hkTransposeDown1, R::Window, false},
    {C::TransposeUp3, "TransposeUp3", Cat::Edit, "Transpose +3", "", hkTransposeUp3, R::Window, false},
    {C::TransposeDown3, "TransposeDown3", Cat::Edit, "Transpose -3", "", hkTransposeDown3, R::Window, false},
    {C::TransposeUp5, "TransposeUp5", Cat::Edit, "Transpose +5", "", hkTransposeUp5, R::Window, false},
    {C::TransposeDown5, "TransposeDown5", Cat::Edit, "Transpose -5", "", hkTransposeDown5, R::Window, false},
    {C::TransposeUp12, "TransposeUp12", Cat::Edit, "Transpose +12", "", hkTransposeUp12, R::Window, false},
    {C::TransposeDown12, "TransposeDown12", Cat::Edit, "Transpose -12", "", hkTransposeDown12, R::Window, false},
    {C::DuplicateLastNoteParams, "DuplicateLastNoteParams", Cat::Edit, "Duplicate Last Note Params", "",
     hkDupNoteParams, R::Window, true},
    {C::MoveBetwnPatrns, "MoveBetwnPatrns", Cat::Edit, "Move Between Patterns", "", hkMoveBetweenPatterns,
     R::Window, true},
    {C::SwapChannelsLeft1, "SwapChannelsLeft1", Cat::Edit, "Swap channels left", "", hkSwapChannelsLeft, R::Window,
     false},
    {C::SwapChannelsRight1, "SwapChannelsRight1", Cat::Edit, "Swap channels right", "", hkSwapChannelsRight,
     R::Window, false},
    {C::ToggleChip, "ToggleChip", Cat::Tools, "YM", "", hkToggleChip, R::NoExport, false},
    {C::ToggleChanAlloc, "ToggleChanAlloc", Cat::Tools, "ABC", "", hkToggleChannels, R::NoExport, false},
    {C::Maximize1, "Maximize1", Cat::Window, "&Maximize", "Ctrl+Alt+F", None, R::Always, false},
    {C::Normal, "Normal", Cat::Window, "&Normal", "Ctrl+Alt+G", None, R::Always, false},
    {C::HelpAbout1, "HelpAbout1", Cat::Help, "&About...", "", None, R::Always, false},
}};

// Undo, for example, has the enum value 16 and so must stand in row 16, counting from 0.
constexpr bool TableInOrder() {
    for (int i = 0; i < CommandCount; ++i)
        if (static_cast<int>(Table[static_cast<std::size_t>(i)].Id) != i) return false;
    return true;
}
static_assert(TableInOrder(), "the command table follows the order of TCommand");
}  // namespace

const std::array<TCommandInfo, CommandCount>& CommandTable() { return Table; }
// The index is not range-checked: c must be a real command, since Count would point one past the
// last row.
const TCommandInfo& CommandInfo(TCommand c) { return Table[static_cast<std::size_t>(c)]; }

bool CommandEnabled(TCommand c, const TCommandState& s) {
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when a rule is added.
    switch (CommandInfo(c).Rule) {
        case R::Always: return true;
        case R::NoExport: return !s.ExportRunning;
        case R::Window: return s.Windows > 0 && !s.ExportRunning;
        // CanUndo describes the active window, so it counts only once a window is known to exist.
        // With one window, no export and CanUndo false, FileSave1 is enabled and Undo is not.
        case R::WindowCanUndo: return s.Windows > 0 && !s.ExportRunning && s.CanUndo;
        case R::WindowCanRedo: return s.Windows > 0 && !s.ExportRunning && s.CanRedo;
    }
    // Reached only if a row holds a value outside TEnableRule; such a command stays disabled.
    return false;
}

}  // namespace brisko

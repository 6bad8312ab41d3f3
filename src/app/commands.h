#pragma once
// The commands of the main window: their names, menu captions, fixed keys,
// the hot-key row that carries the key of the others, and when each is
// enabled. The widgets build their actions and menus from this table.
#include <array>
#include <string_view>

namespace brisko {

enum class TCommand : int {
    PlayStop,
    PlayFromLine,
    Play1,
    PlayPatFromLine,
    PlayPat,
    Stop,
    ToggleLooping,
    ToggleLoopingAll,
    FileNew1,
    FileOpen1,
    FileClose1,
    FileSave1,
    FileSaveAs1,
    SaveAsTemplate,
    FileAssociations,
    FileExit1,
    Undo,
    Redo,
    TransposeUp1,
    TransposeDown1,
    TransposeUp3,
    TransposeDown3,
    TransposeUp5,
    TransposeDown5,
    TransposeUp12,
    TransposeDown12,
    DuplicateLastNoteParams,
    MoveBetwnPatrns,
    SwapChannelsLeft1,
    SwapChannelsRight1,
    ToggleChip,
    ToggleChanAlloc,
    Maximize1,
    Normal,
    HelpAbout1,
    Count
};

inline constexpr int CommandCount = static_cast<int>(TCommand::Count);

enum class TCommandCategory { Play, File, Edit, Window, Help, Tools };

// What an enabling rule looks at.
enum class TEnableRule {
    Always,          // Exit, the window commands
    NoExport,        // New, Open
    Window,          // a window exists, no export runs
    WindowCanUndo,   // ... and the active window has something to undo
    WindowCanRedo,
};

struct TCommandInfo {
    TCommand Id;
    std::string_view Name;     // the command's name ("PlayStop")
    TCommandCategory Category;
    std::string_view Caption;  // menu text, "&" before the access key
    std::string_view Key;      // a fixed key ("Ctrl+N"), empty for none
    int HotKeyRow;             // the hot-key row whose key it takes, -1 for none
    TEnableRule Rule;
    bool Checkable;
};

const std::array<TCommandInfo, CommandCount>& CommandTable();
const TCommandInfo& CommandInfo(TCommand c);

struct TCommandState {
    int Windows = 0;           // editor windows open
    bool ExportRunning = false;
    bool CanUndo = false;      // of the active window
    bool CanRedo = false;
};

bool CommandEnabled(TCommand c, const TCommandState& s);

}  // namespace brisko

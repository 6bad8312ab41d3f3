#pragma once
// The undo history of one editor window: a linear list of entries, each
// holding what it takes to put one change back and to do it again, and the
// view to show on either side.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/module.h"

namespace brisko {

// The stored numbers of the kinds.
enum TUndoKind : uint8_t {
    ukLoadPattern = 0,
    ukLoadSample = 1,
    ukLoadOrnament = 2,
    ukReserved3 = 3,  // undone like ukLoadOrnament
    ukReserved4 = 4,  // undone like ukLoadOrnament
    ukReserved5 = 5,  // undone like ukLoadSample
    ukPastePattern = 6,
    ukNote = 7,
    ukNoteWithParams = 8,
    ukEnvelope = 9,
    ukNoise = 10,
    ukSample = 11,
    ukEnvelopeType = 12,
    ukOrnament = 13,
    ukVolume = 14,
    ukCommand = 15,
    ukCommandDelay = 16,
    ukCommandParam = 17,
    ukSpeed = 18,
    ukPatternLength = 19,
    ukReserved20 = 20,  // does nothing
    ukSampleLength = 21,
    ukSampleLoop = 22,
    ukSampleEdit = 23,
    ukOrnamentLength = 24,
    ukOrnamentLoop = 25,
    ukOrnamentEdit = 26,
    ukOrnamentValue = 27,
    ukSampleTick = 28,
    ukPositions = 29,
    ukDeletePositions = 30,
    ukLoopPosition = 31,
    ukPositionValue = 32,
    ukNoteTable = 33,
    ukFeaturesLevel = 34,
    ukSaveHeader = 35,
    ukAuthor = 36,
    ukTitle = 37,
    ukInsertLine = 38,
    ukDeleteLine = 39,
    ukClearLine = 40,
    ukClearBlock = 41,
    ukTranspose = 42,
    ukTracksCopy = 43,
    ukResize = 44,
    ukModule = 45,
    ukPattern = 46,
    UndoKindCount
};

// Kinds that exchange pattern PatNum with their stored copy.
bool IsPatternCopyKind(TUndoKind k);
// Kinds of ChangeTracks (ukNoise .. ukCommandParam).
bool IsFieldKind(TUndoKind k);
bool IsSampleKind(TUndoKind k);
bool IsOrnamentKind(TUndoKind k);

// Position-list selection (cells Left..Right; Top and Bottom are 0 in a
// one-row list).
struct TGridSelection {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend bool operator==(const TGridSelection&, const TGridSelection&) = default;
};

// The state to show on one side of a change.
struct TUndoView {
    int PatNum = 0;
    int PositionNumber = -1;  // -1: the position on view did not play PatNum
    int ShownFrom = 0;
    int CursorX = 0;
    int CursorRow = 0;
    std::array<int, 3> SampleCursor{};    // sample editor: top tick, cursor column, cursor row
    int PositionsLength = 0;              // position-list length
    std::array<int, 2> OrnamentCursor{};  // ornament editor: cursor index on the page, top line
    int Note = NoNote, Sample = 0, Ornament = 0, Volume = 0, EnvelopeType = 0;
    int InstrumentLoop = 0;  // loop of a length change (it may move with the length)
    int Value = 0;           // the old value in Before, the new one in After
    std::string Text;        // title and author kinds (at most 32 characters)
};

struct TUndoEntry {
    TUndoKind Kind = ukReserved20;
    int Line = 0;        // line of a single-field change; tick or step of instrument kinds; position of ukPositionValue
    int Channel = 0;     // module channel of a single-field change
    int Instrument = 0;  // sample or ornament number of the instrument kinds
    TGridSelection SelBefore, SelAfter;
    // The copies live in their own blocks, so that an entry stays small.
    Slot<TPattern> PatternCopy;                // whole-pattern kinds; ukPattern: before
    Slot<TPattern> PatternAfter;               // ukPattern: after
    Slot<TPositionList> PositionsCopy;
    Slot<TSample> SampleCopy, SampleAfter;     // ukLoadSample: replaced; ukSampleEdit: before / after
    Slot<TOrnament> OrnamentCopy, OrnamentAfter;
    std::optional<TSampleTick> TickCopy;
    // ukModule: every existing pattern before and after, and the slots
    // absent on either side.
    std::vector<std::pair<int, TPattern>> ModuleCopy, ModuleAfter;
    std::vector<int> AbsentPatterns, AbsentAfter;
    TUndoView Before, After;
};

class TUndoHistory {
public:
    // Entries 0..UndoCount-1 can be undone, UndoCount..UndoTop-1 redone.
    int UndoCount = 0;
    int UndoTop = 0;
    // An open sample or ornament snapshot pair (its "undo" half taken).
    bool SampleGroupOpen = false;
    bool OrnamentGroupOpen = false;

    bool CanUndo() const { return UndoCount > 0; }
    bool CanRedo() const { return UndoCount < UndoTop; }

    // A new entry at UndoCount: everything that could still be redone is
    // discarded. The reference stays valid until the next Push.
    TUndoEntry& Push(TUndoKind kind);
    // With `all` the whole history, else every entry from UndoCount-1 on.
    // UndoTop := UndoCount either way.
    void Dispose(bool all);

    TUndoEntry& At(int i) { return items_[static_cast<std::size_t>(i)]; }
    const TUndoEntry& At(int i) const { return items_[static_cast<std::size_t>(i)]; }
    // The most recent entry, nullptr when there is none.
    TUndoEntry* Last() { return UndoCount > 0 ? &At(UndoCount - 1) : nullptr; }

private:
    std::vector<TUndoEntry> items_;
};

}  // namespace brisko

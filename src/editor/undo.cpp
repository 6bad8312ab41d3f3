/*
 * Groups undo kinds into families and maintains the entry list, in which Push cuts off the
 * redoable tail before appending.
 */
#include "editor/undo.h"

namespace brisko {

bool IsPatternCopyKind(TUndoKind k) {
    // The range tests rely on the numeric order of the enum.
    return k == ukLoadPattern || k == ukPastePattern || (k >= ukInsertLine && k <= ukResize);
}

bool IsFieldKind(TUndoKind k) { return k >= ukNoise && k <= ukCommandParam; }

bool IsSampleKind(TUndoKind k) {
    return k == ukLoadSample || k == ukReserved5 || k == ukSampleLength || k == ukSampleLoop || k == ukSampleEdit ||
           k == ukSampleTick;
}

bool IsOrnamentKind(TUndoKind k) {
    return k == ukLoadOrnament || k == ukReserved3 || k == ukReserved4 || (k >= ukOrnamentLength && k <= ukOrnamentValue);
}

// With UndoCount 3 and UndoTop 5, the count becomes 4, Dispose keeps entries 0..2, and the new one
// lands at index 3 with UndoTop 4.
TUndoEntry& TUndoHistory::Push(TUndoKind kind) {
    ++UndoCount;
    Dispose(false);
    // Grow in steps of 64 entries.
    if (items_.size() == items_.capacity()) items_.reserve(items_.size() + 64);
    items_.emplace_back();
    TUndoEntry& e = items_.back();
    e.Kind = kind;
    return e;
}

void TUndoHistory::Dispose(bool all) {
    if (all) UndoCount = 0;
    const std::size_t keep = UndoCount > 0 ? static_cast<std::size_t>(UndoCount - 1) : 0;
    if (items_.size() > keep) items_.resize(keep);
    UndoTop = UndoCount;
    if (all) SampleGroupOpen = OrnamentGroupOpen = false;
}

}  // namespace brisko

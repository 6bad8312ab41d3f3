#pragma once
// The table of user-assignable hot keys: 43 functions with one key each,
// stored in the configuration as one text (the key texts joined by ",").
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "editor/keyevent.h"

namespace brisko {

enum THotKeyFunction : int {
    hkPlayStop = 0,
    hkPlayFromLine,
    hkPlayTrackFromStart,
    hkPlayPatternFromLine,
    hkPlayPatternFromStart,
    hkStop,
    hkToggleLooping,
    hkToggleLoopingAll,
    hkSetLoopPosition,
    hkInsertPosition,
    hkDeletePositions,
    hkDuplicatePositions,
    hkClonePositions,
    hkToggleSamples,
    hkShowTracksManager,
    hkToggleChip,
    hkToggleChannels,
    hkUndo,
    hkRedo,
    hkTransposeUp1,
    hkTransposeDown1,
    hkTransposeUp3,
    hkTransposeDown3,
    hkTransposeUp5,
    hkTransposeDown5,
    hkTransposeUp12,
    hkTransposeDown12,
    hkExpandPattern,
    hkCompressPattern,
    hkOptions,
    hkDupNoteParams,
    hkMoveBetweenPatterns,
    hkSplitPattern,
    hkSwapChannelsLeft,
    hkSwapChannelsRight,
    hkJumpFirstLine,
    hkJumpLastLine,
    hkJumpLineStart,
    hkJumpLineEnd,
    hkCopyToModplug,
    hkCopyToRenoise,
    hkCopyToFami,
    hkPackPattern,
    HotKeyCount
};

struct THotKeyRow {
    std::string_view Caption;
    std::string_view DefaultKey;
};

const std::array<THotKeyRow, HotKeyCount>& HotKeyRows();

class THotKeys {
public:
    THotKeys() { Defaults(); }

    // Stores the text in the row; a text that names no key leaves the row
    // without a key. Rows outside the table are ignored.
    void SetKey(int row, std::string_view text);
    void Defaults();
    const std::string& Text(int row) const { return texts_[static_cast<std::size_t>(row)]; }
    const std::optional<TKeyChord>& Key(int row) const { return keys_[static_cast<std::size_t>(row)]; }
    bool Matches(int row, const TKeyChord& chord) const;

    // The 43 texts joined by ",", and back: the i-th item (empty ones
    // included) goes to row i; missing trailing items leave their rows.
    std::string ToText() const;
    void FromText(std::string_view text);

private:
    std::array<std::string, HotKeyCount> texts_{};
    std::array<std::optional<TKeyChord>, HotKeyCount> keys_{};
};

}  // namespace brisko

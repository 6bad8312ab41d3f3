#pragma once
// The configuration values the pattern editor reads, with their defaults.
// One record is shared by all editor windows: a change of an option in one
// window is a change for all of them.
#include <array>

#include "chip/mixer.h"
#include "editor/hotkeys.h"
#include "model/settings.h"

namespace brisko {

struct TEditorSettings {
    TCoreSettings Core;  // DefaultTable and the other module defaults

    bool EnvelopeAsNote = false;     // envelope stops take note keys; periods shown as notes
    bool DupNoteParams = false;      // "Use last note params"
    bool MoveBetweenPatrns = true;   // moves past a pattern end continue in the next position
    bool DecBaseLines = false;       // decimal line numbers
    bool DecBaseNoise = false;       // decimal noise column
    bool DisableSeparators = false;  // no vertical separators in the pattern view
    bool DisableHints = false;       // no pop-up hints
    bool DisableCtrlClick = false;   // no Ctrl+Click / Ctrl+Enter on samples and ornaments
    int ChanAllocIndex = 1;          // 0 Mono, 1 ABC, ... 6 CBA

    THotKeys HotKeys;

    // Display block k (0..2 from the left) shows this module channel.
    std::array<int, 3> ChannelOrder() const {
        const int i = ChanAllocIndex >= 0 && ChanAllocIndex < ChannelAllocationCount ? ChanAllocIndex : 1;
        return ChannelAllocations()[static_cast<std::size_t>(i)].DisplayOrder;
    }
};

}  // namespace brisko

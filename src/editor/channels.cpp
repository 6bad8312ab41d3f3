// Mute and solo of the three channels. The "T", "N" and "E" buttons are the
// module's channel toggles; a channel counts as muted when all three are off.
#include "editor/editorwindow.h"
#include "editor/patternlayout.h"

namespace brisko {
namespace {

constexpr std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

void SetToggles(TChannelState& c, uint8_t on) { c.AllowTone = c.AllowNoise = c.AllowEnvelope = on; }

}  // namespace

bool TEditorWindow::ChannelMuted(int c) const {
    const TChannelState& s = Module.ChannelState[Idx(c)];
    return !s.AllowTone && !s.AllowNoise && !s.AllowEnvelope;
}

// A channel that is soloed resists a mute unless force is set. SoloChannel relies on this to leave
// earlier solos sounding, here and in the partner. A forced mute drops the solo flag along with
// the toggles, so the flag does not outlive the sound.
void TEditorWindow::MuteChannel(int c, bool force) {
    if (c < 0 || c > 2 || (SoloPressed[Idx(c)] && !force)) return;
    SetToggles(Module.ChannelState[Idx(c)], 0);
    SoloPressed[Idx(c)] = false;
    UpdateChannelsState();
}

void TEditorWindow::DismuteChannel(int c) {
    if (c < 0 || c > 2) return;
    SetToggles(Module.ChannelState[Idx(c)], 1);
    UpdateChannelsState();
}

// With all set, both windows get their channels back and forget their solos. Otherwise the toggles
// are rebuilt from the solo flags: if B is soloed here and nothing in the partner, B sounds alone
// and the partner falls silent; with no solo left, everything sounds.
void TEditorWindow::DismuteAllChannels(bool all) {
    TEditorWindow* windows[] = {this, Partner};
    if (all) {
        for (TEditorWindow* w : windows) {
            if (!w) continue;
            for (int c = 0; c < 3; ++c) SetToggles(w->Module.ChannelState[Idx(c)], 1);
            w->SoloPressed = {};
        }
    } else {
        // The flags of both windows are gathered before a toggle is written, because a solo in one
        // window silences channels in the other.
        bool anySolo = false;
        for (TEditorWindow* w : windows)
            if (w)
                for (bool s : w->SoloPressed) anySolo = anySolo || s;
        for (TEditorWindow* w : windows) {
            if (!w) continue;
            for (int c = 0; c < 3; ++c)
                SetToggles(w->Module.ChannelState[Idx(c)], anySolo && !w->SoloPressed[Idx(c)] ? 0 : 1);
        }
    }
    UpdateChannelsState();
    if (Partner) Partner->UpdateChannelsState();
}

// Without force, solos add up: soloing A and then B leaves both sounding. With force, the other
// two channels of this window lose theirs. The partner is never forced.
void TEditorWindow::SoloChannel(int c, bool force) {
    if (c < 0 || c > 2) return;
    SetToggles(Module.ChannelState[Idx(c)], 1);
    SoloPressed[Idx(c)] = true;
    for (int o = 0; o < 3; ++o)
        if (o != c) MuteChannel(o, force);
    if (Partner)
        for (int o = 0; o < 3; ++o) Partner->MuteChannel(o, false);
    UpdateChannelsState();
}

void TEditorWindow::UpdateChannelsState() {
    for (int c = 0; c < 3; ++c) Tracks.ChannelMuted[Idx(c)] = ChannelMuted(c);
    Tracks.Repaint();
    if (Host) Host->ChannelsChanged(*this);
}

void TEditorWindow::SoloKey() {
    const int x = Tracks.CursorX;
    auto& cs = Module.ChannelState;
    if (x >= FirstBlockStop) {
        const int c = Tracks.CurrentChannel();
        // The key alternates: from all channels on it solos the one at the cursor, and the next
        // press finds the others muted and brings everything back.
        bool otherMuted = false;
        for (int o = 0; o < 3; ++o) otherMuted = otherMuted || (o != c && ChannelMuted(o));
        if (otherMuted)
            DismuteAllChannels(true);
        else
            SoloChannel(c, true);
    } else if (IsNoiseStop(x)) {
        // A mixed state such as on, off, on goes to all on first; the next press then turns all
        // three off.
        const bool allAllowed = cs[0].AllowNoise && cs[1].AllowNoise && cs[2].AllowNoise;
        for (auto& s : cs) s.AllowNoise = allAllowed ? 0 : 1;
    } else if (IsEnvelopeStop(x)) {
        const bool allAllowed = cs[0].AllowEnvelope && cs[1].AllowEnvelope && cs[2].AllowEnvelope;
        for (auto& s : cs) s.AllowEnvelope = allAllowed ? 0 : 1;
    }
    UpdateChannelsState();
}

}  // namespace brisko

/*
 * Builds fresh modules and patterns, compares two modules and turns note numbers into text.
 * NewModule copies the settings' defaults and stores a test-line pattern in the slot below pattern
 * 0, leaving the song patterns absent until EnsurePattern creates them.
 */
#include "model/module.h"

namespace brisko {

// The fields are listed by hand, so a new TModule field counts as content only once it is added
// here. Position colours take part through Positions, as do pattern lines past Length, because
// TPattern compares its whole array.
bool TModule::sameContent(const TModule& o) const {
    return ChipFreq == o.ChipFreq && IntFreq == o.IntFreq && Title == o.Title &&
           Author == o.Author && Info == o.Info && ShowInfo == o.ShowInfo &&
           NoteTable == o.NoteTable && Speed == o.Speed && Positions == o.Positions &&
           Samples == o.Samples && Ornaments == o.Ornaments && Patterns == o.Patterns &&
           FeaturesLevel == o.FeaturesLevel && NativeHeader == o.NativeHeader;
}

TPattern NewPattern() { return TPattern{}; }

TPattern NewTestLinePattern() {
    TPattern p;
    p.Length = 2;
    for (int line = 0; line < 2; ++line) {
        TChannelLine& a = p.Items[static_cast<std::size_t>(line)].Channel[0];
        a.Note = 36;
        a.Sample = 1;
        a.Ornament = line == 0 ? 1 : 0;
        a.Volume = 15;
        a.EnvelopeType = 15;
    }
    return p;
}

TModule NewModule(const TCoreSettings& settings) {
    TModule m;
    m.ChipFreq = settings.DefaultChipFreq;
    m.IntFreq = settings.DefaultIntFreq;
    m.FeaturesLevel = settings.FeaturesLevel;
    m.NativeHeader = settings.BriskoModuleHeader;
    m.Patterns[TestLinePattern].emplace(NewTestLinePattern());
    return m;
}

TPattern& EnsurePattern(TModule& m, int n) {
    Slot<TPattern>& slot = m.Patterns[n];
    if (!slot) slot.emplace();
    return *slot;
}

std::string NoteName(int note) {
    static constexpr const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                              "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note == NoNote) return "---";
    if (note == NoteRelease) return "R--";
    if (note < 0 || note >= NoteCount) return "???";
    // Note 95 gives 95 % 12 = 11 and 95 / 12 = 7, hence "B-8".
    return std::string(names[note % 12]) + static_cast<char>('1' + note / 12);
}

}  // namespace brisko

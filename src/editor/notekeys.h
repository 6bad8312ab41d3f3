#pragma once
// The two-row piano layout of the computer keyboard: which key gives which
// semitone, the release and no-note keys, and the octave keys.
#include "editor/keyevent.h"

namespace brisko {

struct TNoteKey {
    enum TKind { None, Semitone, Release, NoNote, Octave };
    TKind Kind = None;
    int Value = 0;  // semitone 0..31 above the octave's C, or the octave 1..8
};

TNoteKey NoteKeyOf(TKey key);

// The key's value as the ornament editor reads it: a semitone 0..31, -2 for
// the release key, -1 for the no-note key, -3 for every other key.
int NoteKeyValue(TKey key);

// The note of a semitone key at an octave: one octave higher with Shift,
// one lower with Shift+Ctrl. May lie outside 0..95.
int NoteOfSemitone(int semitone, int octave, TShiftState shift);

}  // namespace brisko

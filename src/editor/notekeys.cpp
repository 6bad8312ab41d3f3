/*
 * Gives each key its meaning for note entry and works out note numbers. A table indexed by key
 * code is built on the first call of NoteKeyOf; NoteKeyValue reduces an entry to one int, and
 * NoteOfSemitone places a semitone in an octave.
 */
#include "editor/notekeys.h"

#include <array>

namespace brisko {
namespace {

struct TNoteRow {
    const char* Keys;  // letters and digits as themselves
    int FirstSemitone;
};

std::array<TNoteKey, KeyCodeCount> BuildTable() {
    std::array<TNoteKey, KeyCodeCount> t{};
    auto set = [&](TKey k, TNoteKey v) { t[KeyCode(k)] = v; };
    // Lower row: C of the current octave up to E of the next; upper row:
    // the next octave and five notes of the one after it.
    constexpr const char* lower = "ZSXDCVGBHNJM";
    constexpr const char* upper = "Q2W3ER5T6Y7U";
    for (int i = 0; i < 12; ++i) {
        set(static_cast<TKey>(lower[i]), {TNoteKey::Semitone, i});
        set(static_cast<TKey>(upper[i]), {TNoteKey::Semitone, 12 + i});
    }
    // These keys double the start of the upper row: Comma and Q both give semitone 12.
    constexpr TKey lowerNext[] = {TKey::Comma, TKey::L, TKey::Period, TKey::Semicolon, TKey::Slash};
    for (int i = 0; i < 5; ++i) set(lowerNext[i], {TNoteKey::Semitone, 12 + i});
    constexpr TKey upperNext[] = {TKey::I, TKey::D9, TKey::O, TKey::D0, TKey::P, TKey::LBracket, TKey::Equal, TKey::RBracket};
    for (int i = 0; i < 8; ++i) set(upperNext[i], {TNoteKey::Semitone, 24 + i});
    set(TKey::A, {TNoteKey::Release, 0});
    set(TKey::K, {TNoteKey::NoNote, 0});
    for (int o = 1; o <= 8; ++o) set(Offset(TKey::Num0, o), {TNoteKey::Octave, o});
    return t;
}

}  // namespace

TNoteKey NoteKeyOf(TKey key) {
    static const std::array<TNoteKey, KeyCodeCount> table = BuildTable();
    return table[KeyCode(key)];
}

// Semitones in the table run from 0 to 31, so the negative codes cannot clash with them. Octave
// keys give -3.
int NoteKeyValue(TKey key) {
    const TNoteKey k = NoteKeyOf(key);
    switch (k.Kind) {
        case TNoteKey::Semitone: return k.Value;
        case TNoteKey::Release: return -2;
        case TNoteKey::NoNote: return -1;
        default: return -3;
    }
}

int NoteOfSemitone(int semitone, int octave, TShiftState shift) {
    // Octaves count from 1: semitone 0 in octave 3 is note 24, with Shift 36, with Ctrl+Shift 12.
    // The result is not clamped; octave 1 with Ctrl+Shift gives -12.
    int note = semitone + (octave - 1) * 12;
    if ((shift & ssShift) && (shift & ssCtrl))
        note -= 12;
    else if (shift & ssShift)
        note += 12;
    return note;
}

}  // namespace brisko

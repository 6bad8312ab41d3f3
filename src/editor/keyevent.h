#pragma once
// Keys as the editors see them: a key identity with its modifiers, from
// whatever produced it (the desktop program, a MIDI keyboard, a script or a
// test). Key texts are the hot-key texts ("Ctrl+Shift+Z", "Num +", "Ins").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

// Key identities. The codes fit one byte, so that tables indexed by key
// (the note keys) have 256 entries. Letters and digits use their characters.
enum class TKey : uint8_t {
    None = 0,
    Backspace = 0x08,
    Tab = 0x09,
    Enter = 0x0D,
    Shift = 0x10,
    Ctrl = 0x11,
    Alt = 0x12,
    CapsLock = 0x14,
    Esc = 0x1B,
    Space = 0x20,
    PageUp = 0x21,
    PageDown = 0x22,
    End = 0x23,
    Home = 0x24,
    Left = 0x25,
    Up = 0x26,
    Right = 0x27,
    Down = 0x28,
    Insert = 0x2D,
    Delete = 0x2E,
    D0 = '0', D1, D2, D3, D4, D5, D6, D7, D8, D9,
    A = 'A', B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0 = 0x60, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    NumMul = 0x6A,
    NumAdd = 0x6B,
    NumSub = 0x6D,
    NumDecimal = 0x6E,
    NumDiv = 0x6F,
    F1 = 0x70, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Semicolon = 0xBA,
    Equal = 0xBB,
    Comma = 0xBC,
    Minus = 0xBD,
    Period = 0xBE,
    Slash = 0xBF,
    Grave = 0xC0,
    LBracket = 0xDB,
    Backslash = 0xDC,
    RBracket = 0xDD,
    Quote = 0xDE,
};

inline constexpr int KeyCodeCount = 256;
inline constexpr uint8_t KeyCode(TKey k) { return static_cast<uint8_t>(k); }
inline constexpr TKey Offset(TKey base, int n) { return static_cast<TKey>(KeyCode(base) + n); }

inline constexpr bool IsLetterKey(TKey k) { return k >= TKey::A && k <= TKey::Z; }
inline constexpr bool IsDigitKey(TKey k) { return k >= TKey::D0 && k <= TKey::D9; }
inline constexpr bool IsNumpadDigit(TKey k) { return k >= TKey::Num0 && k <= TKey::Num9; }
inline constexpr bool IsModifierKey(TKey k) { return k == TKey::Shift || k == TKey::Ctrl || k == TKey::Alt; }

// Modifier set.
using TShiftState = uint8_t;
inline constexpr TShiftState ssNone = 0;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssCtrl = 2;
inline constexpr TShiftState ssAlt = 4;

// A key with exactly these modifiers, as hot keys name it.
struct TKeyChord {
    TKey Key = TKey::None;
    TShiftState Shift = ssNone;
    friend bool operator==(const TKeyChord&, const TKeyChord&) = default;
};

// One key press or release.
struct TKeyEvent {
    TKey Key = TKey::None;
    TShiftState Shift = ssNone;
    bool AutoRepeat = false;  // a repeat of a key held down
    bool Pressed = true;      // false: the key was released

    bool Has(TShiftState s) const { return (Shift & s) == s; }
    bool Only(TShiftState s) const { return Shift == s; }
    TKeyChord Chord() const { return {Key, Shift}; }
};

// The key's name as key texts write it ("A", "Num +", "Ins", "`").
std::string_view KeyName(TKey k);
// "Shift+", "Ctrl+", "Alt+" in this order, then the key's name.
std::string KeyText(const TKeyChord& chord);
// Reads a key text: modifier prefixes in any order and case, then a key name
// (the names above and the usual long forms: "Insert", "Delete",
// "Backspace", "PageUp", "Escape", "Return", "CapsLock"). Nothing for a text
// that names no key.
std::optional<TKeyChord> ParseKeyText(std::string_view text);

// A script of key texts separated by blanks ("Z S Shift+Z Down Num +").
// A name with an inner blank ("Num +", "Caps Lock") may be written with or
// without it. On a bad item, `error` names it and nothing is returned.
std::optional<std::vector<TKeyChord>> ParseKeyScript(std::string_view script, std::string& error);

}  // namespace brisko

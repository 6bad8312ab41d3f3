/*
 * Translates keys and modifiers between Qt and the editors in both directions. Key events go
 * through KeyOfCode, which separates the keypad from the main block, tries the contiguous runs and
 * then searches KeyPairs. SequenceOf goes the other way for hot keys and reads the same table in
 * reverse, so the order of its rows matters: the first row with a given TKey decides the Qt key.
 * Keys without a match end as TKey::None or as an empty sequence.
 */
#include "app/qtkeys.h"

#include <QKeyEvent>
#include <array>
#include <utility>

namespace brisko::ui {

namespace {

// One Qt code and the editor key it maps to; several Qt codes may share a TKey, as the semicolon
// and the colon do.
struct TKeyPair {
    int Qt;
    TKey Key;
};

// Keys outside the letter, digit and function-key runs. Shifted signs of a
// US keyboard map back to their key, since the editors name keys, not
// characters.
constexpr std::array<TKeyPair, 52> KeyPairs = {{
    {Qt::Key_Backspace, TKey::Backspace}, {Qt::Key_Tab, TKey::Tab},           {Qt::Key_Backtab, TKey::Tab},
    {Qt::Key_Return, TKey::Enter},        {Qt::Key_Enter, TKey::Enter},       {Qt::Key_Shift, TKey::Shift},
    {Qt::Key_Control, TKey::Ctrl},        {Qt::Key_Alt, TKey::Alt},           {Qt::Key_CapsLock, TKey::CapsLock},
    {Qt::Key_Escape, TKey::Esc},          {Qt::Key_Space, TKey::Space},       {Qt::Key_PageUp, TKey::PageUp},
    {Qt::Key_PageDown, TKey::PageDown},   {Qt::Key_End, TKey::End},           {Qt::Key_Home, TKey::Home},
    {Qt::Key_Left, TKey::Left},           {Qt::Key_Up, TKey::Up},             {Qt::Key_Right, TKey::Right},
    {Qt::Key_Down, TKey::Down},           {Qt::Key_Insert, TKey::Insert},     {Qt::Key_Delete, TKey::Delete},
    {Qt::Key_Semicolon, TKey::Semicolon}, {Qt::Key_Colon, TKey::Semicolon},   {Qt::Key_Equal, TKey::Equal},
    {Qt::Key_Plus, TKey::Equal},          {Qt::Key_Comma, TKey::Comma},       {Qt::Key_Less, TKey::Comma},
    {Qt::Key_Minus, TKey::Minus},         {Qt::Key_Underscore, TKey::Minus},  {Qt::Key_Period, TKey::Period},
    {Qt::Key_Greater, TKey::Period},      {Qt::Key_Slash, TKey::Slash},       {Qt::Key_Question, TKey::Slash},
    {Qt::Key_QuoteLeft, TKey::Grave},     {Qt::Key_AsciiTilde, TKey::Grave},  {Qt::Key_BracketLeft, TKey::LBracket},
    {Qt::Key_BraceLeft, TKey::LBracket},  {Qt::Key_Backslash, TKey::Backslash}, {Qt::Key_Bar, TKey::Backslash},
    {Qt::Key_BracketRight, TKey::RBracket}, {Qt::Key_BraceRight, TKey::RBracket}, {Qt::Key_Apostrophe, TKey::Quote},
    {Qt::Key_QuoteDbl, TKey::Quote},      {Qt::Key_Exclam, TKey::D1},         {Qt::Key_At, TKey::D2},
    {Qt::Key_NumberSign, TKey::D3},       {Qt::Key_Dollar, TKey::D4},         {Qt::Key_Percent, TKey::D5},
    {Qt::Key_AsciiCircum, TKey::D6},      {Qt::Key_Ampersand, TKey::D7},      {Qt::Key_ParenLeft, TKey::D9},
    {Qt::Key_ParenRight, TKey::D0},
}};

// The keypad reports digits with Num Lock on and navigation keys with it off. Both lead to the
// same TKey, so 7 and Home each give Num7.
TKey KeypadKey(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return Offset(TKey::Num0, key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Plus: return TKey::NumAdd;
    case Qt::Key_Minus: return TKey::NumSub;
    case Qt::Key_Asterisk: return TKey::NumMul;
    case Qt::Key_Slash: return TKey::NumDiv;
    case Qt::Key_Period:
    case Qt::Key_Comma:
    case Qt::Key_Delete: return TKey::NumDecimal;
    // The keypad Enter shares its TKey with the main one, so the editors cannot tell the two
    // apart.
    case Qt::Key_Enter: return TKey::Enter;
    // Keypad keys with Num Lock off.
    case Qt::Key_Insert: return TKey::Num0;
    case Qt::Key_End: return TKey::Num1;
    case Qt::Key_Down: return TKey::Num2;
    case Qt::Key_PageDown: return TKey::Num3;
    case Qt::Key_Left: return TKey::Num4;
    case Qt::Key_Clear: return TKey::Num5;
    case Qt::Key_Right: return TKey::Num6;
    case Qt::Key_Home: return TKey::Num7;
    case Qt::Key_Up: return TKey::Num8;
    case Qt::Key_PageUp: return TKey::Num9;
    default: return TKey::None;
    }
}

TKey KeyOfCode(int key, bool keypad) {
    // This test has to come first, because both blocks use the same Qt codes: Key_5 is Num5 with
    // the keypad modifier and D5 without it.
    if (keypad) return KeypadKey(key);
    // The runs rely on both enumerations having the same order: Key_C is 2 past Key_A, so it
    // becomes the key 2 past TKey::A.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return Offset(TKey::A, key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return Offset(TKey::D0, key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return Offset(TKey::F1, key - Qt::Key_F1);
    // Shift+8 on a US keyboard, handled here because KeyPairs has no row for it.
    if (key == Qt::Key_Asterisk) return TKey::D8;
    for (const TKeyPair& p : KeyPairs)
        if (p.Qt == key) return p.Key;
    return TKey::None;
}

}  // namespace

TKey KeyOf(const QKeyEvent& e) { return KeyOfCode(e.key(), e.modifiers() & Qt::KeypadModifier); }

// Shift, Ctrl and Alt are carried over; other modifiers, the keypad flag among them, are dropped.
TShiftState ShiftOf(Qt::KeyboardModifiers m) {
    TShiftState s = ssNone;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (m & Qt::AltModifier) s |= ssAlt;
    return s;
}

TKeyEvent KeyEventOf(const QKeyEvent& e, bool pressed) {
    TKeyEvent ev;
    ev.Key = KeyOf(e);
    ev.Shift = ShiftOf(e.modifiers());
    ev.AutoRepeat = e.isAutoRepeat();
    ev.Pressed = pressed;
    return ev;
}

QKeySequence SequenceOf(const std::optional<TKeyChord>& chord) {
    // An absent chord and a chord without a key both give an empty sequence, which binds nothing.
    if (!chord || chord->Key == TKey::None) return {};
    const TKey k = chord->Key;
    int key = 0;
    Qt::KeyboardModifiers mods;
    if (chord->Shift & ssShift) mods |= Qt::ShiftModifier;
    if (chord->Shift & ssCtrl) mods |= Qt::ControlModifier;
    if (chord->Shift & ssAlt) mods |= Qt::AltModifier;
    // The reverse of the runs in KeyOfCode: TKey::C is 2 past TKey::A, which gives Qt::Key_C.
    if (IsLetterKey(k)) key = Qt::Key_A + (KeyCode(k) - KeyCode(TKey::A));
    else if (IsDigitKey(k)) key = Qt::Key_0 + (KeyCode(k) - KeyCode(TKey::D0));
    else if (k >= TKey::F1 && k <= TKey::F12) key = Qt::Key_F1 + (KeyCode(k) - KeyCode(TKey::F1));
    else if (IsNumpadDigit(k)) {
        // Num3 becomes Key_3 with the keypad modifier; without the modifier the hot key would
        // belong to the 3 of the main block.
        key = Qt::Key_0 + (KeyCode(k) - KeyCode(TKey::Num0));
        mods |= Qt::KeypadModifier;
    } else {
        switch (k) {
        case TKey::NumAdd: key = Qt::Key_Plus; mods |= Qt::KeypadModifier; break;
        case TKey::NumSub: key = Qt::Key_Minus; mods |= Qt::KeypadModifier; break;
        case TKey::NumMul: key = Qt::Key_Asterisk; mods |= Qt::KeypadModifier; break;
        case TKey::NumDiv: key = Qt::Key_Slash; mods |= Qt::KeypadModifier; break;
        case TKey::NumDecimal: key = Qt::Key_Period; mods |= Qt::KeypadModifier; break;
        default:
            // The search stops at the first row, where the unshifted sign stands before the
            // shifted one: Equal gives Key_Equal and not Key_Plus, and Enter gives Key_Return.
            for (const TKeyPair& p : KeyPairs)
                if (p.Key == k) {
                    key = p.Qt;
                    break;
                }
        }
    }
    // Still 0 when no run and no row matched the key, so no sequence is made up for it.
    if (!key) return {};
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
}

QKeySequence SequenceOfText(std::string_view text) { return SequenceOf(ParseKeyText(text)); }

}  // namespace brisko::ui

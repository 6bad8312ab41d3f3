#pragma once
// Keys between Qt and the editors: a Qt key event as a TKeyEvent, and a
// hot key as a Qt key sequence for menus and actions.
#include <QKeySequence>
#include <optional>

#include "editor/keyevent.h"

class QKeyEvent;

namespace brisko::ui {

// TKey::None for keys the editors do not know.
TKey KeyOf(const QKeyEvent& e);
TShiftState ShiftOf(Qt::KeyboardModifiers m);
TKeyEvent KeyEventOf(const QKeyEvent& e, bool pressed);
QKeySequence SequenceOf(const std::optional<TKeyChord>& chord);
// The same for a key text ("Ctrl+Shift+S").
QKeySequence SequenceOfText(std::string_view text);

}  // namespace brisko::ui

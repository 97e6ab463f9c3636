#pragma once

#include <QChar>
#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QWidget;

namespace rastek {

// The key press, enter and exit events of a control as handlers that take them: a typed
// character (Enter as '\r', Esc as 0x1b), focus coming in and focus going out. A drop-down
// list opening, or another window becoming active, is no exit. The handlers run before the
// control handles the event itself and never swallow it; what they throw goes to the
// application's exception handler.
void onKeyPress(QWidget* widget, std::function<void(QChar)> handler);
void onEnter(QWidget* widget, std::function<void()> handler);
void onExit(QWidget* widget, std::function<void()> handler);

// `handler` runs when an entry is picked from the drop-down list of `box` (or Enter confirms
// one), not when the focus merely leaves a box whose typed text equals an entry.
void onPick(QComboBox* box, std::function<void()> handler);

// From now on, in every window of the program, Enter and the keypad's Enter press the push or
// picture button that has the focus, as Space does. A dialog's default button still answers
// Enter wherever the focus is on no button.
void enterPressesFocusedButtons();

// Makes `caption` the text of `box`, a switch without text of its own: a click on the caption
// toggles the switch, and the switch is named by the caption for assistive tools.
void captionSwitch(QLabel* caption, QAbstractButton* box);

inline constexpr QChar kEnterKey = u'\r';
inline constexpr QChar kEscKey = QChar(0x1b);

} // namespace rastek

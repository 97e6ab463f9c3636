#pragma once

#include <QString>

class QWidget;

namespace rastek {

// Help topics are HTML pages in the resources, ":/help/topic-N.html" for context number N; their
// words are held together as withUnbrokenWords does.
QString helpTopic(int context);

// The context number of `widget`: its own "helpContext" property, else that of the nearest
// enclosing widget that has one; 0 when none has.
int helpContextOf(const QWidget* widget);

// Makes What's This help work in `window`: every control and menu command with a context number
// gets its topic as What's This text (controls without one take their parent's through the event's
// propagation); F1 shows the focused control's topic next to it; Shift+F1 enters What's This
// mode, as the "?" button in the caption does.
void installWhatsThisHelp(QWidget* window);

// Shows the topic in the help window, a window of its own owned by `owner`; Esc and Ctrl+W
// close it.
void showHelpWindow(int context, QWidget* owner);

} // namespace rastek

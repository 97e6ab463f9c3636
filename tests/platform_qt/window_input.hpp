#pragma once

#include <QPoint>
#include <QString>
#include <Qt>

class QListWidget;
class QTabWidget;
class QWidget;

// Input as a display delivers it: mouse and key events go to the window that holds the widget,
// at the point mapped into that window, so that Qt finds the widget under the pointer, moves
// the focus and tells double-clicks from clicks itself.

// `point` is in `widget`'s coordinates; the centre when left out.
void clickAt(QWidget* widget, QPoint point = {-1, -1}, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = {});
void doubleClickAt(QWidget* widget, QPoint point = {-1, -1});

// The centre of the entry with the text `text`, in the list's viewport.
QPoint entryPoint(const QListWidget& list, const QString& text);
void clickEntry(QListWidget& list, const QString& text, Qt::KeyboardModifiers modifiers = {});
void doubleClickEntry(QListWidget& list, const QString& text);

// Clicks the tab of `page` in `tabs`.
void clickTab(QTabWidget* tabs, QWidget* page);

// A key pressed and released in `window`: it goes to the control that has the focus there.
void typeKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {});

// Types `text` (ASCII) key by key into the control that has the focus in `window`.
void typeText(QWidget* window, const QString& text);

// Puts `path` into a file dialog's name field, as typed there. (QFileDialog::selectFile leaves
// the field as it is while it has the focus, which it may or may not have got yet.)
void enterFileName(QWidget& fileDialog, const QString& path);

/*
 * Turns widget-level test actions into QTest events on the top-level QWindow. The list and tab
 * helpers work out a point in the viewport or tab bar and pass it to the click functions, which
 * map it into the window. Keys carry no point, and the file name is set directly without events.
 */
#include "window_input.hpp"

#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

QWindow* windowOf(QWidget* widget)
{
    // The handle is null until the top-level widget has a native window, so show it first.
    QWindow* window = widget->window()->windowHandle();
    if (!window) qFatal("%s is in no shown window", qPrintable(widget->objectName()));
    return window;
}

QPoint inWindow(QWidget* widget, QPoint point)
{
    // (-1, -1) is the header's default argument, so that exact point can't be clicked.
    if (point == QPoint(-1, -1)) point = widget->rect().center();
    return widget->mapTo(widget->window(), point);
}

} // namespace

void clickAt(QWidget* widget, QPoint point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(windowOf(widget), button, modifiers, inWindow(widget, point));
}

void doubleClickAt(QWidget* widget, QPoint point)
{
    QTest::mouseDClick(windowOf(widget), Qt::LeftButton, {}, inWindow(widget, point));
}

QPoint entryPoint(const QListWidget& list, const QString& text)
{
    const QList<QListWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
    if (found.isEmpty()) qFatal("no entry %s", qPrintable(text));
    // With duplicate texts the first match counts. The rectangle is in viewport coordinates, hence
    // list.viewport() in the callers; nothing scrolls here.
    return list.visualItemRect(found.front()).center();
}

void clickEntry(QListWidget& list, const QString& text, Qt::KeyboardModifiers modifiers)
{
    clickAt(list.viewport(), entryPoint(list, text), Qt::LeftButton, modifiers);
}

void doubleClickEntry(QListWidget& list, const QString& text)
{
    doubleClickAt(list.viewport(), entryPoint(list, text));
}

void clickTab(QTabWidget* tabs, QWidget* page)
{
    clickAt(tabs->tabBar(), tabs->tabBar()->tabRect(tabs->indexOf(page)).center());
}

void typeKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(windowOf(window), key, modifiers);
}

void typeText(QWidget* window, const QString& text)
{
    for (const QChar character : text) QTest::keyClick(windowOf(window), character.toLatin1());
}

void enterFileName(QWidget& fileDialog, const QString& path)
{
    // Looked up by the object name inside Qt's own dialog; a native dialog has no such child.
    auto* name = fileDialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) qFatal("the file dialog has no name field");
    name->setText(path);
}

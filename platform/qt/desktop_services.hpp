#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QWidget;

namespace rastek {

// Opens `path` with the desktop's default application for its type, started in
// `workingDirectory`. `failed` runs when it could not be opened: no launcher is set up, or
// the launcher ended with an error (no program for this kind of file, say); it may run later,
// from the event loop, and never once `context` is gone.
void openWithDesktop(const QString& path, const QString& workingDirectory, QObject* context,
                     std::function<void()> failed);

// Asks once whether `paths` go to the desktop trash, naming them, and moves them there. The
// home trash is made when missing; when it can't be, that is reported and nothing moves. An
// item that cannot be trashed is never deleted in another way: it stays where it is, the
// others still go, and the failures are reported in one message. Nothing happens for an
// empty list.
void moveToTrashAsked(const QStringList& paths, QWidget* parent);

// Moves one item to the desktop trash; false when it stays where it is (it vanished, its
// volume has no usable trash, the home trash is a symbolic link or can't be made).
bool moveToTrash(const QString& path);

// Starts `program` without arguments as a process of its own in `workingDirectory`, without
// waiting for it; a script ending in ".sh" runs through /bin/sh. False when it did not start.
bool startProgram(const QString& program, const QString& workingDirectory);

} // namespace rastek

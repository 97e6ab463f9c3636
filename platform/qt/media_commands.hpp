#pragma once

#include <QEvent>
#include <QString>

class QObject;

namespace rastek {

// The signal sound's command strings, one device per alias:
//   "open PATH alias A"     opens PATH (blanks allowed) as device A
//   "play A from 0 notify"  plays A from the start; when it ends or fails, a MediaNotice is
//                           posted to the notify target given with the command
//   "close A"               stops and closes A
// Commands that fail (unknown alias, a file that can't be played, no sound device) do nothing
// and report nothing.
class MediaCommandBackend {
public:
    virtual ~MediaCommandBackend() = default;
    virtual void send(const QString& command, QObject* notifyTarget) = 0;
};

void sendMediaCommand(const QString& command, QObject* notifyTarget = nullptr);

// A command string taken apart. The alias of "open" is what follows the last " alias ", so
// the path may hold blanks.
struct MediaCommand {
    enum class Verb { Open, Play, Close, Unknown };
    Verb verb = Verb::Unknown;
    QString alias;
    QString path;         // Open
    bool notify = false;  // Play
};
MediaCommand parseMediaCommand(const QString& command);

// Tests put a recording backend in place; nullptr restores the one that plays through Qt
// Multimedia. Returns the backend that was in place.
MediaCommandBackend* setMediaCommandBackend(MediaCommandBackend* backend);

// The end-of-play notice that a "play ... notify" posts to its notify target.
QEvent::Type mediaNoticeEvent();
void postMediaNotice(QObject* target);

// Closes `alias`, opens `path` under it and plays it, the notice going to `notifyTarget`.
void playUnderAlias(const QString& alias, const QString& path, QObject* notifyTarget);

} // namespace rastek

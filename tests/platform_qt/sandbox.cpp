/*
 * Gives a test its own directory and environment, and takes the place of message boxes, media
 * commands and the user at modal windows. The sandbox, the recorders and the read-only directory
 * make their change when constructed and undo it when destroyed, so their scope decides how long
 * it holds. The recorders share one program-wide hook each and clear it at the end, so two of a
 * kind must not overlap.
 */
#include "sandbox.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QWidget>
#include <unistd.h>

#include "platform/qt/message_box.hpp"

// The member dir_ is created before this body runs, so its place still follows the caller's
// TMPDIR, which is unset only below.
Sandbox::Sandbox() : previousDirectory_(QDir::currentPath())
{
    makeDir(QStringLiteral("start"));
    makeDir(QStringLiteral("home"));
    setEnv("HOME", homeDir());
    setEnv("XDG_DATA_HOME", makeDir(QStringLiteral("xdg/data")));
    setEnv("XDG_CONFIG_HOME", makeDir(QStringLiteral("xdg/config")));
    // Qt reads the configuration folder once a process: told, the file dialog keeps its history
    // in this sandbox's, not in the first sandbox's, which its last write would make anew.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path(QStringLiteral("xdg/config")));
    setEnv("XDG_CACHE_HOME", makeDir(QStringLiteral("xdg/cache")));
    // A sound client (Qt Multimedia asking for the sound devices) keeps its runtime files here
    // rather than in a new folder of /tmp.
    setEnv("PULSE_RUNTIME_PATH", path(QStringLiteral("xdg/pulse")));
    unsetEnv("TMP");
    unsetEnv("TMPDIR");
    QDir::setCurrent(startDir());
}

Sandbox::~Sandbox()
{
    // Steps out of the temporary directory before dir_, destroyed after this body, removes it.
    QDir::setCurrent(previousDirectory_);
    for (auto it = savedEnv_.cbegin(); it != savedEnv_.cend(); ++it) {
        // A variable that was unset is unset again, not left as an empty string.
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
}

QString Sandbox::path(const QString& relative) const
{
    return relative.isEmpty() ? dir_.path() : dir_.filePath(relative);
}

QString Sandbox::makeDir(const QString& relative) const
{
    QDir().mkpath(path(relative));
    return path(relative);
}

QString Sandbox::writeFile(const QString& relative, const QByteArray& bytes) const
{
    QDir().mkpath(QFileInfo(path(relative)).path());
    QFile file(path(relative));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

QByteArray Sandbox::readFile(const QString& relative) const
{
    // A file that cannot be opened gives the same empty array as an empty one.
    QFile file(path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Sandbox::setEnv(const char* name, const QString& value)
{
    remember(name);
    qputenv(name, QFile::encodeName(value));
}

void Sandbox::unsetEnv(const char* name)
{
    remember(name);
    qunsetenv(name);
}

void Sandbox::remember(const char* name)
{
    // Only the value before the first change is kept: after HOME is set twice, the destructor
    // still restores the one from outside.
    if (savedEnv_.contains(name)) return;
    savedEnv_.insert(name, qEnvironmentVariableIsSet(name)
                               ? std::optional<QByteArray>(qgetenv(name))
                               : std::nullopt);
}

MessageRecorder::MessageRecorder()
{
    rastek::setMessageSink([this](const QString& text) { messages.append(text); });
}

MessageRecorder::~MessageRecorder()
{
    rastek::setMessageSink({});
}

ReadOnlyDirectory::ReadOnlyDirectory(QString directory) : directory_(std::move(directory))
{
    // Root is not held back by permission bits, so it needs the immutable attribute instead; where
    // chattr is missing or fails, active_ stays false.
    if (::geteuid() != 0) {
        active_ = QFile::setPermissions(directory_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return;
    }
    immutable_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), directory_}) == 0;
    active_ = immutable_;
}

ReadOnlyDirectory::~ReadOnlyDirectory()
{
    // The attribute goes first, because an immutable directory refuses a change of its
    // permissions.
    if (immutable_) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), directory_});
    QFile::setPermissions(directory_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
}

MediaCommandRecorder::MediaCommandRecorder()
{
    rastek::setMediaCommandBackend(this);
}

MediaCommandRecorder::~MediaCommandRecorder()
{
    rastek::setMediaCommandBackend(nullptr);
}

void MediaCommandRecorder::send(const QString& command, QObject* notifyTarget)
{
    commands.append(notifyTarget ? command + QStringLiteral(" -> ") + notifyTarget->objectName()
                                 : command);
}

ModalAnswers::ModalAnswers()
{
    // A modal window runs its own event loop inside the test's call; the timer fires there too, so
    // the answer arrives while the test is blocked.
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &ModalAnswers::answerShownWindow);
    timer_.start();
}

void ModalAnswers::add(const char* className, std::function<void(QWidget&)> answer)
{
    answers_.append({QByteArray(className), std::move(answer)});
}

void ModalAnswers::answerShownWindow()
{
    QWidget* modal = QApplication::activeModalWidget();
    // Only the front answer is compared, so a window of another class leaves the queue as it is
    // until it closes.
    if (answers_.isEmpty() || !modal || !modal->isVisible() ||
        !modal->inherits(answers_.front().first.constData()))
        return;
    // Taken off before it runs, so unused() no longer counts it and it cannot answer a second
    // window.
    const auto answer = answers_.takeFirst().second;
    answer(*modal);
}

QString writeSparseFile(const QString& path, qint64 size, qint64 offset, const QByteArray& image)
{
    // Resizing first leaves the holes. An image that reaches past the size makes the file longer:
    // size 100, offset 96 and 8 bytes give 104.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size) || !file.seek(offset) ||
        file.write(image) != image.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

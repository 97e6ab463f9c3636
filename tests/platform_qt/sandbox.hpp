#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <optional>

#include "platform/qt/media_commands.hpp"

class QWidget;

// A temporary directory for one test case: "start" inside it is the current directory (the
// program's start-up directory) and "home" is HOME; the XDG directories point inside it and
// TMP and TMPDIR are unset. Everything is put back when the sandbox goes.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    QString path(const QString& relative = {}) const;
    QString startDir() const { return path(QStringLiteral("start")); }
    QString homeDir() const { return path(QStringLiteral("home")); }

    // Creates the directory (and its parents) and returns its path.
    QString makeDir(const QString& relative) const;
    // Creates the file and the directories it lies in.
    QString writeFile(const QString& relative, const QByteArray& bytes = {}) const;
    QByteArray readFile(const QString& relative) const;

    void setEnv(const char* name, const QString& value);
    void unsetEnv(const char* name);

private:
    void remember(const char* name);

    QTemporaryDir dir_;
    QString previousDirectory_;
    QHash<QByteArray, std::optional<QByteArray>> savedEnv_;
};

// Collects the texts of the program's message boxes while it lives.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();

    QStringList messages;
};

// Makes `directory` unwritable, for root too (an immutable directory); false when this file
// system cannot do it. The destructor makes it writable again.
class ReadOnlyDirectory {
public:
    explicit ReadOnlyDirectory(QString directory);
    ~ReadOnlyDirectory();

    bool active() const { return active_; }

private:
    QString directory_;
    bool active_ = false;
    bool immutable_ = false;
};

// Records the signal sound's command strings instead of playing them, while it lives. A
// command given a notify target is recorded with " -> " and the target's object name.
class MediaCommandRecorder final : public rastek::MediaCommandBackend {
public:
    MediaCommandRecorder();
    ~MediaCommandRecorder() override;

    void send(const QString& command, QObject* notifyTarget) override;

    QStringList commands;
};

// Answers the modal windows that show, one answer each, in order: an answer waits for a modal
// window of its class and then gets it.
class ModalAnswers : public QObject {
public:
    ModalAnswers();

    void add(const char* className, std::function<void(QWidget&)> answer);
    int unused() const { return int(answers_.size()); }

private:
    void answerShownWindow();

    QTimer timer_;
    QList<std::pair<QByteArray, std::function<void(QWidget&)>>> answers_;
};

// A file of `size` bytes, holes except for `image` at `offset`; reading it costs no disk.
QString writeSparseFile(const QString& path, qint64 size, qint64 offset, const QByteArray& image);

#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

class QListWidget;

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

// Double-clicks the entry of `list` with the text `text`: a click, then the double-click (Qt
// Test's double-click alone makes no press of its own).
void doubleClick(QListWidget& list, const QString& text);

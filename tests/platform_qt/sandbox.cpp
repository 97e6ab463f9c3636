#include "sandbox.hpp"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <QProcess>
#include <unistd.h>

#include "platform/qt/message_box.hpp"

Sandbox::Sandbox() : previousDirectory_(QDir::currentPath())
{
    makeDir(QStringLiteral("start"));
    makeDir(QStringLiteral("home"));
    setEnv("HOME", homeDir());
    setEnv("XDG_DATA_HOME", makeDir(QStringLiteral("xdg/data")));
    setEnv("XDG_CONFIG_HOME", makeDir(QStringLiteral("xdg/config")));
    setEnv("XDG_CACHE_HOME", makeDir(QStringLiteral("xdg/cache")));
    unsetEnv("TMP");
    unsetEnv("TMPDIR");
    QDir::setCurrent(startDir());
}

Sandbox::~Sandbox()
{
    QDir::setCurrent(previousDirectory_);
    for (auto it = savedEnv_.cbegin(); it != savedEnv_.cend(); ++it) {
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
    QFile file(path(relative));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

QByteArray Sandbox::readFile(const QString& relative) const
{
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
    if (::geteuid() != 0) {
        active_ = QFile::setPermissions(directory_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return;
    }
    immutable_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), directory_}) == 0;
    active_ = immutable_;
}

ReadOnlyDirectory::~ReadOnlyDirectory()
{
    if (immutable_) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), directory_});
    QFile::setPermissions(directory_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
}

void doubleClick(QListWidget& list, const QString& text)
{
    const QList<QListWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
    if (found.isEmpty()) qFatal("no entry %s", qPrintable(text));
    const QPoint point = list.visualItemRect(found.front()).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, point);
}

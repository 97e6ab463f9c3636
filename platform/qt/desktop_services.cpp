#include "desktop_services.hpp"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

#include "message_box.hpp"

namespace rastek {
namespace {

// Qt follows a home trash that is a symbolic link; the desktop trash rules forbid it, and
// items moved through it would land wherever it points.
bool homeTrashIsLinkFor(const QString& path)
{
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/Trash");
    const bool linked = QFileInfo(trash).isSymLink() ||
                        QFileInfo(trash + QStringLiteral("/files")).isSymLink() ||
                        QFileInfo(trash + QStringLiteral("/info")).isSymLink();
    const auto volumeOf = [](const QString& item) {
        return QStorageInfo(QFileInfo(item).absolutePath()).rootPath();
    };
    return linked && volumeOf(path) == volumeOf(trash);
}

// Qt 6.4 writes the original path into the item's .trashinfo as it is, while the desktop reads
// it URL-escaped: a name with "%", or a line break, would be restored to the wrong place.
void escapeOriginalPath(const QString& pathInTrash, const QString& original)
{
    const QFileInfo trashed(pathInTrash);
    const QString infoPath = trashed.absolutePath() + QStringLiteral("/../info/") +
                             trashed.fileName() + QStringLiteral(".trashinfo");
    QFile info(infoPath);
    if (!info.open(QIODevice::ReadOnly)) return;
    const QByteArray written = info.readAll();
    info.close();
    const qsizetype date = written.lastIndexOf("\nDeletionDate=");
    if (date < 0) return;
    QSaveFile rewritten(infoPath);
    if (!rewritten.open(QIODevice::WriteOnly)) return;
    rewritten.write("[Trash Info]\nPath=" +
                    QUrl::toPercentEncoding(QFileInfo(original).absoluteFilePath(), "/") +
                    written.mid(date));
    rewritten.commit();
}

QString trashQuestion(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 item to the trash?")
                      : QStringLiteral("%1 items to the trash?").arg(count);
}

} // namespace

// The desktop's launcher, xdg-open, is watched for its exit status, which Qt's own opening
// drops. It may run for as long as the program it starts (it waits for it on some desktops), so
// it is never stopped: its process object is left alive when this program ends.
void openWithDesktop(const QString& path, const QString& workingDirectory, QObject* context,
                     std::function<void()> failed)
{
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) failed();
        return;
    }
    auto* process = new QProcess;
    process->setProgram(launcher);
    process->setArguments({path});
    process->setWorkingDirectory(workingDirectory);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    const auto end = [process, alive = QPointer<QObject>(context), failed](bool opened) {
        process->deleteLater();
        if (!opened && alive) failed();
    };
    QObject::connect(process, &QProcess::finished, process,
                     [end](int exitCode, QProcess::ExitStatus status) {
                         end(status == QProcess::NormalExit && exitCode == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) end(false);
    });
    process->start();
}

bool moveToTrash(const QString& path)
{
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) return false;
    if (homeTrashIsLinkFor(path)) return false;
    QString pathInTrash;
    if (!QFile::moveToTrash(path, &pathInTrash)) return false;
    escapeOriginalPath(pathInTrash, path);
    return true;
}

void moveToTrashAsked(const QStringList& paths, QWidget* parent)
{
    if (paths.isEmpty()) return;
    if (QMessageBox::question(parent, kApplicationTitle, trashQuestion(paths.size())) !=
        QMessageBox::Yes)
        return;
    QStringList failed;
    for (const QString& path : paths)
        if (!moveToTrash(path)) failed << path;
    if (!failed.isEmpty())
        showMessage(QStringLiteral("Can't move to the trash (nothing of it was deleted):\n") +
                        failed.join(u'\n'),
                    parent);
}

bool startProgram(const QString& program, const QString& workingDirectory)
{
    if (program.endsWith(QStringLiteral(".sh"), Qt::CaseInsensitive))
        return QProcess::startDetached(QStringLiteral("/bin/sh"), {program}, workingDirectory);
    return QProcess::startDetached(program, {}, workingDirectory);
}

} // namespace rastek

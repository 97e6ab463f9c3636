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
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "message_box.hpp"

namespace rastek {
namespace {

// A longer list of items to trash names these first ones and counts the others.
constexpr qsizetype kItemsNamedInQuestion = 10;

QString homeTrash()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

// Makes the directory `path` and each missing parent, each for the owner alone (0700);
// directories that exist stay as they are. 0, or the errno value of the first that could not
// be made, with its path in `failedPath`.
int makePrivateDirectories(const QString& path, QString* failedPath)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString made;
    for (const QString& part : parts) {
        made += u'/' + part;
        const QByteArray name = QFile::encodeName(made);
        struct stat status {};
        if (::stat(name.constData(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) continue;
            *failedPath = made;
            return ENOTDIR;
        }
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
            *failedPath = made;
            return errno;
        }
    }
    return 0;
}

// The home trash and its two folders, made when missing. Qt's own trashing gives up on a home
// trash whose parent folder is missing, and then files the item into "files" and "info"
// folders of the current directory: the user's own folder.
int makeHomeTrash(QString* failedPath)
{
    const QString trash = homeTrash();
    *failedPath = trash;
    if (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).isEmpty()) return ENOENT;
    // A linked trash is refused item by item (below), and nothing is made where it points.
    if (QFileInfo(trash).isSymLink()) return 0;
    for (const char* folder : {"/files", "/info"})
        if (const int error = makePrivateDirectories(trash + QLatin1String(folder), failedPath))
            return error;
    return 0;
}

// Qt follows a home trash that is a symbolic link; the desktop trash rules forbid it, and
// items moved through it would land wherever it points.
bool homeTrashIsLinkFor(const QString& path)
{
    const QString trash = homeTrash();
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

// "2 items to the trash?" and the items' paths, one a line.
QString trashQuestion(const QStringList& paths)
{
    QString question = paths.size() == 1 ? QStringLiteral("1 item to the trash?")
                                         : QStringLiteral("%1 items to the trash?").arg(paths.size());
    const qsizetype named = std::min(paths.size(), kItemsNamedInQuestion);
    for (qsizetype i = 0; i < named; ++i) question += u'\n' + paths[i];
    if (paths.size() > named) question += QStringLiteral("\n... and %1 more").arg(paths.size() - named);
    return question;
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
    QString failedFolder;
    if (makeHomeTrash(&failedFolder) != 0) return false;
    QString pathInTrash;
    if (!QFile::moveToTrash(path, &pathInTrash)) return false;
    escapeOriginalPath(pathInTrash, path);
    return true;
}

void moveToTrashAsked(const QStringList& paths, QWidget* parent)
{
    if (paths.isEmpty()) return;
    if (QMessageBox::question(parent, kApplicationTitle, trashQuestion(paths)) != QMessageBox::Yes)
        return;
    QString failedFolder;
    if (const int error = makeHomeTrash(&failedFolder)) {
        showMessage(withPlace(QStringLiteral("Can't make the trash folder (nothing was deleted)"),
                              failedFolder, error),
                    parent);
        return;
    }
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

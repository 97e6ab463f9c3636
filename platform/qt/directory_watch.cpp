#include "directory_watch.hpp"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QWidget>

namespace rastek {
namespace {

// A change is told this long after the first of a burst, at the earliest.
constexpr int kSettleMilliseconds = 250;

} // namespace

DirectoryWatch::DirectoryWatch(QWidget* list, std::function<void()> changed)
    : QObject(list), list_(list), changed_(std::move(changed))
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, &DirectoryWatch::tellWhenSettled);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &DirectoryWatch::noteChange);
    list->installEventFilter(this);
}

void DirectoryWatch::watch(const QString& directory)
{
    const QStringList watched = watcher_.directories();
    if (watched == QStringList{directory}) return;
    if (!watched.isEmpty()) watcher_.removePaths(watched);
    pending_ = false;
    if (QFileInfo(directory).isDir()) watcher_.addPath(directory);
}

bool DirectoryWatch::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && pending_ && list_->isEnabled()) settle_.start();
    return false;
}

void DirectoryWatch::noteChange()
{
    pending_ = true;
    if (!settle_.isActive()) settle_.start();
}

// A disabled list waits for its EnabledChange; a user at work gets another settling time.
void DirectoryWatch::tellWhenSettled()
{
    if (!pending_ || !list_->isEnabled()) return;
    if (userIsActing()) {
        settle_.start();
        return;
    }
    pending_ = false;
    changed_();
}

bool DirectoryWatch::userIsActing() const
{
    return QApplication::mouseButtons() != Qt::NoButton || QApplication::activePopupWidget() ||
           (sincePress_.isValid() && sincePress_.elapsed() < QApplication::doubleClickInterval());
}

} // namespace rastek

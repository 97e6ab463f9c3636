#include "directory_watch.hpp"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QWidget>

namespace rastek {
namespace {

// A change is told this long after the first of a burst, at the earliest; to a disabled list
// that is told of changes, after the longer time, so that a search writing thousands of files
// pays little for it.
constexpr int kSettleMilliseconds = 250;
constexpr int kSettleWhileDisabledMilliseconds = 1000;

} // namespace

DirectoryWatch::DirectoryWatch(QWidget* list, std::function<void()> changed, WhileDisabled whileDisabled)
    : QObject(list), list_(list), changed_(std::move(changed)), whileDisabled_(whileDisabled)
{
    settle_.setSingleShot(true);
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
    if (event->type() == QEvent::EnabledChange && pending_ && list_->isEnabled()) startSettling();
    return false;
}

void DirectoryWatch::noteChange()
{
    pending_ = true;
    if (!settle_.isActive()) startSettling();
}

void DirectoryWatch::startSettling()
{
    settle_.start(list_->isEnabled() ? kSettleMilliseconds : kSettleWhileDisabledMilliseconds);
}

// A disabled list waits for its EnabledChange unless it is told meanwhile; a user at work gets
// another settling time.
void DirectoryWatch::tellWhenSettled()
{
    if (!pending_ || (!list_->isEnabled() && whileDisabled_ == WhileDisabled::Wait)) return;
    if (userIsActing()) {
        startSettling();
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

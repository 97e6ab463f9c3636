/*
 * Shows a directory's place in its volume as rows and keeps it in step with the process's current
 * directory. Opening an entry or the parent ends in setDirectory, which enters the directory,
 * refills the rows, then moves the linked file list and label and emits directoryChanged. Mouse
 * and keyboard choices run through choose inside runGuarded, so a failed move reaches the
 * application's handler instead of leaving an event handler. The watch calls refresh, which
 * refills the rows and moves nothing else.
 */
#include "directory_list_box.hpp"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "browse_error.hpp"
#include "directory_watch.hpp"
#include "exception_routing.hpp"
#include "file_list_box.hpp"
#include "focus_mark.hpp"
#include "platform/dir_listing.hpp"
#include "volumes.hpp"

namespace rastek {
namespace {

// Each row carries its full path and its depth, with the volume root at level 0.
constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;

// Indents each entry by its depth below the volume root.
class IndentDelegate : public FocusMarkDelegate {
public:
    using FocusMarkDelegate::FocusMarkDelegate;

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        FocusMarkDelegate::initStyleOption(option, index);
        // Shifted after the base class has filled in the option. With a decoration 16 pixels wide
        // a level is 10 pixels (32 / 3 rounded down), so level 3 starts 30 pixels further right.
        option->rect.setLeft(option->rect.left() + indent(option) * index.data(kLevelRole).toInt());
    }

private:
    static int indent(const QStyleOptionViewItem* option) { return option->decorationSize.width() * 2 / 3; }
};

BrowseError::Kind errorKindOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return BrowseError::Kind::PathNotFound;
    case EACCES:
    case EPERM: return BrowseError::Kind::AccessDenied;
    default: return BrowseError::Kind::DeviceNotReady;
    }
}

} // namespace

// The current directory belongs to the whole process, so relative paths used anywhere after this
// resolve against the new one. An empty path counts as not found, without asking the system.
void enterDirectory(const QString& directory)
{
    if (directory.isEmpty()) throw BrowseError(BrowseError::Kind::PathNotFound, directory);
    if (::chdir(QFile::encodeName(directory).constData()) != 0)
        throw BrowseError(errorKindOf(errno), directory);
}

int makeDirectory(const QString& path)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0 ? 0 : errno;
}

// Drops leading parts until the text fits: "/home/work/docs" becomes "/.../work/docs", then
// "/.../docs". The last part stays even when it is wider than `width`.
QString shortenPath(const QString& path, const QFontMetrics& metrics, int width)
{
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString shown = path;
    while (metrics.horizontalAdvance(shown) > width && parts.size() > 1) {
        parts.removeFirst();
        shown = QStringLiteral("/.../") + parts.join(u'/');
    }
    return shown;
}

DirectoryListBox::DirectoryListBox(QWidget* parent)
    : QListWidget(parent), watch_(new DirectoryWatch(this, [this] { refresh(); }))
{
    setIconSize(QSize(16, 16));
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void DirectoryListBox::setDirectory(const QString& path)
{
    // A relative path is resolved before the current directory moves. enterDirectory throws before
    // directory_ is assigned, so a directory that cannot be entered leaves the rows, the file list
    // and the label as they were.
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    enterDirectory(absolute);
    directory_ = absolute;
    fillEntries();
    if (fileList_) fileList_->setDirectory(directory_);
    showInLabel();
    emit directoryChanged(directory_);
}

void DirectoryListBox::openSelected()
{
    if (const QListWidgetItem* item = currentItem())
        setDirectory(item->data(kPathRole).toString());
}

bool DirectoryListBox::openParent()
{
    // directoryRow_ is 0 in a root and -1 before the first fill; neither has a row above it.
    if (isVolumeRoot(directory_) || directoryRow_ < 1) return false;
    setCurrentRow(directoryRow_ - 1);
    openSelected();
    return true;
}

void DirectoryListBox::reread()
{
    enterDirectory(directory_);
    fillEntries();
}

void DirectoryListBox::refresh()
{
    if (!QFileInfo(directory_).isDir()) return;
    const int scrolled = verticalScrollBar()->value();
    {
        // Refilling clears the list and sets the current row again; listeners must not take that
        // for a choice by the user.
        const QSignalBlocker quiet(this);
        fillEntries();
    }
    verticalScrollBar()->setValue(scrolled);
}

void DirectoryListBox::clearEntries()
{
    clear();
}

void DirectoryListBox::setFileList(FileListBox* fileList)
{
    fileList_ = fileList;
    fileList_->setDirList(this);
}

void DirectoryListBox::setDirLabel(QLabel* label)
{
    dirLabel_ = label;
    showInLabel();
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (const QListWidgetItem* item = currentItem()) {
            // Copied out of the item, because opening the path clears the list and deletes the
            // item.
            const QString path = item->data(kPathRole).toString();
            runGuarded([&] { choose(path); });
        }
        return;
    }
    const int rowBefore = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != rowBefore) emit selectionMoved();
}

void DirectoryListBox::mousePressEvent(QMouseEvent* event)
{
    watch_->notePress();
    // The press that makes a double-click lands on the list as the first click left it.
    if (event->flags() & Qt::MouseEventCreatedDoubleClick) return;
    if (event->button() == Qt::LeftButton) pressedPath_ = pathAt(event->position().toPoint());
    // A right press is kept from the base class, which could move the selection.
    if (event->button() != Qt::RightButton) QListWidget::mousePressEvent(event);
    emit mouseDown(event->button(), event->position().toPoint());
}

// The first click of a double-click has opened its entry and so filled the list anew: the
// second one lands on whatever row is there now. The double-click chooses the entry of the
// first click, and its release opens nothing more.
void DirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // Set before the test for an empty path, so that the release after a double-click on blank
    // space is swallowed too.
    releaseEndsDoubleClick_ = true;
    if (pressedPath_.isEmpty()) return;
    const QString path = pressedPath_;
    runGuarded([&] { choose(path); });
}

// A click has opened its entry by now; a press released on another entry, or one of the
// middle button, has only moved the selection.
void DirectoryListBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (std::exchange(releaseEndsDoubleClick_, false)) return;
    QListWidget::mouseReleaseEvent(event);
    if (currentRow() != directoryRow_ && currentItem()) emit selectionMoved();
}

void DirectoryListBox::choose(const QString& path)
{
    // The first click may have opened the directory already; it is then not entered and listed a
    // second time.
    if (path != directory_) setDirectory(path);
    emit entryChosen();
}

QString DirectoryListBox::pathAt(QPoint position) const
{
    const QListWidgetItem* item = itemAt(position);
    return item ? item->data(kPathRole).toString() : QString();
}

void DirectoryListBox::fillEntries()
{
    const QIcon openFolder = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedFolder = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto addEntry = [this](const QIcon& icon, const QString& text, const QString& path, int level) {
        auto* item = new QListWidgetItem(icon, text, this);
        item->setData(kPathRole, path);
        item->setData(kLevelRole, level);
        return item;
    };

    clear();
    // For "/home/work/docs" on the volume "/" the rows are "/", "home", "work" and "docs" at
    // levels 0 to 3, then the subdirectories at level 4; directoryRow_ becomes 3.
    const QString root = volumeRootOf(directory_);
    QListWidgetItem* current = addEntry(openFolder, root, root, 0);
    QString path = root;
    int level = 0;
    for (const QString& part : directory_.mid(root.size()).split(u'/', Qt::SkipEmptyParts)) {
        path = joinPath(path, part);
        current = addEntry(openFolder, part, path, ++level);
    }
    for (const std::string& name : listSubdirectories(directory_.toStdString(), "*")) {
        const QString text = QString::fromStdString(name);
        addEntry(closedFolder, text, joinPath(directory_, text), level + 1);
    }
    setCurrentItem(current);
    directoryRow_ = row(current);
    watch_->watch(directory_);
}

void DirectoryListBox::showInLabel()
{
    if (dirLabel_) dirLabel_->setText(shortenPath(directory_, dirLabel_->fontMetrics(), dirLabel_->width()));
}

} // namespace rastek

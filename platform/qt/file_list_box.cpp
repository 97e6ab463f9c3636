/*
 * Lists the entries of one directory that match a mask, directories in brackets. fileListEntries
 * reads, matches and sorts them as plain text, and isDirectoryEntry works back from that text.
 * setDirectory, reread and a changed mask rebuild the rows through fillEntries, which emits
 * entriesRead; refresh compares first and carries the selection, current entry and scroll position
 * over. With a directory list linked, applyFilePath moves through it, and it calls setDirectory
 * here in turn.
 */
#include "file_list_box.hpp"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <string>
#include <vector>

#include "directory_list_box.hpp"
#include "directory_watch.hpp"
#include "focus_mark.hpp"
#include "platform/wildcard.hpp"
#include "volumes.hpp"

namespace rastek {
namespace {

// Masks may be joined by ";".
std::vector<std::string> splitMasks(const QString& mask)
{
    // "*.txt; *.md" gives "*.txt" and "*.md"; an empty mask gives no masks, and then nothing
    // matches.
    std::vector<std::string> masks;
    for (const QString& part : mask.split(u';', Qt::SkipEmptyParts))
        masks.push_back(part.trimmed().toStdString());
    return masks;
}

bool matchesAnyMask(const std::vector<std::string>& masks, const std::string& name)
{
    return std::any_of(masks.begin(), masks.end(),
                       [&](const std::string& mask) { return matchesWildcard(mask, name); });
}

} // namespace

// Expects the bracketed form and does not check for it: "[src]" has 5 characters, so 3 are taken
// from position 1, "src".
QString directoryEntryName(const QString& entryText)
{
    return entryText.mid(1, entryText.size() - 2);
}

QStringList fileListEntries(const QString& directory, const QString& mask)
{
    const std::vector<std::string> masks = splitMasks(mask);
    const bool inRoot = isVolumeRoot(directory);
    std::vector<std::string> entries;  // UTF-8, as the matching and the listing order take them
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System;
    for (const QFileInfo& info : QDir(directory).entryInfoList(filters, QDir::NoSort)) {
        const std::string name = info.fileName().toStdString();
        const bool dotEntry = name == "." || name == "..";
        // The mask is tried on the bare name, for directories too: "*.txt" leaves out a directory
        // "src". A volume root lists neither dot entry.
        if ((dotEntry && inRoot) || !matchesAnyMask(masks, name)) continue;
        entries.push_back(info.isDir() ? '[' + name + ']' : name);
    }
    std::sort(entries.begin(), entries.end(),
              [](const std::string& a, const std::string& b) { return listsBefore(a, b); });
    QStringList texts;
    texts.reserve(qsizetype(entries.size()));
    for (const std::string& entry : entries) texts.append(QString::fromStdString(entry));
    return texts;
}

FileListBox::FileListBox(QWidget* parent)
    : QListWidget(parent), watch_(new DirectoryWatch(this, [this] { refresh(); }))
{
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(new FocusMarkDelegate(this));
}

void FileListBox::setDirectory(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    enterDirectory(absolute);
    directory_ = absolute;
    fillEntries();
}

void FileListBox::setMask(const QString& mask)
{
    if (mask == mask_) return;
    mask_ = mask;
    reread();
}

void FileListBox::reread()
{
    enterDirectory(directory_);
    fillEntries();
}

void FileListBox::refresh()
{
    if (!QFileInfo(directory_).isDir()) return;
    const QStringList entries = fileListEntries(directory_, mask_);
    QStringList shown, selected;
    for (int row = 0; row < count(); ++row) {
        shown << item(row)->text();
        if (item(row)->isSelected()) selected << item(row)->text();
    }
    // A change that alters no entry's text, such as a file growing, ends here without a signal.
    if (entries == shown) return;
    const QString current = currentItem() ? currentItem()->text() : QString();
    const int scrolled = verticalScrollBar()->value();
    qsizetype kept = 0;
    {
        // The entries that stay are the same choice as before: no change of selection.
        const QSignalBlocker quiet(this);
        fillEntries(entries);
        for (int row = 0; row < count(); ++row) {
            QListWidgetItem* entry = item(row);
            // NoUpdate sets the current entry without selecting it; the selection is restored
            // separately from the saved texts.
            if (entry->text() == current) setCurrentItem(entry, QItemSelectionModel::NoUpdate);
            if (selected.contains(entry->text())) {
                entry->setSelected(true);
                ++kept;
            }
        }
    }
    verticalScrollBar()->setValue(scrolled);
    emit entriesRead();
    // Told only when a selected entry has gone: with 3 selected and 1 of them deleted, kept is 2.
    if (kept != selected.size()) emit itemSelectionChanged();
}

void FileListBox::applyFilePath(const QString& path)
{
    const QFileInfo info(QDir(directory_), path);
    if (info.isDir()) {
        moveTo(info.absoluteFilePath());
        return;
    }
    if (path.contains(u'/')) moveTo(info.absolutePath());
    const QString name = info.fileName();
    if (hasWildcard(name.toStdString())) {
        setMask(name);
    } else {
        const QList<QListWidgetItem*> found = findItems(name, Qt::MatchExactly);
        if (!found.isEmpty()) setCurrentItem(found.front());
    }
}

void FileListBox::moveTo(const QString& directory)
{
    // The directory list moves this list along with itself; calling setDirectory directly would
    // leave the two on different directories.
    dirList_ ? dirList_->setDirectory(directory) : setDirectory(directory);
}

QString FileListBox::entryPath(const QString& entryText) const
{
    return joinPath(directory_, entryText);
}

bool FileListBox::isDirectoryEntry(const QString& entryText) const
{
    // A file may itself be named "[a]": that path then exists, so the entry is no directory. For a
    // directory "a" shown as "[a]" the bracketed path normally does not exist.
    return entryText.startsWith(u'[') && entryText.endsWith(u']') &&
           !QFileInfo::exists(entryPath(entryText));
}

void FileListBox::mousePressEvent(QMouseEvent* event)
{
    watch_->notePress();
    // A right press leaves the selection as it is; mouseDown still reports it.
    if (event->button() != Qt::RightButton) QListWidget::mousePressEvent(event);
    emit mouseDown(event->button(), event->position().toPoint());
}

// Only the left button double-clicks: two presses of another button are two presses. (A
// widget gets the second press of a double-click as the double-click alone.)
void FileListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) QListWidget::mouseDoubleClickEvent(event);
    else mousePressEvent(event);
}

void FileListBox::fillEntries()
{
    // Watching a new directory starts before it is read, so that a change made meanwhile is still
    // noticed.
    watch_->watch(directory_);
    fillEntries(fileListEntries(directory_, mask_));
    emit entriesRead();
}

void FileListBox::fillEntries(const QStringList& entries)
{
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon file = style()->standardIcon(QStyle::SP_FileIcon);
    clear();
    for (const QString& entry : entries) {
        addItem(new QListWidgetItem(isDirectoryEntry(entry) ? folder : file, entry));
    }
}

} // namespace rastek

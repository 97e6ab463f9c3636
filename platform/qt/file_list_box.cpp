#include "file_list_box.hpp"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "directory_list_box.hpp"
#include "platform/wildcard.hpp"
#include "volumes.hpp"

namespace rastek {
namespace {

bool matchesAnyMask(const QStringList& masks, const QString& name)
{
    const std::string utf8 = name.toStdString();
    return std::any_of(masks.begin(), masks.end(), [&](const QString& mask) {
        return matchesWildcard(mask.trimmed().toStdString(), utf8);
    });
}

} // namespace

QStringList fileListEntries(const QString& directory, const QString& mask)
{
    const QStringList masks = mask.split(u';', Qt::SkipEmptyParts);
    const bool inRoot = isVolumeRoot(directory);
    QStringList entries;
    const QDir dir(directory);
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System;
    for (const QFileInfo& info : dir.entryInfoList(filters, QDir::NoSort)) {
        const QString name = info.fileName();
        const bool dotEntry = name == u"." || name == u"..";
        if ((dotEntry && inRoot) || !matchesAnyMask(masks, name)) continue;
        entries.append(info.isDir() ? u'[' + name + u']' : name);
    }
    std::sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        return listsBefore(a.toStdString(), b.toStdString());
    });
    return entries;
}

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent)
{
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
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
    dirList_ ? dirList_->setDirectory(directory) : setDirectory(directory);
}

QString FileListBox::entryPath(const QString& entryText) const
{
    return joinPath(directory_, entryText);
}

void FileListBox::fillEntries()
{
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon file = style()->standardIcon(QStyle::SP_FileIcon);
    clear();
    for (const QString& entry : fileListEntries(directory_, mask_)) {
        const bool isDirectory = entry.startsWith(u'[') && entry.endsWith(u']') &&
                                 !QFileInfo::exists(entryPath(entry));
        addItem(new QListWidgetItem(isDirectory ? folder : file, entry));
    }
}

} // namespace rastek

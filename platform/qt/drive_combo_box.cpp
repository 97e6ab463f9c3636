/*
 * Shows the mounted volumes and moves a linked directory list between them. A user's pick goes
 * through pickDrive to the directory list, whose directoryChanged signal comes back to
 * followDirectory, which records the directory for its volume and selects the volume's entry.
 * lastDirectory_ is filled there alone, so a volume not visited yet opens at its root.
 */
#include "drive_combo_box.hpp"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <dirent.h>

#include "browse_error.hpp"
#include "directory_list_box.hpp"
#include "exception_routing.hpp"
#include "volumes.hpp"

namespace rastek {
namespace {

// A volume whose root cannot be listed is not ready (a drive without its medium, a share
// that went away).
void checkReadable(const QString& root)
{
    DIR* dir = ::opendir(QFile::encodeName(root).constData());
    if (!dir) {
        // Only a refusal counts as denied; another error, a missing root included, means that the
        // device is not ready.
        const bool denied = errno == EACCES || errno == EPERM;
        throw BrowseError(denied ? BrowseError::Kind::AccessDenied
                                 : BrowseError::Kind::DeviceNotReady,
                          root);
    }
    ::closedir(dir);
}

} // namespace

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent)
{
    fillVolumes();
    // activated comes from the user's choice alone, so the index changes made by fillVolumes and
    // showVolume start no move.
    connect(this, &QComboBox::activated, this,
            [this](int index) { runGuarded([this, index] { pickDrive(index); }); });
}

QString DriveComboBox::drive() const
{
    return currentData().toString();
}

void DriveComboBox::setDrive(const QString& path)
{
    const QString root = volumeRootOf(path);
    showVolume(root);
    // With "/home" and "/etc" both on the volume "/", asking for "/home" while the list shows
    // "/etc" moves nothing.
    if (dirList_ && volumeRootOf(dirList_->directory()) != root) {
        checkReadable(root);
        dirList_->setDirectory(lastDirectory_.value(root, root));
    }
}

void DriveComboBox::setDirList(DirectoryListBox* dirList)
{
    dirList_ = dirList;
    connect(dirList_, &DirectoryListBox::directoryChanged, this, &DriveComboBox::followDirectory);
}

void DriveComboBox::showPopup()
{
    // clear() loses the current entry, so its root is kept and selected again after the refill.
    const QString shown = drive();
    clear();
    fillVolumes();
    showVolume(shown);
    QComboBox::showPopup();
}

void DriveComboBox::fillVolumes()
{
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const Volume& volume : mountedVolumes()) {
        const QString text = volume.name.isEmpty()
                                 ? volume.root
                                 : QStringLiteral("%1  [%2]").arg(volume.root, volume.name);
        addItem(icon, text, volume.root);
    }
}

void DriveComboBox::pickDrive(int index)
{
    const QString root = itemData(index).toString();
    if (!dirList_) return;
    checkReadable(root);
    dirList_->setDirectory(lastDirectory_.value(root, root));
}

void DriveComboBox::followDirectory(const QString& directory)
{
    const QString root = volumeRootOf(directory);
    lastDirectory_.insert(root, directory);
    showVolume(root);
}

void DriveComboBox::showVolume(const QString& root)
{
    int index = findData(root);
    if (index < 0) {
        // A root that the last reading did not list still gets an entry, so that drive() can
        // return it.
        addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), root, root);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

} // namespace rastek

#pragma once

#include <QComboBox>
#include <QHash>
#include <QString>

namespace rastek {

class DirectoryListBox;

// The drive box: the mounted volumes by root path and label, "/" first. Picking a volume moves
// the linked directory list to the directory it last showed on that volume (at first the
// root); the box follows the directory list when that enters another volume.
class DriveComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit DriveComboBox(QWidget* parent = nullptr);

    // The root of the volume shown.
    QString drive() const;
    // Shows the volume that holds `path` and moves the directory list there when it stands on
    // another volume. Throws BrowseError.
    void setDrive(const QString& path);

    void setDirList(DirectoryListBox* dirList);

protected:
    // The list is read anew each time it drops down, so that a volume mounted meanwhile shows.
    void showPopup() override;

private:
    void fillVolumes();
    void pickDrive(int index);
    void followDirectory(const QString& directory);
    void showVolume(const QString& root);

    DirectoryListBox* dirList_ = nullptr;
    QHash<QString, QString> lastDirectory_;
};

} // namespace rastek

#pragma once

#include <QListWidget>
#include <QString>

class QLabel;

namespace rastek {

class DirectoryWatch;
class FileListBox;

// The directory list: the volume root, each directory on the path down to the current one,
// then the current directory's subdirectories. The current directory's entry is the selected
// one, so the entry just above it is its parent. Every change of directory makes that
// directory the process's current directory and moves the linked file list and label.
// Subdirectories that others make or remove show up by themselves (see DirectoryWatch).
class DirectoryListBox : public QListWidget {
    Q_OBJECT

public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    const QString& directory() const { return directory_; }

    // Enters `path` and lists it. Throws BrowseError when it cannot be entered.
    void setDirectory(const QString& path);
    // The selected entry's directory becomes the list's directory.
    void openSelected();
    // Selects and opens the entry above the current directory's (wherever the highlight is):
    // its parent. False, and no move, in a volume root.
    bool openParent();
    // Lists the current directory again.
    void reread();
    // Lists the current directory again where its subdirectories changed, without entering it;
    // a directory that is gone leaves the list as it is.
    void refresh();
    // Empties the list (a volume that cannot be read).
    void clearEntries();

    void setFileList(FileListBox* fileList);
    void setDirLabel(QLabel* label);

signals:
    void directoryChanged(const QString& directory);
    // A mouse button went down at `position` (viewport coordinates). A left press has already
    // selected the entry under it; a right press changes nothing by itself.
    void mouseDown(Qt::MouseButton button, QPoint position);
    // An entry was chosen: double-clicked, or Enter pressed on it. The list has opened it.
    void entryChosen();
    // The selection moved to another entry than the current directory's without a click on
    // it: by the arrow, page or Home/End keys, by a press dragged to another entry, by the
    // middle button.
    void selectionMoved();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void choose(const QString& path);
    QString pathAt(QPoint position) const;
    void fillEntries();
    void showInLabel();

    QString directory_;
    int directoryRow_ = -1;  // the current directory's entry
    // The entry under the last left press, and whether the next release belongs to a
    // double-click (and so opens nothing).
    QString pressedPath_;
    bool releaseEndsDoubleClick_ = false;
    FileListBox* fileList_ = nullptr;
    QLabel* dirLabel_ = nullptr;
    DirectoryWatch* watch_;
};

// Enters `directory` as the process's current directory. Throws BrowseError.
void enterDirectory(const QString& directory);

// Makes the directory `path`; 0, or the errno value that says why it could not be made.
int makeDirectory(const QString& path);

// `path` shortened to `width` pixels by replacing leading directories with "...".
QString shortenPath(const QString& path, const QFontMetrics& metrics, int width);

} // namespace rastek

#pragma once

#include <QListWidget>
#include <QString>

namespace rastek {

class DirectoryListBox;
class DirectoryWatch;

// The file list: every entry of its directory that matches the mask, sorted by its text.
// Files (hidden ones too) are shown by name, subdirectories as "[name]", the entries for the
// directory itself and its parent as "[.]" and "[..]" (not in a volume root). Several entries
// can be selected. Reading the entries enters the directory. Changes that others make to the
// directory show up by themselves (see DirectoryWatch).
class FileListBox : public QListWidget {
    Q_OBJECT

public:
    explicit FileListBox(QWidget* parent = nullptr);

    const QString& directory() const { return directory_; }
    // Enters `path` and lists it. Throws BrowseError when it cannot be entered.
    void setDirectory(const QString& path);

    const QString& mask() const { return mask_; }
    // Masks may be joined by ";". The entries are read again when the mask differs.
    void setMask(const QString& mask);

    // Enters the directory and reads its entries again.
    void reread();
    // Reads the entries again where they changed, keeping the selected entries, the current one
    // and the scroll position; the process's current directory stays. A directory that is gone
    // leaves the list as it is.
    void refresh();

    // A directory (absolute or relative to the list's directory) moves the linked directory
    // list there; a name with "*" or "?" becomes the mask; another name is selected. A path
    // whose directory does not exist throws BrowseError.
    void applyFilePath(const QString& path);

    // The list's directory joined with `entryText`.
    QString entryPath(const QString& entryText) const;
    // An entry in brackets that names nothing on disk by its text: a directory's entry.
    bool isDirectoryEntry(const QString& entryText) const;

    void setDirList(DirectoryListBox* dirList) { dirList_ = dirList; }

signals:
    // A mouse button went down at `position` (viewport coordinates). A left press has already
    // changed the selection; a right press changes nothing by itself.
    void mouseDown(Qt::MouseButton button, QPoint position);
    // The entries were read (again).
    void entriesRead();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void fillEntries();
    void fillEntries(const QStringList& entries);
    void moveTo(const QString& directory);

    QString directory_;
    QString mask_ = QStringLiteral("*.*");
    DirectoryListBox* dirList_ = nullptr;
    DirectoryWatch* watch_;
};

// The name between the brackets of a directory entry's text.
QString directoryEntryName(const QString& entryText);

// The entries of `directory` under `mask` as the file list shows them, sorted.
QStringList fileListEntries(const QString& directory, const QString& mask);

} // namespace rastek

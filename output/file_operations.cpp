// Opening and trashing what the output tab's file list shows, and trashing the directory that
// its directory list shows.
#include <QFileInfo>
#include <QMenu>

#include "app/tform1.hpp"
#include "platform/qt/desktop_services.hpp"
#include "platform/qt/directory_list_box.hpp"
#include "platform/qt/file_list_box.hpp"
#include "platform/qt/message_box.hpp"
#include "platform/qt/volumes.hpp"

namespace {

// Pointer positions up to here lie over the entries' icons.
constexpr int kIconColumnWidth = 20;
const QString kCannotOpen = QStringLiteral("Can't open the file");

QList<QListWidgetItem*> selectedInListOrder(const QListWidget& list)
{
    QList<QListWidgetItem*> selected;
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row)->isSelected()) selected << list.item(row);
    return selected;
}

// Any entry on disk but a directory: a file, a FIFO, a socket, a device, a symbolic link
// (also one that points nowhere). The trash takes each of them.
bool isNonDirectoryEntry(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() || (info.exists() && !info.isDir());
}

} // namespace

// A TIM file opens in the preview, another file with the desktop's application for it; a
// directory entry is moved into.
void TForm1::FileListBox2DblClick()
{
    rastek::FileListBox* list = ui.FileListBox2;
    const QListWidgetItem* current = list->currentItem();
    const QString path = current && current->isSelected() ? list->entryPath(current->text()) : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        MoveInFileListBox(list);
    else if (isTimFileName(current->text()))
        OpenPreview(current->text());
    else
        OpenOutputFile(path);
}

// Opens a produced file with the desktop's application for it, in the list's directory; says
// so, naming the file, when the desktop can't open it.
void TForm1::OpenOutputFile(const QString& path)
{
    rastek::openWithDesktop(path, ui.FileListBox2->directory(), this, [this, path] {
        rastek::showMessage(rastek::withPlace(kCannotOpen, path, 0), this);
    });
}

// The right button over an icon toggles that entry's selection; further right it opens the
// menu, whose commands act on the selection as it is (putting back only on .TIM and .PNG files,
// PNG files only of .TIM files).
void TForm1::FileListBox2MouseDown(Qt::MouseButton button, QPoint position)
{
    rastek::FileListBox* list = ui.FileListBox2;
    if (button != Qt::RightButton) return;
    QListWidgetItem* item = list->itemAt(position);
    if (!item) return;
    if (position.x() <= kIconColumnWidth) {
        item->setSelected(!item->isSelected());
        return;
    }
    const bool images = !SelectedImageFiles().isEmpty();
    ui.PutBack1->setEnabled(images);
    ui.UndoPutBack1->setEnabled(images);
    ui.WritePng1->setEnabled(!SelectedOutputFiles(isTimFileName).isEmpty());
    ui.PopupMenu2->popup(list->viewport()->mapToGlobal(position));
}

void TForm1::Select1Click()
{
    rastek::FileListBox* list = ui.FileListBox2;
    if (list->selectedItems().size() <= 1)
        list->selectAll();
    else
        list->clearSelection();
}

QStringList TForm1::SelectedOutputFiles(bool (*wanted)(const QString& name)) const
{
    const rastek::FileListBox* list = ui.FileListBox2;
    QStringList files;
    for (const QListWidgetItem* item : selectedInListOrder(*list)) {
        const QString path = list->entryPath(item->text());
        if (wanted(item->text()) && QFileInfo(path).isFile()) files << path;
    }
    return files;
}

// Opens the selected files in list order, up to the first entry that is no existing file.
void TForm1::Open1Click()
{
    rastek::FileListBox* list = ui.FileListBox2;
    for (const QListWidgetItem* item : selectedInListOrder(*list)) {
        const QString path = list->entryPath(item->text());
        if (!QFileInfo(path).isFile()) return;
        OpenOutputFile(path);
    }
}

// Gathers the selected entries (files of every kind and directories) in list order, up to
// "[.]", "[..]" or an entry that vanished, and sends them to the trash after one question.
void TForm1::Del1Click()
{
    rastek::FileListBox* list = ui.FileListBox2;
    QStringList paths;
    for (const QListWidgetItem* item : selectedInListOrder(*list)) {
        const QString path = list->entryPath(item->text());
        if (isNonDirectoryEntry(path)) {
            paths << path;
            continue;
        }
        const std::optional<QString> directory = GetDirEntryPath(item->text());
        if (!directory) break;
        paths << *directory;
    }
    TrashOutputFiles(paths);
}

void TForm1::TrashOutputFiles(const QStringList& paths, QWidget* asker)
{
    rastek::moveToTrashAsked(paths, asker ? asker : this);
    ui.FileListBox2->reread();
    ui.DirectoryListBox2->reread();
}

std::optional<QString> TForm1::GetDirEntryPath(const QString& entryText) const
{
    const rastek::FileListBox* list = ui.FileListBox2;
    if (QFileInfo::exists(list->entryPath(entryText)) || !list->isDirectoryEntry(entryText))
        return {};
    const QString name = rastek::directoryEntryName(entryText);
    if (name == u"." || name == u"..") return {};
    return rastek::joinPath(ui.DirectoryListBox2->directory(), name);
}

// The parent becomes the current directory before the shown directory goes to the trash, so
// that the directory is not in use by this program. A volume root is never sent.
void TForm1::BitBtn4Click()
{
    rastek::DirectoryListBox* list = ui.DirectoryListBox2;
    const QString directory = list->directory();
    if (!list->openParent()) return;
    rastek::moveToTrashAsked({directory}, this);
    list->reread();
    ui.FileListBox2->reread();
}

void TForm1::connectFileOperations()
{
    rastek::FileListBox* files = ui.FileListBox2;
    connect(files, &QListWidget::itemDoubleClicked, this, guarded(&TForm1::FileListBox2DblClick));
    connect(files, &rastek::FileListBox::mouseDown, this, guarded(&TForm1::FileListBox2MouseDown));
    connect(ui.Select1, &QAction::triggered, this, guarded(&TForm1::Select1Click));
    connect(ui.Open1, &QAction::triggered, this, guarded(&TForm1::Open1Click));
    connect(ui.Preview1, &QAction::triggered, this, guarded(&TForm1::Preview1Click));
    connect(ui.Vram1, &QAction::triggered, this, guarded(&TForm1::Vram1Click));
    connect(ui.VramButton, &QToolButton::clicked, this, guarded(&TForm1::VramButtonClick));
    connect(ui.WritePng1, &QAction::triggered, this, guarded(&TForm1::WritePng1Click));
    connect(ui.Thumbnails1, &QAction::triggered, this, guarded(&TForm1::Thumbnails1Click));
    connect(ui.ThumbnailButton, &QToolButton::clicked, this, guarded(&TForm1::ThumbnailButtonClick));
    connect(ui.Del1, &QAction::triggered, this, guarded(&TForm1::Del1Click));
    connect(ui.PutBack1, &QAction::triggered, this, guarded(&TForm1::PutBack1Click));
    connect(ui.UndoPutBack1, &QAction::triggered, this, guarded(&TForm1::UndoPutBack1Click));
    connect(ui.BitBtn4, &QToolButton::clicked, this, guarded(&TForm1::BitBtn4Click));
}

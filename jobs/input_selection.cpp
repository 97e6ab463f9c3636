// The Main tab's browsing: the mask box, the file list's clicks and the fields FDecide and
// DDecide that follow them, the directory list's clicks, and the browse directory.
#include <QMenu>
#include <QSignalBlocker>

#include "app/tform1.hpp"
#include "jobs/main_tab_fields.hpp"
#include "platform/qt/browse_error.hpp"
#include "platform/qt/directory_list_box.hpp"
#include "platform/qt/file_list_box.hpp"
#include "platform/qt/volumes.hpp"
#include "platform/qt/widget_events.hpp"
#include "platform/wildcard.hpp"

namespace {

// Pointer positions up to here lie over the entries' icons.
constexpr int kIconColumnWidth = 20;

} // namespace

void TForm1::FMaskClick()
{
    ui.FileListBox1->setMask(ui.FMask->currentText());
}

void TForm1::FMaskKeyPress(QChar key)
{
    if (key != rastek::kEnterKey || ui.FMask->currentText().isEmpty()) return;
    ui.FileListBox1->setMask(ui.FMask->currentText());
    const QString mask = ui.FileListBox1->mask();
    AddToHistory(ui.FMask, mask);
    ui.FMask->setEditText(mask);
}

// The fields follow the file list's current entry; several selected entries show as
// "選択Files" in both.
void TForm1::FileListBox1Change()
{
    rastek::FileListBox* list = ui.FileListBox1;
    if (list->selectedItems().size() >= 2) {
        ui.FDecide->setEditText(kSeveralChosen);
        ui.DDecide->setEditText(kSeveralChosen);
        return;
    }
    const QListWidgetItem* current = list->currentItem();
    if (!current || !current->isSelected()) return;
    const QString text = current->text();
    if (list->isDirectoryEntry(text)) {
        const QString name = rastek::directoryEntryName(text);
        if (name == u"." || name == u"..") return;
        ui.DDecide->setEditText(name);
        if (ui.FDecide->currentText() == kSeveralChosen) ui.FDecide->setEditText(kNothingChosen);
    } else {
        ui.FDecide->setEditText(text);
        if (ui.DDecide->currentText() == kSeveralChosen) ui.DDecide->setEditText(kNothingChosen);
    }
}

// The right button over an icon toggles that entry's selection, so that a multiple selection
// is built entry by entry; further right it offers the entry for renaming.
void TForm1::FileListBox1MouseDown(Qt::MouseButton button, QPoint position)
{
    if (button != Qt::RightButton) {
        FileListBox1Change();
        return;
    }
    rastek::FileListBox* list = ui.FileListBox1;
    QListWidgetItem* item = list->itemAt(position);
    if (!item) return;
    if (position.x() > kIconColumnWidth) {
        RenameTarget = item->text();
        ui.PopupMenu1->popup(list->viewport()->mapToGlobal(position));
        return;
    }
    {
        // A toggled selection is no change of the file list: the other field keeps its text.
        const QSignalBlocker quiet(list);
        item->setSelected(!item->isSelected());
    }
    const QString marker = list->selectedItems().isEmpty() ? kNothingChosen : kSeveralChosen;
    (list->isDirectoryEntry(item->text()) ? ui.DDecide : ui.FDecide)->setEditText(marker);
}

// A double-click on a directory entry opens that directory; on a file it does nothing.
void TForm1::MoveInFileListBox(rastek::FileListBox* list)
{
    const QListWidgetItem* current = list->currentItem();
    if (!current) return;
    const QString text = current->text();
    if (!list->isDirectoryEntry(text)) return;
    const QString name = rastek::directoryEntryName(text);
    if (name == u".") return;
    list->applyFilePath(rastek::joinPath(list->directory(), name));
}

void TForm1::DirectoryListBox1Click()
{
    ui.DirectoryListBox1->openSelected();
}

// The right button goes up to the parent directory.
void TForm1::DirectoryListBox1MouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton) ui.DirectoryListBox1->openParent();
}

void TForm1::DirectoryListBox1Change()
{
    BrowseDir = ui.DirectoryListBox1->directory();
}

// Leaving the directory list drops a file name from FDecide; a mask stays.
void TForm1::DirectoryListBox1Exit()
{
    if (!rastek::hasWildcard(ui.FDecide->currentText().toStdString()))
        ui.FDecide->setEditText(kNothingChosen);
}

// An absolute path typed into FDecide makes the browse directory: the path itself when it is a
// directory that can be entered, otherwise the directory it lies in. The lists stay. "/" and
// "/a" count: a root is a path of one character here.
void TForm1::FDecideExit()
{
    const QString text = ui.FDecide->currentText();
    if (!text.startsWith(u'/')) return;
    try {
        rastek::enterDirectory(text);
        BrowseDir = text;
    } catch (const rastek::BrowseError&) {
        const qsizetype slash = text.lastIndexOf(u'/');
        BrowseDir = slash == 0 ? QStringLiteral("/") : text.left(slash);
    }
}

void TForm1::connectInputSelection()
{
    rastek::onPick(ui.FMask, [this] { FMaskClick(); });
    rastek::onKeyPress(ui.FMask, [this](QChar key) { FMaskKeyPress(key); });
    rastek::FileListBox* files = ui.FileListBox1;
    connect(files, &QListWidget::currentRowChanged, this, guarded(&TForm1::FileListBox1Change));
    connect(files, &QListWidget::itemSelectionChanged, this, guarded(&TForm1::FileListBox1Change));
    connect(files, &rastek::FileListBox::mouseDown, this, guarded(&TForm1::FileListBox1MouseDown));
    connect(files, &QListWidget::itemDoubleClicked, this,
            [this, files] { rastek::runGuarded([&] { MoveInFileListBox(files); }); });
    rastek::DirectoryListBox* directories = ui.DirectoryListBox1;
    connect(directories, &QListWidget::itemClicked, this, guarded(&TForm1::DirectoryListBox1Click));
    connect(directories, &rastek::DirectoryListBox::mouseDown, this,
            [this](Qt::MouseButton button) {
                rastek::runGuarded([&] { DirectoryListBox1MouseDown(button); });
            });
    connect(directories, &rastek::DirectoryListBox::directoryChanged, this,
            &TForm1::DirectoryListBox1Change);
    rastek::onExit(directories, [this] { DirectoryListBox1Exit(); });
    rastek::onExit(ui.FDecide, [this] { FDecideExit(); });
}

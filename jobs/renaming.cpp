// Renaming an entry of the Main tab's file list in place: the Rename command of the file
// list's pop-up menu opens the edit box RenameEdit over the entry.
#include <QDir>

#include "app/tform1.hpp"
#include "platform/qt/message_box.hpp"
#include "platform/qt/widget_events.hpp"
#include "platform/qt/window_scaling.hpp"

namespace {

const QString kInvalidName = QStringLiteral("そのファイル名は無効です");
// The box leaves this much of the list free on either side.
constexpr int kRenameMargin = 20;

// Relative names are taken in `directory`, the one the file list shows, whatever the process's
// current directory is. An existing item of the new name is never replaced.
bool renameItem(const QString& directory, const QString& oldName, const QString& newName)
{
    return !newName.isEmpty() && QDir(directory).rename(oldName, newName);
}

} // namespace

// The box goes over the current entry's row as it lies when the list is scrolled to its top.
void TForm1::Rename1Click()
{
    const rastek::FileListBox* list = ui.FileListBox1;
    const int margin = qRound(kRenameMargin * rastek::designScale(this));
    const int rowHeight = list->count() > 0 ? list->sizeHintForRow(0) : 0;
    ui.RenameEdit->setGeometry(list->x() + margin, list->y() + rowHeight * list->currentRow(),
                               list->width() - 2 * margin, ui.RenameEdit->height());
    if (list->isDirectoryEntry(RenameTarget))
        RenameTarget = rastek::directoryEntryName(RenameTarget);
    ShowRenameEdit();
}

void TForm1::ShowRenameEdit()
{
    ui.RenameEdit->setText(RenameTarget);
    ui.RenameEdit->show();
    ui.RenameEdit->setFocus();
}

// Enter renames and closes the box, or says the name is not valid and keeps it open; Enter on
// the unchanged name only closes it. Esc puts the old name back.
void TForm1::RenameEditKeyPress(QChar key)
{
    if (key == rastek::kEscKey) {
        ui.RenameEdit->setText(RenameTarget);
    } else if (key == rastek::kEnterKey) {
        if (ui.RenameEdit->text() == RenameTarget) {
            ui.RenameEdit->hide();
            return;
        }
        if (!renameItem(ui.FileListBox1->directory(), RenameTarget, ui.RenameEdit->text())) {
            rastek::showMessage(kInvalidName, this);
            return;
        }
        ui.FileListBox1->reread();
        ui.RenameEdit->hide();
    }
}

// Leaving the box renames once more, quietly, and closes it.
void TForm1::RenameEditExit()
{
    const bool renamed =
        renameItem(ui.FileListBox1->directory(), RenameTarget, ui.RenameEdit->text());
    ui.RenameEdit->hide();
    if (renamed) ui.FileListBox1->reread();
}

void TForm1::connectRenaming()
{
    connect(ui.Rename1, &QAction::triggered, this, guarded(&TForm1::Rename1Click));
    rastek::onKeyPress(ui.RenameEdit, [this](QChar key) { RenameEditKeyPress(key); });
    rastek::onExit(ui.RenameEdit, [this] { RenameEditExit(); });
}

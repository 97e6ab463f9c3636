// Opening the thumbnail sheet from the output tab: its button shows the directory the tab
// shows; the file list's pop-up shows the list's directory with the selected TIM files selected.
#include <QFileInfo>

#include "app/tform1.hpp"
#include "output/thumbnail_sheet.hpp"
#include "platform/qt/directory_list_box.hpp"
#include "platform/qt/file_list_box.hpp"
#include "platform/qt/window_scaling.hpp"

namespace {

// The sheet opens this far right of and below the main window's corner.
constexpr QPoint kSheetOffset(40, 30);

} // namespace

void TForm1::ThumbnailButtonClick()
{
    OpenThumbnailSheet(ui.DirectoryListBox2->directory());
}

void TForm1::Thumbnails1Click()
{
    const rastek::FileListBox* list = ui.FileListBox2;
    QStringList chosen;
    for (const QListWidgetItem* item : list->selectedItems())
        if (isTimFileName(item->text())) chosen << item->text();
    OpenThumbnailSheet(list->directory());
    sheet_->selectFiles(chosen);
}

// One sheet: opened again, it shows the directory asked for.
void TForm1::OpenThumbnailSheet(const QString& directory)
{
    if (!sheet_) {
        sheet_ = new TForm6(*this);
        sheet_->setAttribute(Qt::WA_DeleteOnClose);
        sheet_->move(pos() + kSheetOffset * rastek::designScale(this));
    }
    if (sheet_->directory() == directory) sheet_->refresh();
    else sheet_->showDirectory(directory);
    sheet_->show();
    sheet_->raise();
    sheet_->activateWindow();
}

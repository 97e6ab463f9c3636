// Opening the preview window from the output tab's file list.
#include <QFileInfo>

#include "app/tform1.hpp"
#include "output/preview_window.hpp"
#include "platform/qt/file_list_box.hpp"
#include "platform/qt/window_scaling.hpp"

namespace {

// The preview opens this far right of and below the main window's corner.
constexpr QPoint kPreviewOffset(60, 40);

} // namespace

bool TForm1::isTimFileName(const QString& name)
{
    return name.endsWith(QStringLiteral(".TIM"), Qt::CaseInsensitive);
}

// The first selected TIM file in list order.
void TForm1::Preview1Click()
{
    rastek::FileListBox* list = ui.FileListBox2;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        if (item->isSelected() && isTimFileName(item->text()) &&
            QFileInfo(list->entryPath(item->text())).isFile()) {
            OpenPreview(item->text());
            return;
        }
    }
}

void TForm1::OpenPreview(const QString& name)
{
    rastek::FileListBox* list = ui.FileListBox2;
    QStringList files;
    int index = 0;
    for (int row = 0; row < list->count(); ++row) {
        const QString text = list->item(row)->text();
        const QString path = list->entryPath(text);
        if (!isTimFileName(text) || !QFileInfo(path).isFile()) continue;
        if (text == name) index = int(files.size());
        files << path;
    }
    if (files.isEmpty()) return;
    if (!preview_) {
        preview_ = new TForm5(this);
        preview_->setAttribute(Qt::WA_DeleteOnClose);
        preview_->move(pos() + kPreviewOffset * rastek::designScale(this));
    }
    preview_->showFiles(files, index);
    preview_->show();
    preview_->raise();
    preview_->activateWindow();
}

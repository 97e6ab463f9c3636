// Opening the preview window from the output tab's file list.
#include <QFileInfo>

#include "app/tform1.hpp"
#include "output/preview_window.hpp"
#include "platform/qt/file_list_box.hpp"
#include "platform/qt/window_scaling.hpp"

namespace {

// The preview opens this far right of and below the main window's corner.
constexpr QPoint kPreviewOffset(60, 40);

// The paths of the list's TIM files, in list order.
QStringList timFilesOf(const rastek::FileListBox& list)
{
    QStringList files;
    for (int row = 0; row < list.count(); ++row) {
        const QString text = list.item(row)->text();
        const QString path = list.entryPath(text);
        if (TForm1::isTimFileName(text) && QFileInfo(path).isFile()) files << path;
    }
    return files;
}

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

// The preview steps through the list as it is on the disk: when the list is read again, the
// preview of an image in that directory gets the new list.
void TForm1::OpenPreview(const QString& name)
{
    rastek::FileListBox* list = ui.FileListBox2;
    const QStringList files = timFilesOf(*list);
    if (files.isEmpty()) return;
    ShowPreview(files, int(std::max(qsizetype(0), files.indexOf(list->entryPath(name)))), list);
}

void TForm1::ShowPreview(const QStringList& files, int index, const QObject* giver)
{
    if (!preview_) {
        rastek::FileListBox* list = ui.FileListBox2;
        preview_ = new TForm5(this);
        preview_->setAttribute(Qt::WA_DeleteOnClose);
        preview_->move(pos() + kPreviewOffset * rastek::designScale(this));
        connect(list, &rastek::FileListBox::entriesRead, preview_, [this, list] {
            if (QFileInfo(preview_->currentFile()).absolutePath() == list->directory())
                ReplacePreviewFiles(timFilesOf(*list), list);
        });
    }
    previewGiver_ = giver;
    preview_->showFiles(files, index);
    preview_->show();
    preview_->raise();
    preview_->activateWindow();
}

void TForm1::ReplacePreviewFiles(const QStringList& files, const QObject* giver)
{
    if (preview_ && previewGiver_ == giver) preview_->replaceFiles(files);
}

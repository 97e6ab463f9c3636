// Opening the video-memory view from the output tab: its button shows the TIM files of the
// directory the tab shows; the file list's pop-up shows those of the directory, or, on a file
// that is no TIM file, the images a search of that file finds (nothing is written).
#include <QApplication>
#include <QFileInfo>

#include "app/tform1.hpp"
#include "engine/qt/status_window.hpp"
#include "jobs/search_switches.hpp"
#include "output/vram_window.hpp"
#include "platform/qt/directory_list_box.hpp"
#include "platform/qt/file_list_box.hpp"
#include "platform/qt/window_scaling.hpp"
#include "vram/image_places.hpp"

namespace {

// The view opens this far right of and below the main window's corner.
constexpr QPoint kViewOffset(30, 20);

void showView(TForm1& form, const QString& source, rastek::vram::Places places, bool searched)
{
    auto* view = new TForm7(&form, source, std::move(places), searched);
    view->move(form.pos() + kViewOffset * rastek::designScale(&form));
    view->show();
    view->raise();
    view->activateWindow();
    view->drawImages();
}

} // namespace

void TForm1::VramButtonClick()
{
    OpenVramView(ui.DirectoryListBox2->directory());
}

// The first selected entry decides: a file that is no TIM file is searched.
void TForm1::Vram1Click()
{
    rastek::FileListBox* list = ui.FileListBox2;
    for (const QListWidgetItem* item : list->selectedItems()) {
        const QString path = list->entryPath(item->text());
        if (QFileInfo(path).isFile() && !isTimFileName(item->text())) return SearchForVramView(path);
        break;
    }
    OpenVramView(list->directory());
}

void TForm1::OpenVramView(const QString& directory)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    rastek::vram::Places places = rastek::vram::placesOfDirectory(QFile::encodeName(directory).toStdString());
    QApplication::restoreOverrideCursor();
    showView(*this, directory, std::move(places), false);
}

// A listing run on the status window, with the switches a search would have: Cancel and Skip
// work as in a search; a cancelled one shows nothing.
void TForm1::SearchForVramView(const QString& file)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    rastek::vram::PlacesSink sink;
    int result = 0;
    {
        const WindowWaits waiting(*this);
        TForm2 status(nullptr, this, [this] { return SkipExtensions(); });
        applySearchSwitches(ui, WorkThreads(), status);
        status.useImageSink(&sink);
        status.show();
        status.repaint();
        std::int32_t total = 0;
        result = status.rastekpr(path, QString(), QStringLiteral(" "), total, extractFlagsOf(ui),
                                 skipBytesOf(ui), 1, ui.SignalPath->currentText());
    }
    if (result == int(rastek::RunResult::Cancelled)) return;
    showView(*this, path, sink.take(), true);
}

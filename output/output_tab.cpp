// The output directory tab: browsing with its directory list, taking the output directory,
// numbered new folders, and the guard of the two directory boxes.
#include <QFileInfo>

#include "app/tform1.hpp"
#include "platform/qt/directory_list_box.hpp"
#include "platform/qt/message_box.hpp"
#include "platform/qt/volumes.hpp"
#include "platform/qt/widget_events.hpp"

namespace {

const QString kNewFolderStem = QStringLiteral("新しいﾌｫﾙﾀﾞ");
const QString kCannotFindDirectory = QStringLiteral("Can't find the Directory : ");

// A text that is no existing directory gives way to the box's newest history entry.
void keepExistingDirectory(QComboBox* box)
{
    if (QFileInfo(box->currentText()).isDir()) return;
    box->setEditText(box->count() ? box->itemText(box->count() - 1) : QString());
}

} // namespace

// This list opens an entry on a single click, and on every other move of the selection: the
// arrow keys, a press dragged to another entry, the middle button.
void TForm1::DirectoryListBox2Click()
{
    ui.DirectoryListBox2->openSelected();
}

// The right button goes up to the parent directory.
void TForm1::DirectoryListBox2MouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton) ui.DirectoryListBox2->openParent();
}

// The list has opened the double-clicked directory (or the one Enter was pressed on); it
// becomes the output directory.
void TForm1::DirectoryListBox2DblClick()
{
    const QString directory = ui.DirectoryListBox2->directory();
    AddToHistory(ui.OutDir, directory);
    ui.OutDir->setEditText(directory);
}

// Makes the first free one of 新しいﾌｫﾙﾀﾞ1, 新しいﾌｫﾙﾀﾞ2, ...; a file of that name is in the way.
void TForm1::BitBtn1Click()
{
    const QString stem = rastek::joinPath(ui.DirectoryListBox2->directory(), kNewFolderStem);
    int n = 1;
    while (QFileInfo(stem + QString::number(n)).isDir()) ++n;
    const QString folder = stem + QString::number(n);
    if (const int error = rastek::makeDirectory(folder)) {
        rastek::showMessage(rastek::withPlace(QStringLiteral("Can't Make New Directory"), folder, error), this);
        return;
    }
    ui.DirectoryListBox2->reread();
    ui.FileListBox2->refresh();
}

// Enter, or a pick from the history, opens the directory in the tab's lists.
void TForm1::OutDirKeyPress(QChar key)
{
    if (key == rastek::kEnterKey) openOutputDirectory();
}

void TForm1::OutDirExit()
{
    if (!openOutputDirectory()) keepExistingDirectory(ui.OutDir);
}

// The tab's lists show the directory that OutDir names, as after a double-click on it; a text
// that names no directory is said so (once, however often it is confirmed or left) and false
// returned.
bool TForm1::openOutputDirectory()
{
    const QString text = ui.OutDir->currentText();
    if (const QFileInfo named(text); named.isDir()) {
        missingOutDirSaid_.clear();
        if (named.canonicalFilePath() != QFileInfo(ui.DirectoryListBox2->directory()).canonicalFilePath())
            ui.DirectoryListBox2->setDirectory(text);
        return true;
    }
    if (!text.trimmed().isEmpty() && text != missingOutDirSaid_) {
        missingOutDirSaid_ = text;
        rastek::showMessage(kCannotFindDirectory + text, this);
    }
    return false;
}

void TForm1::DefOutDirExit()
{
    keepExistingDirectory(ui.DefOutDir);
}

void TForm1::connectOutputTab()
{
    rastek::DirectoryListBox* directories = ui.DirectoryListBox2;
    connect(directories, &QListWidget::itemClicked, this, guarded(&TForm1::DirectoryListBox2Click));
    connect(directories, &rastek::DirectoryListBox::selectionMoved, this,
            guarded(&TForm1::DirectoryListBox2Click));
    connect(directories, &rastek::DirectoryListBox::mouseDown, this,
            [this](Qt::MouseButton button) {
                rastek::runGuarded([&] { DirectoryListBox2MouseDown(button); });
            });
    connect(directories, &rastek::DirectoryListBox::entryChosen, this,
            guarded(&TForm1::DirectoryListBox2DblClick));
    connect(ui.BitBtn1, &QToolButton::clicked, this, guarded(&TForm1::BitBtn1Click));
    rastek::onExit(ui.OutDir, [this] { rastek::runGuarded([this] { OutDirExit(); }); });
    rastek::onKeyPress(ui.OutDir, [this](QChar key) { rastek::runGuarded([&] { OutDirKeyPress(key); }); });
    rastek::onPick(ui.OutDir, [this] { openOutputDirectory(); });
    rastek::onExit(ui.DefOutDir, [this] { DefOutDirExit(); });
}

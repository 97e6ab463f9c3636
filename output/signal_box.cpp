// The signal box: its browse button, the browse steps shared with the external program's
// button, and the guard that keeps a path that does not exist out of the box.
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>

#include "app/tform1.hpp"
#include "platform/qt/widget_events.hpp"

namespace {

const QString kSignalFilter = QStringLiteral(
    "*.*|*.*|Wave Files|*.wav|Avi Files|*.avi|Midi Files|*.mid|Mov Files|*.mov|"
    "Mpeg Files|*.mpg;*.mpeg;*.mp2;*.mp3|Mpeg Audio Layer 3|*.mp3");

} // namespace

// The dialog opens in the directory of the box's file when it names one; a chosen file
// becomes the box's text and, when it exists, its newest history entry.
void TForm1::BrowseForFile(QComboBox* box, const QString& filter, bool executablesOnly)
{
    const QFileInfo current(box->currentText());
    if (current.isFile()) OpenDialog1.initialDirectory = current.absolutePath();
    const std::optional<QString> chosen = OpenDialog1.run(this, filter, executablesOnly);
    if (!chosen) return;
    box->setEditText(*chosen);
    FileKeyPress(box, rastek::kEnterKey);
}

void TForm1::Button6Click()
{
    BrowseForFile(ui.SignalPath, kSignalFilter);
}

void TForm1::SignalPathEnter()
{
    SavedSignalText = ui.SignalPath->currentText();
}

void TForm1::SignalPathExit()
{
    if (!QFileInfo(ui.SignalPath->currentText()).isFile())
        ui.SignalPath->setEditText(SavedSignalText);
}

void TForm1::connectSignalBox()
{
    connect(ui.Button6, &QPushButton::clicked, this, guarded(&TForm1::Button6Click));
    rastek::onEnter(ui.SignalPath, [this] { SignalPathEnter(); });
    rastek::onExit(ui.SignalPath, [this] { SignalPathExit(); });
}

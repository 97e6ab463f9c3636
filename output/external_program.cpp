// The external program row: browsing for a program and starting it.
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include "app/tform1.hpp"
#include "platform/qt/desktop_services.hpp"
#include "platform/qt/message_box.hpp"
#include "platform/qt/widget_events.hpp"

namespace {

// Programs here carry no common extension: the dialog lists the files that may be run.
const QString kProgramFilter = QStringLiteral("実行ファイル|*");

} // namespace

void TForm1::Button8Click()
{
    BrowseForFile(ui.ExeProgram, kProgramFilter, true);
}

// Starts the program in the current directory, with no arguments and without waiting for it.
// The file that was found is the one started: a bare name is a file of the current directory,
// never another program of that name on the PATH.
void TForm1::Button7Click()
{
    const QFileInfo program(ui.ExeProgram->currentText());
    if (!program.isFile()) {
        rastek::showMessage(QStringLiteral("File が見つかりません"), this);
        return;
    }
    rastek::startProgram(program.absoluteFilePath(), QDir::currentPath());
    AddItems(ui.ExeProgram, rastek::kEnterKey);
}

void TForm1::connectExternalProgram()
{
    connect(ui.Button8, &QPushButton::clicked, this, guarded(&TForm1::Button8Click));
    connect(ui.Button7, &QPushButton::clicked, this, guarded(&TForm1::Button7Click));
}

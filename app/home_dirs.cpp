// "Save this directory to home" (Main tab) and "Save this Directory to default" (output tab).
#include <QFileInfo>

#include "app/tform1.hpp"

// The directory of the Main tab's file list becomes the home directory and joins its list
// once; the list may grow past its drop-down row count here.
void TForm1::Button4Click()
{
    const QString directory = ui.FileListBox1->directory();
    if (ui.HomeDir->findText(directory, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        ui.HomeDir->addItem(directory);
    ui.HomeDir->setEditText(directory);
}

// The output directory becomes the default output directory when it exists.
void TForm1::Button3Click()
{
    const QString directory = ui.OutDir->currentText();
    if (!QFileInfo(directory).isDir()) return;
    AddToHistory(ui.DefOutDir, directory);
    ui.DefOutDir->setEditText(directory);
}

void TForm1::connectHomeDirs()
{
    connect(ui.Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(ui.Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
}

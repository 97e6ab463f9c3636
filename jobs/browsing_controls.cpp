// The drive boxes, directory lists and file lists of the Main and output tabs: their links,
// and the quiet recovery from volumes that cannot be read and directories that vanished.
#include "app/tform1.hpp"
#include "platform/qt/browse_error.hpp"
#include "platform/qt/directory_list_box.hpp"
#include "platform/qt/file_list_box.hpp"
#include "platform/qt/exception_routing.hpp"

void TForm1::linkBrowsingControls()
{
    ui.DriveComboBox1->setDirList(ui.DirectoryListBox1);
    ui.DirectoryListBox1->setFileList(ui.FileListBox1);
    ui.DriveComboBox2->setDirList(ui.DirectoryListBox2);
    ui.DirectoryListBox2->setFileList(ui.FileListBox2);
    ui.DirectoryListBox2->setDirLabel(ui.OutPutPathLabel);
}

void TForm1::RefreshBrowsingLists()
{
    ui.DirectoryListBox1->refresh();
    ui.FileListBox1->refresh();
    ui.DirectoryListBox2->refresh();
    ui.FileListBox2->refresh();
}

void TForm1::AppExceptionHandler(const std::exception& error)
{
    using Kind = rastek::BrowseError::Kind;
    const auto* browseError = dynamic_cast<const rastek::BrowseError*>(&error);
    if (browseError && browseError->kind() == Kind::DeviceNotReady) {
        const bool onMain = ui.Page1->currentWidget() == ui.Main;
        (onMain ? ui.DirectoryListBox1 : ui.DirectoryListBox2)->clearEntries();
    } else if (browseError && browseError->kind() == Kind::PathNotFound) {
        RecoverFileLists();
    } else {
        rastek::showStandardException(error);
    }
}

// Puts the active tab's lists back to the root of the volume its drive box shows; when that
// root cannot be entered either, to "/".
void TForm1::RecoverFileLists()
{
    QWidget* page = ui.Page1->currentWidget();
    rastek::DriveComboBox* drive = page == ui.Main              ? ui.DriveComboBox1
                                   : page == ui.OutPutDirectory ? ui.DriveComboBox2
                                                                : nullptr;
    if (!drive) return;
    auto* directoryList = page == ui.Main ? ui.DirectoryListBox1 : ui.DirectoryListBox2;
    try {
        directoryList->setDirectory(drive->drive());
    } catch (const rastek::BrowseError&) {
        directoryList->setDirectory(QStringLiteral("/"));
    }
}

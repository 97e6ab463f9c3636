#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>

#include "platform/qt/exception_routing.hpp"
#include "platform/qt/open_file_dialog.hpp"
#include "ui_TForm1.h"

class QComboBox;

class TForm5;
class TForm6;

namespace rastek {
class FileListBox;
class IniFile;
}

// The main window. Its member functions live in the folder of the subsystem they belong to:
// app/ the frame, help, settings file, Options tab and home directories; jobs/ the history
// boxes, the Main tab's browsing and fields, the extraction job and renaming; output/ the
// output tab, its file operations, the signal players and box, the external program.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1 ui;

    // The Main tab's browse directory, where a search of the first start button looks.
    QString BrowseDir;
    // The start button of the running job: 0 the chosen input, 1 the current directory, 2 the
    // current directory and all below it.
    int SearchMode = 0;
    // The file list's entry last offered for renaming.
    QString RenameTarget;

    // Frame and help (app/tform1.cpp)
    void FormCreate();
    bool FormClose();
    void BitBtn2Click();
    void BitBtn3Click();

    // Settings file (app/settings_file.cpp)
    void LoadStatus();
    void SaveStatus();
    const QString& startupDirectory() const { return startupDirectory_; }
    QString settingsFilePath() const;
    // The threads in all for a search and the work beside it (PNG files): THREADS in [Options],
    // kept only in the file; 0 (also for a missing or unusable value) is one for each core, 1 the
    // window's alone.
    unsigned WorkThreads() const;

    // Options tab (app/options_tab.cpp)
    int CheckSkipSize(QChar key);
    void SkipSizeKeyPress(QChar key);
    void SkipSizeExit();
    void Button5Click();
    // The extensions to pass over: the lines of Memo1 without the blanks and tabs around them.
    QStringList SkipExtensions() const;

    // Home and default directories (app/home_dirs.cpp)
    void Button4Click();
    void Button3Click();

    // History boxes (jobs/history_boxes.cpp)
    void AddToHistory(QComboBox* box, const QString& text);
    void AddItems(QWidget* sender, QChar key);
    void DirKeyPress(QComboBox* box, QChar key);
    void FileKeyPress(QComboBox* box, QChar key);

    // Main tab input selection (jobs/input_selection.cpp)
    void FMaskClick();
    void FMaskKeyPress(QChar key);
    void FileListBox1Change();
    void FileListBox1MouseDown(Qt::MouseButton button, QPoint position);
    void MoveInFileListBox(rastek::FileListBox* list);
    void DirectoryListBox1Click();
    void DirectoryListBox1MouseDown(Qt::MouseButton button);
    void DirectoryListBox1Change();
    void DirectoryListBox1Exit();
    void FDecideExit();

    // Recovery of the browsing controls on the Main and output tabs (jobs/browsing_controls.cpp)
    void AppExceptionHandler(const std::exception& error);
    void RecoverFileLists();
    // Shows what the program itself changed on the disk in all four lists, keeping what is
    // selected in them.
    void RefreshBrowsingLists();

    // Extraction job (jobs/extraction_job.cpp)
    void Button1Click();
    void Button2Click();
    void ButtonClick();
    void RunExtractionJob();

    // Renaming in the Main tab's file list (jobs/renaming.cpp)
    void Rename1Click();
    void ShowRenameEdit();
    void RenameEditKeyPress(QChar key);
    void RenameEditExit();

    // Signal players (output/signal_players.cpp)
    void PlaySignal();
    void CloseSignals();

    // Output directory tab (output/output_tab.cpp)
    void DirectoryListBox2Click();
    void DirectoryListBox2MouseDown(Qt::MouseButton button);
    void DirectoryListBox2DblClick();
    void BitBtn1Click();
    void OutDirKeyPress(QChar key);
    void OutDirExit();
    void DefOutDirExit();

    // File operations on the output tab's lists (output/file_operations.cpp)
    void FileListBox2DblClick();
    void OpenOutputFile(const QString& path);
    void FileListBox2MouseDown(Qt::MouseButton button, QPoint position);
    void Select1Click();
    void Open1Click();
    void Del1Click();
    // The selected files of the output tab's file list whose names `wanted` takes, in list
    // order.
    QStringList SelectedOutputFiles(bool (*wanted)(const QString& name)) const;
    // Sends `paths` to the trash after one question, asked over `asker` (or the main window),
    // then reads the output tab's lists again.
    void TrashOutputFiles(const QStringList& paths, QWidget* asker = nullptr);
    void BitBtn4Click();
    // Preview of TIM images (output/preview_opening.cpp)
    void Preview1Click();
    // Opens the preview window on the output list's TIM file `name`; the window steps through
    // the list's other TIM files.
    void OpenPreview(const QString& name);
    // Opens the preview window on `files[index]`, stepping through `files`, the list that `giver`
    // (the file list or the thumbnail sheet) shows; ReplacePreviewFiles gives it that list anew
    // when it changed, unless another giver opened the preview since.
    void ShowPreview(const QStringList& files, int index, const QObject* giver);
    void ReplacePreviewFiles(const QStringList& files, const QObject* giver);
    static bool isTimFileName(const QString& name);

    // The video-memory view (output/vram_opening.cpp): of the output directory's TIM files, or
    // of the images a search finds in the file chosen in its list.
    void VramButtonClick();
    void Vram1Click();
    void OpenVramView(const QString& directory);
    void SearchForVramView(const QString& file);

    // The thumbnail sheet of an output directory (output/sheet_opening.cpp)
    void ThumbnailButtonClick();
    void Thumbnails1Click();
    void OpenThumbnailSheet(const QString& directory);
    // The sheet's thumbnail size in pixels, kept as THUMBSIZE in [Options].
    static constexpr int kSmallestThumbnailSize = 64;
    static constexpr int kLargestThumbnailSize = 256;
    static constexpr int kDefaultThumbnailSize = 128;
    int ThumbnailSize = kDefaultThumbnailSize;

    // PNG files beside TIM files of the output directory (output/png_writing.cpp)
    void WritePng1Click();
    // Writes NAME.PNG beside each of the TIM files `timPaths` (never over a file that is there)
    // on every core, records it where the directory keeps a record, and says what it did;
    // `asker` (or the main window) owns the messages.
    void WritePngFiles(const QStringList& timPaths, QWidget* asker = nullptr);

    // Putting edited images back into their sources (output/putting_back.cpp)
    void PutBack1Click();
    // The put-back of the .TIM and .PNG files `files` with its dialogs, over `asker` (or the main
    // window).
    void PutBackFiles(const QStringList& files, QWidget* asker = nullptr);
    void UndoPutBack1Click();
    // The selected .TIM and .PNG files of the output tab's file list, in list order.
    QStringList SelectedImageFiles() const;
    static bool isPutBackFileName(const QString& name);

    // The directory that a bracketed entry of the file list stands for; nothing for "[.]",
    // "[..]" and for an entry that is no directory entry, where gathering stops.
    std::optional<QString> GetDirEntryPath(const QString& entryText) const;

    // Signal box (output/signal_box.cpp)
    void Button6Click();
    void BrowseForFile(QComboBox* box, const QString& filter, bool executablesOnly = false);
    void SignalPathEnter();
    void SignalPathExit();

    // External program (output/external_program.cpp)
    void Button8Click();
    void Button7Click();

    // The open-file dialog of both browse buttons.
    rastek::OpenFileDialog OpenDialog1{QStringLiteral("Signal Wav")};
    // SignalPath's text when it got the focus.
    QString SavedSignalText;

signals:
    // The window was closed and the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The signal's end-of-play notice.
    void customEvent(QEvent* event) override;

private:
    void connectFrame();
    void connectHistoryBoxes();
    void connectOptionsTab();
    void connectHomeDirs();
    void linkBrowsingControls();
    void connectInputSelection();
    void connectExtractionJob();
    void connectRenaming();
    void connectOutputTab();
    bool openOutputDirectory();
    void connectFileOperations();
    void connectSignalBox();
    void connectExternalProgram();

    // A handler for connect(): runs `handler`, and what it throws goes to AppExceptionHandler.
    template <typename... Args>
    auto guarded(void (TForm1::*handler)(Args...))
    {
        return [this, handler](Args... args) {
            rastek::runGuarded([&] { (this->*handler)(args...); });
        };
    }

    QString startupDirectory_;
    // The other windows that BitBtn3 minimized; they come back with the main window.
    QList<QPointer<QWidget>> minimizedWithMe_;
    std::unique_ptr<rastek::IniFile> settings_;
    QPointer<TForm5> preview_;
    QString missingOutDirSaid_;  // the last text of OutDir said to name no directory
    const QObject* previewGiver_ = nullptr;  // whose list the preview steps through; compared only
    QPointer<TForm6> sheet_;
};

// The one main window, set before its creation handler runs.
extern TForm1* Form1;

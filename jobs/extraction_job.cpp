// The extraction job: the three start buttons of the Main tab turn the chosen input into
// engine calls on the status window and report the outcome in the end window.
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <memory>
#include <optional>

#include "app/tform1.hpp"
#include "decode/sha256_digest.hpp"
#include "engine/qt/status_window.hpp"
#include "jobs/end_window.hpp"
#include "jobs/main_tab_fields.hpp"
#include "jobs/image_extras.hpp"
#include "jobs/search_switches.hpp"
#include "platform/qt/browse_error.hpp"
#include "platform/qt/directory_list_box.hpp"
#include "platform/qt/message_box.hpp"
#include "platform/qt/widget_events.hpp"
#include "platform/qt/window_scaling.hpp"

namespace {

const QString kAllFiles = QStringLiteral("*.*");
const QString kCompleted = QStringLiteral("Search was completed");
const QString kStopped = QStringLiteral("Search was stopped");
const QString kFailed = QStringLiteral("Serch was failed");
const QString kCannotFindDirectory = QStringLiteral("Can't find the Directory : ");
const QString kCannotMakeDirectory = QStringLiteral("Can't Make New Directory");
const QString kNoOutputDirectory = QStringLiteral("Please choose the OutPutDirectory");
const QString kSlashInBaseName = QStringLiteral("BaseFileName can't hold \"/\"");
const QString kDamagedSectors = QStringLiteral("Some images were read through damaged sectors");
const QString kInputNotRead = QStringLiteral("Some input could not be read or searched");
const QString kCannotRecord = QStringLiteral("Can't write the record");
const QString kDiscNamesGivenUp =
    QStringLiteral("ディスク内のファイル名を読み切れませんでした (名前の分からない画像は名前なしで記録しています)");

constexpr int kDone = int(rastek::RunResult::Done);
constexpr int kCancelled = int(rastek::RunResult::Cancelled);
constexpr int kDirectoryFailed = int(rastek::RunResult::DirectoryFailed);
// This many notices of disc-file names given up are shown; the others are counted.
constexpr std::size_t kNamedDiscNameNotices = 5;
// The end window's place: this far right of and below the first start button, on the screen.
constexpr QPoint kEndWindowOffset(191, 20);

// One run of a start button: its counter, option mask, output base and the status window.
class ExtractionJob {
public:
    explicit ExtractionJob(TForm1& form) : form_(form), ui_(form.ui) {}

    void run();

private:
    bool prepareOutputBase();
    bool openRecord();
    bool enterSearchDirectory(const QString& directory);
    rastek::ExtractFlags extractFlags() const;
    rastek::OutputOptions outputOptions();
    QStringList countLines() const;
    QStringList noteLines() const;

    void searchChosenInput();
    void searchDirectoryField();
    void searchFileList();
    void searchSelectedEntries();
    bool searchNextSelectedEntry();
    void searchDirectoryEntry(const QString& name);
    void searchFileEntry(const QString& text);
    void closingRun();
    bool enterOrFail(const QString& directory);

    bool search(const QString& inputPattern, const QString& dirPattern, int startLevel);
    bool goingOn() const { return lastResult_ == kDone; }
    void fail(const QString& message);
    void record(QComboBox* field) { form_.AddItems(field, rastek::kEnterKey); }
    void showNotices(const QString& title, const QStringList& notices, std::int64_t count, const QString& more);
    void reportDamage();
    void reportInputNotices();
    void reportDiscNames();
    void showEndWindow();

    TForm1& form_;
    Ui::TForm1& ui_;
    QString resultText_ = kCompleted;
    QString outputBase_;
    rastek::ExtractFlags flags_ = 0;
    bool multiPick_ = false;
    std::int32_t totalCount_ = 0;
    int entryPosition_ = 0;
    int lastResult_ = kDone;
    rastek::decode::Sha256Digest digest_;
    rastek::WrittenImages written_{digest_};  // the images of the whole job
    rastek::putback::RecordWriter record_;
    std::optional<ImageExtras> extras_;
    std::unique_ptr<TForm2> status_;  // goes first: its engine calls use the members above
};

void ExtractionJob::run()
{
    // A Skip that no file of an earlier job answered would pass over this job's first file.
    skipRequest = false;
    const bool chosenInput = form_.SearchMode == 0;
    if (chosenInput && isBlankField(ui_.FDecide->currentText()) &&
        isBlankField(ui_.DDecide->currentText())) {
        form_.PlaySignal();
        return;
    }
    flags_ = extractFlags();
    if (!prepareOutputBase() || !openRecord()) return;
    if (!enterSearchDirectory(chosenInput ? form_.BrowseDir : ui_.FileListBox1->directory()))
        return;
    if (chosenInput) multiPick_ = ui_.FDecide->currentText() == kSeveralChosen;

    // Whatever happens from here on, the main window comes back.
    const WindowWaits waiting(form_);
    status_ = std::make_unique<TForm2>(nullptr, &form_, [this] { return form_.SkipExtensions(); });
    applySearchSwitches(ui_, form_.WorkThreads(), *status_);
    status_->setOutputOptions(outputOptions());
    status_->show();
    status_->repaint();

    if (chosenInput) searchChosenInput();
    else search(kAllFiles, form_.SearchMode == 1 ? kNothingChosen : kAllFiles, 1);
    closingRun();
    if (lastResult_ == kDone) form_.PlaySignal();
    reportDamage();
    reportInputNotices();
    reportDiscNames();
    showEndWindow();
}

rastek::ExtractFlags ExtractionJob::extractFlags() const
{
    return extractFlagsOf(ui_);
}

// The Options tab's switches for PNG files beside the images, for copies left out and for the
// record of where each image came from.
rastek::OutputOptions ExtractionJob::outputOptions()
{
    rastek::OutputOptions options;
    if (ui_.CheckOPTUNIQ->isChecked()) options.unique = &written_;
    const bool png = ui_.CheckOPTPNG->isChecked();
    if (png || record_.isOpen()) {
        extras_.emplace(png, record_.isOpen() ? &record_ : nullptr, *status_, form_.WorkThreads());
        options.observer = &*extras_;
    }
    if (png) options.companionExtensions = {".PNG"};
    return options;
}

// With copies left out "5 found / 3 written", with PNG files "3 PNG" below it, or with PNG
// files alone "3 written / 3 PNG"; nothing when neither switch is on.
QStringList ExtractionJob::countLines() const
{
    const bool unique = ui_.CheckOPTUNIQ->isChecked();
    const bool png = ui_.CheckOPTPNG->isChecked();
    const QString written = QStringLiteral("%1 written").arg(totalCount_);
    const QString pngFiles = QStringLiteral("%1 PNG").arg(extras_ ? extras_->pngFiles() : 0);
    if (unique) {
        const QString found = QStringLiteral("%1 found / %2").arg(totalCount_ + written_.copies()).arg(written);
        return png ? QStringList{found, pngFiles} : QStringList{found};
    }
    return png ? QStringList{written + QStringLiteral(" / ") + pngFiles} : QStringList{};
}

// What the search could not read or left out: "4096 bytes unreadable, 1 image left out", the
// sectors of compressed discs whose blocks failed their checks and the compressed discs that can't
// be read, or
// "No file was searched" when every input named was no file to search; the images with
// irregular headers that the Options tab's switch would take; the TIM files passed over.
QStringList ExtractionJob::noteLines() const
{
    const rastek::SearchTally& tally = status_->searchTally();
    QStringList lines;
    if (tally.unreadableBytes > 0 || tally.imagesCut > 0) {
        QString line = QStringLiteral("%1 bytes unreadable").arg(tally.unreadableBytes);
        if (tally.imagesCut > 0) line += QStringLiteral(", %1 %2 left out").arg(tally.imagesCut).arg(tally.imagesCut == 1 ? u"image" : u"images");
        lines << line;
    }
    if (tally.damagedContainerSectors > 0)
        lines << QStringLiteral("%1 damaged sectors read as zeros").arg(tally.damagedContainerSectors);
    if (tally.containersRefused > 0)
        lines << QStringLiteral("%1 compressed disc %2 not read")
                     .arg(tally.containersRefused)
                     .arg(tally.containersRefused == 1 ? u"image" : u"images");
    if (tally.notRegularFiles > 0 && tally.filesSearched == 0) lines << QStringLiteral("No file was searched");
    if (tally.irregularLeftOut > 0)
        lines << QStringLiteral("ヘッダの乱れた画像 %1 個 (「ヘッダの乱れた画像も探す」で取り出せます)").arg(tally.irregularLeftOut);
    if (tally.timFilesPassedOver > 0)
        lines << QStringLiteral("TIM File %1 個は探していません (それ自体が画像です)").arg(tally.timFilesPassedOver);
    return lines;
}

// The output directory and the base name; with "Get to BaseFileName Dir" the images go into
// a directory named after the base name below the output directory.
bool ExtractionJob::prepareOutputBase()
{
    const QString outDir = ui_.OutDir->currentText();
    const QString baseName = ui_.OutBN->currentText();
    if (outDir.isEmpty()) {
        fail(kNoOutputDirectory);
        return false;
    }
    // The images must land in the output directory, not in one the base name points to.
    if (baseName.contains(u'/')) {
        fail(kSlashInBaseName);
        return false;
    }
    outputBase_ = outDir.endsWith(u'/') ? outDir + baseName : outDir + u'/' + baseName;
    if (!ui_.CheckOPTEBD->isChecked()) return true;
    if (!QFileInfo(outputBase_).isDir()) {
        if (const int error = rastek::makeDirectory(outputBase_)) {
            fail(rastek::withPlace(kCannotMakeDirectory, outputBase_, error));
            return false;
        }
        rastek::runGuarded([this] { ui_.DirectoryListBox1->reread(); });
    }
    outputBase_ += u'/' + baseName;
    return true;
}

// The record goes where the images go, added to by every job that writes images there.
bool ExtractionJob::openRecord()
{
    if (!ui_.CheckOPTRECORD->isChecked()) return true;
    const QString directory = QFileInfo(outputBase_).path();
    if (record_.open(QFile::encodeName(directory).toStdString())) return true;
    fail(rastek::withPlace(kCannotRecord, QDir(directory).filePath(QString::fromLatin1(rastek::putback::kRecordFileName)),
                           errno));
    return false;
}

// The chosen input is sought in the browse directory; the other two buttons search the
// directory that the Main tab's file list shows. Either is entered here, since the output
// tab's lists move the process's current directory too.
bool ExtractionJob::enterSearchDirectory(const QString& directory)
{
    try {
        rastek::enterDirectory(directory);
        return true;
    } catch (const rastek::BrowseError&) {
        fail(kCannotFindDirectory + directory);
        return false;
    }
}

// Before any window of the job shows: the signal, then the message.
void ExtractionJob::fail(const QString& message)
{
    form_.PlaySignal();
    rastek::showMessage(message, &form_);
}

void ExtractionJob::searchChosenInput()
{
    const QString directoryField = ui_.DDecide->currentText();
    if (!isBlankField(directoryField) && directoryField != kSeveralChosen) searchDirectoryField();
    else searchFileList();
}

// DDecide names directories to walk: the file field's name is sought through them.
void ExtractionJob::searchDirectoryField()
{
    record(ui_.DDecide);
    const QString directoryField = ui_.DDecide->currentText();
    if (multiPick_) {
        if (search(kAllFiles, directoryField, 0)) searchSelectedEntries();
        return;
    }
    const QString fileField = ui_.FDecide->currentText();
    search(isBlankField(fileField) ? kAllFiles : fileField, directoryField, 1);
}

void ExtractionJob::searchFileList()
{
    if (multiPick_ || ui_.DDecide->currentText() == kSeveralChosen) {
        searchSelectedEntries();
    } else if (ui_.FileListBox1->selectedItems().isEmpty()) {
        record(ui_.FDecide);
        record(ui_.DDecide);
        search(ui_.FDecide->currentText(), ui_.DDecide->currentText(), 1);
    } else {
        searchNextSelectedEntry();
    }
}

void ExtractionJob::searchSelectedEntries()
{
    while (goingOn() && searchNextSelectedEntry()) {
    }
}

// The next selected entry from the entry position on; false when there is none.
bool ExtractionJob::searchNextSelectedEntry()
{
    rastek::FileListBox* list = ui_.FileListBox1;
    for (; entryPosition_ < list->count(); ++entryPosition_) {
        const QListWidgetItem* entry = list->item(entryPosition_);
        if (!entry->isSelected()) continue;
        ++entryPosition_;
        const QString text = entry->text();
        if (!list->isDirectoryEntry(text)) {
            searchFileEntry(text);
            return true;
        }
        // The entries of the directory itself and of its parent are passed over.
        const QString name = rastek::directoryEntryName(text);
        if (name != u"." && !name.startsWith(u"..")) searchDirectoryEntry(name);
        return true;
    }
    return false;
}

void ExtractionJob::searchDirectoryEntry(const QString& name)
{
    const QString fileField = ui_.FDecide->currentText();
    const QString inputPattern = multiPick_ || isBlankField(fileField) ? kAllFiles : fileField;
    if (!enterOrFail(QDir(form_.BrowseDir).filePath(name))) return;
    record(ui_.DDecide);
    if (search(inputPattern, kNothingChosen, 0)) enterOrFail(form_.BrowseDir);
}

// A directory that can't be entered while the job runs ends the job; no other directory is
// searched in its place.
bool ExtractionJob::enterOrFail(const QString& directory)
{
    try {
        rastek::enterDirectory(directory);
        return true;
    } catch (const rastek::BrowseError&) {
        form_.PlaySignal();
        rastek::showMessage(kCannotFindDirectory + directory, status_.get());
        lastResult_ = kDirectoryFailed;
        resultText_ = kFailed;
        return false;
    }
}

void ExtractionJob::searchFileEntry(const QString& text)
{
    ui_.FDecide->setEditText(text);
    record(ui_.FDecide);
    record(ui_.DDecide);
    const QString directoryField = ui_.DDecide->currentText();
    search(text, directoryField == kSeveralChosen ? kNothingChosen : directoryField, 1);
}

// Directories picked one by one with no file named: the browse directory's own files too.
void ExtractionJob::closingRun()
{
    if (!goingOn() || ui_.DDecide->currentText() != kSeveralChosen ||
        !isBlankField(ui_.FDecide->currentText()))
        return;
    if (!enterOrFail(form_.BrowseDir)) return;
    record(ui_.DDecide);
    search(kAllFiles, kNothingChosen, 1);
}

// One engine call; false when the job stops here.
bool ExtractionJob::search(const QString& inputPattern, const QString& dirPattern, int startLevel)
{
    lastResult_ = status_->rastekpr(inputPattern, outputBase_, dirPattern, totalCount_, flags_,
                                    skipBytesOf(ui_), startLevel, ui_.SignalPath->currentText());
    if (lastResult_ != kDone) resultText_ = lastResult_ == kCancelled ? kStopped : kFailed;
    return goingOn();
}

// One message: `title`, the first notices and how many more there were (`more` with the count).
void ExtractionJob::showNotices(const QString& title, const QStringList& notices, std::int64_t count,
                                const QString& more)
{
    if (count == 0) return;
    QStringList lines{title};
    lines << notices;
    if (count > notices.size()) lines << more.arg(count - notices.size());
    rastek::showMessage(lines.join(u'\n'), &form_);
}

// Images read through damaged sectors were written whole all the same: the user learns which,
// before the end window says how the search ended.
void ExtractionJob::reportDamage()
{
    showNotices(kDamagedSectors, status_->damageNotices(), status_->damagedImageCount(),
                QStringLiteral("and %1 more images"));
}

// Bytes that could not be read and directories that vanished were passed over, and the search
// went on: the user learns which before the end window says how much.
void ExtractionJob::reportInputNotices()
{
    showNotices(kInputNotRead, status_->inputNotices(), status_->inputNoticeCount(), QStringLiteral("and %1 more"));
}

// The record holds the images all the same, some without the name of their disc file: the user
// learns which image files and why, as the command line says it.
void ExtractionJob::reportDiscNames()
{
    if (!extras_ || extras_->discNameNotices().empty()) return;
    const std::vector<std::string>& notices = extras_->discNameNotices();
    QStringList lines{kDiscNamesGivenUp};
    for (std::size_t i = 0; i < notices.size() && i < kNamedDiscNameNotices; ++i) lines << QString::fromStdString(notices[i]);
    if (notices.size() > kNamedDiscNameNotices) lines << QStringLiteral("ほかに %1 件").arg(notices.size() - kNamedDiscNameNotices);
    rastek::showMessage(lines.join(u'\n'), &form_);
}

void ExtractionJob::showEndWindow()
{
    TForm4 endWindow;
    const double scale = rastek::designScale(&endWindow);
    endWindow.move(ui_.Button1->pos() + kEndWindowOffset * scale);
    endWindow.repaint();
    endWindow.ui.Label1->setText(resultText_);
    endWindow.showCounts(countLines());
    endWindow.showNotes(noteLines());
    endWindow.exec();
}

} // namespace

void TForm1::Button1Click()
{
    if (ui.FileListBox1->count() <= 1 && isBlankField(ui.FDecide->currentText()) &&
        isBlankField(ui.DDecide->currentText()))
        return;
    RunExtractionJob();
}

void TForm1::Button2Click()
{
    SearchMode = 1;
    const auto backToChosenInput = qScopeGuard([this] { SearchMode = 0; });
    RunExtractionJob();
}

void TForm1::ButtonClick()
{
    SearchMode = 2;
    const auto backToChosenInput = qScopeGuard([this] { SearchMode = 0; });
    RunExtractionJob();
}

void TForm1::RunExtractionJob()
{
    ExtractionJob(*this).run();
    RefreshBrowsingLists();
    // The job leaves the file list's directory current; when it vanished meanwhile, the lists
    // recover as after any vanished directory.
    rastek::runGuarded([this] { rastek::enterDirectory(ui.FileListBox1->directory()); });
}

void TForm1::connectExtractionJob()
{
    rastek::captionSwitch(ui.Label6, ui.CheckOPTU);
    rastek::captionSwitch(ui.Label7, ui.CheckOPTS);
    connect(ui.Button1, &QPushButton::clicked, this, guarded(&TForm1::Button1Click));
    connect(ui.Button2, &QPushButton::clicked, this, guarded(&TForm1::Button2Click));
    connect(ui.Button, &QPushButton::clicked, this, guarded(&TForm1::ButtonClick));
}

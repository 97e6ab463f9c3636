#include "thumbnail_sheet.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>

#include "app/tform1.hpp"
#include "output/thumbnail_model.hpp"
#include "platform/qt/directory_watch.hpp"
#include "platform/qt/help_viewer.hpp"
#include "platform/qt/window_scaling.hpp"
#include "putback/record_file.hpp"

namespace {

constexpr QSize kDesignClientSize(760, 533);
constexpr Qt::WindowFlags kFrame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                   Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint;
// Headers alone are read this many files a task.
constexpr std::size_t kHeadersATask = 32;
// While facts come in, an order that needs them is made again this often at most.
constexpr int kArrangeMilliseconds = 150;
// While a search writes into the directory, its record is read again this often at most.
constexpr qint64 kRecordWhileSearching = 5000;

std::string toBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString fromBytes(const std::string& text)
{
    return QFile::decodeName(QByteArray::fromStdString(text));
}

} // namespace

TForm6::TForm6(TForm1& form)
    : QWidget(&form, kFrame), form_(form), model_(new ThumbnailModel(this)),
      loader_(std::make_unique<ThumbnailLoader>(
          form.WorkThreads(), [this] { return nextTask(); },
          [this](std::vector<ThumbnailLoader::Result>& results) { loaded(results); })),
      watch_(nullptr)
{
    ui.setupUi(this);
    rastek::scaleToScreen(this, kDesignClientSize);
    rastek::installWhatsThisHelp(this);
    // Made at the program's size, it may grow: the sheet takes the room.
    designSize_ = size();
    setMinimumSize(size());
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    for (QWidget* control : {static_cast<QWidget*>(ui.Sheet), static_cast<QWidget*>(ui.CountLabel),
                             static_cast<QWidget*>(ui.ImageInfo), static_cast<QWidget*>(ui.PreviewButton),
                             static_cast<QWidget*>(ui.PngButton), static_cast<QWidget*>(ui.PutBackButton),
                             static_cast<QWidget*>(ui.TrashButton), static_cast<QWidget*>(ui.CloseButton)})
        designPlaces_.emplace_back(control, control->geometry());

    ui.SizeBox->setRange(TForm1::kSmallestThumbnailSize, TForm1::kLargestThumbnailSize);
    ui.SizeBox->setValue(form.ThumbnailSize);
    loader_->setSquare(ui.SizeBox->value());
    ui.Sheet->setSheet(model_, loader_.get());
    ui.Sheet->setSquare(ui.SizeBox->value());
    arrange_.setSingleShot(true);
    arrange_.setInterval(kArrangeMilliseconds);
    screenChanged_.setSingleShot(true);
    screenChanged_.setInterval(0);
    // The sheet shows what a search writes while it runs.
    watch_ = new rastek::DirectoryWatch(ui.Sheet, [this] { refresh(); },
                                        rastek::DirectoryWatch::WhileDisabled::Tell);
    connectControls();
    ui.Sheet->setFocus();
}

// The pool stops before the sheet's rows go.
TForm6::~TForm6()
{
    loader_.reset();
    ui.Sheet->setModel(nullptr);
}

void TForm6::connectControls()
{
    connect(ui.SizeBox, &QSpinBox::valueChanged, this, &TForm6::SizeBoxChange);
    connect(ui.SortBox, &QComboBox::currentIndexChanged, this, &TForm6::SortBoxChange);
    connect(ui.DepthBox, &QComboBox::currentIndexChanged, this, &TForm6::DepthBoxChange);
    connect(ui.PreviewButton, &QPushButton::clicked, this, &TForm6::PreviewButtonClick);
    connect(ui.PngButton, &QPushButton::clicked, this, &TForm6::PngButtonClick);
    connect(ui.PutBackButton, &QPushButton::clicked, this, &TForm6::PutBackButtonClick);
    connect(ui.TrashButton, &QPushButton::clicked, this, &TForm6::TrashButtonClick);
    connect(ui.CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui.Preview1, &QAction::triggered, this, &TForm6::PreviewButtonClick);
    connect(ui.WritePng1, &QAction::triggered, this, &TForm6::PngButtonClick);
    connect(ui.PutBack1, &QAction::triggered, this, &TForm6::PutBackButtonClick);
    connect(ui.Del1, &QAction::triggered, this, &TForm6::TrashButtonClick);

    ThumbnailView* sheet = ui.Sheet;
    connect(sheet, &QAbstractItemView::doubleClicked, this, &TForm6::PreviewButtonClick);
    connect(sheet, &ThumbnailView::openRequested, this, &TForm6::PreviewButtonClick);
    connect(sheet, &ThumbnailView::trashRequested, this, &TForm6::TrashButtonClick);
    connect(sheet, &ThumbnailView::menuRequested, this, &TForm6::SheetMenu);
    connect(sheet, &ThumbnailView::visibleRowsChanged, &screenChanged_, qOverload<>(&QTimer::start));
    connect(&screenChanged_, &QTimer::timeout, this, [this] {
        showCounts();
        wantScreen();
        if (!std::exchange(rowsMoved_, false)) return;
        form_.ReplacePreviewFiles(shownFiles(), this);
        giveCurrent();
    });
    connect(sheet->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TForm6::showCounts);
    connect(sheet->selectionModel(), &QItemSelectionModel::currentChanged, this, &TForm6::showCurrent);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &TForm6::rowsChanged);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &TForm6::rowsChanged);
    connect(model_, &QAbstractItemModel::layoutChanged, this, &TForm6::rowsChanged);
    connect(model_, &QAbstractItemModel::modelReset, this, &TForm6::rowsChanged);
    connect(&arrange_, &QTimer::timeout, model_, &ThumbnailModel::arrange);
}

void TForm6::showDirectory(const QString& directory)
{
    setWindowTitle(QStringLiteral("Thumbnails - %1").arg(directory));
    for (const std::uint64_t id : model_->allIds()) loader_->forget(id);
    recordSize_ = -1;
    model_->setDirectory(directory);
    refresh();
    giveCurrent();
}

// Enter and the arrow keys need a current image: the first, until the user picks one (also in
// a directory that was empty when the sheet opened).
void TForm6::giveCurrent()
{
    if (ui.Sheet->currentIndex().isValid() || model_->rowCount() == 0) return;
    ui.Sheet->selectionModel()->setCurrentIndex(model_->index(0), QItemSelectionModel::NoUpdate);
}

QString TForm6::directory() const
{
    return model_->directory();
}

void TForm6::refresh()
{
    for (const std::uint64_t id : model_->refresh()) loader_->forget(id);
    watch_->watch(directory());
    headersWanted_.clear();
    for (const std::uint64_t id : model_->allIds())
        if (!model_->entryOf(id)->facts && !loader_->isBusy(id)) headersWanted_.push_back(id);
    readRecordIfChanged();
    showCounts();
    showCurrent();
    wantScreen();
}

void TForm6::selectFiles(const QStringList& names)
{
    QItemSelection selection;
    QModelIndex first;
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (!names.contains(model_->entryAt(row).name)) continue;
        const QModelIndex index = model_->index(row);
        selection.select(index, index);
        if (!first.isValid()) first = index;
    }
    if (!first.isValid()) return;
    QItemSelectionModel* selected = ui.Sheet->selectionModel();
    selected->select(selection, QItemSelectionModel::ClearAndSelect);
    selected->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    ui.Sheet->scrollTo(first);
}

QStringList TForm6::SelectedFiles() const
{
    QList<int> rows;
    for (const QModelIndex& index : ui.Sheet->selectionModel()->selectedIndexes()) rows << index.row();
    std::sort(rows.begin(), rows.end());
    QStringList files;
    for (const int row : rows) files << model_->pathOf(model_->entryAt(row));
    return files;
}

QStringList TForm6::shownFiles() const
{
    QStringList files;
    for (int row = 0; row < model_->rowCount(); ++row) files << model_->pathOf(model_->entryAt(row));
    return files;
}

bool TForm6::screenDrawn() const
{
    const auto [first, last] = ui.Sheet->visibleRows();
    for (int row = first; row >= 0 && row <= last; ++row) {
        const SheetEntry& entry = model_->entryAt(row);
        if (!entry.facts || (entry.facts->error.isEmpty() && !loader_->isCurrent(entry.id))) return false;
    }
    return true;
}

bool TForm6::sheetDrawn() const
{
    if (loader_->isWorking() || !headersWanted_.empty()) return false;
    for (const std::uint64_t id : model_->allIds())
        if (!model_->entryOf(id)->facts) return false;
    return restAt_ >= model_->rowCount() || !loader_->hasRoom();
}

// The size is kept with the main window's settings.
void TForm6::SizeBoxChange()
{
    const int square = ui.SizeBox->value();
    form_.ThumbnailSize = square;
    loader_->setSquare(square);
    ui.Sheet->setSquare(square);
    restAt_ = 0;
    screenChanged_.start();
}

void TForm6::SortBoxChange()
{
    model_->setOrder(SheetOrder(std::clamp(ui.SortBox->currentIndex(), 0, int(SheetOrder::DiscFile))));
    if (const QModelIndex current = ui.Sheet->currentIndex(); current.isValid()) ui.Sheet->scrollTo(current);
}

void TForm6::DepthBoxChange()
{
    model_->setFilter(DepthFilter(std::clamp(ui.DepthBox->currentIndex(), 0, int(DepthFilter::NoPicture))));
    showCounts();
}

// The preview steps through the sheet as it is shown.
void TForm6::PreviewButtonClick()
{
    QModelIndex at = ui.Sheet->currentIndex();
    if (!at.isValid() && ui.Sheet->selectionModel()->hasSelection())
        at = ui.Sheet->selectionModel()->selectedIndexes().constFirst();
    if (!at.isValid()) return;
    form_.ShowPreview(shownFiles(), at.row(), this);
}

void TForm6::PngButtonClick()
{
    form_.WritePngFiles(SelectedFiles(), this);
}

void TForm6::PutBackButtonClick()
{
    form_.PutBackFiles(SelectedFiles(), this);
}

void TForm6::TrashButtonClick()
{
    const QStringList files = SelectedFiles();
    if (files.isEmpty()) return;
    form_.TrashOutputFiles(files, this);
    refresh();
}

void TForm6::SheetMenu(QPoint position)
{
    const bool chosen = ui.Sheet->selectionModel()->hasSelection();
    for (QAction* action : {ui.WritePng1, ui.PutBack1, ui.Del1}) action->setEnabled(chosen);
    ui.Preview1->setEnabled(ui.Sheet->currentIndex().isValid() || chosen);
    ui.PopupMenu1->popup(ui.Sheet->viewport()->mapToGlobal(position));
}

// A search has ended: the disc files of its last images.
void TForm6::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && isEnabled() && !directory().isEmpty()) readRecordIfChanged();
}

void TForm6::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) close();
    else QWidget::keyPressEvent(event);
}

// The sheet takes the room the window grows by; the controls under it and at its right move
// with their edges.
void TForm6::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize grown = size() - designSize_;
    for (const auto& [control, place] : designPlaces_) {
        QRect moved = place;
        if (control == ui.Sheet) moved.setSize(place.size() + grown);
        else if (control == ui.CountLabel) moved.translate(grown.width(), 0);
        else if (control == ui.ImageInfo) moved.adjust(0, grown.height(), grown.width(), grown.height());
        else moved.translate(control == ui.CloseButton ? grown.width() : 0, grown.height());
        control->setGeometry(moved);
    }
    showCurrent();
}

// A thumbnail is wanted where none is kept for this size; a file that holds no picture wants
// none.
bool TForm6::wantsThumbnail(std::uint64_t id) const
{
    const SheetEntry* entry = model_->entryOf(id);
    return entry && !(entry->facts && !entry->facts->error.isEmpty()) && !loader_->isCurrent(id) &&
           !loader_->isBusy(id);
}

ThumbnailLoader::Job TForm6::jobOf(std::uint64_t id) const
{
    return {id, model_->pathOf(*model_->entryOf(id))};
}

// The thumbnails on screen and near it first, then the facts of every file (the order, the
// filter and the counts need them), then the other thumbnails in the sheet's order while the
// cache has room.
std::optional<ThumbnailLoader::Task> TForm6::nextTask()
{
    for (const std::uint64_t id : wanted_)
        if (wantsThumbnail(id)) return ThumbnailLoader::Task{true, {jobOf(id)}};
    ThumbnailLoader::Task headers{false, {}};
    while (!headersWanted_.empty() && headers.jobs.size() < kHeadersATask) {
        const std::uint64_t id = headersWanted_.front();
        headersWanted_.pop_front();
        const SheetEntry* entry = model_->entryOf(id);
        if (entry && !entry->facts && !loader_->isBusy(id)) headers.jobs.push_back(jobOf(id));
    }
    if (!headers.jobs.empty()) return headers;
    if (!loader_->hasRoom()) return std::nullopt;
    for (; restAt_ < model_->rowCount(); ++restAt_) {
        const std::uint64_t id = model_->entryAt(restAt_).id;
        if (wantsThumbnail(id)) return ThumbnailLoader::Task{true, {jobOf(id)}};
    }
    return std::nullopt;
}

// What is on screen is wanted now; one screen below it and one above, nearest first, next.
void TForm6::wantScreen()
{
    const auto [first, last] = ui.Sheet->visibleRows();
    wanted_.clear();
    if (first >= 0) {
        for (int row = first; row <= last; ++row) wanted_.push_back(model_->entryAt(row).id);
        const int screen = last - first + 1;
        for (int step = 1; step <= screen; ++step) {
            if (last + step < model_->rowCount()) wanted_.push_back(model_->entryAt(last + step).id);
            if (first - step >= 0) wanted_.push_back(model_->entryAt(first - step).id);
        }
    }
    loader_->setWanted(wanted_);
    loader_->takeTasks();
}

// Many rows may come and go at once: what is on screen is looked at once they have.
void TForm6::rowsChanged()
{
    restAt_ = 0;
    rowsMoved_ = true;
    screenChanged_.start();
}

void TForm6::loaded(std::vector<ThumbnailLoader::Result>& results)
{
    model_->setFacts(results);
    for (const ThumbnailLoader::Result& result : results)
        if (result.thumbnail && !loader_->isCurrent(result.id)) restAt_ = 0;  // made for another size
    if (model_->needsFacts() && !arrange_.isActive()) arrange_.start();
    showCounts();
    const QModelIndex current = ui.Sheet->currentIndex();
    if (current.isValid()) {
        const std::uint64_t id = model_->entryAt(current.row()).id;
        if (std::any_of(results.begin(), results.end(), [id](const auto& result) { return result.id == id; }))
            showCurrent();
    }
}

// The disc files come from the record, read again only when it changed, and while a search adds
// to it (the window waits meanwhile) at most every few seconds: a record of 10,000 lines takes
// 50 ms to read, on the search's thread.
void TForm6::readRecordIfChanged()
{
    const QFileInfo record(QDir(directory()).filePath(QString::fromLatin1(rastek::putback::kRecordFileName)));
    if (!record.isFile()) {
        if (recordSize_ >= 0) model_->setDiscFiles({});
        recordSize_ = -1;
        return;
    }
    if (record.size() == recordSize_ && record.lastModified() == recordRead_) return;
    if (!isEnabled() && recordClock_.isValid() && recordClock_.elapsed() < kRecordWhileSearching) return;
    recordClock_.start();
    recordSize_ = record.size();
    recordRead_ = record.lastModified();
    const std::optional<rastek::putback::Record> read = rastek::putback::readRecord(toBytes(record.filePath()));
    if (!read) return;
    QHash<QString, QString> discFiles;
    for (const rastek::putback::RecordedImage& image : read->images) {
        const QString tim = fromBytes(image.tim);
        if (image.discFile) discFiles.insert(tim, fromBytes(*image.discFile));
        else discFiles.remove(tim);  // the last line of an image is the one that counts
    }
    model_->setDiscFiles(discFiles);
}

void TForm6::showCounts()
{
    const int shown = model_->rowCount();
    const auto all = qsizetype(model_->fileCount());
    QString text = shown == all ? QStringLiteral("%1 枚").arg(shown) : QStringLiteral("%1 / %2 枚").arg(shown).arg(all);
    if (const qsizetype chosen = ui.Sheet->selectionModel()->selectedIndexes().size(); chosen > 0)
        text += QStringLiteral(" (%1 枚を選択)").arg(chosen);
    ui.CountLabel->setText(text);
}

// The whole line in the label's tool tip, as much as fits in the label.
void TForm6::showCurrent()
{
    const QModelIndex current = ui.Sheet->currentIndex();
    const QString text = current.isValid() ? entryDescription(model_->entryAt(current.row())) : QString();
    ui.ImageInfo->setToolTip(text);
    ui.ImageInfo->setText(ui.ImageInfo->fontMetrics().elidedText(text, Qt::ElideRight, ui.ImageInfo->width()));
}

/*
 * Runs the window that shows images at their places in video memory, with an image to choose, a
 * colour table to try on it, a preview and a PNG file of the canvas. The constructor prepares the
 * controls but draws nothing; the caller shows the window and then calls drawImages, which fills
 * canvas, overlap list and summary. Clicks, arrow steps and the overlap list meet in ChooseImage,
 * and the picture widget holds the choice that the other methods read. An image is known
 * throughout by its index in places_, which drawing, table shelf and preview share.
 */
#include "vram_window.hpp"


#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "output/put_back_texts.hpp"
#include "output/preview_window.hpp"
#include "platform/qt/help_viewer.hpp"
#include "platform/qt/message_box.hpp"
#include "platform/qt/window_scaling.hpp"

namespace {

using namespace rastek::vram;

constexpr QSize kDesignClientSize(900, 620);
// The zoom box's entry after the five fixed ones, 0 to 4; applyScale works its zoom out from the
// window.
constexpr int kFitZoom = 5;
const double kZooms[] = {0.25, 0.5, 1.0, 2.0, 4.0};
const int kRowHeights[] = {1, 2, 4};
// An index into kRowHeights, not a height.
constexpr int kDefaultRowHeight = 2;  // ×4: the video memory's units square
// Events are let through after every so many images drawn.
constexpr std::size_t kImagesBetweenEvents = 64;
constexpr Qt::WindowFlags kFrame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint |
                                   Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint;

// Reads the bytes as UTF-8; paths to be opened go through QFile::decodeName instead.
QString text(const std::string& bytes)
{
    return QString::fromStdString(bytes);
}

QString partName(const ImagePlaces& places, Owner owner)
{
    return text(places[owner.image].name + partSuffix(owner.part));
}

} // namespace

QString coveringText(const ImagePlaces& places, const Covering& covering)
{
    return QStringLiteral("%1 が %2 に重なる").arg(partName(places, covering.upper), partName(places, covering.lower));
}

QString placeFacts(const rastek::decode::TimLayout& layout)
{
    const rastek::decode::VramRect& at = layout.pixels;
    return QStringLiteral("%1  VRAM (%2, %3) %4 × %5")
        .arg(modeText(layout)).arg(at.x).arg(at.y).arg(at.width).arg(at.height);
}

// drawing_ is made from places_, so places_ has to be declared before it in the class: members are
// made in that order. Only the list inside `places` is moved from, so its count is still good
// afterwards.
TForm7::TForm7(QWidget* owner, const QString& source, Places places, bool searched)
    : QWidget(owner, kFrame),
      places_(std::make_shared<const ImagePlaces>(std::move(places.places))),
      drawing_(std::make_unique<VramDrawing>(places_)),
      leftOut_(places.leftOut),
      searched_(searched),
      source_(source)
{
    ui.setupUi(this);
    rastek::scaleToScreen(this, kDesignClientSize);
    rastek::installWhatsThisHelp(this);
    // The window deletes itself when closed, so it must be made with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("VRAM - %1").arg(QFileInfo(source).fileName()));
    ui.SourceLabel->setText(source);
    // Set before the signals are connected, so that no handler runs while the window is being
    // built.
    ui.ZoomBox->setCurrentIndex(kFitZoom);
    ui.RowBox->setCurrentIndex(kDefaultRowHeight);
    ui.ClutBox->setEnabled(false);
    ui.Button3->setEnabled(false);
    ui.Picture->setDrawing(drawing_.get());
    connect(ui.ZoomBox, &QComboBox::currentIndexChanged, this, &TForm7::ZoomBoxChange);
    connect(ui.RowBox, &QComboBox::currentIndexChanged, this, &TForm7::RowBoxChange);
    connect(ui.ClutBox, &QComboBox::currentIndexChanged, this, &TForm7::ClutBoxChange);
    connect(ui.OverlapList, &QListWidget::currentRowChanged, this, &TForm7::OverlapListChange);
    connect(ui.OverlapList, &QListWidget::itemActivated, this, &TForm7::Button3Click);
    connect(ui.Picture, &VramView::imageClicked, this, &TForm7::PictureClick);
    connect(ui.Picture, &VramView::stepRequested, this, &TForm7::StepImage);
    connect(ui.Picture, &VramView::previewRequested, this, &TForm7::Button3Click);
    connect(ui.Button1, &QPushButton::clicked, this, &TForm7::Button1Click);
    connect(ui.Button2, &QPushButton::clicked, this, &QWidget::close);
    connect(ui.Button3, &QPushButton::clicked, this, &TForm7::Button3Click);
}

TForm7::~TForm7()
{
    // The preview may show an image of this view; it goes with it.
    if (preview_) preview_->close();
}

void TForm7::drawImages()
{
    ui.Message->setText(QStringLiteral("%1 枚を描いています").arg(places_->size()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    drawing_->drawAll([this](std::size_t drawn) {
        if (drawn % kImagesBetweenEvents == 0) {
            ui.Picture->canvasChanged();
            // Lets the window repaint during a long run while clicks and keys wait, so no image is
            // chosen on a half-drawn canvas.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        return true;
    });
    QApplication::restoreOverrideCursor();
    ui.Picture->canvasChanged();
    // Needs the finished canvas, which knows the overlaps only once the images are in it.
    fillOverlapList();
    showSummary();
    // The window is on screen by now, so the fit measures the scroll area's real size.
    applyScale();
}

void TForm7::applyScale()
{
    const int rowHeight = kRowHeights[std::clamp(ui.RowBox->currentIndex(), 0, 2)];
    const int choice = ui.ZoomBox->currentIndex();
    // The fit entry, 5, is held to 4 just to stay inside the array; its zoom is replaced below.
    double zoom = kZooms[std::clamp(choice, 0, 4)];
    if (choice == kFitZoom) {
        // The size without scroll bars, so bars left from a larger scale do not shrink the fit.
        // Two pixels less leave room for the rounding in VramView::fitSize.
        const QSize view = ui.ScrollBox1->maximumViewportSize() - QSize(2, 2);
        zoom = std::min(double(view.width()) / kCanvasWidth, double(view.height()) / (double(kCanvasHeight) * rowHeight));
    }
    ui.Picture->setScale(zoom, rowHeight);
    showChosen();
}

// The chosen image in sight, at any scale.
void TForm7::showChosen()
{
    const std::optional<std::uint32_t> image = ui.Picture->chosen();
    if (!image || !(*places_)[*image].tim) return;
    const QRect at = ui.Picture->viewRect((*places_)[*image].tim->pixels);
    // Half the size and ten more as margins about the centre bring the whole image into sight,
    // where the viewport has room for it.
    ui.ScrollBox1->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + 10, at.height() / 2 + 10);
}

void TForm7::ZoomBoxChange()
{
    applyScale();
}

void TForm7::RowBoxChange()
{
    applyScale();
}

void TForm7::fillOverlapList()
{
    // Clearing and filling move the current row, which would choose an image through
    // OverlapListChange.
    const QSignalBlocker blocker(ui.OverlapList);
    ui.OverlapList->clear();
    const VramCanvas& canvas = drawing_->canvas();
    for (const Covering& covering : canvas.coverings()) {
        auto* item = new QListWidgetItem(coveringText(*places_, covering), ui.OverlapList);
        item->setData(Qt::UserRole, covering.upper.image);
    }
    // This line carries no image number, and OverlapListChange passes over it for that reason.
    if (canvas.coveringsLeftOut() > 0)
        new QListWidgetItem(QStringLiteral("ほか %1 組").arg(canvas.coveringsLeftOut()), ui.OverlapList);
}

void TForm7::showSummary()
{
    QString summary = QStringLiteral("%1 枚").arg(places_->size());
    if (leftOut_ > 0) summary += QStringLiteral("、ほか %1 枚は表示しません (最初の %2 枚まで)").arg(leftOut_).arg(kMostImages);
    const auto& problems = drawing_->problems();
    if (!problems.empty()) {
        summary += QStringLiteral("、描けない画像 %1 枚").arg(problems.size());
        QStringList lines;
        // Twenty lines at most: of 25 problems the tip names 20 and counts the other 5.
        for (std::size_t i = 0; i < problems.size() && i < 20; ++i)
            lines << QStringLiteral("%1 : %2").arg(text(problems[i].name), decodeText(problems[i].why));
        if (problems.size() > 20) lines << QStringLiteral("ほか %1 枚").arg(problems.size() - 20);
        ui.Message->setToolTip(lines.join(u'\n'));
    }
    ui.Message->setText(summary);
}

void TForm7::ChooseImage(std::uint32_t image)
{
    if (image >= places_->size()) return;
    // Must come first: showImageFacts and offerTables read the choice back without testing it.
    ui.Picture->setChosen(image);
    showImageFacts();
    offerTables();
    ui.Button3->setEnabled(true);
    showChosen();
}

void TForm7::PictureClick(std::uint32_t image)
{
    ChooseImage(image);
    Button3Click();
}

void TForm7::StepImage(int step)
{
    if (places_->empty()) return;
    const std::optional<std::uint32_t> chosen = ui.Picture->chosen();
    // Signed, so that a step before the first image shows as -1 and is refused; there is no going
    // round at either end. With nothing chosen, a step either way chooses image 0.
    const long next = chosen ? long(*chosen) + step : 0;
    if (next < 0 || next >= long(places_->size())) return;
    ChooseImage(std::uint32_t(next));
}

void TForm7::showImageFacts()
{
    const std::uint32_t image = *ui.Picture->chosen();
    const ImagePlace& place = (*places_)[image];
    ui.ImageName->setText(QStringLiteral("%1  (%2 / %3)").arg(text(place.name)).arg(image + 1).arg(places_->size()));
    ui.ImageInfo->setText(place.tim ? placeFacts(*place.tim) : decodeText(place.error));
}

// An image whose table lies apart: grey, then the tables of the others; one with several tables
// of its own: those.
void TForm7::offerTables()
{
    // Filling the box must not run ClutBoxChange, which would draw the image again and overwrite
    // its remembered choice.
    const QSignalBlocker blocker(ui.ClutBox);
    ui.ClutBox->clear();
    proposals_.clear();
    const std::uint32_t image = *ui.Picture->chosen();
    const std::optional<rastek::decode::TimLayout>& tim = (*places_)[image].tim;
    if (tim && tableLiesApart(*tim)) {
        // Made when first needed and then kept; Button3Click hands the same shelf to the preview.
        if (!tables_) tables_ = std::make_shared<const TableShelf>(places_);
        proposals_ = listTablesApart(*ui.ClutBox, *tables_, *tim);
    } else if (tim) {
        for (std::uint32_t table = 0; table < tim->tableCount; ++table) ui.ClutBox->addItem(QString::number(table));
    }
    ui.ClutBox->setEnabled(ui.ClutBox->count() > 1);
    // Shows the entry last drawn for this image, which the canvas still has, so nothing is drawn
    // again.
    const auto choice = choices_.find(image);
    ui.ClutBox->setCurrentIndex(choice == choices_.end() ? 0 : choice->second);
}

// The first entry is the image's own first table, or grey for one whose table lies apart.
bool TForm7::drawChosenTable(std::uint32_t image, rastek::decode::DecodeReason& error)
{
    // Relies on the image having a layout: for one without, offerTables leaves the box empty and
    // disabled, so no change arrives from it.
    const rastek::decode::TimLayout& tim = *(*places_)[image].tim;
    const int choice = ui.ClutBox->currentIndex();
    if (choice <= 0) return drawing_->setColours(image, {}, error);
    if (!tableLiesApart(tim)) return drawing_->setTable(image, std::uint32_t(choice), error);
    // Entry 0 is grey and has no proposal, so entry 3 stands for proposals_[2].
    std::optional<std::vector<rastek::decode::Rgba>> colours =
        tables_->colours(proposals_[std::size_t(choice) - 1], tim.tableColours, error);
    // When the colours can't be had, the canvas is not touched and `error` says why.
    return colours && drawing_->setColours(image, std::move(*colours), error);
}

void TForm7::ClutBoxChange()
{
    const std::optional<std::uint32_t> image = ui.Picture->chosen();
    if (!image) return;
    rastek::decode::DecodeReason error;
    if (drawChosenTable(*image, error)) {
        // Remembered only after it was drawn, so coming back to the image after a failure offers
        // the last entry that worked.
        choices_[*image] = ui.ClutBox->currentIndex();
        ui.Message->setText(QString());
        showSummary();
    } else {
        ui.Message->setText(QStringLiteral("%1 : %2").arg(text((*places_)[*image].name), decodeText(error)));
    }
    ui.Picture->canvasChanged();
}

void TForm7::OverlapListChange()
{
    const QListWidgetItem* item = ui.OverlapList->currentItem();
    if (item && item->data(Qt::UserRole).isValid()) ChooseImage(item->data(Qt::UserRole).toUInt());
}

// The chosen image in the preview: a directory's TIM files are stepped through with the arrow
// keys there; an image found inside a file is shown with the tables of that file.
void TForm7::Button3Click()
{
    const std::optional<std::uint32_t> image = ui.Picture->chosen();
    if (!image) return;
    if (!preview_) {
        preview_ = new TForm5(this);
        preview_->setAttribute(Qt::WA_DeleteOnClose);
        // Only for a new preview; one already open stays where the user put it.
        placePreview();
    }
    const ImagePlace& place = (*places_)[*image];
    if (searched_) {
        if (!tables_) tables_ = std::make_shared<const TableShelf>(places_);
        preview_->showFoundImage(place, tables_);
    } else {
        // Every place is listed, in order, so the image's index is also its position among the
        // files.
        QStringList files;
        for (const ImagePlace& each : *places_) files << QFile::decodeName(QByteArray::fromStdString(each.path));
        preview_->showFiles(files, int(*image));
    }
    preview_->show();
    preview_->raise();
}

// Beside the view where the screen has room for it, so that both stay in sight; else over it.
void TForm7::placePreview()
{
    const QRect view = frameGeometry();
    const QRect screen = this->screen()->availableGeometry();
    QPoint at(view.right() + 8, view.top());
    // With the view's right edge at 1000, a preview 600 wide would reach 1608 and fits a screen
    // ending at 1919; with the edge at 1400 it would reach 2008 and goes over the view instead.
    if (at.x() + preview_->frameGeometry().width() > screen.right())
        at = pos() + QPoint(40, 40) * rastek::designScale(this);
    preview_->move(at);
}

// The canvas as it is, four pixels a unit, a pixel a row; the dialog asks before it replaces a
// file, which is replaced whole or not at all.
void TForm7::Button1Click()
{
    QFileDialog dialog(this, QStringLiteral("PNG で保存"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("PNG Files (*.png *.PNG)")});
    dialog.setDefaultSuffix(QStringLiteral("PNG"));
    const QFileInfo source(source_);
    // A searched source is a file, so the dialog starts in its directory; otherwise the source is
    // the directory itself.
    dialog.setDirectory(searched_ ? source.absolutePath() : source.absoluteFilePath());
    dialog.selectFile(QStringLiteral("VRAM.PNG"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    // Taken from the canvas and not from the widget, so zoom, row height and frames do not get
    // into the file.
    const QImage canvas(drawing_->canvas().rgba().data(), int(kCanvasWidth), int(kCanvasHeight),
                        QImage::Format_RGBA8888);
    QSaveFile file(path);
    // The steps stop at the first failure: without commit, QSaveFile drops what it wrote and an
    // existing file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || !canvas.save(&file, "PNG") || !file.commit())
        rastek::showMessage(QStringLiteral("%1 に書き込めません").arg(path), this);
}

void TForm7::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) close();
    else QWidget::keyPressEvent(event);
}

void TForm7::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A fixed zoom does not depend on the window's size; the fit does, and applyScale also brings
    // the chosen image back into sight.
    if (ui.ZoomBox->currentIndex() == kFitZoom) applyScale();
}

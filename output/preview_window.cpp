/*
 * Runs a window that previews one TIM image at a time. The entry points and the arrow keys set the
 * list and the index; loadCurrent then opens the file, reads its header, fills the labels and the
 * table list, and hands over to showPicture, which draws the TIM file, its PNG or the bytes its
 * source holds. Drawing ends in setPicture or showError, which also switch the save button. While
 * layout_ is empty there is nothing to draw, and the table and resize handlers do nothing. The
 * table list's signals are blocked while it is filled, or filling it would start a drawing.
 */
#include "preview_window.hpp"

#include <QFile>
#include <QAbstractItemView>
#include <QImageReader>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShortcut>
#include <algorithm>
#include <cstring>

#include "decode/tim_file.hpp"
#include "decode/png_file.hpp"
#include "output/put_back_texts.hpp"
#include "platform/qt/help_viewer.hpp"
#include "platform/qt/message_box.hpp"
#include "platform/qt/unbroken_words.hpp"
#include "platform/qt/window_scaling.hpp"

namespace {

using rastek::vram::tableLiesApart;

constexpr QSize kDesignClientSize(560, 526);
// The entry of ZoomBox that follows those of kZooms: fit to the view.
constexpr int kFitZoom = 3;
// In the order of ZoomBox's first entries, since applyZoom takes them by index.
const double kZooms[] = {1.0, 2.0, 4.0};
// With CustomizeWindowHint the frame gets only the parts listed: a close and a help button, but
// none to minimize or maximize.
constexpr Qt::WindowFlags kFrame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                   Qt::WindowContextHelpButtonHint;

// The largest zoom at which the whole picture fits the view: whole steps when it grows, so
// that every pixel keeps one size.
double fittingZoom(QSize picture, QSize view)
{
    if (picture.isEmpty()) return 1.0;
    // The tighter side decides. A 100 × 50 picture in a 350 × 300 view gives min(3.5, 6) = 3.5.
    const double zoom = std::min(double(view.width()) / picture.width(),
                                 double(view.height()) / picture.height());
    // Growing drops the fraction, so 3.5 becomes 3; shrinking keeps it, so a 640 × 480 picture in
    // a 320 × 300 view is shown at 0.5.
    return zoom >= 1.0 ? std::floor(zoom) : zoom;
}

} // namespace

QString sourceStateText(const SourceState& state)
{
    using Kind = SourceState::Kind;
    switch (state.kind) {
    case Kind::Unrecorded: return {};
    case Kind::NotInRecord: return QStringLiteral("記録なし");
    case Kind::Same: return QStringLiteral("元のファイルと同じ");
    case Kind::PutBack: return QStringLiteral("書き戻し済み");
    case Kind::Differs:
        // Picture::Png means that the edited PNG is what was compared and what is shown, so the
        // text names it; otherwise the count is given for the image itself.
        return (state.picture == SourceState::Picture::Png ? QStringLiteral("PNG が元のファイルと違う (%1 バイト)")
                                                           : QStringLiteral("元のファイルと違う (%1 バイト)"))
            .arg(state.changedBytes);
    case Kind::CannotPutBack:
        switch (state.refused) {
        case SourceState::Refused::Tim: return QStringLiteral("TIM を書き戻せない");
        case SourceState::Refused::Png: return QStringLiteral("PNG を書き戻せない");
        case SourceState::Refused::Both: return QStringLiteral("TIM と PNG の両方が変わっている");
        }
        return {};
    case Kind::SourceChanged: return QStringLiteral("元のファイルが変わっている");
    case Kind::SourceMissing: return QStringLiteral("元のファイルがない");
    case Kind::SourceUnreadable: return QStringLiteral("元のファイルを読めない");
    case Kind::Untrusted: return QStringLiteral("記録が元のファイルと合わない");
    case Kind::EarlierPutBack: return QStringLiteral("元のファイルは前の書き戻しのまま");
    case Kind::InContainer:
        return QStringLiteral("圧縮イメージ (%1) には書き戻せない").arg(QString::fromStdString(state.container).toUpper());
    }
    return {};
}

QString headerText(const rastek::decode::LayoutResult& described)
{
    // The irregular fields are tested before the layout, so they are named even when no layout
    // could be made of the header.
    if (described.irregular == 0) return described.layout ? QStringLiteral("正常") : QString();
    QStringList names;
    for (const std::string& name : rastek::decode::irregularityNames(described.irregular))
        names << QString::fromStdString(name);
    return QStringLiteral("乱れ : %1").arg(names.join(QStringLiteral(", ")));
}

QString depthText(const rastek::decode::TimLayout& layout)
{
    // A 16-bit TIM pixel has three colour channels of 5 bits, hence 15; the other depths are shown
    // as they are stored.
    return QStringLiteral("%1 bit").arg(layout.bitsPerPixel == 16 ? 15 : layout.bitsPerPixel);
}

QString modeText(const rastek::decode::TimLayout& layout)
{
    // A table in the file itself comes first; without one, an image that needs a table elsewhere
    // is told from one whose pixels are colours.
    const QString kind = layout.tableCount > 0 ? QStringLiteral("CLUT")
                         : tableLiesApart(layout) ? QStringLiteral("CLUT なし")
                                                  : QStringLiteral("Direct");
    return QStringLiteral("%1 %2 (mode %3)").arg(depthText(layout), kind).arg(layout.mode);
}

std::vector<rastek::vram::ColourTable> listTablesApart(QComboBox& box, const rastek::vram::TableShelf& tables,
                                                       const rastek::decode::TimLayout& layout)
{
    // Receives how many of the proposals, counted from the front, lie at the expected place; with
    // 2, the first two get the star.
    std::size_t expected = 0;
    std::vector<rastek::vram::ColourTable> proposals = tables.proposalsFor(layout, &expected);
    // Grey takes entry 0, so entry n of the box is proposals[n - 1]. showsTableOfAnother and
    // chosenColours count on this shift.
    box.addItem(QStringLiteral("グレー"));
    for (std::size_t i = 0; i < proposals.size(); ++i)
        box.addItem((i < expected ? QStringLiteral("☆ ") : QString()) + QString::fromStdString(tables.nameOf(proposals[i])));
    // The popup is made as wide as its longest name, plus a margin, however narrow the box itself
    // is.
    box.view()->setMinimumWidth(box.view()->sizeHintForColumn(0) + 24);
    return proposals;
}

TForm5::TForm5(QWidget* owner) : QWidget(owner, kFrame)
{
    ui.setupUi(this);
    rastek::scaleToScreen(this, kDesignClientSize);
    rastek::installWhatsThisHelp(this);
    // Chosen before the signal is connected, so that it doesn't run ZoomBoxChange while there is
    // no picture to fit.
    ui.ZoomBox->setCurrentIndex(kFitZoom);
    connect(ui.ClutBox, &QComboBox::currentIndexChanged, this, &TForm5::ClutBoxChange);
    connect(ui.ZoomBox, &QComboBox::currentIndexChanged, this, &TForm5::ZoomBoxChange);
    connect(ui.Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    connect(ui.Button2, &QPushButton::clicked, this, &QWidget::close);
    // The arrow keys step through the list whatever control has the focus.
    for (const auto& [key, step] : {std::pair{Qt::Key_Left, -1}, std::pair{Qt::Key_Up, -1},
                                    std::pair{Qt::Key_Right, 1}, std::pair{Qt::Key_Down, 1}}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this, by = step] { StepImage(by); });
    }
}

void TForm5::showFiles(const QStringList& files, int index)
{
    // Dropped before foundImage_, because the open file may have been made from it.
    file_.reset();
    foundImage_.reset();
    // Tables belong to one list; offerTablesApart gathers new ones when an image needs them.
    tables_.reset();
    ownTables_ = false;
    files_ = files;
    // An index outside the list goes to the nearer end: 7 in a list of 3 files becomes 2.
    index_ = std::clamp(index, 0, int(files.size()) - 1);
    loadCurrent();
}

// Named as its file and offset, beside the file that holds it.
void TForm5::showFoundImage(const rastek::vram::ImagePlace& place,
                            std::shared_ptr<const rastek::vram::TableShelf> tables)
{
    file_.reset();
    rastek::vram::ImageBytes read = rastek::vram::readImageBytes(place);
    // Kept as a member because loadCurrent makes file_ from it, and rows are read from file_
    // later, whenever the picture is drawn again.
    foundImage_ = std::make_unique<rastek::decode::BytesFile>(std::move(read.bytes));
    tables_ = std::move(tables);
    // These tables were handed in, so replaceFiles must not count them as gathered by this window.
    ownTables_ = false;
    files_ = {QFile::decodeName(QByteArray::fromStdString(place.path)) + u'@' + QString::number(place.offset)};
    index_ = 0;
    loadCurrent();
    // Shown after loadCurrent, so that the reason the bytes could not be read replaces the message
    // their header led to.
    if (!read.error.empty()) showError(decodeText(read.error));
}

// The shown image stays, at its place in the new list, and keeps its place when it is gone
// from the disk; the arrow keys step through the new list. Tables of the directory are gathered
// anew when they are next needed.
void TForm5::replaceFiles(const QStringList& files)
{
    // A found image is not part of a directory's list, so a new list doesn't concern it.
    if (files_.isEmpty() || foundImage_) return;
    if (ownTables_) tables_.reset();
    const QString shown = currentFile();
    files_ = files;
    qsizetype at = files_.indexOf(shown);
    if (at < 0) {
        // The old index, or the end of a shorter list. If c was third of a, b, c and the new list
        // is a, b, then c is put back as third.
        at = std::min(qsizetype(index_), files_.size());
        files_.insert(at, shown);
    }
    index_ = int(at);
    // Only the position is written anew: the image, its open file and the chosen table stay as
    // they are.
    showPosition();
}

void TForm5::StepImage(int step)
{
    const int next = index_ + step;
    // The list doesn't wrap: a step past either end leaves the image as it is.
    if (next < 0 || next >= files_.size()) return;
    index_ = next;
    loadCurrent();
}

void TForm5::loadCurrent()
{
    const QString path = currentFile();
    const QString name = QFileInfo(path).fileName();
    setWindowTitle(QStringLiteral("Preview - %1").arg(name));
    showPosition();
    // Must be empty before showSourceState runs below, which would otherwise draw the new file
    // with the old image's layout. It also lets showError clear the old image's labels.
    layout_.reset();
    ui.HeaderState->clear();
    // The headers first: the pixels are read only for a picture that can be shown.
    file_ = foundImage_ ? std::make_unique<rastek::decode::TimFile>(QFile::encodeName(path).toStdString(), *foundImage_)
                        : std::make_unique<rastek::decode::TimFile>(QFile::encodeName(path).toStdString());
    // Back to the default, which stays for a found image; showPicture takes from it which picture
    // to draw.
    state_ = {};
    if (file_->openError()) {
        ui.SourceState->clear();
        return showError(QString::fromLocal8Bit(std::strerror(file_->openError())));
    }
    if (foundImage_) ui.SourceState->clear();
    else showSourceState();
    const rastek::decode::LayoutResult& described = file_->layout();
    ui.HeaderState->setText(headerText(described));
    // The header text is already set here, so an image that can't be shown still says which of its
    // fields are irregular.
    if (!described.layout) return showError(decodeText(described.why));
    layout_ = described.layout;
    showInformation();
    showPicture();
}

void TForm5::showPosition()
{
    const QString name = QFileInfo(currentFile()).fileName();
    ui.FileName->setText(QStringLiteral("%1  (%2 / %3)").arg(name).arg(index_ + 1).arg(files_.size()));
}

void TForm5::showSourceState()
{
    // Looked up anew on each call, so a call after a save or a put-back shows what holds then.
    state_ = sourceStates_.of(QFile::encodeName(currentFile()).toStdString());
    ui.SourceState->setText(sourceStateText(state_));
    QString where = QFile::decodeName(QByteArray::fromStdString(state_.source));
    if (state_.error != 0) where += QStringLiteral(" : ") + QString::fromLocal8Bit(std::strerror(state_.error));
    if (!state_.reason.empty()) where += QStringLiteral("\n") + QString::fromStdString(state_.reason);
    ui.SourceState->setToolTip(rastek::withUnbrokenWords(where));
    // The state decides which picture is drawn, so a new state means a new drawing. During
    // loadCurrent layout_ is still empty, and the picture is drawn once, at the end.
    if (layout_) showPicture();
}

void TForm5::showInformation()
{
    const rastek::decode::TimLayout& layout = *layout_;
    ui.ImageSize->setText(QStringLiteral("%1 × %2").arg(layout.width).arg(layout.height));
    ui.ImageMode->setText(modeText(layout));
    ui.ClutCount->setText(layout.tableCount > 0 ? QString::number(layout.tableCount)
                                                : QStringLiteral("なし"));
    // Clearing and filling the box would emit currentIndexChanged and draw from a half-filled
    // list. The blocker also covers offerTablesApart, which is called while it lives.
    const QSignalBlocker blocker(ui.ClutBox);
    ui.ClutBox->clear();
    // Emptied for images with tables of their own too, so that no proposal of the image before is
    // left.
    proposals_.clear();
    if (tableLiesApart(layout)) return offerTablesApart(layout);
    for (std::uint32_t table = 0; table < layout.tableCount; ++table)
        ui.ClutBox->addItem(QString::number(table));
    // With a single table there is nothing to choose.
    ui.ClutBox->setEnabled(layout.tableCount > 1);
}

// The tables of the list's other images, gathered once for the list.
void TForm5::offerTablesApart(const rastek::decode::TimLayout& layout)
{
    if (!tables_) {
        auto places = std::make_shared<rastek::vram::ImagePlaces>();
        for (const QString& file : files_)
            places->push_back(rastek::vram::placeOfTimFile(QFile::encodeName(file).toStdString(),
                                                           QFileInfo(file).fileName().toStdString()));
        tables_ = std::make_shared<const rastek::vram::TableShelf>(std::move(places));
        // Marks the tables as made from files_, so that replaceFiles drops them when the list
        // changes; tables handed to showFoundImage stay.
        ownTables_ = true;
    }
    proposals_ = listTablesApart(*ui.ClutBox, *tables_, layout);
    ui.ClutBox->setEnabled(!proposals_.empty());
}

bool TForm5::showsTableOfAnother() const
{
    // Entry 0 is grey and -1 is no choice, so both count as no table of another image. The upper
    // bound keeps the index that chosenColours takes from it inside proposals_.
    return layout_ && tableLiesApart(*layout_) && ui.ClutBox->currentIndex() > 0 &&
           std::size_t(ui.ClutBox->currentIndex()) <= proposals_.size();
}

// The colours come from the image's own file or from the shelf of tables. The reason for a failure
// is already shown when this returns nothing, so callers need only stop.
std::optional<std::vector<rastek::decode::Rgba>> TForm5::chosenColours()
{
    if (!showsTableOfAnother()) {
        const int choice = std::max(0, ui.ClutBox->currentIndex());
        // An image whose table lies apart gets here only with grey chosen, and asks its file for
        // table 0.
        const auto colours = file_->tableColours(tableLiesApart(*layout_) ? 0 : std::uint32_t(choice));
        if (!colours) showError(QString::fromLocal8Bit(rastek::decode::readFailureText(file_->readError())));
        return colours;
    }
    rastek::decode::DecodeReason error;
    // One less than the box's entry, because grey comes first: entry 3 is proposals_[2].
    auto colours = tables_->colours(proposals_[std::size_t(ui.ClutBox->currentIndex()) - 1], layout_->tableColours, error);
    if (!colours) showError(decodeText(error));
    return colours;
}

// The picture of the file whose state the preview shows: the TIM file, its edited PNG file, or
// what the source holds where a PNG file was put back.
void TForm5::showPicture()
{
    const rastek::decode::TimLayout& layout = *layout_;
    // Multiplied in 64 bits, since the product of two 32-bit sides can pass 32 bits. The test
    // comes before any image memory is taken.
    if (std::uint64_t(layout.width) * layout.height > rastek::decode::kMostShownPixels)
        return showError(tooLargeText(layout.width, layout.height));
    const auto table = std::uint32_t(std::max(0, ui.ClutBox->currentIndex()));
    shows_ = state_.picture;
    held_.clear();
    // The bytes are kept in held_ because savePng writes from them as long as shows_ says Source.
    // If they can't be read, the TIM file is shown instead, and shows_ is changed with it so that
    // a save takes the same bytes.
    if (shows_ == SourceState::Picture::Source) {
        rastek::putback::SourceBytes held = sourceStates_.heldBytes(QFile::encodeName(currentFile()).toStdString());
        if (held.outcome == rastek::putback::SourceBytes::Outcome::Read) held_ = std::move(held.bytes);
        else shows_ = SourceState::Picture::Tim;
    }
    const bool choice = layout.tableCount > 1 || (tableLiesApart(layout) && !proposals_.empty());
    // A PNG has its colours fixed, so the box then only tells which table it was made from.
    ui.ClutBox->setEnabled(shows_ != SourceState::Picture::Png && choice);
    switch (shows_) {
    case SourceState::Picture::Tim: return showTimPicture();
    case SourceState::Picture::Png: return showPngPicture();
    case SourceState::Picture::Source: return showHeldPicture(table);
    }
}

void TForm5::showTimPicture()
{
    const rastek::decode::TimLayout& layout = *layout_;
    const std::optional<std::vector<rastek::decode::Rgba>> palette = chosenColours();
    if (!palette) return;
    QImage image(int(layout.width), int(layout.height), QImage::Format_RGBA8888);
    if (image.isNull()) return showError(QStringLiteral("大きすぎます"));
    const rastek::decode::RowDecoder decoder(layout, *palette);
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        // Rows are read and decoded one at a time, straight into the image. A row that can't be
        // read gives up the whole picture, so none is shown in part.
        const std::uint8_t* row = file_->row(y);
        if (!row) return showError(QString::fromLocal8Bit(rastek::decode::readFailureText(file_->readError())));
        decoder.decode(row, image.scanLine(int(y)));
    }
    setPicture(image);
}

// The edited PNG file as it is, drawn with the colour table it was made from; it is no TIM image
// to save as a PNG.
void TForm5::showPngPicture()
{
    QImageReader reader(QFile::decodeName(QByteArray::fromStdString(state_.png)));
    // The size is asked for before the pixels are decoded, so a picture over the limit is turned
    // away without reading it.
    const QSize size = reader.size();
    if (size.isEmpty() ||
        std::uint64_t(size.width()) * std::uint64_t(size.height()) > rastek::decode::kMostShownPixels)
        return showError(reader.errorString());
    const QImage image = reader.read();
    if (image.isNull()) return showError(reader.errorString());
    // Compared before it is narrowed to int; a table number beyond the list leaves the choice
    // alone. The blocker keeps the change from reaching ClutBoxChange.
    if (std::int64_t(state_.pngClut) < ui.ClutBox->count()) {
        const QSignalBlocker blocker(ui.ClutBox);
        ui.ClutBox->setCurrentIndex(int(state_.pngClut));
    }
    setPicture(image.convertToFormat(QImage::Format_RGBA8888));
    // After setPicture, which enables the button.
    ui.Button1->setEnabled(false);
}

void TForm5::showHeldPicture(std::uint32_t table)
{
    const rastek::decode::PictureResult decoded = rastek::decode::decodeTim(held_, table);
    if (!decoded.picture) return showError(decodeText(decoded.why));
    const rastek::decode::Picture& picture = *decoded.picture;
    // This QImage only borrows the decoded pixels, which are gone when the method returns; copy()
    // gives the picture memory of its own.
    setPicture(QImage(picture.rgba.data(), int(picture.width), int(picture.height), QImage::Format_RGBA8888).copy());
}

// The end of each drawing that succeeds. The picture is set before the zoom, because fitting
// measures the picture that is there.
void TForm5::setPicture(const QImage& image)
{
    ui.Picture->setPicture(image);
    ui.Message->clear();
    ui.Button1->setEnabled(true);
    applyZoom();
}

void TForm5::showError(const QString& reason)
{
    ui.Picture->setPicture({});
    // Without a layout the labels would still describe the image before. With one they are right,
    // and the table list must stay so that another table can be tried.
    if (!layout_) {
        ui.ImageSize->clear();
        ui.ImageMode->clear();
        ui.ClutCount->clear();
        ui.ClutBox->clear();
        ui.ClutBox->setEnabled(false);
    }
    ui.Message->setText(QStringLiteral("この画像は表示できません : %1").arg(reason));
    ui.Button1->setEnabled(false);
}

void TForm5::applyZoom()
{
    const int choice = ui.ZoomBox->currentIndex();
    // The room there is without scroll bars, so that the fit doesn't depend on whether the last
    // picture needed them. Two pixels are kept free.
    const QSize view = ui.ScrollBox1->maximumViewportSize() - QSize(2, 2);
    // With no entry chosen the index is -1, which the clamp turns into the first zoom.
    ui.Picture->setZoom(choice == kFitZoom ? fittingZoom(ui.Picture->picture().size(), view)
                                           : kZooms[std::clamp(choice, 0, 2)]);
}

void TForm5::ClutBoxChange()
{
    // A PNG's colours don't come from the box, so there is nothing to draw again.
    if (layout_ && shows_ != SourceState::Picture::Png) showPicture();
}

void TForm5::ZoomBoxChange()
{
    applyZoom();
}

void TForm5::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) close();
    else QWidget::keyPressEvent(event);
}

void TForm5::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Refits the picture to the new view; a resize before an image is loaded has nothing to fit.
    if (layout_) applyZoom();
}

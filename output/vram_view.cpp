/*
 * Draws the canvas of a video-memory drawing enlarged or reduced, with frames over it, and reports
 * clicks and keys as signals. setDrawing and setScale fix what is shown and how large; painting,
 * viewRect and the mouse all work from the same zoom and row height, so frames and clicks meet the
 * same blocks. The widget does not act on a click or key itself: the chosen frame moves when the
 * owner answers with setChosen.
 */
#include "vram_view.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "output/preview_picture.hpp"

namespace {

const QColor kTableFrame(255, 220, 0);
const QColor kChosenFrame(255, 40, 160);

} // namespace

VramView::VramView(QWidget* parent) : QWidget(parent)
{
    // Qt then leaves the background alone, so paintEvent has to cover the whole area; the
    // checkerboard does so even without a drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void VramView::setDrawing(const rastek::vram::VramDrawing* drawing)
{
    drawing_ = drawing;
    // The number is an index into the old drawing's places.
    chosen_.reset();
    canvas_ = drawing ? QImage(drawing->canvas().rgba().data(), int(rastek::vram::kCanvasWidth),
                               int(rastek::vram::kCanvasHeight), QImage::Format_RGBA8888)
                      : QImage();
    fitSize();
    update();
}

void VramView::setScale(double zoom, int rowHeight)
{
    zoom_ = zoom;
    // Rows of height zero would make the division in mousePressEvent fail.
    rowHeight_ = std::max(1, rowHeight);
    fitSize();
    update();
}

void VramView::setChosen(std::optional<std::uint32_t> image)
{
    chosen_ = image;
    update();
}

void VramView::fitSize()
{
    setFixedSize(std::max(1, int(std::lround(rastek::vram::kCanvasWidth * zoom_))),
                 std::max(1, int(std::lround(double(rastek::vram::kCanvasHeight) * rowHeight_ * zoom_))));
}

QRect VramView::viewRect(const rastek::decode::VramRect& rect) const
{
    const double across = zoom_ * rastek::vram::kUnitPixels, down = zoom_ * rowHeight_;
    // Rounded outwards, so a thin block keeps at least a pixel. At zoom 0.25 with rows twice as
    // high a canvas row is half a pixel: y 5, height 1 runs from 2.5 to 3 and becomes row 2. The
    // corners of a QRect are inclusive, hence the 1 taken off below.
    const auto left = int(std::floor(rect.x * across)), top = int(std::floor(rect.y * down));
    const auto right = int(std::ceil((rect.x + rect.width) * across)), bottom = int(std::ceil((rect.y + rect.height) * down));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void VramView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    paintCheckerboard(painter, area);
    if (!drawing_) return;
    // Only the canvas pixels under the area, each to whole screen pixels.
    const double across = zoom_, down = zoom_ * rowHeight_;
    // At zoom 2 an area from 3 to 6 needs canvas pixels 1 to 3, which are drawn from 2 up to 8.
    // Drawing whole pixels keeps partial repaints in line with each other.
    const int left = int(std::floor(area.left() / across)), top = int(std::floor(area.top() / down));
    const int right = int(std::ceil((area.right() + 1) / across)), bottom = int(std::ceil((area.bottom() + 1) / down));
    const QRect source = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & canvas_.rect();
    painter.drawImage(QRectF(source.x() * across, source.y() * down, source.width() * across, source.height() * down),
                      canvas_, source);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kTableFrame, 1));
    const rastek::vram::ImagePlaces& places = drawing_->places();
    for (const rastek::vram::ImagePlace& place : places)
        if (place.tim && place.tim->tables) {
            const QRect frame = viewRect(*place.tim->tables);
            if (frame.intersects(area)) painter.drawRect(frame.adjusted(0, 0, -1, -1));
        }
    // Drawn last, over the table frames. An entry without a layout has no place to frame.
    if (chosen_ && *chosen_ < places.size() && places[*chosen_].tim) {
        painter.setPen(QPen(kChosenFrame, 2));
        const rastek::decode::TimLayout& layout = *places[*chosen_].tim;
        painter.drawRect(viewRect(layout.pixels).adjusted(0, 0, -1, -1));
        if (layout.tables) painter.drawRect(viewRect(*layout.tables).adjusted(0, 0, -1, -1));
    }
}

void VramView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || !drawing_) return QWidget::mousePressEvent(event);
    const QPointF at = event->position();
    // Positions left of or above the widget are brought to 0, since a negative number does not
    // convert to an unsigned one.
    const auto unit = std::uint32_t(std::max(0.0, at.x() / (zoom_ * rastek::vram::kUnitPixels)));
    const auto row = std::uint32_t(std::max(0.0, at.y() / (zoom_ * rowHeight_)));
    // A click where no image lies keeps the choice as it is.
    if (const std::optional<rastek::vram::Owner> owner = drawing_->canvas().ownerAt(unit, row))
        emit imageClicked(owner->image);
}

void VramView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: emit stepRequested(-1); break;
    case Qt::Key_Right:
    case Qt::Key_Down: emit stepRequested(1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: emit previewRequested(); break;
    default: QWidget::keyPressEvent(event);
    }
}

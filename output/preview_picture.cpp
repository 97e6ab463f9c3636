/*
 * Keeps the widget exactly as large as the zoomed image, so that painting only has to stretch the
 * image over the widget's own rectangle.
 */
#include "preview_picture.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace {

constexpr int kSquare = 8;
const QColor kLightSquare(255, 255, 255);
const QColor kDarkSquare(204, 204, 204);

} // namespace

PreviewPicture::PreviewPicture(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewPicture::setPicture(const QImage& image)
{
    image_ = image;
    fitSize();
    update();
}

void PreviewPicture::setZoom(double zoom)
{
    zoom_ = zoom;
    fitSize();
    update();
}

// A thin image keeps at least one pixel a side: 1 pixel at zoom 0.25 rounds to 0 and becomes 1. No
// image gives an empty widget.
void PreviewPicture::fitSize()
{
    const QSize size = image_.isNull() ? QSize(0, 0)
                                       : QSize(std::max(1, int(std::lround(image_.width() * zoom_))),
                                               std::max(1, int(std::lround(image_.height() * zoom_))));
    setFixedSize(size);
}

void PreviewPicture::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    // Starts on the board's grid, so a partial repaint matches its surroundings: a top of 13 gives
    // 13 / 8 * 8 = 8.
    for (int y = area.top() / kSquare * kSquare; y <= area.bottom(); y += kSquare)
        for (int x = area.left() / kSquare * kSquare; x <= area.right(); x += kSquare)
            painter.fillRect(x, y, kSquare, kSquare,
                             (x / kSquare + y / kSquare) % 2 ? kDarkSquare : kLightSquare);
    if (!image_.isNull()) painter.drawImage(rect(), image_);
}

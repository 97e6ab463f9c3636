/*
 * Draws a picture, scaled by its zoom, over a checkerboard: a change of either refits the widget
 * and asks for a repaint, which lays the board first and the image on it.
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

void paintCheckerboard(QPainter& painter, const QRect& area, QPoint origin)
{
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    // The squares are counted from `origin`, so parts painted at different times join: with origin
    // 0, an area that begins at x = 13 begins with the square at 8.
    const QRect local = area.translated(-origin);
    for (int y = local.top() / kSquare * kSquare; y <= local.bottom(); y += kSquare)
        for (int x = local.left() / kSquare * kSquare; x <= local.right(); x += kSquare)
            painter.fillRect(origin.x() + x, origin.y() + y, kSquare, kSquare,
                             (x / kSquare + y / kSquare) % 2 ? kDarkSquare : kLightSquare);
    painter.restore();
}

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

void PreviewPicture::fitSize()
{
    // Each side keeps at least one pixel: 1 pixel at zoom 0.25 rounds to 0 and becomes 1.
    const QSize size = image_.isNull() ? QSize(0, 0)
                                       : QSize(std::max(1, int(std::lround(image_.width() * zoom_))),
                                               std::max(1, int(std::lround(image_.height() * zoom_))));
    setFixedSize(size);
}

void PreviewPicture::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paintCheckerboard(painter, event->rect());
    if (!image_.isNull()) painter.drawImage(rect(), image_);
}

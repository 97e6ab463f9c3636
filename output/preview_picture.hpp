#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

// Fills `area` with the checkerboard that transparent pixels show, its squares counted from
// `origin`.
void paintCheckerboard(QPainter& painter, const QRect& area, QPoint origin = {});

// The preview's picture: the image scaled by whole pixels (no smoothing) over a checkerboard, so
// that transparent pixels show as the board.
class PreviewPicture : public QWidget {
    Q_OBJECT

public:
    explicit PreviewPicture(QWidget* parent = nullptr);

    void setPicture(const QImage& image);
    const QImage& picture() const { return image_; }
    // Scales the picture; the widget takes the scaled size.
    void setZoom(double zoom);
    double zoom() const { return zoom_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitSize();

    QImage image_;
    double zoom_ = 1.0;
};

#pragma once

#include <QImage>
#include <QWidget>
#include <optional>

#include "vram/vram_drawing.hpp"

// The video-memory view's picture: the canvas (four pixels a 16-bit unit, a pixel a row) scaled
// by the zoom across and by the zoom times the row height down, without smoothing, over a
// checkerboard that transparent texels show; a frame round each colour table block and round the
// image chosen. A click tells which image lies there; the arrow keys step through the images,
// Enter asks for the chosen one's preview.
class VramView : public QWidget {
    Q_OBJECT

public:
    explicit VramView(QWidget* parent = nullptr);

    // The drawing shown; it must outlive the view or be replaced first.
    void setDrawing(const rastek::vram::VramDrawing* drawing);
    // `zoom` canvas pixels across per screen pixel, rows `rowHeight` times as high.
    void setScale(double zoom, int rowHeight);
    double zoom() const { return zoom_; }
    int rowHeight() const { return rowHeight_; }
    void setChosen(std::optional<std::uint32_t> image);
    std::optional<std::uint32_t> chosen() const { return chosen_; }
    // The canvas has changed: shown anew.
    void canvasChanged() { update(); }
    // Where a block of video memory lies in the view.
    QRect viewRect(const rastek::decode::VramRect& rect) const;

signals:
    void imageClicked(std::uint32_t image);
    void stepRequested(int step);
    void previewRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitSize();

    const rastek::vram::VramDrawing* drawing_ = nullptr;
    QImage canvas_;  // over the drawing's pixels, not a copy
    double zoom_ = 1.0;
    int rowHeight_ = 1;
    std::optional<std::uint32_t> chosen_;
};

#pragma once

#include <QSize>

class QWidget;

namespace rastek {

// Places and sizes in the window definitions are design values at 120 pixels
// per inch; a window is scaled to the screen's logical DPI when it is created.
double designScale(const QWidget* window);

// Scales every named control of `window`, fixes its client size at `designClientSize` scaled,
// and widens controls whose text does not fit.
void scaleToScreen(QWidget* window, QSize designClientSize);

} // namespace rastek

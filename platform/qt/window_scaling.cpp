#include "window_scaling.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace rastek {
namespace {

int scaled(int value, double factor)
{
    return int(std::lround(value * factor));
}

// The controls of the window definition; Qt's own inner widgets and the pages of a tab
// control (placed by the tab control) keep their geometry.
bool isDesignedControl(const QWidget* widget)
{
    const QString name = widget->objectName();
    return !name.isEmpty() && !name.startsWith(u"qt_") && !widget->isWindow() &&
           !qobject_cast<QStackedWidget*>(widget->parentWidget());
}

bool isGrowingLabel(const QWidget* widget)
{
    const auto* label = qobject_cast<const QLabel*>(widget);
    return label && !label->wordWrap() && !label->autoFillBackground() &&
           (label->alignment() & Qt::AlignHCenter) == 0 &&
           (label->alignment() & Qt::AlignRight) == 0;
}

// The width a push button needs to show its text clear of its frame: the text and the style's
// own margins, without the minimum width the style gives buttons of its own size.
int buttonWidthForText(const QPushButton* button)
{
    const QStyle* style = button->style();
    return button->fontMetrics().horizontalAdvance(button->text()) +
           style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
}

// One-line left-aligned labels and check boxes grow to the right to show their whole text (the
// screen's fonts may be wider than the ones the design was measured with), up to the right
// edge of the window. A push button grows on both sides, keeping its text centred where the
// design put it, inside the window.
void widenToText(QWidget* widget, const QWidget* window)
{
    const int left = widget->mapTo(window, QPoint()).x();
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        const int wanted = std::min(buttonWidthForText(button), window->width() - 8);
        if (wanted <= widget->width()) return;
        const int newLeft = std::clamp(left - (wanted - widget->width()) / 2, 4, window->width() - 4 - wanted);
        widget->setGeometry(widget->x() + newLeft - left, widget->y(), wanted, widget->height());
        return;
    }
    if (!isGrowingLabel(widget) && !qobject_cast<const QCheckBox*>(widget)) return;
    const int wanted = std::min(widget->sizeHint().width(), window->width() - left - 4);
    if (wanted > widget->width()) widget->resize(wanted, widget->height());
}

} // namespace

double designScale(const QWidget* window)
{
    return window->logicalDpiY() / 120.0;
}

// Fonts are given in points, which the screen's DPI already scales.
void scaleToScreen(QWidget* window, QSize designClientSize)
{
    const double factor = designScale(window);
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        if (!isDesignedControl(control)) continue;
        const QRect design = control->geometry();
        control->setGeometry(scaled(design.x(), factor), scaled(design.y(), factor),
                             scaled(design.width(), factor), scaled(design.height(), factor));
    }
    window->setFixedSize(scaled(designClientSize.width(), factor),
                         scaled(designClientSize.height(), factor));
    for (QWidget* control : controls) {
        if (isDesignedControl(control)) widenToText(control, window);
    }
}

} // namespace rastek

#include "end_window.hpp"

#include <algorithm>

#include "platform/qt/window_scaling.hpp"

namespace {

constexpr QSize kDesignClientSize(186, 93);
constexpr int kDesignLineHeight = 16;
constexpr int kDesignMargin = 8;  // between a line and the window's edge

void showLines(std::initializer_list<QLabel*> labels, const QStringList& lines)
{
    int i = 0;
    for (QLabel* label : labels) {
        const QString line = lines.value(i++);
        label->setText(line);
        label->setVisible(!line.isEmpty());
    }
}

} // namespace

TForm4::TForm4(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    rastek::scaleToScreen(this, kDesignClientSize);
    // The lines below the result show only when there is something to say; the first of them
    // lies where the button stands until the window grows for it.
    for (QLabel* label : {ui.Label2, ui.Label3, ui.Label4, ui.Label5, ui.Label6}) label->hide();
    buttonTop_ = ui.Button1->y();
    connect(ui.Button1, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm4::showCounts(const QStringList& lines)
{
    showLines({ui.Label2, ui.Label3}, lines);
    arrange();
}

void TForm4::showNotes(const QStringList& lines)
{
    showLines({ui.Label4, ui.Label5, ui.Label6}, lines);
    arrange();
}

void TForm4::arrange()
{
    const double scale = rastek::designScale(this);
    const int margin = qRound(kDesignMargin * scale);
    const int lineHeight = int(kDesignLineHeight * scale);
    QLabel* const lines[] = {ui.Label1, ui.Label2, ui.Label3, ui.Label4, ui.Label5, ui.Label6};
    int width = qRound(kDesignClientSize.width() * scale);
    for (const QLabel* line : lines)
        if (line == ui.Label1 || !line->isHidden())
            width = std::max(width, line->fontMetrics().horizontalAdvance(line->text()) + 2 * margin);
    int y = ui.Label1->y();
    int shown = 0;
    for (QLabel* line : lines) {
        if (line != ui.Label1 && line->isHidden()) continue;
        line->setGeometry(margin, y, width - 2 * margin, line->height());
        y += lineHeight;
        ++shown;
    }
    // The first line below the result fits above the button; each further one pushes it down.
    const int extra = std::max(0, shown - 2) * lineHeight;
    ui.Button1->move((width - ui.Button1->width()) / 2, buttonTop_ + extra);
    setFixedSize(width, qRound(kDesignClientSize.height() * scale) + extra);
}

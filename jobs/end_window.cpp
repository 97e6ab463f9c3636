#include "end_window.hpp"

#include "platform/qt/window_scaling.hpp"

namespace {

constexpr QSize kDesignClientSize(186, 93);
constexpr int kDesignLineHeight = 16;

} // namespace

TForm4::TForm4(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    rastek::scaleToScreen(this, kDesignClientSize);
    // The count lines show only when there are counts; the second lies where the button stands
    // until the window grows for it.
    ui.Label2->hide();
    ui.Label3->hide();
    connect(ui.Button1, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm4::showCounts(const QStringList& lines)
{
    ui.Label2->setText(lines.value(0));
    ui.Label3->setText(lines.value(1));
    ui.Label2->setVisible(!lines.value(0).isEmpty());
    ui.Label3->setVisible(!lines.value(1).isEmpty());
    if (lines.size() < 2) return;
    const int extra = int(kDesignLineHeight * rastek::designScale(this));
    setFixedSize(width(), height() + extra);
    ui.Button1->move(ui.Button1->pos() + QPoint(0, extra));
}

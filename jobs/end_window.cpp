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
    connect(ui.Button1, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm4::showCounts(const QStringList& lines)
{
    ui.Label2->setText(lines.value(0));
    ui.Label3->setText(lines.value(1));
    if (lines.size() < 2) return;
    const int extra = int(kDesignLineHeight * rastek::designScale(this));
    setFixedSize(width(), height() + extra);
    ui.Button1->move(ui.Button1->pos() + QPoint(0, extra));
}

#include "end_window.hpp"

#include "platform/qt/window_scaling.hpp"

TForm4::TForm4(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    rastek::scaleToScreen(this, {186, 93});
    connect(ui.Button1, &QPushButton::clicked, this, &QDialog::reject);
}

/*
 * Builds the dialog's widgets, then scales and places its window.
 */
#include "file_name_error_dialog.hpp"

#include "platform/qt/window_scaling.hpp"

TForm3::TForm3(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    rastek::scaleToScreen(this, {432, 278});
    move(316, 106);
}

/*
 * Sets up the dialog, scales it, then places it at an unscaled position.
 */
#include "status_window.hpp"

#include "platform/qt/window_scaling.hpp"

TForm2::TForm2(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    rastek::scaleToScreen(this, {320, 258});
    move(537, 89);
}

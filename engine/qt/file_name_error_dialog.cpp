/*
 * Asks for a replacement base name in a modal dialog, whose OK button closes it only once
 * something is typed.
 */
#include "file_name_error_dialog.hpp"

#include <QRegularExpressionValidator>

#include "platform/qt/window_scaling.hpp"

TForm3::TForm3(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    rastek::scaleToScreen(this, {432, 278});
    move(QPoint(316, 106) * rastek::designScale(this));
    ui.Edit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^/]*")), ui.Edit1));
    connect(ui.Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
}

void TForm3::Button1Click()
{
    if (!ui.Edit1->text().isEmpty()) accept();
}

QString TForm3::askNewBaseName(const QString& oldName, const QString& reason)
{
    ui.OldFileName->setText(oldName);
    ui.Label1->setText(reason);
    // Cleared before each run, because the text is returned however the dialog ends and an earlier
    // answer would pass for a new one.
    ui.Edit1->clear();
    ui.Edit1->setFocus();
    exec();
    return ui.Edit1->text();
}

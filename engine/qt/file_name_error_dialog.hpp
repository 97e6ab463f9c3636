#pragma once

#include <QDialog>
#include <QString>

#include "ui_TForm3.h"

// The File Name Error dialog: asks for a new base name when an output name is taken or too
// long. OK does nothing while Edit1 is empty; closing the dialog by its frame (or Esc) answers
// with whatever Edit1 holds, also nothing. Edit1 takes no "/", so a base stays a name in the
// output directory.
class TForm3 : public QDialog {
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);

    Ui::TForm3 ui;

    void Button1Click();
    // Shows `oldName` and `reason`, runs the dialog modally and returns the text of Edit1.
    QString askNewBaseName(const QString& oldName, const QString& reason);
};

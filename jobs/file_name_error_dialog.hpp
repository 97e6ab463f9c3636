#pragma once

#include <QDialog>

#include "ui_TForm3.h"

// The File Name Error dialog: asks for a new base name when an output name is taken or too
// long.
class TForm3 : public QDialog {
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);

    Ui::TForm3 ui;
};

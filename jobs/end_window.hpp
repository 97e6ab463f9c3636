#pragma once

#include <QDialog>

#include "ui_TForm4.h"

// The end window: tells whether the search was completed, stopped or failed.
class TForm4 : public QDialog {
    Q_OBJECT

public:
    explicit TForm4(QWidget* parent = nullptr);

    Ui::TForm4 ui;
};

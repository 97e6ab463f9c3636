#pragma once

#include <QDialog>

#include "ui_TForm2.h"

// The status window: counts, output name, the file being searched and its progress, with
// Cancel and Skip.
class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);

    Ui::TForm2 ui;
};

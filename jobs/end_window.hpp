#pragma once

#include <QDialog>
#include <QStringList>

#include "ui_TForm4.h"

// The end window: tells whether the search was completed, stopped or failed, and with the
// Options tab's PNG and copy switches how many images were found and written.
class TForm4 : public QDialog {
    Q_OBJECT

public:
    explicit TForm4(QWidget* parent = nullptr);

    Ui::TForm4 ui;

    // Up to two lines of counts below the result; the window grows for the second.
    void showCounts(const QStringList& lines);
};

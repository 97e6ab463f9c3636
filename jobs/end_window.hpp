#pragma once

#include <QDialog>
#include <QStringList>

#include "ui_TForm4.h"

// The end window: tells whether the search was completed, stopped or failed; with the Options
// tab's PNG and copy switches how many images were found and written; and what the search could
// not read or left out, and why.
class TForm4 : public QDialog {
    Q_OBJECT

public:
    explicit TForm4(QWidget* parent = nullptr);

    Ui::TForm4 ui;

    // Up to two lines of counts below the result (Label2, Label3).
    void showCounts(const QStringList& lines);
    // Up to three lines of notes below the counts (Label4 to Label6).
    void showNotes(const QStringList& lines);

private:
    // The shown lines one below the other with the button below them, and the window as wide as
    // its widest line needs.
    void arrange();

    int buttonTop_ = 0;  // with no more than one line below the result
};

#pragma once

#include <QDialog>

#include "putback/put_back.hpp"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// The window of "元のファイルへ書き戻す": first what a put-back of the chosen images would do
// (each image, its source and what changes, or why nothing can be written), answered with
// "書き戻す" or Cancel; then what it did.
class PutBackDialog : public QDialog {
    Q_OBJECT

public:
    explicit PutBackDialog(QWidget* parent = nullptr);

    // What a put-back would do (a dry run's result). "書き戻す" is offered when it would write.
    void showPlan(const rastek::putback::PutBackResult& plan);
    // What the put-back did; only OK is left.
    void showResult(const rastek::putback::PutBackResult& result);

    bool fitColours() const;

signals:
    // "色が足りなければパレットを作り直す" was switched: the plan is to be made again.
    void fitColoursToggled();

private:
    void fill(const rastek::putback::PutBackResult& result, bool done);

    QLabel* heading_;
    QTreeWidget* images_;
    QPlainTextEdit* notes_;
    QCheckBox* fitColours_;
    QPushButton* confirm_;
    QPushButton* close_;
};

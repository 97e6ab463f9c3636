#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "putback/put_back.hpp"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// A chosen image that its own check refused: the put-back of the others leaves it out. Without
// problems, it is held back with the others because the record is not to be trusted.
struct LeftOutImage {
    std::string file;    // the file chosen
    std::string source;  // where the record says it came from, when it says
    std::vector<rastek::putback::Problem> problems;
};

// What the put-back of the chosen images would do: `result` for those that can be put back,
// and those left out, with why. `untrusted`: the record names no file an image was taken out
// of, or bytes the search finds no such image in, for one of them: nothing is put back.
struct PutBackPlan {
    rastek::putback::PutBackResult result;
    std::vector<LeftOutImage> leftOut;
    bool untrusted = false;
};

// The window of "元のファイルへ書き戻す": first what a put-back of the chosen images would do
// (each image, its source and what changes, or why it can't be written), answered with
// "書き戻す" or Cancel; then what it did. Each row says its own image's state: one image that
// can't be put back leaves the others to be.
class PutBackDialog : public QDialog {
    Q_OBJECT

public:
    explicit PutBackDialog(QWidget* parent = nullptr);

    // What a put-back would do (a dry run's result). "書き戻す" is offered when it would write.
    void showPlan(const PutBackPlan& plan);
    // What the put-back did, and what it left out; only OK is left.
    void showResult(const PutBackPlan& done);

    bool fitColours() const;

signals:
    // "色が足りなければパレットを作り直す" was switched: the plan is to be made again.
    void fitColoursToggled();

private:
    void fill(const PutBackPlan& plan, bool done);

    QLabel* heading_;
    QTreeWidget* images_;
    QPlainTextEdit* notes_;
    QCheckBox* fitColours_;
    QPushButton* confirm_;
    QPushButton* close_;
};

#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace rastek {

// One open-file dialog shared by several browse buttons. Between uses it keeps its directory,
// its last file name and the position of its last chosen filter. The chosen file need not
// exist.
class OpenFileDialog {
public:
    explicit OpenFileDialog(QString title) : title_(std::move(title)) {}

    QString initialDirectory;

    // Runs the dialog modally with `filter`, pairs of description and patterns separated by
    // "|" ("Wave Files|*.wav|Mpeg Files|*.mpg;*.mp3"). With `executablesOnly` it lists only
    // files that may be run. Returns the chosen file, nothing when cancelled.
    std::optional<QString> run(QWidget* parent, const QString& filter, bool executablesOnly = false);

private:
    QString title_;
    QString lastFile_;
    int filterIndex_ = 0;
};

// "Wave Files|*.wav|Mpeg Files|*.mpg;*.mp3" as Qt's name filters
// ("Wave Files (*.wav)", "Mpeg Files (*.mpg *.mp3)").
QStringList nameFilters(const QString& filter);

} // namespace rastek

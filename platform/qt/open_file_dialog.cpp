/*
 * Asks for one file and remembers the answer for the next run of the same object: its name, its
 * directory and the chosen filter. A cancelled dialog returns an empty optional and leaves all
 * three as they were.
 */
#include "open_file_dialog.hpp"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace rastek {

// Takes description and pattern pairs: "Sounds|*.wav;*.mp3|All|*.*" gives "Sounds (*.wav *.mp3)"
// and "All (*)". A last description without patterns is dropped.
QStringList nameFilters(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        // "*.*" means every file, also one without a dot, as in the file lists.
        patterns.replaceInStrings(QRegularExpression(QStringLiteral("^\\*\\.\\*$")), QStringLiteral("*"));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' '));
    }
    return filters;
}

std::optional<QString> OpenFileDialog::run(QWidget* parent, const QString& filter,
                                           bool executablesOnly)
{
    // Qt's own dialog: the same on every desktop, and one that tests can answer.
    QFileDialog dialog(parent, title_, initialDirectory);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // AnyFile also accepts a typed name that does not exist, so the caller cannot take the file's
    // existence for granted.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (executablesOnly)
        dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    const QStringList filters = nameFilters(filter);
    dialog.setNameFilters(filters);
    // The index comes from an earlier run, whose filter may have had more entries.
    if (filterIndex_ < filters.size()) dialog.selectNameFilter(filters[filterIndex_]);
    if (!lastFile_.isEmpty()) dialog.selectFile(lastFile_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    lastFile_ = QFileInfo(chosen).fileName();
    initialDirectory = QFileInfo(chosen).absolutePath();
    // A filter that is not found gives -1, which becomes the first one.
    filterIndex_ = std::max<int>(0, int(filters.indexOf(dialog.selectedNameFilter())));
    return chosen;
}

} // namespace rastek

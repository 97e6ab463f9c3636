// "PNG で保存" in the preview window: the image shown written as `--png` writes it, and made the
// image's PNG in the record beside it, so that it can be put back.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

#include "decode/tim_file.hpp"
#include "decode/tim_png.hpp"
#include "engine/output_file.hpp"
#include "output/preview_window.hpp"
#include "platform/qt/message_box.hpp"
#include "putback/saved_png.hpp"

namespace {

using rastek::decode::PngOutcome;
using rastek::decode::PngStatus;
using PngWriter = std::function<PngOutcome(const std::string& path)>;

// At most this many temporary names are tried before a save gives up.
constexpr int kTemporaryNames = 100;

std::string toBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

bool failed(const PngOutcome& outcome)
{
    errno = outcome.error;
    return false;
}

// Writes the PNG file under a temporary name beside `path` (one that a run after a kill removes),
// then renames it over `path`: the file is replaced whole or not at all.
bool writeReplacing(const std::string& path, const PngWriter& write)
{
    const auto slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Numbered far from those of the images' own temporary files; a name taken is passed over.
    static std::uint64_t counter = 1'000'000'000;
    for (int attempt = 0; attempt < kTemporaryNames; ++attempt) {
        const std::string temporary = directory + rastek::temporaryName(long(::getpid()), ++counter);
        const PngOutcome outcome = write(temporary);
        if (outcome.status == PngStatus::Exists) continue;
        if (outcome.status != PngStatus::Written) return failed(outcome);
        if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    errno = EEXIST;
    return false;
}

} // namespace

// Saves the image shown (its colour table, at 1×) as `--png` writes it. The dialog asks before it
// replaces a file; the file is replaced whole or not at all.
void TForm5::Button1Click()
{
    if (ui.Picture->picture().isNull() || shows_ == SourceState::Picture::Png) return;
    QFileDialog dialog(this, QStringLiteral("PNG で保存"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("PNG Files (*.png *.PNG)")});
    dialog.setDefaultSuffix(QStringLiteral("PNG"));
    const QString suggested = QFile::decodeName(QByteArray::fromStdString(
        rastek::decode::pngNameFor(toBytes(currentFile()))));
    dialog.setDirectory(QFileInfo(suggested).absolutePath());
    dialog.selectFile(QFileInfo(suggested).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    const auto table = std::uint32_t(std::max(0, ui.ClutBox->currentIndex()));
    if (!savePng(path, table)) {
        rastek::showMessage(QStringLiteral("%1 に書き込めません").arg(path), this);
        return;
    }
    // An image found inside a file has no record; one drawn in another image's table can't be
    // put back from its PNG.
    if (foundImage_ || showsTableOfAnother()) return;
    recordSavedPng(path, table);
    showSourceState();
}

bool TForm5::savePng(const QString& path, std::uint32_t table)
{
    const PngWriter write = [&](const std::string& to) -> PngOutcome {
        if (shows_ == SourceState::Picture::Source) {
            const rastek::decode::LayoutResult described = rastek::decode::describeTim(held_);
            if (!described.layout) return {PngStatus::CannotRead, EINVAL};
            return rastek::decode::writeTimPng(held_, *described.layout, table, to);
        }
        rastek::decode::TimFile file = foundImage_ ? rastek::decode::TimFile(toBytes(currentFile()), *foundImage_)
                                                   : rastek::decode::TimFile(toBytes(currentFile()));
        if (file.openError()) return {PngStatus::CannotRead, file.openError()};
        if (!file.layout().layout) return {PngStatus::CannotRead, EINVAL};
        if (showsTableOfAnother()) {
            const std::optional<std::vector<rastek::decode::Rgba>> colours = chosenColours();
            if (!colours) return {PngStatus::CannotRead, EIO};
            return rastek::decode::writeTimPng(file, *colours, to);
        }
        return rastek::decode::writeTimPng(file, table, to);
    };
    // A file that is there was confirmed in the dialog; one that came meanwhile is not replaced.
    if (QFileInfo::exists(path)) return writeReplacing(toBytes(path), write);
    const PngOutcome outcome = write(toBytes(path));
    return outcome.status == PngStatus::Written || failed(outcome);
}

// Only a PNG beside its TIM file can be recorded: the record names files of its own directory.
void TForm5::recordSavedPng(const QString& path, std::uint32_t table)
{
    using Kind = SourceState::Kind;
    const QFileInfo saved(path), tim(currentFile());
    const QString record = tim.dir().filePath(QString::fromLatin1(rastek::putback::kRecordFileName));
    if (saved.absoluteDir().canonicalPath() != tim.absoluteDir().canonicalPath()) {
        if (state_.kind != Kind::Unrecorded && state_.kind != Kind::NotInRecord)
            rastek::showMessage(QStringLiteral("%1 を保存しました。\n記録 (%2) のあるフォルダの外なので、\n"
                                               "この PNG からは書き戻せません")
                                    .arg(path, record),
                                this);
        return;
    }
    using rastek::putback::SavedPngRecord;
    const SavedPngRecord outcome = rastek::putback::recordSavedPng(
        toBytes(tim.absolutePath()), toBytes(tim.fileName()), toBytes(saved.fileName()), table);
    const int error = errno;
    switch (outcome) {
    case SavedPngRecord::Recorded:
    case SavedPngRecord::NotRecorded: return;
    case SavedPngRecord::TimEdited:
        rastek::showMessage(QStringLiteral("%1 を保存しました。\n%2 が取り出したときと違うので、\n"
                                           "この PNG は記録に加えていません (この PNG からは書き戻せません)")
                                .arg(path, tim.fileName()),
                            this);
        return;
    case SavedPngRecord::NameTaken:
        rastek::showMessage(QStringLiteral("%1 を保存しました。\n記録のほかの画像のファイルと同じ名前なので、\n"
                                           "記録に加えていません (この PNG からは書き戻せません)")
                                .arg(path),
                            this);
        return;
    case SavedPngRecord::Failed:
        rastek::showMessage(QStringLiteral("%1 に書き込めません : %2")
                                .arg(record, QString::fromLocal8Bit(std::strerror(error))),
                            this);
        return;
    }
}

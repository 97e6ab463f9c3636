// "PNG で書き出す" in the output tab's pop-up menu and in the thumbnail sheet: NAME.PNG written
// beside each chosen TIM file on every core, as a search with "PNG も書き出す" writes it, and
// made the image's PNG in the record of an output directory that keeps one.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cstring>
#include <map>

#include "app/tform1.hpp"
#include "decode/png_batch.hpp"
#include "decode/tim_file.hpp"
#include "output/put_back_texts.hpp"
#include "platform/qt/message_box.hpp"
#include "putback/saved_png.hpp"

namespace {

using Kind = rastek::decode::BesideOutcome::Kind;

const QString kNoTimChosen = QStringLiteral("PNG を書き出す .TIM ファイルを選んでください");
// A message names this many files of a kind, and counts the others.
constexpr qsizetype kNamesShown = 10;

std::string toBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString fromBytes(const std::string& text)
{
    return QFile::decodeName(QByteArray::fromStdString(text));
}

QString fileNameOf(const std::string& path)
{
    return QFileInfo(fromBytes(path)).fileName();
}

// What became of the PNG files of one writing, for its message.
struct PngTally {
    int written = 0;
    QStringList existing;   // TIM files whose PNG file was there already
    QStringList noPicture;  // with the reason
    QStringList failed;     // PNG files that could not be written, with the reason
    int notTried = 0;       // after a failure
    QStringList unrecorded; // PNG files the record does not take, with the reason
    // The PNG files written, by directory, to be added to its record.
    std::map<QString, std::vector<rastek::putback::SavedPng>> toRecord;

    void count(const rastek::decode::BesideOutcome& png, const QString& timPath)
    {
        const QString tim = QFileInfo(timPath).fileName();
        switch (png.kind) {
        case Kind::Written:
            ++written;
            toRecord[QFileInfo(timPath).absolutePath()].push_back({toBytes(tim), toBytes(fileNameOf(png.pngPath)), 0});
            return;
        case Kind::Exists: existing << tim; return;
        case Kind::NoPicture:
            noPicture << tim + QStringLiteral(" : ") +
                             notShownText(rastek::decode::whyNotShown(rastek::decode::TimFile(toBytes(timPath))));
            return;
        case Kind::CannotRead:
            noPicture << tim + QStringLiteral(" : ") + notShownText({rastek::decode::NotShown::Kind::CannotRead, png.error});
            return;
        case Kind::Failed:
            failed << fromBytes(png.pngPath) + QStringLiteral(" : ") + QString::fromLocal8Bit(std::strerror(png.error));
            return;
        }
    }

    void record()
    {
        using Outcome = rastek::putback::SavedPngRecord;
        for (const auto& [directory, pngs] : toRecord) {
            const std::vector<rastek::putback::SavedPngOutcome> outcomes =
                rastek::putback::recordSavedPngs(toBytes(directory), pngs);
            for (std::size_t i = 0; i < pngs.size(); ++i) {
                const QString png = fromBytes(pngs[i].pngName);
                switch (outcomes[i].record) {
                case Outcome::Recorded:
                case Outcome::NotRecorded: break;
                case Outcome::TimEdited: unrecorded << png + QStringLiteral(" : TIM が取り出したときと違う"); break;
                case Outcome::NameTaken: unrecorded << png + QStringLiteral(" : 記録のほかの画像と同じ名前"); break;
                case Outcome::Failed:
                    unrecorded << png + QStringLiteral(" : 記録に書き込めません : ") +
                                      QString::fromLocal8Bit(std::strerror(outcomes[i].error));
                    break;
                }
            }
        }
    }

    QString message() const
    {
        QStringList lines{QStringLiteral("PNG ファイルを %1 個書き出しました").arg(written)};
        const auto add = [&lines](const QString& heading, const QStringList& names) {
            if (names.isEmpty()) return;
            lines << heading.arg(names.size());
            for (const QString& name : names.mid(0, kNamesShown)) lines << QStringLiteral("    ") + name;
            if (names.size() > kNamesShown) lines << QStringLiteral("    ほか %1 個").arg(names.size() - kNamesShown);
        };
        add(QStringLiteral("PNG ファイルがすでにあるので書かなかった画像 : %1 個"), existing);
        add(QStringLiteral("PNG にできない画像 : %1 個"), noPicture);
        add(QStringLiteral("書き出せなかった PNG ファイル : %1 個"), failed);
        if (notTried > 0) lines << QStringLiteral("そのため残りの %1 個は書き出していません").arg(notTried);
        add(QStringLiteral("記録に加えなかった PNG ファイル (書き戻しには使えません) : %1 個"), unrecorded);
        return lines.join(u'\n');
    }
};

} // namespace

void TForm1::WritePng1Click()
{
    WritePngFiles(SelectedOutputFiles(isTimFileName));
}

// The windows wait meanwhile; a PNG file that can't be written (a full disk) ends the writing,
// since every one after it would fail alike.
void TForm1::WritePngFiles(const QStringList& timPaths, QWidget* asker)
{
    QWidget* over = asker ? asker : this;
    if (timPaths.isEmpty()) {
        rastek::showMessage(kNoTimChosen, over);
        return;
    }
    PngTally tally;
    {
        setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto back = qScopeGuard([this] {
            QApplication::restoreOverrideCursor();
            setEnabled(true);
        });
        const std::unique_ptr<rastek::WorkPool> pool = rastek::makeWorkPool(WorkThreads());
        rastek::decode::PngBatch batch(pool.get(), [] { QCoreApplication::processEvents(); });
        qsizetype added = 0;
        for (; added < timPaths.size() && tally.failed.isEmpty(); ++added) {
            const QString path = timPaths[added];
            batch.add(toBytes(path), [&tally, path](const rastek::decode::BesideOutcome* png) {
                tally.count(*png, path);
                return true;
            });
        }
        batch.finish();
        tally.notTried = int(timPaths.size() - added);
        tally.record();
    }
    ui.FileListBox2->refresh();
    rastek::showMessage(tally.message(), over);
}

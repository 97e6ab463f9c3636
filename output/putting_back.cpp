// "元のファイルへ書き戻す" and "書き戻しを取り消す" in the output tab's pop-up menu: edited TIM and
// PNG files put back into the files they were taken from, after a look at what would change,
// and the last put-back of their sources taken back.
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QScopeGuard>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "app/tform1.hpp"
#include "output/preview_window.hpp"
#include "output/put_back_dialog.hpp"
#include "output/put_back_texts.hpp"
#include "output/put_back_progress.hpp"
#include "platform/qt/file_list_box.hpp"
#include "platform/qt/message_box.hpp"
#include "platform/qt/unbroken_words.hpp"
#include "putback/put_back.hpp"
#include "putback/undo_put_back.hpp"

namespace {

const QString kNoImageChosen = QStringLiteral("書き戻す .TIM / .PNG ファイルを選んでください");
const QString kNoRecord = QStringLiteral("選んだ画像の記録がありません (rastek-record.jsonl)");

std::string toBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString fromBytes(const std::string& text)
{
    return QFile::decodeName(QByteArray::fromStdString(text));
}

// Put-backs of the chosen files with the switches of the dialog, under one progress window;
// the main window waits meanwhile.
class PutBackRun {
public:
    explicit PutBackRun(TForm1& form) : form_(form), progress_(&form) { form_.setEnabled(false); }
    ~PutBackRun() { form_.setEnabled(true); }
    PutBackRun(const PutBackRun&) = delete;
    PutBackRun& operator=(const PutBackRun&) = delete;

    rastek::putback::PutBackResult run(const QStringList& files, bool dryRun, bool fitColours,
                                       const rastek::putback::Record* record = nullptr)
    {
        rastek::putback::PutBackRequest request;
        for (const QString& file : files) request.files.push_back(toBytes(file));
        request.dryRun = dryRun;
        request.fitColours = fitColours;
        request.knownRecord = record;
        return rastek::putback::putBack(request, progress_);
    }

private:
    TForm1& form_;
    PutBackProgress progress_;
};

// The record of the directory that the chosen files lie in (the output tab lists one).
std::optional<rastek::putback::Record> recordBeside(const QStringList& files)
{
    if (files.isEmpty()) return std::nullopt;
    const QDir directory = QFileInfo(files.constFirst()).dir();
    return rastek::putback::readRecord(toBytes(directory.filePath(QString::fromLatin1(rastek::putback::kRecordFileName))));
}

// The line of the record that names the chosen file.
std::optional<std::size_t> lineOf(const rastek::putback::Record* record, const QString& file)
{
    return record ? rastek::putback::findImage(*record, toBytes(QFileInfo(file).fileName())) : std::nullopt;
}

bool isUntrusted(const rastek::putback::Problem& problem)
{
    return problem.about == rastek::putback::Problem::About::Untrusted;
}

// Each chosen file checked on its own, so that each says its own state, then those that can be
// put back checked together (two of them may write the same bytes). A record that names no
// file an image was taken out of, or bytes the search finds no such image in, is not trusted
// for any of them: nothing is put back. Nothing when cancelled.
std::optional<PutBackPlan> planPutBack(TForm1& form, const QStringList& files, bool fitColours, QStringList& sound)
{
    using rastek::putback::PutBackStatus;
    const std::optional<rastek::putback::Record> record = recordBeside(files);
    const rastek::putback::Record* known = record ? &*record : nullptr;
    PutBackRun run(form);
    PutBackPlan plan;
    std::set<std::size_t> leftOutLines;  // each image once, whichever of its files was chosen
    sound.clear();
    for (const QString& file : files) {
        rastek::putback::PutBackResult alone = run.run({file}, true, fitColours, known);
        if (alone.status == PutBackStatus::Cancelled) return std::nullopt;
        if (alone.status == PutBackStatus::Done) {
            sound << file;
            continue;
        }
        const auto line = lineOf(known, file);
        if (line && !leftOutLines.insert(*line).second) continue;
        plan.untrusted = plan.untrusted || std::any_of(alone.problems.begin(), alone.problems.end(), isUntrusted);
        plan.leftOut.push_back({toBytes(file), line ? known->images[*line].source.path : std::string(),
                                std::move(alone.problems)});
    }
    if (plan.untrusted) {
        for (const QString& file : std::exchange(sound, {})) {
            const auto line = lineOf(known, file);
            plan.leftOut.push_back({toBytes(file), line ? known->images[*line].source.path : std::string(), {}});
        }
        plan.result.status = PutBackStatus::Refused;
        return plan;
    }
    if (sound.isEmpty()) {
        plan.result.status = PutBackStatus::Done;
        return plan;
    }
    plan.result = run.run(sound, true, fitColours, known);
    if (plan.result.status == PutBackStatus::Cancelled) return std::nullopt;
    return plan;
}

// The sources of the images, each once, in the order of the images; the images without a
// record line go to `unrecorded`.
QStringList sourcesOf(const QStringList& files, QStringList& unrecorded)
{
    QStringList sources;
    std::map<QString, std::optional<rastek::putback::Record>> records;  // by directory
    for (const QString& file : files) {
        const QFileInfo info(file);
        auto [place, isNew] = records.try_emplace(info.dir().path());
        if (isNew)
            place->second = rastek::putback::readRecord(
                toBytes(info.dir().filePath(QString::fromLatin1(rastek::putback::kRecordFileName))));
        const std::optional<rastek::putback::Record>& record = place->second;
        const auto index = record ? rastek::putback::findImage(*record, toBytes(info.fileName())) : std::nullopt;
        if (!index) {
            unrecorded << info.fileName();
            continue;
        }
        const QString source = fromBytes(record->images[*index].source.path);
        if (!sources.contains(source)) sources << source;
    }
    return sources;
}

QString undoLine(const rastek::putback::UndoResult& last)
{
    return QStringLiteral("%1\n    %2 の書き戻し (%3 か所)")
        .arg(fromBytes(last.source), fromBytes(last.when))
        .arg(last.regions);
}

} // namespace

bool TForm1::isPutBackFileName(const QString& name)
{
    return isTimFileName(name) || name.endsWith(QStringLiteral(".PNG"), Qt::CaseInsensitive);
}

QStringList TForm1::SelectedImageFiles() const
{
    return SelectedOutputFiles(isPutBackFileName);
}

void TForm1::PutBack1Click()
{
    PutBackFiles(SelectedImageFiles());
}

// A dry run first: the dialog lists what would change, or why an image can't be written; the
// put-back itself checks again everything it writes. The images that can't be put back are left
// out, and the dialog says which and why.
void TForm1::PutBackFiles(const QStringList& files, QWidget* asker)
{
    QWidget* over = asker ? asker : this;
    if (files.isEmpty()) {
        rastek::showMessage(kNoImageChosen, over);
        return;
    }
    PutBackDialog dialog(over);
    QStringList sound;
    std::vector<LeftOutImage> leftOut;
    const auto plan = [&] {
        std::optional<PutBackPlan> planned = planPutBack(*this, files, dialog.fitColours(), sound);
        if (!planned) return false;
        leftOut = planned->leftOut;
        dialog.showPlan(*planned);
        return true;
    };
    if (!plan()) return;
    connect(&dialog, &PutBackDialog::fitColoursToggled, this, plan);
    if (dialog.exec() != QDialog::Accepted) return;

    PutBackPlan done;
    {
        PutBackRun run(*this);
        const std::optional<rastek::putback::Record> record = recordBeside(sound);
        done.result = run.run(sound, false, dialog.fitColours(), record ? &*record : nullptr);
    }
    done.leftOut = std::move(leftOut);
    ui.FileListBox2->reread();
    if (preview_) preview_->showSourceState();
    PutBackDialog report(over);
    report.showResult(done);
    report.exec();
}

// Says what it will take back before it does, and clearly when there is nothing to take back.
void TForm1::UndoPutBack1Click()
{
    const QStringList files = SelectedImageFiles();
    if (files.isEmpty()) {
        rastek::showMessage(kNoImageChosen, this);
        return;
    }
    QStringList unrecorded;
    const QStringList sources = sourcesOf(files, unrecorded);
    if (sources.isEmpty()) {
        rastek::showMessage(kNoRecord, this);
        return;
    }
    QStringList toUndo, nothing;
    QStringList asked;
    for (const QString& source : sources) {
        const auto last = rastek::putback::lastPutBackOf(toBytes(source));
        if (last.status == rastek::putback::UndoResult::Status::Done) {
            toUndo << source;
            asked << undoLine(last);
        } else {
            nothing << source + QStringLiteral(" : ") + reasonText(last.why, last.reason);
        }
    }
    if (toUndo.isEmpty()) {
        rastek::showMessage(QStringLiteral("取り消す書き戻しはありません\n") + nothing.join(u'\n'), this);
        return;
    }
    QString question = QStringLiteral("次の書き戻しを取り消します。よろしいですか?\n") + asked.join(u'\n');
    if (!nothing.isEmpty()) question += QStringLiteral("\n取り消すものがないファイル :\n") + nothing.join(u'\n');
    if (QMessageBox::question(this, rastek::kApplicationTitle, rastek::withUnbrokenWords(question)) != QMessageBox::Yes)
        return;

    QStringList lines;
    for (const QString& source : toUndo) {
        const auto undone = rastek::putback::undoLastPutBack(toBytes(source));
        using Status = rastek::putback::UndoResult::Status;
        QString line = undone.status == Status::Done ? QStringLiteral("取り消しました : %1 (%2 の書き戻し)")
                                                           .arg(source, fromBytes(undone.when))
                                                     : QStringLiteral("取り消せません : %1 : %2")
                                                           .arg(source, reasonText(undone.why, undone.reason));
        if (undone.status == Status::Done && undone.putBacksLeft > 0)
            line += QStringLiteral("\n    その前の書き戻しがあと %1 回分取り消せます").arg(undone.putBacksLeft);
        for (std::size_t i = 0; i < undone.notes.size(); ++i)
            line += u'\n' + reasonText(i < undone.noteWhys.size() ? undone.noteWhys[i] : rastek::putback::Reason{},
                                        undone.notes[i]);
        lines << line;
    }
    ui.FileListBox2->reread();
    if (preview_) preview_->showSourceState();
    rastek::showMessage(lines.join(u'\n'), this);
}

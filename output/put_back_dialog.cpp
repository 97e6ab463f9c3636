/*
 * Shows what a put-back would do, or what it did, as a heading, a list of images and notes.
 * showPlan and showResult both go through fill and differ in the `done` flag, which turns the
 * texts from what will be written to what was written. The same PutBackPlan feeds all three parts,
 * so they agree with each other. The buttons only accept or reject the dialog; no file is written
 * here.
 */
#include "put_back_dialog.hpp"

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "output/put_back_texts.hpp"
#include "platform/qt/help_viewer.hpp"
#include "platform/qt/message_box.hpp"
#include "platform/qt/unbroken_words.hpp"

namespace {

using rastek::putback::ImageResult;
using rastek::putback::PutBackResult;
using rastek::putback::PutBackStatus;

constexpr int kHelpTopic = 58;

// Paths are kept as the file system's bytes and are decoded only for display; the sorting in fill
// works on the bytes.
QString fromBytes(const std::string& text)
{
    return QFile::decodeName(QByteArray::fromStdString(text));
}

// "123 バイト, 2 セクタ" of one image or source.
QString changeText(std::uint64_t bytes, std::uint64_t sectors)
{
    return QStringLiteral("%1 バイト, %2 セクタ").arg(bytes).arg(sectors);
}

// In a plan, Written means that the image would be written; `done` only chooses the tense. An
// image that goes back to how it was extracted gets words of its own, though it is written like
// the others.
QString imageChange(const ImageResult& image, bool done)
{
    switch (image.kind) {
    case ImageResult::Kind::Written:
        if (image.restores)
            return (done ? QStringLiteral("取り出したときに戻した : ") : QStringLiteral("取り出したときに戻す : ")) +
                   changeText(image.changedBytes, image.sectors);
        return (done ? QStringLiteral("書き換えた : ") : QStringLiteral("書き換える : ")) +
               changeText(image.changedBytes, image.sectors);
    case ImageResult::Kind::Unchanged:
        return image.keepsPutBack ? QStringLiteral("変更なし (元のファイルは前の書き戻しのまま)") : QStringLiteral("変更なし");
    case ImageResult::Kind::InPlace: return QStringLiteral("書き戻し済み");
    }
    return {};
}

std::uint64_t imagesToWrite(const PutBackResult& result)
{
    std::uint64_t count = 0;
    // The comparison adds 1 for each image to be written, so Unchanged and InPlace don't count. Of
    // three images with one Unchanged, the heading says 2.
    for (const ImageResult& image : result.images) count += image.kind == ImageResult::Kind::Written;
    return count;
}

QString headingOf(const PutBackPlan& plan, bool done)
{
    // The order of the tests matters: the first that holds gives the heading, from the whole plan
    // down to the single images. The number of images left out is added only where others are
    // written, as the headings for no writes speak for the whole put-back.
    const PutBackResult& result = plan.result;
    const std::uint64_t writes = imagesToWrite(result);
    const QString leftOut = plan.leftOut.empty()
                                ? QString()
                                : QStringLiteral(" (書き戻せない %1 個は除きます)").arg(plan.leftOut.size());
    // Tested before the status, because a record that doesn't fit its source stops every image,
    // whatever the result says.
    if (plan.untrusted) return QStringLiteral("記録が元のファイルと合わないので、どれも書き戻しません (何も書き込んでいません)");
    switch (result.status) {
    case PutBackStatus::Done:
        // Comes before the two headings for nothing to do: with images left out, it would be wrong
        // to say that all are the same as their source.
        if (writes == 0 && !plan.leftOut.empty()) return QStringLiteral("書き戻せません (何も書き込んでいません)");
        // One image that keeps an earlier put-back is enough for this text, since the next one
        // claims that all equal their source.
        if (writes == 0 && std::any_of(result.images.begin(), result.images.end(),
                                       [](const ImageResult& image) { return image.keepsPutBack; }))
            return QStringLiteral("書き戻す画像はありません (元のファイルにある前の書き戻しはそのままにします)");
        if (writes == 0) return QStringLiteral("書き戻す画像はありません (どれも元のファイルと同じです)");
        if (!done)
            return QStringLiteral("%1 個の画像を元のファイルへ書き戻します。よろしいですか?").arg(writes) + leftOut;
        return QStringLiteral("%1 個の画像を書き戻しました。「書き戻しを取り消す」で元に戻せます").arg(writes) + leftOut;
    case PutBackStatus::Refused: return QStringLiteral("書き戻せません (何も書き込んでいません)");
    case PutBackStatus::UndoFailed:
        return QStringLiteral("取り消し用のファイルを書けません (何も書き込んでいません)");
    case PutBackStatus::WriteFailed: return QStringLiteral("書き込みに失敗しました");
    case PutBackStatus::Cancelled: return QStringLiteral("中止しました (何も書き込んでいません)");
    }
    return {};
}

// The problems first (of the images left out, then of the others), then the notes and warnings,
// then each source written with its undo file.
QString notesOf(const PutBackPlan& plan, bool done)
{
    const PutBackResult& result = plan.result;
    QStringList lines;
    for (const LeftOutImage& image : plan.leftOut)
        for (const auto& problem : image.problems)
            lines << problemLine(problem);
    for (const auto& problem : result.problems) lines << problemLine(problem);
    for (const auto& left : result.leftOut) lines << problemLine(left);
    for (const auto& note : result.notes) lines << problemLine(note);
    if (result.withoutFiles > 0)
        lines << QStringLiteral("TIM も PNG もない画像 %1 個は飛ばしました").arg(result.withoutFiles);
    for (const auto& source : result.sources) {
        // After a put-back only the sources really written are listed, so one that failed isn't
        // reported as changed.
        if (done && !source.written) continue;
        // Before it, a source counts when at least one byte would change.
        if (!done && source.changedBytes == 0) continue;
        // arg() works on the last text alone, before the parts are joined, so a "%1" in a source's
        // path isn't taken for a place to fill.
        lines << fromBytes(source.source) + QStringLiteral(" : ") + changeText(source.changedBytes, source.sectors) +
                     (done ? QStringLiteral(" 書き換えた (取り消し用 : %1)") : QStringLiteral(" 書き換える (取り消し用 : %1)"))
                         .arg(fromBytes(source.undoFile));
    }
    return lines.join(u'\n');
}

} // namespace

PutBackDialog::PutBackDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PutBackDialog"));
    setWindowTitle(QStringLiteral("元のファイルへ書き戻す"));
    setProperty("helpContext", kHelpTopic);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("Heading"));
    heading_->setWordWrap(true);
    images_ = new QTreeWidget(this);
    images_->setObjectName(QStringLiteral("Images"));
    images_->setRootIsDecorated(false);
    images_->setHeaderLabels({QStringLiteral("画像"), QStringLiteral("元のファイル"), QStringLiteral("変更")});
    images_->header()->setStretchLastSection(true);
    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName(QStringLiteral("Notes"));
    notes_->setReadOnly(true);
    // The notes stay low and scroll; the list, with the only stretch in the layout, takes the
    // height that a larger window adds.
    notes_->setMaximumHeight(110);
    fitColours_ = new QCheckBox(QStringLiteral("色が足りなければパレットを作り直す"), this);
    fitColours_->setObjectName(QStringLiteral("FitColours"));
    fitColours_->setToolTip(QStringLiteral("PNG の色がパレットにないとき、絵に合わせたパレットに置き換えます"));
    confirm_ = new QPushButton(QStringLiteral("書き戻す"), this);
    confirm_->setObjectName(QStringLiteral("Confirm"));
    close_ = new QPushButton(QStringLiteral("Cancel"), this);
    close_->setObjectName(QStringLiteral("Close"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fitColours_);
    buttons->addStretch();
    buttons->addWidget(confirm_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(images_, 1);
    layout->addWidget(notes_);
    layout->addLayout(buttons);
    resize(620, 380);

    connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(fitColours_, &QCheckBox::toggled, this, &PutBackDialog::fitColoursToggled);
    rastek::installWhatsThisHelp(this);
}

bool PutBackDialog::fitColours() const
{
    return fitColours_->isChecked();
}

void PutBackDialog::showPlan(const PutBackPlan& plan)
{
    fill(plan, false);
    // Both are needed: a plan that is Done may have no image to write, and then there is nothing
    // to confirm.
    const bool writes = plan.result.status == PutBackStatus::Done && imagesToWrite(plan.result) > 0;
    confirm_->setEnabled(writes);
    confirm_->setDefault(writes);
    // With nothing to write there is nothing to cancel, so the button only closes.
    close_->setText(writes ? QStringLiteral("Cancel") : QStringLiteral("Close"));
}

// Turns the dialog into a report with one button. It belongs after showPlan, which doesn't bring
// the hidden controls back.
void PutBackDialog::showResult(const PutBackPlan& done)
{
    fill(done, true);
    fitColours_->hide();
    confirm_->hide();
    close_->setText(QStringLiteral("OK"));
    close_->setDefault(true);
}

void PutBackDialog::fill(const PutBackPlan& plan, bool done)
{
    heading_->setText(rastek::withUnbrokenWords(headingOf(plan, done)));
    // The list is built anew each time, so that fill can run again on the same dialog, as it does
    // for a plan and then its result.
    images_->clear();
    // By file name, as the output tab lists them, whatever order the put-back took them in.
    struct Row {
        std::string file, source;
        QString change;
    };
    std::vector<Row> rows;
    for (const ImageResult& image : plan.result.images) rows.push_back({image.file, image.source, imageChange(image, done)});
    // An image left out without a problem of its own is one that the record doesn't fit. Otherwise
    // the row gives the first problem only; the notes list them all.
    for (const LeftOutImage& image : plan.leftOut)
        rows.push_back({image.file, image.source,
                        image.problems.empty() ? QStringLiteral("書き戻さない : 記録が元のファイルと合いません")
                                               : QStringLiteral("書き戻せない : ") + reasonText(image.problems.front())});
    // These come as bare problems without a source, so the subject stands in the file column and
    // the source stays empty.
    for (const rastek::putback::Problem& left : plan.result.leftOut)
        rows.push_back({left.subject, {}, QStringLiteral("書き戻せない : ") + reasonText(left)});
    // Stable, so rows with the same file keep the order they were added in: the result's images,
    // then those the plan leaves out, then the result's problems.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.file < b.file; });
    for (const Row& row : rows) {
        // Giving the tree as parent adds the row and makes the tree its owner, so clear() deletes
        // it. The row shows the bare file name; the tooltip has the full path.
        auto* item = new QTreeWidgetItem(images_, {QFileInfo(fromBytes(row.file)).fileName(), fromBytes(row.source), row.change});
        item->setToolTip(0, fromBytes(row.file));
        item->setToolTip(1, fromBytes(row.source));
        item->setToolTip(2, rastek::withUnbrokenWords(row.change));
    }
    // The image and its source in full; a long path can be scrolled to.
    images_->resizeColumnToContents(0);
    images_->resizeColumnToContents(1);
    notes_->setPlainText(rastek::withUnbrokenWords(notesOf(plan, done)));
    // Without notes the box is hidden and leaves its room to the list. It is set on each call, so
    // notes that come later show it again.
    notes_->setVisible(!notes_->toPlainText().isEmpty());
}

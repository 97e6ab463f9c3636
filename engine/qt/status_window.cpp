#include "status_window.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <utility>

#include "engine/damage_notice.hpp"
#include "engine/input_notices.hpp"
#include "engine/engine_run.hpp"
#include "file_name_error_dialog.hpp"
#include "platform/qt/directory_list_box.hpp"
#include "platform/qt/media_commands.hpp"
#include "platform/qt/message_box.hpp"
#include "platform/qt/window_scaling.hpp"

bool skipRequest = false;

namespace {

// The height of the line that the found count takes, in design pixels.
constexpr int kFoundCountLineHeight = 18;

// The engine runs on this thread, so a label is redrawn at once rather than when the event
// loop next gets to it.
void showAtOnce(QLabel* label, const QString& text)
{
    label->setText(text);
    label->repaint();
}

} // namespace

TForm2::TForm2(QWidget* parent, QObject* signalWindow, SkipExtensionSource skipExtensions)
    : QDialog(parent), signalWindow_(signalWindow), skipExtensions_(std::move(skipExtensions))
{
    ui.setupUi(this);
    rastek::scaleToScreen(this, {320, 258});
    move(QPoint(537, 89) * rastek::designScale(this));
    ui.Button1->setAutoDefault(false);
    ui.Button2->setAutoDefault(false);
    connect(ui.Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(ui.Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

int TForm2::rastekpr(const QString& inputPattern, const QString& outputBase,
                     const QString& dirPattern, std::int32_t& totalCount,
                     rastek::ExtractFlags flags, std::uint64_t skipBytes,
                     std::int32_t startLevel, const QString& signalFile)
{
    startDirectory_ = QDir::currentPath();
    rastek::Engine engine(*this);
    engine.shareSearchedFiles(searchedFiles_);
    engine.setSectorReading(sectorReading_);
    engine.setContainerOptions(containerOptions_);
    engine.setRecognition(recognition_);
    engine.setClutless(clutless_);
    if (sink_) engine.useImageSink(*sink_);
    engine.setOutputOptions(outputOptions_);
    const rastek::RunResult result =
        engine.rastekpr(inputPattern.toStdString(), outputBase.toStdString(), dirPattern.toStdString(),
                        totalCount, flags, skipBytes, startLevel, signalFile.toStdString());
    searchTally_ += engine.tally();
    return int(result);
}

void TForm2::setOutputOptions(const rastek::OutputOptions& options)
{
    outputOptions_ = options;
    if (options.unique) makeRoomForFoundCount();
    ui.Fdcount->setVisible(options.unique != nullptr);
    showFoundCount();
}

// The lines below the first one move down by one line, and the window grows by as much.
void TForm2::makeRoomForFoundCount()
{
    if (std::exchange(foundCountLine_, true)) return;
    const int line = qRound(kFoundCountLineHeight * rastek::designScale(this));
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (control->y() > ui.Abcount->y() && control != ui.Fdcount) control->move(control->pos() + QPoint(0, line));
    setFixedSize(width(), height() + line);
}

void TForm2::Button1Click()
{
    close();
}

void TForm2::Button2Click()
{
    skipRequest = true;
}

void TForm2::PlayEngineSignal(rastek::ExtractFlags flags, const QString& signalFile)
{
    if (!(flags & rastek::OPTESS) || !QFileInfo(signalFile).isFile()) return;
    rastek::playUnderAlias(QStringLiteral("pf"), signalFile, signalWindow_);
}

void TForm2::showTotalCount(std::int64_t count)
{
    written_ = count;
    showAtOnce(ui.Abcount, QString::number(count));
    if (outputOptions_.unique) showFoundCount();
}

void TForm2::showCopyCount(std::int64_t count)
{
    copies_ = count;
    showFoundCount();
}

void TForm2::showFoundCount()
{
    showAtOnce(ui.Fdcount, QStringLiteral("（見つけた量 %1）").arg(written_ + copies_));
}

void TForm2::showNameCount(std::int64_t count)
{
    showAtOnce(ui.Tbcount, QString::number(count));
}

void TForm2::showOutputName(const std::string& name)
{
    showAtOnce(ui.Outputfile, QString::fromStdString(name));
}

// A long directory shows its last part: "/.../Images/". The whole path is the tool tip.
void TForm2::showDirectory(const std::string& directory)
{
    QString path = QString::fromStdString(directory);
    ui.Label2->setToolTip(path);
    const QFontMetrics metrics = ui.Label2->fontMetrics();
    const bool slash = path.endsWith(u'/') && path.size() > 1;
    if (slash) path.chop(1);
    const int width = ui.Label2->width() - (slash ? metrics.horizontalAdvance(u'/') : 0);
    path = rastek::shortenPath(path, metrics, width);
    showAtOnce(ui.Label2, slash ? path + u'/' : path);
}

void TForm2::showSearchFile(const std::string& fileName)
{
    showAtOnce(ui.Search, QString::fromStdString(fileName));
}

void TForm2::showProgress(int step)
{
    ui.ProgressBar1->setValue(step);
    ui.ProgressBar1->repaint();
}

void TForm2::processEvents()
{
    QCoreApplication::processEvents();
}

bool TForm2::cancelRequested()
{
    return !isVisible();
}

bool TForm2::skipRequested()
{
    return skipRequest;
}

void TForm2::clearSkipRequest()
{
    skipRequest = false;
}

std::optional<std::string> TForm2::askNewBaseName(const std::string& oldName,
                                                  const std::string& reason)
{
    TForm3 dialog(this);
    return dialog.askNewBaseName(QString::fromStdString(oldName), QString::fromStdString(reason))
        .toStdString();
}

// A message with a path says where on a second line, with the system's reason; the messages
// about an input that can't be opened or read as a cue sheet name their file already, and say
// why only where the system doesn't.
void TForm2::showMessage(const rastek::EngineMessage& message)
{
    QString text = QString::fromStdString(message.text);
    const QString reason = QString::fromStdString(message.reason);
    const bool namesItsFile = message.text.starts_with(rastek::kMessageCannotOpen) ||
                              message.text.starts_with(rastek::kMessageNotCueSheet);
    if (namesItsFile && !reason.isEmpty())
        text += u'\n' + reason;
    else if (!namesItsFile && !message.path.empty())
        text = rastek::withPlace(text, QString::fromStdString(message.path), message.systemError);
    rastek::showMessage(text, this);
}

// Kept for the end of the job, which names the first few: the run goes on, as the image is
// written whole all the same.
void TForm2::noteDamagedImage(const rastek::FoundImage& image)
{
    if (damagedImages_++ >= kNamedDamagedImages) return;
    damageNotices_ << QString::fromStdString(rastek::damageNotice(pathFromStart(image.path), image));
}

// Image and input paths start in the directory of the engine call under way.
std::string TForm2::pathFromStart(const std::string& path) const
{
    return QDir(startDirectory_).filePath(QString::fromStdString(path)).toStdString();
}

// Kept for the end of the job, which names the first few: the search went on after each.
void TForm2::addInputNotice(const std::string& notice)
{
    if (inputNoticeCount_++ >= kNamedInputNotices) return;
    inputNotices_ << QString::fromStdString(notice);
}

void TForm2::noteUnreadable(const std::string& path, const rastek::UnreadableStretch& stretch)
{
    addInputNotice(rastek::unreadableNotice(pathFromStart(path), stretch));
}

void TForm2::noteDamagedContainer(const std::string& path, const rastek::SectorDamage& damage)
{
    addInputNotice(rastek::containerDamageNotice(pathFromStart(path), damage));
}

void TForm2::noteUnreadImage(const rastek::FoundImage& image, std::uint64_t errorOffset, int systemError)
{
    addInputNotice(rastek::unreadImageNotice(pathFromStart(image.path), image.offset, image.length,
                                             errorOffset, systemError));
}

void TForm2::noteDirectoryVanished(const std::string& path)
{
    addInputNotice(rastek::vanishedDirectoryNotice(path));
}

void TForm2::playEngineSignal(rastek::ExtractFlags flags, const std::string& signalFile)
{
    PlayEngineSignal(flags, QString::fromStdString(signalFile));
}

std::vector<std::string> TForm2::skipExtensions()
{
    std::vector<std::string> extensions;
    if (!skipExtensions_) return extensions;
    for (const QString& line : skipExtensions_())
        extensions.push_back(line.toStdString());
    return extensions;
}

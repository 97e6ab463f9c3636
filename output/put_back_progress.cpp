/*
 * Feeds a QProgressDialog from a put-back that runs on the same thread: reported work is scaled to
 * a fixed number of steps, and pumping the event loop lets a click on Cancel set the flag that is
 * polled afterwards.
 */
#include "put_back_progress.hpp"

#include <QCoreApplication>

namespace {

constexpr int kSteps = 1000;
constexpr int kShowAfterMilliseconds = 400;

} // namespace

// A window of its own, above the main window, which is disabled while the put-back runs.
PutBackProgress::PutBackProgress(QWidget* over)
{
    dialog_.setObjectName(QStringLiteral("PutBackProgress"));
    dialog_.setWindowTitle(QStringLiteral("元のファイルへ書き戻す"));
    dialog_.setLabelText(QStringLiteral("確認しています..."));
    dialog_.setCancelButtonText(QStringLiteral("Cancel"));
    dialog_.setRange(0, kSteps);
    dialog_.setMinimumDuration(kShowAfterMilliseconds);
    // A full bar ends one phase, perhaps not the last, so reaching the maximum must neither hide
    // nor reset the dialog.
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
    if (over) dialog_.move(over->geometry().center() - dialog_.rect().center());
    dialog_.setValue(0);
}

void PutBackProgress::showProgress(Phase phase, std::uint64_t done, std::uint64_t total)
{
    dialog_.setLabelText(phase == Phase::Checking ? QStringLiteral("確認しています...")
                                                  : QStringLiteral("書き込んでいます..."));
    // No work at all counts as finished, which also avoids dividing by zero. Otherwise 3 of 8
    // gives 3 * 1000 / 8 = 375.
    dialog_.setValue(total == 0 ? kSteps : int(std::min<std::uint64_t>(done, total) * kSteps / total));
}

void PutBackProgress::processEvents()
{
    QCoreApplication::processEvents();
}

bool PutBackProgress::cancelRequested()
{
    return dialog_.wasCanceled();
}

/*
 * Keeps two queues in step: pieces of PNG work in pngs_ and their follow-ups in followUps_, paired
 * by position alone. Adding first makes room by running the oldest pair, then pushes to both
 * queues and runs whatever is done at the front. A finished PNG behind an unfinished one waits its
 * turn, which keeps the follow-ups in order.
 */
#include "png_batch.hpp"

#include <cerrno>
#include <chrono>
#include <new>
#include <utility>

namespace rastek::decode {
namespace {

// How long the batch waits for a PNG before it lets the caller's events through again.
constexpr std::chrono::milliseconds kWaitStep{10};

BesideOutcome writeOnePng(const std::string& timPath, FileLayer& files, const std::vector<Rgba>& tableApart)
{
    try {
        return writePngBeside(timPath, files, tableApart);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary failed outcome, so the file's follow-up still
        // hears of it.
        return {BesideOutcome::Kind::Failed, pngNameFor(timPath), "can't write the file: not enough memory",
                ENOMEM};
    }
}

} // namespace

// A pool of 4 threads gives room for 8 pieces; no pool gives room for 1.
PngBatch::PngBatch(WorkPool* pool, std::function<void()> whileWaiting, FileLayer& files,
                   std::vector<Rgba> tableApart)
    : tableApart_(std::move(tableApart)),
      pngs_(pool, pool ? 2 * std::size_t(pool->threadCount()) : 1),
      whileWaiting_(std::move(whileWaiting)),
      files_(files)
{
}

PngBatch::~PngBatch() = default;

void PngBatch::add(const std::string& timPath, FollowUp then)
{
    while (!pngs_.hasRoom()) runOldest(true);
    // The path is copied because the work can run after add has returned.
    pngs_.submit([timPath, &files = files_, &tableApart = tableApart_] {
        return std::optional(writeOnePng(timPath, files, tableApart));
    });
    followUps_.push_back(std::move(then));
    runDone();
}

void PngBatch::addWithoutPng(FollowUp then)
{
    while (!pngs_.hasRoom()) runOldest(true);
    pngs_.submitReady(std::nullopt);
    followUps_.push_back(std::move(then));
    runDone();
}

void PngBatch::finish()
{
    while (!followUps_.empty()) runOldest(true);
}

std::optional<int> PngBatch::takeFailure()
{
    return std::exchange(failure_, std::nullopt);
}

// Without a pool the oldest piece is always "done": taking it writes it here and now.
void PngBatch::runDone()
{
    while (!followUps_.empty() && runOldest(false)) {}
}

bool PngBatch::runOldest(bool wait)
{
    for (;;) {
        // The outer optional is empty while the piece isn't done, the inner one when its place has
        // no PNG.
        if (std::optional<std::optional<BesideOutcome>> png =
                pngs_.takeFor(wait ? kWaitStep : std::chrono::milliseconds(0))) {
            runFollowUp(*png ? &**png : nullptr);
            return true;
        }
        if (!wait) return false;
        if (whileWaiting_) whileWaiting_();
    }
}

void PngBatch::runFollowUp(const BesideOutcome* png)
{
    // Taken off the queue before it is called, so the queues match again even if it adds a file.
    FollowUp then = std::move(followUps_.front());
    followUps_.pop_front();
    if (!then(png) && !failure_) failure_ = errno;
}

} // namespace rastek::decode

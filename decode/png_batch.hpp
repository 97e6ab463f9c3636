#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_layer.hpp"
#include "platform/work_pool.hpp"
#include "tim_png.hpp"

namespace rastek::decode {

// Writes NAME.PNG beside TIM files (colour table 0, as writePngBeside does) on a pool of threads
// while the caller goes on, and runs what follows each PNG (a count, a message, a line in a
// record) on the caller's thread, in the order the files were given. At most two files for each
// thread of the pool wait or are being written at once, so that a thread that finishes one finds
// the next. Each file is read back a piece at a time on the pool, so that an image of any size
// costs a few hundred KiB there. Without a pool each PNG is written on the caller's thread as
// soon as it is given.
class PngBatch {
public:
    // What follows a file's PNG: `png` is what became of it, or null for a place kept without
    // one. False when it failed (errno tells why).
    using FollowUp = std::function<bool(const BesideOutcome* png)>;

    // `whileWaiting` runs every few milliseconds while the batch waits for a PNG (a window lets
    // its events through meanwhile). `files` serves the pool's threads at once. `tableApart`: the
    // colours of images without a colour table of their own (none: grey).
    explicit PngBatch(WorkPool* pool, std::function<void()> whileWaiting = {},
                      FileLayer& files = posixFileLayer(), std::vector<Rgba> tableApart = {});
    // Waits for the PNGs being written; the others are not written, and follow-ups not run yet
    // are dropped.
    ~PngBatch();
    PngBatch(const PngBatch&) = delete;
    PngBatch& operator=(const PngBatch&) = delete;

    // NAME.PNG beside the TIM file `timPath`, then `then`. When the batch is full it first waits
    // for the oldest PNG. Runs the follow-ups of the PNGs that are done.
    void add(const std::string& timPath, FollowUp then);
    // Keeps a place in the order for `then`, without a PNG.
    void addWithoutPng(FollowUp then);
    // Waits for every PNG given and runs every follow-up left.
    void finish();
    // The errno of the first follow-up that failed since this was last asked; nothing when none
    // did.
    std::optional<int> takeFailure();

    bool empty() const { return followUps_.empty(); }

private:
    // Runs the oldest follow-up once its PNG is done, waiting for it when `wait` is set; false
    // when it was not done.
    bool runOldest(bool wait);
    void runFollowUp(const BesideOutcome* png);
    void runDone();

    // Before the work: the pool's threads read it until the work is done.
    const std::vector<Rgba> tableApart_;
    OrderedWork<std::optional<BesideOutcome>> pngs_;
    std::deque<FollowUp> followUps_;  // one for each piece of pngs_, in the same order
    std::function<void()> whileWaiting_;
    FileLayer& files_;
    std::optional<int> failure_;
};

} // namespace rastek::decode

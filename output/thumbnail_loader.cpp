/*
 * Makes thumbnails of TIM files, or reads just their headers, on a pool or in short slices of the
 * window's thread, and keeps the thumbnails in a cache bounded by bytes. `takeTasks` draws work
 * from the owner, `post` hands it on, `run` does it, and the results pass through the inbox to
 * `deliver`, which caches them, tells the owner and takes more tasks. The owner calls `takeTasks`
 * to begin, and again when new work turns up while nothing is running. Pool threads share just the
 * inbox with the window's thread; `run` is static and works on copies, so the cache and the
 * counters need no lock.
 */
#include "thumbnail_loader.hpp"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <mutex>

#include "decode/thumbnail.hpp"
#include "decode/tim_file.hpp"
#include "output/put_back_texts.hpp"
#include "platform/work_pool.hpp"

namespace {

// Without a pool, work runs on the window's thread this long at a time between its events.
constexpr int kSliceMilliseconds = 8;
// Thumbnails are made beforehand only while the cache is less full than three quarters, so that
// making them never pushes out those on screen; a cache grown beyond its size shrinks to seven
// eighths.
constexpr std::size_t beforehandBytes(std::size_t cacheBytes)
{
    // Dividing first keeps the product from overflowing: 96 MiB gives 72 MiB.
    return cacheBytes / 4 * 3;
}

constexpr std::size_t shrunkBytes(std::size_t cacheBytes)
{
    // 96 MiB gives 84 MiB, so one eviction makes room for many thumbnails and the cache isn't
    // sorted anew for each.
    return cacheBytes / 8 * 7;
}

// With a palette the pixels are one index byte each, without one four bytes of RGBA.
QImage imageOf(const rastek::decode::Thumbnail& thumbnail)
{
    const int width = int(thumbnail.width), height = int(thumbnail.height);
    const std::uint8_t* pixels = thumbnail.pixels.data();
    if (thumbnail.palette.empty()) {
        QImage image(width, height, QImage::Format_RGBA8888);
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), pixels + std::size_t(y) * width * 4, std::size_t(width) * 4);
        // The format QPainter draws quickest; converting here spares the window the work at each
        // paint.
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> colours;
    colours.reserve(qsizetype(thumbnail.palette.size()));
    for (const rastek::decode::Rgba& colour : thumbnail.palette)
        colours << qRgba(colour[0], colour[1], colour[2], colour[3]);
    image.setColorTable(colours);
    // Row by row, as QImage pads its rows to four bytes: ten indexed pixels take twelve.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + std::size_t(y) * width, std::size_t(width));
    return image;
}

// `keep` adds this and `drop` takes it off again, so a cached image must not change in between. At
// 128 by 128, 32-bit pixels count 65536 bytes, indexed ones with 256 colours 16384 + 1024 = 17408.
std::size_t bytesOf(const QImage& image)
{
    return std::size_t(image.sizeInBytes()) + std::size_t(image.colorCount()) * sizeof(QRgb);
}

} // namespace

// Where finished tasks wait for the window's thread; with a pool, `done` is touched only under the
// mutex.
struct ThumbnailLoader::Inbox {
    std::mutex mutex;
    std::vector<Done> done;
};

// The room is worked out from `pool_`, which must therefore stay declared before it: four threads
// give room for eight tasks, no pool for two.
ThumbnailLoader::ThumbnailLoader(unsigned threads, TaskSource tasks, Delivery delivery, std::size_t cacheBytes)
    : pool_(rastek::makeWorkPool(threads)), room_(pool_ ? 2 * std::size_t(pool_->threadCount()) : 2),
      cacheBytes_(cacheBytes), tasks_(std::move(tasks)),
      delivery_(std::move(delivery)), inbox_(std::make_shared<Inbox>())
{
    // With an interval of 0 the timer fires as soon as the window's pending events are handled.
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &ThumbnailLoader::runSlice);
}

ThumbnailLoader::~ThumbnailLoader()
{
    // Left to the members' own order the pool, declared first, would go last, and its running
    // tasks would still use a loader whose other members were gone.
    pool_.reset();
}

void ThumbnailLoader::setSquare(int square)
{
    // The cache stays: older thumbnails can still be drawn, and `isCurrent` tells which need
    // making again. Tasks already posted keep the square they were posted with.
    square_ = square;
}

void ThumbnailLoader::takeTasks()
{
    while (running_ < room_) {
        // `post` marks the ids busy before the source is asked again, so the source can tell
        // through `isBusy` what is already on its way.
        const std::optional<Task> task = tasks_();
        if (!task) return;
        post(*task);
    }
}

// A file that can't be read or holds no whole image gives its reason as the preview words it.
ThumbnailLoader::Done ThumbnailLoader::run(const Task& task, int square)
{
    Done done;
    for (const Job& job : task.jobs) {
        Made made{{job.id, {}, false}, std::nullopt};
        // Caught for each job, so one bad file doesn't cost the others in its task their results.
        try {
            rastek::decode::TimFile file(QFile::encodeName(job.path).toStdString());
            // Set before any rows are read, so the layout is known even when reading them fails.
            made.result.facts.layout = file.layout().layout;
            if (!task.thumbnail) {
                made.result.facts.error = notShownText(rastek::decode::whyNotShown(file));
            } else {
                const rastek::decode::ThumbnailResult thumbnail = rastek::decode::readThumbnail(file, std::uint32_t(square));
                made.result.facts.error = notShownText(thumbnail.notShown);
                if (thumbnail.thumbnail) {
                    // The square goes along because `square_` may have changed by delivery; `keep`
                    // sets the use.
                    made.cached = Cached{imageOf(*thumbnail.thumbnail), square, thumbnail.thumbnail->reduced, 0};
                    made.result.thumbnail = true;
                }
            }
        } catch (const std::bad_alloc&) {
            made.result.facts.error = QString::fromLocal8Bit(std::strerror(ENOMEM));
        } catch (const std::exception& error) {  // a pool's task must not throw
            made.result.facts.error = QString::fromLocal8Bit(error.what());
        }
        done.push_back(std::move(made));
    }
    return done;
}

void ThumbnailLoader::post(const Task& task)
{
    for (const Job& job : task.jobs) busy_.insert(job.id);
    ++running_;
    // Task and square are copied, since the work runs later, when `square_` may be another.
    auto work = [task, square = square_] { return run(task, square); };
    if (!pool_) {
        waiting_.push_back(std::move(work));
        if (!slices_.isActive()) slices_.start();
        return;
    }
    // The pool goes first when the loader does, so a task never outlives it.
    pool_->post([this, inbox = inbox_, work = std::move(work)] {
        Done done = work();
        bool first = false;
        {
            const std::lock_guard lock(inbox->mutex);
            first = inbox->done.empty();
            inbox->done.push_back(std::move(done));
        }
        // Only a result that finds the inbox empty calls `deliver`, which takes all there is:
        // three tasks finished before the window's thread gets to it need one call.
        if (first) QMetaObject::invokeMethod(this, &ThumbnailLoader::deliver, Qt::QueuedConnection);
    });
}

void ThumbnailLoader::runSlice()
{
    QElapsedTimer slice;
    slice.start();
    // The time is looked at between tasks, so a task begun at 7 ms still runs to its end.
    while (!waiting_.empty() && slice.elapsed() < kSliceMilliseconds) {
        Done done = waiting_.front()();
        waiting_.pop_front();
        // No lock is needed, as without a pool only the window's thread uses the inbox.
        inbox_->done.push_back(std::move(done));
    }
    if (waiting_.empty()) slices_.stop();
    deliver();
}

// Results of files forgotten meanwhile are dropped.
void ThumbnailLoader::deliver()
{
    std::vector<Done> batch;
    {
        const std::lock_guard lock(inbox_->mutex);
        // Swapped out whole, so the lock is held briefly and the next result finds the inbox empty
        // and calls again.
        batch.swap(inbox_->done);
    }
    std::vector<Result> results;
    for (Done& done : batch) {
        // Counted for each task, even one whose files were all forgotten, or its room would never
        // be free again.
        --running_;
        for (Made& made : done) {
            if (!busy_.remove(made.result.id)) continue;
            if (made.cached) keep(made.result.id, std::move(*made.cached));
            results.push_back(std::move(made.result));
        }
    }
    // Called after caching, so the owner can draw the new thumbnails at once, and before
    // `takeTasks`, so its next choice can build on these results.
    if (!results.empty()) delivery_(results);
    takeTasks();
}

QImage ThumbnailLoader::thumbnail(std::uint64_t id) const
{
    const auto cached = cache_.constFind(id);
    return cached == cache_.constEnd() ? QImage() : cached->image;
}

bool ThumbnailLoader::isCurrent(std::uint64_t id) const
{
    const auto cached = cache_.constFind(id);
    if (cached == cache_.constEnd()) return false;
    // An image shown at full size fits any square that holds it: 64 by 32 made for 128 is right
    // for 256 too, but not for 48. A reduced one is right only for its own square.
    return cached->square == square_ ||
           (!cached->reduced && std::max(cached->image.width(), cached->image.height()) <= square_);
}

void ThumbnailLoader::setWanted(const std::vector<std::uint64_t>& ids)
{
    wanted_ = QSet<std::uint64_t>(ids.begin(), ids.end());
    // Touched as well, so that once no longer wanted they count as recently used.
    for (const std::uint64_t id : ids) touch(id);
}

void ThumbnailLoader::touch(std::uint64_t id)
{
    const auto cached = cache_.find(id);
    // A counter, not a clock: each use gets a number of its own, higher than all before.
    if (cached != cache_.end()) cached->used = ++tick_;
}

void ThumbnailLoader::forget(std::uint64_t id)
{
    busy_.remove(id);
    drop(id);
}

void ThumbnailLoader::drop(std::uint64_t id)
{
    const auto cached = cache_.find(id);
    if (cached == cache_.end()) return;
    // Before the erase, which destroys the image it measures.
    bytes_ -= bytesOf(cached->image);
    cache_.erase(cached);
}

bool ThumbnailLoader::hasRoom() const
{
    return bytes_ < beforehandBytes(cacheBytes_);
}

void ThumbnailLoader::keep(std::uint64_t id, Cached cached)
{
    // Inserting over an old thumbnail would leave its bytes counted in `bytes_`.
    drop(id);
    cached.used = ++tick_;
    bytes_ += bytesOf(cached.image);
    cache_.insert(id, std::move(cached));
    if (bytes_ > cacheBytes_) evictDownTo(shrunkBytes(cacheBytes_));
}

// The thumbnails drawn longest ago go first, those wanted never.
void ThumbnailLoader::evictDownTo(std::size_t bytes)
{
    // Gathered first, because `drop` alters the cache that the loop walks. The pairs sort by use,
    // lowest first.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> byUse;  // used, id
    byUse.reserve(std::size_t(cache_.size()));
    for (auto cached = cache_.cbegin(); cached != cache_.cend(); ++cached)
        if (!wanted_.contains(cached.key())) byUse.emplace_back(cached->used, cached.key());
    std::sort(byUse.begin(), byUse.end());
    for (const auto& [used, id] : byUse) {
        // When the wanted thumbnails alone exceed the limit, the list runs out first and the cache
        // stays above it.
        if (bytes_ <= bytes) return;
        drop(id);
    }
}

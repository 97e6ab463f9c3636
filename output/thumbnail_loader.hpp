#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "decode/tim_decoder.hpp"

namespace rastek {
class WorkPool;
}

// What the headers of a TIM file say: its layout, and why it can't be drawn (read from the
// headers, or found while its rows were read).
struct ImageFacts {
    std::optional<rastek::decode::TimLayout> layout;
    QString error;
};

// Thumbnails of TIM files, made on a pool of threads and kept in a cache of bounded size. The
// loader asks its owner for work whenever the pool has room, so that what the owner wants most
// (the images on screen) is made first, whatever was wanted a moment before; at most two tasks
// for each thread wait or run at once. The results come back on the window's thread.
class ThumbnailLoader : public QObject {
public:
    struct Job {
        std::uint64_t id = 0;
        QString path;
    };
    // Thumbnails are made one a task; headers alone, for the order and the filter of a sheet,
    // many a task.
    struct Task {
        bool thumbnail = true;
        std::vector<Job> jobs;
    };
    // What a job found: the image's facts and, for a thumbnail task, whether its thumbnail is
    // now in the cache.
    struct Result {
        std::uint64_t id = 0;
        ImageFacts facts;
        bool thumbnail = false;
    };
    // The next task wanted, or nothing while none is.
    using TaskSource = std::function<std::optional<Task>()>;
    using Delivery = std::function<void(std::vector<Result>&)>;

    // What the cache may hold; beyond it the thumbnails wanted least go.
    static constexpr std::size_t kCacheBytes = 96u << 20;

    // `threads` as THREADS counts them: 0 one for each core, 1 the window's thread alone (the
    // work then runs in short slices between its events).
    ThumbnailLoader(unsigned threads, TaskSource tasks, Delivery delivery, std::size_t cacheBytes = kCacheBytes);
    // Tasks not started are dropped, running ones waited for.
    ~ThumbnailLoader() override;

    // The size of the square thumbnails are fitted into.
    void setSquare(int square);
    int square() const { return square_; }

    // Takes tasks from the source while the pool has room.
    void takeTasks();

    // The thumbnail kept for `id`, fitted into this square or an earlier one; null when none is.
    QImage thumbnail(std::uint64_t id) const;
    // Whether the thumbnail kept for `id` fits the present square as it should.
    bool isCurrent(std::uint64_t id) const;
    bool isBusy(std::uint64_t id) const { return busy_.contains(id); }
    // Whether any task is posted and not delivered.
    bool isWorking() const { return running_ > 0; }
    // The thumbnails on screen and near it: they never leave the cache for others.
    void setWanted(const std::vector<std::uint64_t>& ids);
    // Marks the thumbnail of `id` as just drawn: of the others, those drawn longest ago go first.
    void touch(std::uint64_t id);
    // The file changed or is gone: its thumbnail goes, and a result still to come is dropped.
    void forget(std::uint64_t id);
    // Whether thumbnails not on screen may be made beforehand: the cache is far from full.
    bool hasRoom() const;
    std::size_t cachedBytes() const { return bytes_; }
    std::size_t cachedCount() const { return std::size_t(cache_.size()); }

private:
    struct Cached {
        QImage image;
        int square = 0;        // it was made for
        bool reduced = false;  // smaller than the image
        std::uint64_t used = 0;
    };
    // One job's result and its thumbnail, made on the pool.
    struct Made {
        Result result;
        std::optional<Cached> cached;
    };
    using Done = std::vector<Made>;
    struct Inbox;

    static Done run(const Task& task, int square);
    void post(const Task& task);
    void runSlice();
    void deliver();
    void keep(std::uint64_t id, Cached cached);
    void drop(std::uint64_t id);
    void evictDownTo(std::size_t bytes);

    std::unique_ptr<rastek::WorkPool> pool_;
    std::size_t room_;
    std::size_t cacheBytes_;
    TaskSource tasks_;
    Delivery delivery_;
    std::shared_ptr<Inbox> inbox_;
    // Without a pool: the tasks taken, run in slices between the window's events.
    std::deque<std::function<Done()>> waiting_;
    QTimer slices_;
    int square_ = 128;
    QSet<std::uint64_t> busy_;  // ids of the jobs posted and not delivered
    std::size_t running_ = 0;   // tasks posted and not delivered
    QHash<std::uint64_t, Cached> cache_;
    QSet<std::uint64_t> wanted_;
    std::size_t bytes_ = 0;
    std::uint64_t tick_ = 0;
};

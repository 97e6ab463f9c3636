#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <deque>
#include <set>

#include "output/thumbnail_loader.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace {

constexpr int kFiles = 60;
// Each thumbnail of a 16-bit image of 256 x 256 pixels takes 256 KiB.
constexpr std::size_t kThumbnailBytes = 256 * 256 * 4;
constexpr std::size_t kCacheBytes = 16 * kThumbnailBytes;

} // namespace

// The thumbnails' cache stays within its size whatever is asked of it, those on screen staying;
// thumbnails made beforehand stop short of filling it; a result of a file forgotten meanwhile
// is dropped. On a pool and on the window's thread alone.
class ThumbnailLoaderTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString pathOf(int i) const { return dir.filePath(QStringLiteral("T%1.TIM").arg(i)); }

private slots:
    void initTestCase()
    {
        for (int i = 0; i < kFiles; ++i) {
            const rastek::timgen::Bytes tim = rastek::timgen::makeTim({2, 256, 256, 1, true, std::uint32_t(i)});
            QFile file(pathOf(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(reinterpret_cast<const char*>(tim.data()), qint64(tim.size()));
        }
    }

    void cacheStaysWithinItsSize_data()
    {
        QTest::addColumn<unsigned>("threads");
        QTest::newRow("every core") << 0u;
        QTest::newRow("the window's thread") << 1u;
    }

    void cacheStaysWithinItsSize()
    {
        QFETCH(unsigned, threads);
        std::deque<int> wanted;
        for (int i = 0; i < kFiles; ++i) wanted.push_back(i);
        std::set<std::uint64_t> delivered;
        std::size_t most = 0;
        std::unique_ptr<ThumbnailLoader> loader;
        const auto next = [&]() -> std::optional<ThumbnailLoader::Task> {
            if (wanted.empty()) return std::nullopt;
            const int i = wanted.front();
            wanted.pop_front();
            return ThumbnailLoader::Task{true, {{std::uint64_t(i), pathOf(i)}}};
        };
        const auto arrived = [&](std::vector<ThumbnailLoader::Result>& results) {
            for (const ThumbnailLoader::Result& result : results) {
                QVERIFY(result.thumbnail);
                QVERIFY(result.facts.error.isEmpty());
                delivered.insert(result.id);
            }
            most = std::max(most, loader->cachedBytes());
        };
        loader = std::make_unique<ThumbnailLoader>(threads, next, arrived, kCacheBytes);
        loader->setWanted({0, 1, 2, 3});  // on screen
        loader->setSquare(256);
        loader->takeTasks();
        QTRY_COMPARE(delivered.size(), std::size_t(kFiles));
        QVERIFY2(most <= kCacheBytes, qPrintable(QString::number(most)));
        QVERIFY(loader->cachedCount() < std::size_t(kFiles));
        for (std::uint64_t id = 0; id < 4; ++id) QVERIFY(loader->isCurrent(id));
        QVERIFY(loader->isCurrent(kFiles - 1));
        QVERIFY(!loader->isWorking());

        // Another size: what is kept is no longer current, but drawn until the new one comes.
        loader->setSquare(128);
        QVERIFY(!loader->isCurrent(0));
        QVERIFY(!loader->thumbnail(0).isNull());
    }

    void beforehandStopsShortOfFull()
    {
        std::deque<int> wanted;
        for (int i = 0; i < kFiles; ++i) wanted.push_back(i);
        std::unique_ptr<ThumbnailLoader> loader;
        int delivered = 0;
        // As a sheet asks: thumbnails beforehand only while the cache has room.
        const auto next = [&]() -> std::optional<ThumbnailLoader::Task> {
            if (wanted.empty() || !loader->hasRoom()) return std::nullopt;
            const int i = wanted.front();
            wanted.pop_front();
            return ThumbnailLoader::Task{true, {{std::uint64_t(i), pathOf(i)}}};
        };
        // Three threads: four tasks at once at most, fewer than the quarter of the cache left.
        loader = std::make_unique<ThumbnailLoader>(
            3u, next, [&](std::vector<ThumbnailLoader::Result>& results) { delivered += int(results.size()); },
            40 * kThumbnailBytes);
        loader->setSquare(256);
        loader->takeTasks();
        QTRY_VERIFY(!loader->isWorking() && delivered > 0);
        QVERIFY(!loader->hasRoom());
        QVERIFY(delivered < kFiles);
        QCOMPARE(loader->cachedCount(), std::size_t(delivered));  // none pushed out
    }

    void forgottenFilesAreDropped()
    {
        bool given = false;
        std::vector<std::uint64_t> delivered;
        ThumbnailLoader loader(
            0u,
            [&]() -> std::optional<ThumbnailLoader::Task> {
                if (std::exchange(given, true)) return std::nullopt;
                return ThumbnailLoader::Task{false, {{1, pathOf(1)}, {2, pathOf(2)}, {3, dir.filePath("missing.TIM")}}};
            },
            [&](std::vector<ThumbnailLoader::Result>& results) {
                for (const ThumbnailLoader::Result& result : results) {
                    delivered.push_back(result.id);
                    QVERIFY(!result.thumbnail);  // headers alone
                    if (result.id == 3) QCOMPARE(result.facts.error, QString::fromLocal8Bit(std::strerror(ENOENT)));
                    else QCOMPARE(result.facts.layout->width, 256u);
                }
            });
        loader.takeTasks();
        QVERIFY(loader.isBusy(2));
        loader.forget(2);
        QTRY_VERIFY(!loader.isWorking());
        QCOMPARE(delivered, (std::vector<std::uint64_t>{1, 3}));
        QCOMPARE(loader.cachedCount(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(ThumbnailLoaderTest)
#include "thumbnail_loader_test.moc"

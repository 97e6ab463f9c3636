// The window's thumbnail sheet opened on a directory of many TIM files, offscreen: the time until
// the first screen is drawn, until the whole sheet is (every file's headers read and its
// thumbnail made while the cache had room), until the last screen is drawn after a jump to the
// end, and the peak memory of the process.
//
//   QT_QPA_PLATFORM=offscreen thumbnail-sheet-bench DIR COUNT [SQUARE [largest]]
//
// DIR is filled first with COUNT files when it holds fewer (the same count gives the same files):
// 4-bit, 8-bit, 16-bit and 24-bit images of 16 to 256 pixels a side as games have them, every
// 100th a real image of other tools (RASTEK_REAL_TIM_DIR), every 500th one of the largest a
// window draws (4096 x 512 4-bit, 1024 x 512 16-bit, 640 x 480 24-bit pixels: about 1 MiB each),
// every 250th a file that is no whole image; with `largest`, every file one of the largest.
// SQUARE is the thumbnails' size (default 128). THREADS=N in the environment is the settings
// file's THREADS (default: every core).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <random>

#include "app/tform1.hpp"
#include "output/thumbnail_loader.hpp"
#include "output/thumbnail_model.hpp"
#include "output/thumbnail_sheet.hpp"
#include "platform/work_pool.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace {

using rastek::timgen::Bytes;

constexpr int kWaitMilliseconds = 120'000;

QStringList realImages()
{
    const QDir real(QStringLiteral(RASTEK_REAL_TIM_DIR));
    QStringList paths;
    for (const QString& name : real.entryList(QDir::Files, QDir::Name)) paths << real.filePath(name);
    return paths;
}

Bytes imageNumber(unsigned long i, std::mt19937& random, const QStringList& real, bool largest)
{
    const auto between = [&](unsigned low, unsigned high) { return std::uint16_t(low + random() % (high - low + 1)); };
    if (largest || i % 500 == 499) {
        static const rastek::timgen::TimSpec kLargest[] = {{8, 1024, 512, 1, true, 1}, {2, 1024, 512, 1, true, 2},
                                                           {3, 960, 480, 1, true, 3}};
        return rastek::timgen::makeTim(kLargest[(largest ? i : i / 500) % 3]);
    }
    if (i % 250 == 249) {
        Bytes cut = rastek::timgen::makeTim({9, 32, 64, 1, true, std::uint32_t(i)});
        cut.resize(cut.size() / 2);
        return cut;
    }
    if (i % 100 == 99 && !real.isEmpty()) {
        QFile file(real[qsizetype(i / 100 % std::size_t(real.size()))]);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        return Bytes(bytes.begin(), bytes.end());
    }
    rastek::timgen::TimSpec spec;
    spec.seed = std::uint32_t(random());
    switch (random() % 20) {
    case 0:  // 24-bit, its width a whole number of pixels
        spec.mode = 3; spec.width = std::uint16_t(3 * between(8, 40)); spec.height = between(16, 240); break;
    case 1: case 2: case 3: case 4: spec.mode = 2; spec.width = between(16, 256); spec.height = between(16, 256); break;
    case 5: case 6: case 7: case 8: case 9: case 10:
        spec.mode = 9; spec.width = between(8, 128); spec.height = between(16, 256); break;
    default: spec.mode = 8; spec.width = between(4, 64); spec.height = between(16, 256); break;
    }
    return rastek::timgen::makeTim(spec);
}

bool fillDirectory(const QString& directory, unsigned long count, bool largest)
{
    QDir().mkpath(directory);
    if (QDir(directory).entryList({QStringLiteral("*.TIM")}, QDir::Files).size() >= qsizetype(count)) return true;
    std::mt19937 random(20270105);
    const QStringList real = realImages();
    for (unsigned long i = 0; i < count; ++i) {
        const Bytes bytes = imageNumber(i, random, real, largest);
        QFile file(QDir(directory).filePath(QStringLiteral("T%1.TIM").arg(i + 1, 5, 10, QChar(u'0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) < 0) {
            std::fprintf(stderr, "thumbnail-sheet-bench: can't write %s\n", qPrintable(file.fileName()));
            return false;
        }
    }
    return true;
}

// "VmHWM" (peak) or "VmRSS" (now) of this process, in MiB.
double memoryMiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(std::strlen(key)) + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// Lets events through until `done`; the milliseconds it took, or -1 when it did not come.
template <class Done>
qint64 waitFor(const QElapsedTimer& clock, Done done)
{
    while (!done()) {
        if (clock.elapsed() > kWaitMilliseconds) return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return clock.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const unsigned long count = argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : 0;
    const int square = argc >= 4 ? std::atoi(argv[3]) : TForm1::kDefaultThumbnailSize;
    const bool largest = argc == 5 && std::strcmp(argv[4], "largest") == 0;
    if (argc < 3 || argc > 5 || (argc == 5 && !largest) || count == 0 || square < TForm1::kSmallestThumbnailSize ||
        square > TForm1::kLargestThumbnailSize) {
        std::fprintf(stderr, "usage: thumbnail-sheet-bench DIR COUNT [SQUARE [largest]]\n");
        return 2;
    }
    const QString directory = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!fillDirectory(directory, count, largest)) return 1;

    QTemporaryDir start;  // the settings file of a first start
    QDir::setCurrent(start.path());
    if (const QByteArray threads = qgetenv("THREADS"); !threads.isEmpty()) {
        QFile settings(QStringLiteral("Rastek95.ini"));
        if (!settings.open(QIODevice::WriteOnly) || settings.write("[Options]\nTHREADS=" + threads + "\n") < 0) return 1;
    }
    TForm1 form;
    form.ThumbnailSize = square;
    form.show();
    QCoreApplication::processEvents();
    const double before = memoryMiB("VmRSS:");

    QElapsedTimer clock;
    clock.start();
    form.OpenThumbnailSheet(directory);
    auto* sheet = form.findChild<TForm6*>();
    const qint64 firstScreen = waitFor(clock, [sheet] { return sheet->screenDrawn(); });
    const qint64 wholeSheet = waitFor(clock, [sheet] { return sheet->sheetDrawn(); });
    QElapsedTimer jump;
    jump.start();
    sheet->ui.Sheet->setFocus();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(sheet->ui.Sheet, &end);
    const qint64 lastScreen = waitFor(jump, [sheet] { return sheet->screenDrawn(); });

    const ThumbnailLoader& loader = sheet->loader();
    std::printf("%s: %d files, %d px squares, THREADS=%u (0: every core, %u here)\n", qPrintable(directory),
                sheet->model().rowCount(), square, form.WorkThreads(), rastek::WorkPool::coreCount());
    std::printf("first screen: %lld ms\nwhole sheet: %lld ms (%zu thumbnails kept, %.1f MiB)\n", firstScreen,
                wholeSheet, loader.cachedCount(), double(loader.cachedBytes()) / (1 << 20));
    std::printf("last screen after a jump to the end: %lld ms\n", lastScreen);
    std::printf("memory: %.1f MiB before the sheet opened, peak %.1f MiB\n", before, memoryMiB("VmHWM:"));
    return firstScreen < 0 || wholeSheet < 0 || lastScreen < 0 ? 1 : 0;
}

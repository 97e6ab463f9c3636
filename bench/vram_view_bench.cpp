// The video-memory view on a directory, as the window opens it: the images' places read, every
// image drawn, the list of what lies over what filled; prints the time that took and the peak
// memory of the whole program (offscreen).
//
//   QT_QPA_PLATFORM=offscreen vram-view-bench DIR

#include <QApplication>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

#include "output/vram_window.hpp"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vram-view-bench DIR\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    rastek::vram::Places places = rastek::vram::placesOfDirectory(argv[1]);
    const std::size_t count = places.places.size();
    TForm7 view(nullptr, QFile::decodeName(argv[1]), std::move(places), false);
    view.setAttribute(Qt::WA_DeleteOnClose, false);
    view.show();
    view.drawImages();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%zu images, %zu blocks over others listed: %.3f s, peak RSS %.1f MiB\n", count,
                std::size_t(view.ui.OverlapList->count()), seconds, double(usage.ru_maxrss) / 1024);
    return 0;
}

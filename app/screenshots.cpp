// Takes a picture of each tab of the main window, of the windows of a search (status window,
// File Name Error dialog, end window), of the preview window and of the help window for the
// documentation:
//   QT_QPA_PLATFORM=offscreen rastek95-screenshots DIRECTORY
// The window starts in a temporary directory holding a few example files, so that nothing of
// the user's settings or files shows.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <cstdio>

#include "engine/qt/file_name_error_dialog.hpp"
#include "engine/qt/status_window.hpp"
#include "jobs/end_window.hpp"
#include "output/preview_window.hpp"
#include "rastek_application.hpp"
#include "tform1.hpp"

namespace {

void makeExampleFiles(const QString& root)
{
    const QDir dir(root);
    for (const char* name : {"Images", "Sounds"}) dir.mkpath(QString::fromLatin1(name));
    for (const char* name : {"GAME.BIN", "MOVIE.STR", "TITLE.TIM", "Images/OLD00001.TIM"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(64, '\0'));
    }
}

bool save(QWidget& window, const QString& directory, const char* file)
{
    QApplication::processEvents();
    const QString path = QDir(directory).filePath(QString::fromLatin1(file));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "rastek95-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The windows of a search as they look in the middle of one.
bool saveSearchWindows(const QString& directory, const QString& sandbox)
{
    TForm2 status;
    status.showTotalCount(12);
    status.showNameCount(3);
    status.showOutputName("GAME0003.TIM");
    status.showDirectory(QDir(sandbox).filePath(QStringLiteral("Images/")).toStdString());
    status.showSearchFile("GAME.BIN");
    status.showProgress(6);
    status.show();
    TForm3 fileNameError;
    fileNameError.ui.OldFileName->setText(QStringLiteral("GAME0001.TIM"));
    fileNameError.ui.Label1->setText(QStringLiteral("There is a same filename"));
    fileNameError.ui.Edit1->setText(QStringLiteral("TITLE"));
    fileNameError.show();
    TForm4 endWindow;
    endWindow.ui.Label1->setText(QStringLiteral("Search was completed"));
    endWindow.show();
    return save(status, directory, "status-window.png") &&
           save(fileNameError, directory, "file-name-error.png") &&
           save(endWindow, directory, "end-window.png");
}

void put16(QByteArray& bytes, int at, int value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8 & 0xFF);
}

// A 4-bit TIM image of 64 x 64 pixels: rings in 15 colours of a blue-to-yellow table inside a
// circle, the transparent colour outside it.
QByteArray exampleImage()
{
    constexpr int kSize = 64;
    QByteArray tim(20 + 32 + 12 + kSize * kSize / 2, '\0');
    tim[0] = 0x10;
    tim[4] = 8;
    put16(tim, 8, 44);  // colour table block: 12 + 16 colours
    put16(tim, 16, 16);
    put16(tim, 18, 1);
    for (int i = 1; i < 16; ++i) {
        const int red = 2 * i, green = 4 + i, blue = 31 - 2 * i;
        put16(tim, 20 + 2 * i, red | green << 5 | blue << 10);
    }
    put16(tim, 52, 12 + kSize * kSize / 2);  // pixel block
    put16(tim, 60, kSize / 4);
    put16(tim, 62, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double dx = x - 31.5, dy = y - 31.5, distance = std::sqrt(dx * dx + dy * dy);
            const int index = distance > 31 ? 0 : 1 + int(distance / 2.2) % 15;
            const int at = 64 + (y * kSize + x) / 2;
            tim[at] = char(x % 2 ? (tim[at] & 0x0F) | index << 4 : index);
        }
    return tim;
}

// The preview window on an example image.
bool savePreviewWindow(const QString& directory, const QString& sandbox)
{
    const QString path = QDir(sandbox).filePath(QStringLiteral("Images/GAME0001.TIM"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(exampleImage()) < 0) return false;
    file.close();
    TForm5 preview;
    preview.showFiles({path, QDir(sandbox).filePath(QStringLiteral("Images/OLD00001.TIM"))}, 0);
    preview.show();
    return save(preview, directory, "preview-window.png");
}

} // namespace

int main(int argc, char** argv)
{
    RastekApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: rastek95-screenshots DIRECTORY\n");
        return 2;
    }
    const QString outputDirectory = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QTemporaryDir sandbox;
    makeExampleFiles(sandbox.path());
    qputenv("HOME", QFile::encodeName(sandbox.path()));
    qputenv("TMP", QFile::encodeName(QDir(sandbox.path()).filePath(QStringLiteral("Images"))));
    QDir::setCurrent(sandbox.path());

    TForm1 form;
    form.show();
    const struct {
        QWidget* page;
        const char* file;
    } tabs[] = {{form.ui.Main, "tab-main.png"},
                {form.ui.OutPutDirectory, "tab-outputdirectory.png"},
                {form.ui.Options, "tab-options.png"},
                {form.ui.TabSheet3, "tab-about.png"}};
    for (const auto& tab : tabs) {
        form.ui.Page1->setCurrentWidget(tab.page);
        if (!save(form, outputDirectory, tab.file)) return 1;
    }
    if (!saveSearchWindows(outputDirectory, sandbox.path())) return 1;
    if (!savePreviewWindow(outputDirectory, sandbox.path())) return 1;
    form.BitBtn2Click();
    return save(*form.findChild<QWidget*>(QStringLiteral("HelpWindow")), outputDirectory,
                "help-window.png")
               ? 0
               : 1;
}

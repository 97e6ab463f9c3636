// Takes a picture of each tab of the main window, of the windows of a search (status window,
// File Name Error dialog, end window), of the preview window, of the video-memory view, of the
// thumbnail sheet and of the help window for the documentation:
//   QT_QPA_PLATFORM=offscreen rastek95-screenshots DIRECTORY
// The window starts in a temporary directory holding a few example files, so that nothing of
// the user's settings or files shows.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <cstdio>

#include "engine/qt/file_name_error_dialog.hpp"
#include "engine/qt/status_window.hpp"
#include "jobs/end_window.hpp"
#include "output/preview_window.hpp"
#include "output/thumbnail_sheet.hpp"
#include "output/vram_window.hpp"
#include "putback/record_file.hpp"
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

// A 4-bit TIM image of `kSize` x `kSize` pixels: rings in 15 colours of a blue-to-yellow table
// inside a circle, the transparent colour outside it.
QByteArray exampleImage(int kSize = 64)
{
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
    const double middle = (kSize - 1) / 2.0, ring = 2.2 * kSize / 64;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double dx = x - middle, dy = y - middle, distance = std::sqrt(dx * dx + dy * dy);
            const int index = distance > kSize / 2 - 1 ? 0 : 1 + int(distance / ring) % 15;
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

// A TIM image of the flag word `mode` whose pixel block lies at (x, y), `width` units by `height`
// rows, its pixel bytes `pixels`; with `tables` (16 colours each) a colour table block at
// (clutX, clutY) before it.
QByteArray timImage(int mode, int x, int y, int width, int height, const QByteArray& pixels,
                    const QList<QList<int>>& tables = {}, int clutX = 0, int clutY = 0)
{
    QByteArray tim(8, '\0');
    tim[0] = 0x10;
    tim[4] = char(mode);
    const auto block = [&](int bx, int by, int bw, int bh, const QByteArray& data) {
        QByteArray header(12, '\0');
        put16(header, 0, (12 + int(data.size())) & 0xFFFF);
        put16(header, 2, (12 + int(data.size())) >> 16);
        put16(header, 4, bx);
        put16(header, 6, by);
        put16(header, 8, bw);
        put16(header, 10, bh);
        tim += header + data;
    };
    if (!tables.isEmpty()) {
        QByteArray colours;
        for (const QList<int>& table : tables)
            for (const int colour : table) colours.append(char(colour & 0xFF)).append(char(colour >> 8));
        block(clutX, clutY, int(tables.first().size()), int(tables.size()), colours);
    }
    block(x, y, width, height, pixels);
    return tim;
}

int colour15(int red, int green, int blue)
{
    return red | green << 5 | blue << 10;
}

// 16 colours from `from` to `to` (5 bits a part), the first transparent.
QList<int> ramp(int r0, int g0, int b0, int r1, int g1, int b1)
{
    QList<int> table{0};
    for (int i = 1; i < 16; ++i)
        table << colour15(r0 + (r1 - r0) * i / 15, g0 + (g1 - g0) * i / 15, b0 + (b1 - b0) * i / 15);
    return table;
}

// The example image's rings, 128 x 128 4-bit pixels (32 units by 128 rows).
QByteArray ringPixels()
{
    return exampleImage(128).mid(64);
}

// A directory of images laid out in video memory as a game might: a 16-bit background, 4-bit
// sprites with their tables in a row of tables, an 8-bit image with a table of 256 colours, a
// sprite whose table lies apart in the sprites' texture page, and a 16-bit image over the
// background.
void makeVramExample(const QString& directory)
{
    QDir().mkpath(directory);
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(QDir(directory).filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    };
    QByteArray sky(2 * 320 * 240, '\0');
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            put16(sky, 2 * (y * 320 + x), y < 160 ? colour15(8 + y / 20, 14 + y / 16, 28) : colour15(6 + x % 7, 18, 6));
    write("BACK.TIM", timImage(2, 0, 0, 320, 240, sky));
    QByteArray box(2 * 48 * 48, '\0');
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            put16(box, 2 * (y * 48 + x), (x / 8 + y / 8) % 2 ? colour15(31, 20, 4) : colour15(20, 6, 2));
    write("CRATE.TIM", timImage(2, 200, 140, 48, 48, box));
    write("RING1.TIM", timImage(8, 640, 0, 32, 128, ringPixels(), {ramp(4, 4, 31, 31, 28, 4)}, 0, 480));
    write("RING2.TIM", timImage(8, 672, 0, 32, 128, ringPixels(), {ramp(31, 4, 4, 31, 31, 20)}, 0, 481));
    write("RING3.TIM", timImage(8, 640, 128, 32, 128, ringPixels(), {ramp(4, 24, 8, 20, 31, 31)}, 0, 482));
    write("SPARE.TIM", timImage(0, 672, 128, 32, 128, ringPixels()));
    QByteArray glow(256 * 128, '\0');
    QList<int> glowTable;
    for (int i = 0; i < 256; ++i) glowTable << colour15(i / 8, i / 12, 31 - i / 16);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) glow[y * 256 + x] = char((x + y * 2) % 256);
    write("GLOW.TIM", timImage(9, 768, 0, 128, 128, glow, {glowTable}, 0, 490));
}

// The video-memory view of the example, the sprite whose table lies apart chosen and shown in
// the first table proposed for it.
bool saveVramView(const QString& directory, const QString& sandbox)
{
    const QString images = QDir(sandbox).filePath(QStringLiteral("Vram"));
    makeVramExample(images);
    TForm7 view(nullptr, images, rastek::vram::placesOfDirectory(QFile::encodeName(images).toStdString()), false);
    view.setAttribute(Qt::WA_DeleteOnClose, false);
    view.show();
    view.drawImages();
    view.ChooseImage(6);  // SPARE.TIM
    view.ui.ClutBox->setCurrentIndex(1);
    return save(view, directory, "vram-view.png");
}

// The example of the video-memory view with a few more: a small 16-bit sprite (drawn enlarged,
// its pixels sharp), a 24-bit picture, a file cut short, and a record that names the disc files.
void makeSheetExample(const QString& directory)
{
    makeVramExample(directory);
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(QDir(directory).filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    };
    QByteArray face(2 * 16 * 16, '\0');
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int dx = 2 * x - 15, dy = 2 * y - 15;
            const bool eye = (x == 5 || x == 10) && y == 5, mouth = y == 11 && x > 3 && x < 12;
            const int colour = dx * dx + dy * dy > 15 * 15 ? 0 : eye || mouth ? colour15(2, 2, 2) : colour15(31, 26, 4);
            put16(face, 2 * (y * 16 + x), colour);
        }
    write("FACE.TIM", timImage(2, 320, 0, 16, 16, face));
    QByteArray dusk(3 * 96 * 64, '\0');
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            char* pixel = dusk.data() + 3 * (y * 96 + x);
            pixel[0] = char(255 - y * 2), pixel[1] = char(96 + y + x / 2), pixel[2] = char(160 + x / 2);
        }
    write("DUSK.TIM", timImage(3, 336, 0, 144, 64, dusk));
    write("CUT.TIM", timImage(2, 400, 0, 48, 48, QByteArray(2 * 48 * 48, '\x55')).left(1000));

    std::string record;
    const std::pair<const char*, const char*> discFiles[] = {
        {"BACK.TIM", "/STAGE/FIELD.BIN;1"}, {"CRATE.TIM", "/STAGE/FIELD.BIN;1"}, {"FACE.TIM", "/SYSTEM/TITLE.TIM;1"},
        {"GLOW.TIM", "/EFFECT/GLOW.BIN;1"}, {"RING1.TIM", "/EFFECT/RINGS.BIN;1"}, {"RING2.TIM", "/EFFECT/RINGS.BIN;1"},
        {"RING3.TIM", "/EFFECT/RINGS.BIN;1"}, {"SPARE.TIM", "/EFFECT/RINGS.BIN;1"}};
    std::uint64_t offset = 0;
    for (const auto& [tim, discFile] : discFiles) {
        rastek::putback::RecordedImage image;
        image.tim = tim;
        image.source = {"/games/GAME.BIN", 700u << 20, "2026-01-02T03:04:05.000000001Z"};
        image.offset = offset += 65536;
        image.length = 4096;
        image.sha256 = std::string(32, '\0');
        record += rastek::putback::recordLine({{"disc_file", discFile}}, image);
    }
    write(rastek::putback::kRecordFileName, QByteArray::fromStdString(record));
}

// The thumbnail sheet of the example, two images chosen.
bool saveThumbnailSheet(TForm1& form, const QString& directory, const QString& sandbox)
{
    const QString images = QDir(sandbox).filePath(QStringLiteral("Sheet"));
    makeSheetExample(images);
    form.ThumbnailSize = 96;
    form.OpenThumbnailSheet(images);
    auto* sheet = form.findChild<TForm6*>();
    QElapsedTimer waited;
    waited.start();
    while (!sheet->sheetDrawn() && waited.elapsed() < 10'000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    sheet->selectFiles({QStringLiteral("RING1.TIM"), QStringLiteral("RING2.TIM")});
    const bool saved = save(*sheet, directory, "thumbnail-sheet.png");
    sheet->close();
    return saved;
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
    if (!saveVramView(outputDirectory, sandbox.path())) return 1;
    if (!saveThumbnailSheet(form, outputDirectory, sandbox.path())) return 1;
    form.BitBtn2Click();
    return save(*form.findChild<QWidget*>(QStringLiteral("HelpWindow")), outputDirectory,
                "help-window.png")
               ? 0
               : 1;
}

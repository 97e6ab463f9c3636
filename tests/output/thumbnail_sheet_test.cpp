#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWhatsThis>
#include <cstdio>
#include <sys/stat.h>

#include "form_fixture.hpp"
#include "output/preview_window.hpp"
#include "output/thumbnail_model.hpp"
#include "output/thumbnail_sheet.hpp"
#include "platform/qt/file_list_box.hpp"
#include "platform/qt/help_viewer.hpp"
#include "putback/record_file.hpp"
#include "tim_pictures.hpp"
#include "window_input.hpp"

namespace {

using rastek::timgen::Bytes;
using rastek::timgen::makeTim;

// A record line naming `tim` with the disc file `discFile` (none when empty).
std::string recordLine(const std::string& tim, const std::string& discFile)
{
    rastek::putback::RecordedImage image;
    image.tim = tim;
    image.source = {"/data/disc.bin", 1'000'000, "2026-01-02T03:04:05.000000001Z"};
    image.offset = 1000;
    image.length = 100;
    image.sha256 = std::string(32, 'x');
    nlohmann::ordered_json listing = {{"disc_file", nullptr}};
    if (!discFile.empty()) listing["disc_file"] = discFile;
    return rastek::putback::recordLine(listing, image);
}

const QStringList kImages = {"A0001.TIM", "A0002.TIM", "A0003.TIM", "A0004.TIM", "A0005.tim"};

} // namespace

// The thumbnail sheet opened from the output tab and driven by events to its window: clicks,
// a rubber band, keys. The directory holds a 16-bit image of 16 x 16 pixels, a 4-bit one of
// 32 x 8, an 8-bit one of 128 x 100, a 24-bit one of 20 x 12 and a file that is no image, beside
// other files.
class ThumbnailSheetTest : public QObject {
    Q_OBJECT

    FormFixture fixture;

    TForm1& form() { return fixture.form(); }
    QString out(const QString& name = {}) { return fixture.sandbox().path("out/" + name); }
    TForm6* sheet() { return form().findChild<TForm6*>(); }
    ThumbnailView* view() { return sheet()->ui.Sheet; }
    const ThumbnailModel& model() { return sheet()->model(); }

    // Opens the sheet with a click on the tab's button and waits for every thumbnail.
    TForm6* openSheet()
    {
        clickAt(form().ui.ThumbnailButton);
        TForm6* window = sheet();
        if (!window || !QTest::qWaitForWindowExposed(window)) return nullptr;
        if (!QTest::qWaitFor([window] { return window->sheetDrawn(); })) return nullptr;
        return window;
    }
    QStringList rows()
    {
        QStringList names;
        for (int row = 0; row < model().rowCount(); ++row) names << model().entryAt(row).name;
        return names;
    }
    int rowOf(const QString& name) { return int(rows().indexOf(name)); }
    QRect cell(const QString& name) { return view()->visualRect(model().index(rowOf(name))); }
    void clickCell(const QString& name, Qt::KeyboardModifiers modifiers = {})
    {
        clickAt(view()->viewport(), cell(name).center(), Qt::LeftButton, modifiers);
    }
    QStringList selectedNames()
    {
        QStringList names;
        for (const QString& file : sheet()->SelectedFiles()) names << QFileInfo(file).fileName();
        return names;
    }
    QString current()
    {
        const QModelIndex index = view()->currentIndex();
        return index.isValid() ? model().entryAt(index.row()).name : QString();
    }
    // The box's entry `index` chosen with the keyboard.
    void choose(QComboBox* box, int index)
    {
        box->setFocus();
        typeKey(sheet(), Qt::Key_Home);
        for (int i = 0; i < index; ++i) typeKey(sheet(), Qt::Key_Down);
    }

private slots:
    void init()
    {
        fixture.setUp([](Sandbox& sandbox) {
            sandbox.writeFile(QStringLiteral("out/A0001.TIM"), bytesOf(makeTim({2, 16, 16, 1, true, 1})));
            sandbox.writeFile(QStringLiteral("out/A0002.TIM"), bytesOf(makeTim({8, 8, 8, 1, true, 2})));
            sandbox.writeFile(QStringLiteral("out/A0003.TIM"), bytesOf(makeTim({9, 64, 100, 1, true, 3})));
            sandbox.writeFile(QStringLiteral("out/A0004.TIM"), bytesOf(makeTim({3, 30, 12, 1, true, 4})));
            sandbox.writeFile(QStringLiteral("out/A0005.tim"), QByteArray(30, '\x10'));
            sandbox.writeFile(QStringLiteral("out/A0001.PNG"), "not an image of the sheet");
            sandbox.writeFile(QStringLiteral("out/notes.txt"), "text");
            sandbox.makeDir(QStringLiteral("out/sub.TIM"));
        });
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        form().ui.DirectoryListBox2->setDirectory(out());
    }

    void cleanup() { fixture.tearDown(); }

    // Every TIM file, by name; under each its name, size and depth, or why it can't be drawn. A
    // FIFO or a symbolic link that leads nowhere under such a name is no file and never opened;
    // a symbolic link to an image is the image.
    void everyImageOfTheDirectory()
    {
        QVERIFY(::mkfifo(qPrintable(out(QStringLiteral("A0000.TIM"))), 0600) == 0);
        QVERIFY(QFile::link(out(QStringLiteral("gone.TIM")), out(QStringLiteral("A0009.TIM"))));
        QVERIFY(QFile::link(out(QStringLiteral("A0004.TIM")), out(QStringLiteral("A0008.TIM"))));
        TForm6* window = openSheet();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), "Thumbnails - " + out().chopped(1));
        QCOMPARE(rows(), kImages + QStringList{"A0008.TIM"});
        QVERIFY(QFile::remove(out(QStringLiteral("A0008.TIM"))));
        QTRY_COMPARE(rows(), kImages);
        QCOMPARE(window->ui.CountLabel->text(), QStringLiteral("5 枚"));
        QCOMPARE(model().data(model().index(1), Qt::ToolTipRole).toString(),
                 QStringLiteral("A0002.TIM  32 × 8  4 bit CLUT (mode 8)"));
        // Why a file is no picture, as the preview says it.
        doubleClickAt(view()->viewport(), cell("A0005.tim").center());
        const TForm5* preview = form().findChild<TForm5*>();
        QVERIFY(preview);
        QVERIFY(preview->ui.Message->text().startsWith(QStringLiteral("この画像は表示できません : ")));
        QCOMPARE(model().data(model().index(4), Qt::ToolTipRole).toString(),
                 "A0005.tim  " + preview->ui.Message->text());
        // The current image's line, as the cell's tool tip says it.
        clickCell(QStringLiteral("A0004.TIM"));
        QCOMPARE(window->ui.ImageInfo->toolTip(), QStringLiteral("A0004.TIM  20 × 12  24 bit Direct (mode 3)"));
        QCOMPARE(window->ui.ImageInfo->text(), window->ui.ImageInfo->toolTip());
    }

    // An image that fits is enlarged by whole steps, each pixel a square of one colour; a larger
    // one is fitted into the square.
    void pixelsStaySharp_data()
    {
        QTest::addColumn<int>("square");
        QTest::addColumn<int>("step");
        QTest::newRow("64: 4 times") << 64 << 4;
        QTest::newRow("100: 6 times") << 100 << 6;
        QTest::newRow("256: 16 times") << 256 << 16;
    }

    void pixelsStaySharp()
    {
        QFETCH(int, square);
        QFETCH(int, step);
        TForm6* window = openSheet();
        QVERIFY(window);
        window->ui.SizeBox->setValue(square);
        QTRY_VERIFY(window->screenDrawn());
        QCOMPARE(view()->square(), square);
        const QImage picture = decodedPicture(fixture.sandbox().readFile(QStringLiteral("out/A0001.TIM")));
        const QImage screen = view()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
        const QRect drawn = ThumbnailDelegate::pictureRect(picture.size(), ThumbnailDelegate::squareIn(cell("A0001.TIM"), square));
        QCOMPARE(drawn.size(), picture.size() * step);
        int opaque = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor colour = picture.pixelColor(x / step, y / step);
                if (colour.alpha() != 255) continue;
                ++opaque;
                QCOMPARE(screen.pixelColor(drawn.left() + x, drawn.top() + y), colour);
            }
        QVERIFY(opaque > drawn.width() * drawn.height() / 2);
        const QRect large = ThumbnailDelegate::pictureRect(QSize(128, 100), ThumbnailDelegate::squareIn(cell("A0003.TIM"), square));
        QCOMPARE(large.size(), square >= 128 ? QSize(128, 100) * (square / 128) : QSize(square, square * 100 / 128));
    }

    // The size is one of the main window's settings, saved with them.
    void sizeIsKeptInTheSettings()
    {
        TForm6* window = openSheet();
        QVERIFY(window);
        QCOMPARE(window->ui.SizeBox->value(), 128);
        window->ui.SizeBox->setFocus();
        typeKey(window, Qt::Key_Up);
        QCOMPARE(window->ui.SizeBox->value(), 144);
        QCOMPARE(form().ThumbnailSize, 144);
        form().SaveStatus();
        QVERIFY(fixture.sandbox().readFile(QStringLiteral("start/Rastek95.ini")).contains("THUMBSIZE=144"));
        fixture.restart();
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        form().ui.DirectoryListBox2->setDirectory(out());
        QVERIFY(openSheet());
        QCOMPARE(sheet()->ui.SizeBox->value(), 144);
        QCOMPARE(view()->square(), 144);
    }

    // By name, size, depth or disc file, all of them ending in the order of names; the filter
    // shows one depth, or the files that hold no picture. The selection stays with its files.
    void sortedAndFiltered()
    {
        fixture.sandbox().writeFile(QStringLiteral("out/rastek-record.jsonl"),
                                    QByteArray::fromStdString(recordLine("A0003.TIM", "/DATA/B.BIN;1") +
                                                              recordLine("A0001.TIM", "/DATA/A.BIN;1") +
                                                              recordLine("A0002.TIM", "")));
        TForm6* window = openSheet();
        QVERIFY(window);
        QCOMPARE(model().entryAt(0).discFile, QStringLiteral("/DATA/A.BIN;1"));
        clickCell(QStringLiteral("A0002.TIM"));
        clickCell(QStringLiteral("A0004.TIM"), Qt::ControlModifier);
        const QStringList chosen{"A0002.TIM", "A0004.TIM"};
        QCOMPARE(selectedNames(), chosen);

        const QList<std::pair<int, QStringList>> orders = {
            {1, {"A0004.TIM", "A0001.TIM", "A0002.TIM", "A0003.TIM", "A0005.tim"}},
            {2, {"A0002.TIM", "A0003.TIM", "A0001.TIM", "A0004.TIM", "A0005.tim"}},
            {3, {"A0001.TIM", "A0003.TIM", "A0002.TIM", "A0004.TIM", "A0005.tim"}},
            {0, kImages},
        };
        for (const auto& [order, names] : orders) {
            choose(window->ui.SortBox, order);
            QCOMPARE(window->ui.SortBox->currentIndex(), order);
            QCOMPARE(rows(), names);
            QStringList selected = selectedNames();
            selected.sort();
            QCOMPARE(selected, chosen);
        }
        const QList<std::pair<int, QStringList>> filters = {
            {1, {"A0002.TIM"}}, {2, {"A0003.TIM"}}, {3, {"A0001.TIM"}}, {4, {"A0004.TIM"}}, {5, {"A0005.tim"}}, {0, kImages}};
        for (const auto& [filter, names] : filters) {
            choose(window->ui.DepthBox, filter);
            QCOMPARE(rows(), names);
        }
        QCOMPARE(window->ui.CountLabel->text(), QStringLiteral("5 枚"));  // the hidden left the selection
        choose(window->ui.DepthBox, 1);
        clickCell(QStringLiteral("A0002.TIM"));
        QCOMPARE(window->ui.CountLabel->text(), QStringLiteral("1 / 5 枚 (1 枚を選択)"));
    }

    // Click, Ctrl, Shift, a rubber band, Ctrl+A and the keys, as a list of files has them.
    void selectionByMouseAndKeys()
    {
        TForm6* window = openSheet();
        QVERIFY(window);
        window->resize(window->width() * 2, window->height());  // the five in one line
        QTRY_COMPARE(view()->visibleRows(), std::pair(0, 4));
        QCOMPARE(cell("A0005.tim").top(), cell("A0001.TIM").top());

        clickCell(QStringLiteral("A0002.TIM"));
        clickCell(QStringLiteral("A0004.TIM"), Qt::ShiftModifier);
        QCOMPARE(selectedNames(), (QStringList{"A0002.TIM", "A0003.TIM", "A0004.TIM"}));
        clickCell(QStringLiteral("A0003.TIM"), Qt::ControlModifier);
        QCOMPARE(selectedNames(), (QStringList{"A0002.TIM", "A0004.TIM"}));

        // A rubber band from inside the first cell to the middle of the third.
        QWindow* handle = window->windowHandle();
        const auto inWindow = [&](QPoint point) { return view()->viewport()->mapTo(window, point); };
        QTest::mousePress(handle, Qt::LeftButton, {}, inWindow(cell("A0001.TIM").topLeft() + QPoint(3, 3)));
        QTest::mouseMove(handle, inWindow(cell("A0002.TIM").center()));
        QTest::mouseMove(handle, inWindow(cell("A0003.TIM").center()));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, inWindow(cell("A0003.TIM").center()));
        QCOMPARE(selectedNames(), (QStringList{"A0001.TIM", "A0002.TIM", "A0003.TIM"}));

        typeKey(window, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(selectedNames(), kImages);
        typeKey(window, Qt::Key_Home);
        QCOMPARE(current(), QStringLiteral("A0001.TIM"));
        QCOMPARE(selectedNames(), QStringList{"A0001.TIM"});
        typeKey(window, Qt::Key_Right, Qt::ShiftModifier);
        typeKey(window, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(selectedNames(), (QStringList{"A0001.TIM", "A0002.TIM", "A0003.TIM"}));
        typeKey(window, Qt::Key_End);
        QCOMPARE(current(), QStringLiteral("A0005.tim"));
        QCOMPARE(selectedNames(), QStringList{"A0005.tim"});
        typeKey(window, Qt::Key_Left, Qt::ControlModifier);  // moves without choosing
        typeKey(window, Qt::Key_Left, Qt::ControlModifier);
        typeKey(window, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(selectedNames(), (QStringList{"A0003.TIM", "A0005.tim"}));
        typeKey(window, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(selectedNames(), QStringList{"A0005.tim"});
        typeKey(window, Qt::Key_Left, Qt::ControlModifier);
        typeKey(window, Qt::Key_Space);
        QCOMPARE(selectedNames(), (QStringList{"A0002.TIM", "A0005.tim"}));
        QCOMPARE(window->ui.CountLabel->text(), QStringLiteral("5 枚 (2 枚を選択)"));
    }

    // Double-click or Enter opens the preview at that image; it steps through the sheet as it is
    // shown. Esc closes the sheet.
    void previewAndEsc()
    {
        TForm6* window = openSheet();
        QVERIFY(window);
        choose(window->ui.SortBox, 1);  // by size: A0004, A0001, A0002, A0003, A0005
        doubleClickAt(view()->viewport(), cell("A0001.TIM").center());
        TForm5* preview = form().findChild<TForm5*>();
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QCOMPARE(preview->currentFile(), out(QStringLiteral("A0001.TIM")));
        typeKey(preview, Qt::Key_Right);
        QCOMPARE(preview->currentFile(), out(QStringLiteral("A0002.TIM")));

        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        view()->setFocus();
        typeKey(window, Qt::Key_Home);
        typeKey(window, Qt::Key_Return);
        QCOMPARE(preview->currentFile(), out(QStringLiteral("A0004.TIM")));
        QCOMPARE(preview->ui.FileName->text(), QStringLiteral("A0004.TIM  (1 / 5)"));

        // The list the preview steps through follows the sheet, not the file list.
        fixture.sandbox().writeFile(QStringLiteral("out/A0000.TIM"), bytesOf(makeTim({2, 1, 1, 1, true, 5})));
        QTRY_COMPARE(preview->ui.FileName->text(), QStringLiteral("A0004.TIM  (2 / 6)"));
        typeKey(window, Qt::Key_Escape);
        QTRY_VERIFY(!sheet());
    }

    // The commands act on the selection through the output tab's own: the trash with its
    // question (Delete too), the PNG files with their message, the put-back with its list.
    void commandsOnTheSelection()
    {
        TForm6* window = openSheet();
        QVERIFY(window);
        clickCell(QStringLiteral("A0002.TIM"));
        clickCell(QStringLiteral("A0003.TIM"), Qt::ControlModifier);
        {
            MessageRecorder messages;
            clickAt(window->ui.PngButton);
            QCOMPARE(messages.messages, QStringList{"PNG ファイルを 2 個書き出しました"});
            QVERIFY(QFile::exists(out(QStringLiteral("A0002.PNG"))));
            QVERIFY(QFile::exists(out(QStringLiteral("A0003.PNG"))));
        }
        {
            ModalAnswers answers;
            QString heading;
            answers.add("PutBackDialog", [&heading](QWidget& dialog) {
                heading = dialog.findChild<QLabel*>(QStringLiteral("Heading"))->text().remove(QChar(0x2060));  // word joiners
                clickAt(dialog.findChild<QPushButton*>(QStringLiteral("Close")));
            });
            clickAt(window->ui.PutBackButton);
            QTRY_COMPARE(answers.unused(), 0);
            QCOMPARE(heading, QStringLiteral("書き戻せません (何も書き込んでいません)"));  // no record
        }
        {
            ModalAnswers answers;
            QString question;
            answers.add("QMessageBox", [&question](QWidget& box) {
                question = static_cast<QMessageBox&>(box).text();
                static_cast<QMessageBox&>(box).button(QMessageBox::Yes)->click();
            });
            view()->setFocus();
            typeKey(window, Qt::Key_Delete);
            QTRY_COMPARE(answers.unused(), 0);
            QVERIFY2(question.contains(QStringLiteral("A0002.TIM")) && question.contains(QStringLiteral("A0003.TIM")),
                     qPrintable(question));
        }
        QCOMPARE(rows(), (QStringList{"A0001.TIM", "A0004.TIM", "A0005.tim"}));
        QVERIFY(!QFile::exists(out(QStringLiteral("A0002.TIM"))));
        QVERIFY(QFile::exists(fixture.sandbox().path(QStringLiteral("xdg/data/Trash/files/A0002.TIM"))));
        QVERIFY(form().ui.FileListBox2->findItems(QStringLiteral("A0002.TIM"), Qt::MatchExactly).isEmpty());

        // The pop-up offers the same commands, on the cell pressed when it is not chosen.
        clickAt(view()->viewport(), cell("A0004.TIM").center(), Qt::RightButton);
        QTRY_VERIFY(window->ui.PopupMenu1->isVisible());
        QCOMPARE(selectedNames(), QStringList{"A0004.TIM"});
        QVERIFY(window->ui.Del1->isEnabled());
        window->ui.PopupMenu1->close();
    }

    // The sheet follows the directory as the file list does, the selection staying; it shows
    // what a search writes while the main window waits, as the file list does not.
    void followsTheDirectory()
    {
        // Opened on an empty directory, the sheet has a current image once images come.
        fixture.sandbox().makeDir(QStringLiteral("empty"));
        form().ui.DirectoryListBox2->setDirectory(fixture.sandbox().path(QStringLiteral("empty")));
        TForm6* empty = openSheet();
        QVERIFY(empty);
        QCOMPARE(empty->ui.CountLabel->text(), QStringLiteral("0 枚"));
        fixture.sandbox().writeFile(QStringLiteral("empty/B0001.TIM"), bytesOf(makeTim({2, 3, 3, 1, true, 10})));
        QTRY_COMPARE(rows(), QStringList{"B0001.TIM"});
        QTRY_COMPARE(current(), QStringLiteral("B0001.TIM"));
        form().ui.DirectoryListBox2->setDirectory(out());

        TForm6* window = openSheet();
        QVERIFY(window);
        QCOMPARE(window, empty);  // one sheet, shown on the directory asked for
        clickCell(QStringLiteral("A0003.TIM"));
        fixture.sandbox().writeFile(QStringLiteral("out/A0000.TIM"), bytesOf(makeTim({8, 2, 2, 1, true, 6})));
        QFile::remove(out(QStringLiteral("A0002.TIM")));
        QTRY_COMPARE(rows(), (QStringList{"A0000.TIM", "A0001.TIM", "A0003.TIM", "A0004.TIM", "A0005.tim"}));
        QCOMPARE(selectedNames(), QStringList{"A0003.TIM"});
        QCOMPARE(current(), QStringLiteral("A0003.TIM"));
        QTRY_VERIFY(window->sheetDrawn());

        // A file written anew (as an editor saves it, under another name first) is read anew.
        fixture.sandbox().writeFile(QStringLiteral("out/saving"), bytesOf(makeTim({9, 4, 3, 1, true, 7})));
        QVERIFY(std::rename(qPrintable(out(QStringLiteral("saving"))), qPrintable(out(QStringLiteral("A0005.tim")))) == 0);
        QTRY_VERIFY(model().entryAt(4).facts && model().entryAt(4).facts->layout);
        QCOMPARE(model().entryAt(4).facts->layout->width, 8u);

        // A search writes images and their record lines while the main window waits.
        form().setEnabled(false);
        std::string record = recordLine("A0006.TIM", "/DATA/C.BIN;1");
        fixture.sandbox().writeFile(QStringLiteral("out/rastek-record.jsonl"), QByteArray::fromStdString(record));
        fixture.sandbox().writeFile(QStringLiteral("out/A0006.TIM"), bytesOf(makeTim({2, 3, 3, 1, true, 8})));
        QTRY_VERIFY_WITH_TIMEOUT(rows().contains(QStringLiteral("A0006.TIM")), 5000);
        QVERIFY(!window->isEnabled());
        QVERIFY(form().ui.FileListBox2->findItems(QStringLiteral("A0006.TIM"), Qt::MatchExactly).isEmpty());
        record += recordLine("A0007.TIM", "/DATA/D.BIN;1");
        fixture.sandbox().writeFile(QStringLiteral("out/rastek-record.jsonl"), QByteArray::fromStdString(record));
        fixture.sandbox().writeFile(QStringLiteral("out/A0007.TIM"), bytesOf(makeTim({2, 3, 3, 1, true, 9})));
        QTRY_VERIFY_WITH_TIMEOUT(rows().contains(QStringLiteral("A0007.TIM")), 5000);
        form().setEnabled(true);
        QTRY_VERIFY(!form().ui.FileListBox2->findItems(QStringLiteral("A0006.TIM"), Qt::MatchExactly).isEmpty());
        // Its record read once more at its end, however soon after the last reading.
        QCOMPARE(model().entryAt(rowOf(QStringLiteral("A0006.TIM"))).discFile, QStringLiteral("/DATA/C.BIN;1"));
        QTRY_COMPARE(model().entryAt(rowOf(QStringLiteral("A0007.TIM"))).discFile, QStringLiteral("/DATA/D.BIN;1"));
    }

    // Opened from the file list's pop-up, the sheet comes with the list's TIM files chosen.
    void openedFromThePopUp()
    {
        rastek::FileListBox* list = form().ui.FileListBox2;
        clickEntry(*list, QStringLiteral("A0003.TIM"));
        clickEntry(*list, QStringLiteral("notes.txt"), Qt::ControlModifier);
        clickAt(list->viewport(), QPoint(60, entryPoint(*list, QStringLiteral("notes.txt")).y()), Qt::RightButton);
        QMenu* menu = form().ui.PopupMenu2;
        QTRY_VERIFY(menu->isVisible());
        clickAt(menu, menu->actionGeometry(form().ui.Thumbnails1).center());
        QTRY_VERIFY(sheet() && sheet()->isVisible());
        QCOMPARE(selectedNames(), QStringList{"A0003.TIM"});
        QCOMPARE(current(), QStringLiteral("A0003.TIM"));
    }

    // The thumbnails on screen are made before the others: after a jump to the end of a large
    // sheet, the last screen is drawn while the middle is not yet (one thread, so that the order
    // is the order of the work).
    void theScreenFirst()
    {
        fixture.sandbox().writeFile(QStringLiteral("start/Rastek95.ini"), "[Options]\nTHREADS=1\n");
        for (int i = 0; i < 300; ++i)
            fixture.sandbox().writeFile(QStringLiteral("many/M%1.TIM").arg(i, 4, 10, QChar(u'0')),
                                        bytesOf(makeTim({2, 256, 128, 1, true, std::uint32_t(i)})));
        fixture.restart();
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        form().ui.DirectoryListBox2->setDirectory(fixture.sandbox().path(QStringLiteral("many")));
        clickAt(form().ui.ThumbnailButton);
        TForm6* window = sheet();
        QVERIFY(window);
        typeKey(window, Qt::Key_End);
        QTRY_VERIFY(window->screenDrawn());
        QCOMPARE(view()->visibleRows().second, 299);
        QVERIFY(!window->loader().isCurrent(model().entryAt(150).id));
        QTRY_VERIFY_WITH_TIMEOUT(window->sheetDrawn(), 20000);
        QVERIFY(window->loader().isCurrent(model().entryAt(150).id));

        // PgUp and PgDn move a screen in the same column, even where a screen holds one line.
        for (const int square : {64, 256}) {
            window->ui.SizeBox->setValue(square);
            view()->setFocus();
            typeKey(window, Qt::Key_Home);
            const auto top = [this](int row) { return view()->visualRect(model().index(row)).top(); };
            int columns = 1;
            while (top(columns) == top(0)) ++columns;
            const int lines = std::max(1, view()->viewport()->height() / view()->gridSize().height());
            typeKey(window, Qt::Key_PageDown);
            QCOMPARE(view()->currentIndex().row(), columns * lines);
            typeKey(window, Qt::Key_PageUp);
            QCOMPARE(view()->currentIndex().row(), 0);
        }
    }

    // Every control has its topic; F1 shows the focused control's, as in the main window.
    void helpTopics()
    {
        TForm6* window = openSheet();
        QVERIFY(window);
        for (QWidget* control : window->findChildren<QWidget*>()) {
            if (control->objectName().isEmpty() || control->objectName().startsWith(u"qt_")) continue;
            const int context = rastek::helpContextOf(control);
            QVERIFY2(context == 61 || context == 62 || context == 63 || context == 58, qPrintable(control->objectName()));
            QVERIFY(rastek::helpTopic(context).contains(QStringLiteral("<h3>")));
        }
        QCOMPARE(rastek::helpContextOf(window->ui.SortBox), 62);
        window->ui.SortBox->setFocus();
        QTRY_VERIFY(window->ui.SortBox->hasFocus());
        typeKey(window, Qt::Key_F1);
        QWidget* popup = nullptr;
        QTRY_VERIFY((popup = [] {
            for (QWidget* shown : QApplication::topLevelWidgets())
                if (shown->isVisible() && shown->inherits("QWhatsThat")) return shown;
            return static_cast<QWidget*>(nullptr);
        }()));
        QWhatsThis::hideText();
    }

    // Real images, as other tools made them: every one drawn.
    void realImages()
    {
        const QDir real(QStringLiteral(RASTEK_REAL_TIM_DIR));
        if (!real.exists()) QSKIP("no real images");
        fixture.sandbox().makeDir(QStringLiteral("real"));
        for (const QString& name : real.entryList(QDir::Files))
            QVERIFY(QFile::copy(real.filePath(name), fixture.sandbox().path("real/" + name)));
        form().ui.DirectoryListBox2->setDirectory(fixture.sandbox().path(QStringLiteral("real")));
        TForm6* window = openSheet();
        QVERIFY(window);
        QCOMPARE(model().rowCount(), int(real.entryList(QDir::Files).size()));
        for (int row = 0; row < model().rowCount(); ++row) {
            const SheetEntry& entry = model().entryAt(row);
            QVERIFY2(entry.facts && entry.facts->error.isEmpty(), qPrintable(entry.name));
            QVERIFY2(window->loader().isCurrent(entry.id), qPrintable(entry.name));
        }
    }
};

QTEST_MAIN(ThumbnailSheetTest)
#include "thumbnail_sheet_test.moc"

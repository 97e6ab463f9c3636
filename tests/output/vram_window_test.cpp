// The video-memory view opened from the output tab, driven by events to its windows: the button
// shows the directory's TIM files, the pop-up searches a file that is no TIM file with the Options
// tab's switches; a click chooses an image and opens its preview, the keys step and open it, the
// CLUT box shows an image whose table lies apart in another image's table, the picture is saved.
#include <QFileDialog>
#include <QMenu>
#include <QTest>

#include "decode/tim_decoder.hpp"
#include "form_fixture.hpp"
#include "output/preview_window.hpp"
#include "output/vram_window.hpp"
#include "platform/qt/file_list_box.hpp"
#include "platform/qt/help_viewer.hpp"
#include "tim_pictures.hpp"
#include "window_input.hpp"

namespace {

using rastek::timgen::Bytes;
using rastek::timgen::makeTim;

// A 4-bit image with its table at (0, 480), whose colour 1 is red, in texture page (640, 0).
Bytes withTable()
{
    Bytes image = makeTim({.mode = 8, .width = 4, .height = 4, .seed = 1, .x = 640, .y = 8, .clutY = 480});
    rastek::timgen::putLe16(image, 22, 0x001F);
    return image;
}

// A 4-bit image without one in the same page, over the first; its first texel is index 1.
Bytes withoutTable()
{
    Bytes image = makeTim({.mode = 0, .width = 2, .height = 2, .seed = 2, .x = 642, .y = 10});
    image[20] = 0x11;
    return image;
}

const Bytes kWithTable = withTable();
const Bytes kWithoutTable = withoutTable();
const Bytes kDirect = makeTim({.mode = 2, .width = 8, .height = 8, .seed = 3, .x = 100, .y = 300});

} // namespace

class VramWindowTest : public QObject {
    Q_OBJECT

    FormFixture fixture;

    TForm1& form() { return fixture.form(); }
    QString out(const QString& name = {}) { return fixture.sandbox().path("out/" + name); }
    TForm7* view() { return form().findChild<TForm7*>(); }
    TForm5* preview() { return view() ? view()->findChild<TForm5*>() : nullptr; }
    QListWidgetItem* entry(const QString& text)
    {
        return form().ui.FileListBox2->findItems(text, Qt::MatchExactly).value(0);
    }
    // The canvas pixel at the left of unit `x`, row `y`.
    QColor canvasAt(int x, int y)
    {
        const auto& rgba = view()->drawing().canvas().rgba();
        const std::size_t at = (std::size_t(y) * rastek::vram::kCanvasWidth + std::size_t(x) * 4) * 4;
        return QColor(rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]);
    }
    // Clicks the view's picture in the middle of the image.
    void clickImage(const Bytes& image)
    {
        const QRect at = view()->ui.Picture->viewRect(rastek::decode::describeTim(image).layout->pixels);
        clickAt(view()->ui.Picture, at.center());
    }
    QStringList overlaps()
    {
        QStringList texts;
        for (int i = 0; i < view()->ui.OverlapList->count(); ++i) texts << view()->ui.OverlapList->item(i)->text();
        return texts;
    }
    // The file list's pop-up on `text`, chosen first, and its "VRAM で見る".
    void viewFromThePopUp(const QString& text)
    {
        rastek::FileListBox* list = form().ui.FileListBox2;
        const QPoint at = list->visualItemRect(entry(text)).center();
        clickAt(list->viewport(), at);
        clickAt(list->viewport(), at, Qt::RightButton);
        QTRY_VERIFY(form().ui.PopupMenu2->isVisible());
        form().ui.PopupMenu2->setActiveAction(form().ui.Vram1);
        QTest::keyClick(form().ui.PopupMenu2, Qt::Key_Return);
        QTRY_VERIFY(view());
    }

private slots:
    void init()
    {
        fixture.setUp([](Sandbox& sandbox) {
            sandbox.writeFile(QStringLiteral("out/A.TIM"), bytesOf(kWithTable));
            sandbox.writeFile(QStringLiteral("out/B.TIM"), bytesOf(kWithoutTable));
            sandbox.writeFile(QStringLiteral("out/C.tim"), bytesOf(kDirect));
            sandbox.writeFile(QStringLiteral("out/GAME.BIN"),
                              QByteArray(37, 'x') + bytesOf(kWithTable) + QByteArray(5, 'y') + bytesOf(kWithoutTable));
        });
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        form().ui.DirectoryListBox2->setDirectory(out());
    }

    void cleanup() { fixture.tearDown(); }

    // The button: the directory's TIM files where they go, the later on top, what lies over what.
    void buttonShowsTheDirectory()
    {
        clickAt(form().ui.VramButton);
        QTRY_VERIFY(view() && view()->isVisible());
        QCOMPARE(view()->windowTitle(), QStringLiteral("VRAM - out"));
        QCOMPARE(view()->ui.Message->text(), QStringLiteral("3 枚"));
        QCOMPARE(overlaps(), QStringList{QStringLiteral("B.TIM が A.TIM に重なる")});
        QCOMPARE(canvasAt(642, 10), QColor(17, 17, 17));  // B's index 1 in grey, over A
        QCOMPARE(canvasAt(1, 480), QColor(255, 0, 0));     // A's table where it lies
        QVERIFY(!view()->ui.ClutBox->isEnabled());
        QCOMPARE(rastek::helpContextOf(form().ui.VramButton), 65);
        QCOMPARE(rastek::helpContextOf(view()->ui.Picture), 65);
        QVERIFY(rastek::helpTopic(65).contains(QStringLiteral("4 ピクセル")));
    }

    // A click chooses the image and opens its preview; the arrow keys step through the images,
    // Enter opens the preview of the one chosen.
    void clickChoosesAndPreviews()
    {
        clickAt(form().ui.VramButton);
        QTRY_VERIFY(view() && view()->isVisible());
        clickImage(kDirect);
        QCOMPARE(view()->ui.ImageName->text(), QStringLiteral("C.tim  (3 / 3)"));
        QCOMPARE(view()->ui.ImageInfo->text(), QStringLiteral("15 bit Direct (mode 2)  VRAM (100, 300) 8 × 8"));
        QTRY_VERIFY(preview() && preview()->isVisible());
        QCOMPARE(preview()->currentFile(), out(QStringLiteral("C.tim")));

        preview()->close();
        QTRY_VERIFY(!preview());
        view()->activateWindow();
        view()->ui.Picture->setFocus();
        QTest::keyClick(view()->ui.Picture, Qt::Key_Left);
        QCOMPARE(view()->ui.ImageName->text(), QStringLiteral("B.TIM  (2 / 3)"));
        QVERIFY(!preview());
        QTest::keyClick(view()->ui.Picture, Qt::Key_Return);
        QTRY_VERIFY(preview() && preview()->isVisible());
        QCOMPARE(preview()->currentFile(), out(QStringLiteral("B.TIM")));
    }

    // An image whose table lies apart: grey, then the tables of the others, those at its expected
    // place first; the one chosen redraws its pixels where they show.
    void tableForAnImageWhoseTableLiesApart()
    {
        clickAt(form().ui.VramButton);
        QTRY_VERIFY(view() && view()->isVisible());
        view()->ChooseImage(1);
        QComboBox* box = view()->ui.ClutBox;
        QVERIFY(box->isEnabled());
        QCOMPARE(box->itemText(0), QStringLiteral("グレー"));
        QCOMPARE(box->itemText(1), QStringLiteral("☆ A.TIM : 0 (0, 480)"));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(canvasAt(642, 10), QColor(255, 0, 0));
        view()->ChooseImage(0);
        view()->ChooseImage(1);
        QCOMPARE(box->currentIndex(), 1);  // the choice stays with the image
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(canvasAt(642, 10), QColor(17, 17, 17));
    }

    // The pop-up on a file that is no TIM file searches it with the Options tab's switches and
    // writes nothing; its images' previews come from the file.
    void popUpSearchesAFile()
    {
        const QStringList before = QDir(out()).entryList(QDir::Files);
        viewFromThePopUp(QStringLiteral("GAME.BIN"));
        QCOMPARE(view()->ui.Message->text(), QStringLiteral("1 枚"));
        QCOMPARE(view()->ui.SourceLabel->text(), out(QStringLiteral("GAME.BIN")));
        view()->close();
        QTRY_VERIFY(!view());

        clickTab(form().ui.Page1, form().ui.Options);
        clickAt(form().ui.CheckOPTNOCLUT, QPoint(8, form().ui.CheckOPTNOCLUT->height() / 2));
        QVERIFY(form().ui.CheckOPTNOCLUT->isChecked());
        clickTab(form().ui.Page1, form().ui.OutPutDirectory);
        viewFromThePopUp(QStringLiteral("GAME.BIN"));
        QCOMPARE(view()->ui.Message->text(), QStringLiteral("2 枚"));
        QCOMPARE(overlaps(), QStringList{QStringLiteral("GAME.BIN@138 が GAME.BIN@37 に重なる")});
        view()->ChooseImage(1);
        view()->Button3Click();
        QTRY_VERIFY(preview() && preview()->isVisible());
        QCOMPARE(preview()->ui.ImageMode->text(), QStringLiteral("4 bit CLUT なし (mode 0)"));
        QCOMPARE(preview()->ui.ClutBox->itemText(1), QStringLiteral("☆ GAME.BIN@37 : 0 (0, 480)"));
        QCOMPARE(QDir(out()).entryList(QDir::Files), before);
    }

    // "PNG で保存": the canvas, 4096 x 512, a pixel a row and four a unit.
    void savesThePicture()
    {
        clickAt(form().ui.VramButton);
        QTRY_VERIFY(view() && view()->isVisible());
        ModalAnswers answers;
        QString suggested;
        answers.add("QFileDialog", [&](QWidget& dialog) {
            suggested = static_cast<QFileDialog&>(dialog).selectedFiles().value(0);
            QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
        });
        clickAt(view()->ui.Button1);
        QCOMPARE(answers.unused(), 0);
        QCOMPARE(suggested, out(QStringLiteral("VRAM.PNG")));
        const QImage saved = QImage(suggested).convertToFormat(QImage::Format_RGBA8888);
        QCOMPARE(saved.size(), QSize(4096, 512));
        QCOMPARE(saved.pixelColor(4 * 642, 10), QColor(17, 17, 17));
    }
};

QTEST_MAIN(VramWindowTest)
#include "vram_window_test.moc"

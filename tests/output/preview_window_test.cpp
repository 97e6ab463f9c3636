/*
 * Builds small TIM images in memory, writes them to a sandbox directory and checks the labels,
 * picture, colour table box, messages and PNG saving of the preview that shows them. Before each
 * test init() fills the sandbox and points the output tab at it; a test then opens the window with
 * a double-click or the menu action, and preview() finds it among the form's children. Mouse and
 * key events go to the native window, so position and focus decide which control gets them.
 * Expected pictures come from decoding the same bytes that were written. Tests that meet a modal
 * dialog queue its answers before the click that opens it.
 */
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>

#include "decode/tim_decoder.hpp"
#include "form_fixture.hpp"
#include "output/preview_window.hpp"
#include "platform/qt/file_list_box.hpp"
#include "platform/qt/help_viewer.hpp"
#include "tim_pictures.hpp"
#include "window_input.hpp"

namespace {

using rastek::timgen::Bytes;

// A 4-bit image of 16 x 4 pixels with three colour tables; its first pixel is transparent in
// every table, the second opaque.
Bytes threeTables()
{
    // The width is given in 16-bit words, so 4 words of 4-bit pixels make the 16 pixels of a row.
    Bytes image = rastek::timgen::makeTim({8, 4, 4, 3, true, 31});
    // The pixel data follow the 8-byte file header, the colour block (12 bytes of header and three
    // tables of 16 two-byte entries) and the 12-byte header of the pixel block: 8 + 108 + 12 =
    // 128.
    const std::size_t pixels = 8 + (12 + 3 * 32) + 12;
    image[pixels] = 0x10;  // pixel 0: index 0, pixel 1: index 1
    // The tables start at byte 20, after the file header and the colour block's header, and lie 32
    // bytes apart. Entry 0 becomes 0x0000, which is transparent. Entry 1 gets the five set bits
    // moved up by one channel per table: 0x001F is red, 0x03E0 green and 0x7C00 blue, so pixel 1
    // tells which table was used.
    for (std::size_t table = 0; table < 3; ++table) {
        rastek::timgen::putLe16(image, 20 + table * 32, 0x0000);
        rastek::timgen::putLe16(image, 20 + table * 32 + 2, std::uint16_t(0x001F << (5 * table)));
    }
    return image;
}

// Both images are built before main() runs, when there is no application object yet, so their
// builders must stay plain byte work. The definition has to come after threeTables() and before
// the tests that share it.
const Bytes kThreeTables = threeTables();
const Bytes kDirect = rastek::timgen::makeTim({2, 20, 10, 1, true, 32});

// The expected picture for `tim` with the given colour table. The table number matters only for
// images that carry several; the default is the table the preview starts with.
QImage decoded(const Bytes& tim, std::uint32_t table = 0)
{
    return decodedPicture(bytesOf(tim), table);
}

// A click (or double-click) at the middle of `control`, sent to its window as the display does.
void clickOn(QWidget* control, QPoint at = {}, bool twice = false)
{
    // The event goes to the top-level window at a mapped position, so Qt finds the control under
    // it as for a real click, and a covered or hidden control would not get it. A null point
    // stands for the centre, so position (0, 0) can't be asked for.
    QWidget* window = control->window();
    const QPoint point = control->mapTo(window, at.isNull() ? control->rect().center() : at);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, point);
    if (twice) QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, point);
}

} // namespace

// The preview window opened from the output tab's list, driven by events to its window.
class PreviewWindowTest : public QObject {
    Q_OBJECT

    FormFixture fixture;
    // Filled by recordOpen(). The test object lives through the whole run, so entries would carry
    // over to any later test that reads the list.
    QList<QUrl> opened;

    TForm1& form() { return fixture.form(); }
    QString out(const QString& name = {}) { return fixture.sandbox().path("out/" + name); }
    // Null until a preview has been opened, which the tests also use to show that none was.
    TForm5* preview() { return form().findChild<TForm5*>(); }
    QListWidgetItem* entry(const QString& text)
    {
        // Gives null when the list has no such entry, so the tests can wait for a file to appear
        // or to vanish.
        return form().ui.FileListBox2->findItems(text, Qt::MatchExactly).value(0);
    }
    void openByDoubleClick(const QString& text)
    {
        // The entry has to be in the list already. A failed QVERIFY here leaves only this helper,
        // not the test that called it.
        rastek::FileListBox* list = form().ui.FileListBox2;
        clickOn(list->viewport(), list->visualItemRect(entry(text)).center(), true);
        QVERIFY(QTest::qWaitForWindowExposed(preview()));
    }
    // Needs an open preview. A null image means that the preview shows no picture.
    QImage shown() { return preview()->ui.Picture->picture(); }

public slots:
    // Called by name through the meta-object system, so it must stay a slot. It is public because
    // Qt Test runs private slots as tests.
    void recordOpen(const QUrl& url) { opened << url; }

private slots:
    void init()
    {
        // Three TIM names and one text file: the preview counts 3 images, not 4. A0003.tim begins
        // with the byte 0x10 as a TIM file does, but its mode byte is 0x10 too, so it is listed
        // and can be stepped to, yet is refused as mode 16.
        fixture.setUp([](Sandbox& sandbox) {
            sandbox.writeFile(QStringLiteral("out/A0001.TIM"), bytesOf(kThreeTables));
            sandbox.writeFile(QStringLiteral("out/A0002.TIM"), bytesOf(kDirect));
            sandbox.writeFile(QStringLiteral("out/A0003.tim"), QByteArray(30, '\x10'));
            sandbox.writeFile(QStringLiteral("out/notes.txt"), "text");
        });
        // The list has to be on the page in front, because clicks are sent to the window and reach
        // only what is visible there.
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        form().ui.DirectoryListBox2->setDirectory(out());
    }

    // Qt Test calls this after a failed or skipped test as well, so a test may return early
    // without tidying up.
    void cleanup() { fixture.tearDown(); }

    void doubleClickShowsThePicture()
    {
        openByDoubleClick(QStringLiteral("A0001.TIM"));
        TForm5* window = preview();
        QCOMPARE(window->windowTitle(), QStringLiteral("Preview - A0001.TIM"));
        QCOMPARE(window->ui.FileName->text(), QStringLiteral("A0001.TIM  (1 / 3)"));
        QCOMPARE(window->ui.ImageSize->text(), QStringLiteral("16 × 4"));
        QCOMPARE(window->ui.ImageMode->text(), QStringLiteral("4 bit CLUT (mode 8)"));
        QCOMPARE(window->ui.ClutCount->text(), QStringLiteral("3"));
        QCOMPARE(shown(), decoded(kThreeTables));

        // Over the checkerboard a transparent pixel shows the board, an opaque one its colour.
        window->ui.ZoomBox->setCurrentIndex(2);
        const QImage screen = window->ui.Picture->grab().toImage();
        // Zoom entry 2 draws each pixel as 4 × 4, so 16 × 4 becomes 64 × 16. At a device pixel
        // ratio of 1, x = 1 falls in pixel 0 (0 to 3), where the white of the board shows, and x =
        // 6 in pixel 1 (4 to 7), which is the red of table 0.
        QCOMPARE(screen.size(), QSize(64, 16) * window->ui.Picture->devicePixelRatio());
        QCOMPARE(screen.pixelColor(1, 1), QColor(255, 255, 255));
        QCOMPARE(screen.pixelColor(6, 1), QColor(255, 0, 0));
    }

    void colourTableSwitched()
    {
        openByDoubleClick(QStringLiteral("A0001.TIM"));
        TForm5* window = preview();
        // Keys sent to the window go to the control with the focus. Each Page Down moves a combo
        // box one entry on, here from 0 to 2.
        window->ui.ClutBox->setFocus();
        QTest::keyClick(window->windowHandle(), Qt::Key_PageDown);
        QTest::keyClick(window->windowHandle(), Qt::Key_PageDown);
        QCOMPARE(window->ui.ClutBox->currentIndex(), 2);
        QCOMPARE(shown(), decoded(kThreeTables, 2));
        // Pixel 1 has index 1, which is 0x7C00 in table 2: pure blue.
        QCOMPARE(shown().pixelColor(1, 0), QColor(0, 0, 255));
    }

    // An image whose table lies apart shows in grey; its CLUT box offers grey and the tables of
    // the directory's other images, those that images of its depth use in its texture page
    // first (☆), the others nearest first; a table chosen shows its colours.
    void tablesApartFromTheDirectory()
    {
        // Without a colour block the pixel data start at 8 + 12 = 20. The low half of a byte is
        // the left pixel, so 0x21 gives index 1 and then index 2.
        Bytes apart = rastek::timgen::makeTim({.mode = 0, .width = 2, .height = 2, .x = 130});
        apart[20] = 0x21;  // texels 1 and 2
        // A texture page is 64 words wide, so x = 128 and x = 130 both lie in the page that covers
        // 128 to 191. The colour block comes first here: its entries start at byte 20, which puts
        // entry 1 (red) at 22 and entry 2 (green) at 24.
        Bytes samePage = rastek::timgen::makeTim({.mode = 8, .width = 2, .height = 2, .x = 128, .y = 10, .clutY = 490});
        rastek::timgen::putLe16(samePage, 22, 0x001F);
        rastek::timgen::putLe16(samePage, 24, 0x03E0);
        fixture.sandbox().writeFile(QStringLiteral("out/A0004.TIM"), bytesOf(apart));
        fixture.sandbox().writeFile(QStringLiteral("out/A0005.TIM"), bytesOf(samePage));
        form().ui.FileListBox2->reread();
        openByDoubleClick(QStringLiteral("A0004.TIM"));
        TForm5* window = preview();
        QCOMPARE(window->ui.ImageMode->text(), QStringLiteral("4 bit CLUT なし (mode 0)"));
        QCOMPARE(window->ui.ClutCount->text(), QStringLiteral("なし"));
        QCOMPARE(shown(), decoded(apart));
        // Grey spreads the 16 indexes over 0 to 255, so index 1 becomes 255 / 15 = 17.
        QCOMPARE(shown().pixelColor(0, 0), QColor(17, 17, 17));
        QStringList offered;
        for (int i = 0; i < window->ui.ClutBox->count(); ++i) offered << window->ui.ClutBox->itemText(i);
        // A0002.TIM is direct colour and A0003.tim no known image, so neither has a table to
        // offer. The numbers in brackets are the table's place in video memory; 490 is the clutY
        // given above.
        QCOMPARE(offered, (QStringList{"グレー", "☆ A0005.TIM : 0 (0, 490)", "A0001.TIM : 0 (0, 0)",
                                       "A0001.TIM : 1 (0, 1)", "A0001.TIM : 2 (0, 2)"}));
        QVERIFY(window->ui.ClutBox->isEnabled());
        window->ui.ClutBox->setFocus();
        // One step from grey to the starred table: indexes 1 and 2 now take the red and green set
        // above.
        QTest::keyClick(window->windowHandle(), Qt::Key_PageDown);
        QCOMPARE(shown().pixelColor(0, 0), QColor(255, 0, 0));
        QCOMPARE(shown().pixelColor(1, 0), QColor(0, 255, 0));
        // Stepping to an image with tables of its own offers those again.
        QTest::keyClick(window->windowHandle(), Qt::Key_Right);
        // A0005.TIM has a single table, and with its own table present neither grey nor another
        // file's tables are listed.
        QCOMPARE(window->ui.ClutBox->count(), 1);
        QCOMPARE(window->ui.ClutBox->itemText(0), QStringLiteral("0"));
        // Back, the table is offered again; "PNG で保存" writes the image as it is shown.
        QTest::keyClick(window->windowHandle(), Qt::Key_Left);
        window->ui.ClutBox->setCurrentIndex(1);
        QCOMPARE(shown().pixelColor(0, 0), QColor(255, 0, 0));
        ModalAnswers answers;
        QString saved;
        answers.add("QFileDialog", [&](QWidget& dialog) {
            // The suggested name is read before the dialog closes. The accept is queued so that it
            // runs after this handler has returned, not from within it.
            saved = static_cast<QFileDialog&>(dialog).selectedFiles().value(0);
            QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
        });
        clickOn(window->ui.Button1);
        QCOMPARE(answers.unused(), 0);
        // The file may load in another pixel format, and images of different formats compare as
        // unequal, so it is converted first.
        QCOMPARE(QImage(saved).convertToFormat(QImage::Format_RGBA8888), shown());
        // The table's file cut short meanwhile: why its colours can't be had, in the window's words.
        fixture.sandbox().writeFile(QStringLiteral("out/A0005.TIM"), bytesOf(Bytes(samePage.begin(), samePage.begin() + 24)));
        // Choosing the entry that is already current signals no change. Going over grey makes the
        // second choice a real one, so the shortened file is read again.
        window->ui.ClutBox->setCurrentIndex(0);
        window->ui.ClutBox->setCurrentIndex(1);
        QCOMPARE(window->ui.Message->text(),
                 QStringLiteral("この画像は表示できません : ファイルのその場所にもうこの画像がありません"));
    }

    void arrowKeysStepThroughTheList()
    {
        openByDoubleClick(QStringLiteral("A0001.TIM"));
        TForm5* window = preview();
        // Right and Down both go to the next image, Left and Up to the one before.
        QTest::keyClick(window->windowHandle(), Qt::Key_Right);
        QCOMPARE(window->currentFile(), out("A0002.TIM"));
        QCOMPARE(window->ui.ImageMode->text(), QStringLiteral("15 bit Direct (mode 2)"));
        QCOMPARE(window->ui.ClutCount->text(), QStringLiteral("なし"));
        QVERIFY(!window->ui.ClutBox->isEnabled());
        QCOMPARE(shown(), decoded(kDirect));

        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        QCOMPARE(window->currentFile(), out("A0003.tim"));
        // A file that can't be decoded is not skipped: the preview moves to it, drops the former
        // picture, gives the reason and disables saving.
        QVERIFY(shown().isNull());
        QCOMPARE(window->ui.Message->text(),
                 QStringLiteral("この画像は表示できません : 知られた種類の TIM 画像ではありません : モード 16 (分かるのは 0, 1, 2, 3, 8, 9 です)"));
        QVERIFY(!window->ui.Button1->isEnabled());
        QTest::keyClick(window->windowHandle(), Qt::Key_Right);  // the last one: stays
        QCOMPARE(window->currentFile(), out("A0003.tim"));

        QTest::keyClick(window->windowHandle(), Qt::Key_Left);
        QTest::keyClick(window->windowHandle(), Qt::Key_Up);
        QCOMPARE(window->currentFile(), out("A0001.TIM"));
        // The refusal of A0003.tim must not linger once an image that can be shown is back.
        QVERIFY(window->ui.Message->text().isEmpty());
    }

    // Images written after the preview opened are reached by the arrow keys; one removed meanwhile
    // is passed over, and the image shown stays shown when it is itself removed.
    void arrowKeysReachTheListAsItIsOnTheDisk()
    {
        openByDoubleClick(QStringLiteral("A0002.TIM"));
        TForm5* window = preview();
        fixture.sandbox().writeFile(QStringLiteral("out/A0004.TIM"), bytesOf(kDirect));
        QFile::remove(out("A0003.tim"));
        QFile::remove(out("A0002.TIM"));
        // No reread() here: the list has to notice the changes on the disk by itself, which takes
        // a while. The preview's own count still says 2 / 3 afterwards, as it is brought up to
        // date by the next step, not by the list.
        QTRY_VERIFY(entry(QStringLiteral("A0004.TIM")) && !entry(QStringLiteral("A0003.tim")));
        QCOMPARE(window->ui.FileName->text(), QStringLiteral("A0002.TIM  (2 / 3)"));
        QTest::keyClick(window->windowHandle(), Qt::Key_Right);
        QCOMPARE(window->currentFile(), out("A0004.TIM"));
        QCOMPARE(shown(), decoded(kDirect));
        // With A0002.TIM gone, A0001.TIM is the one image left before A0004.TIM, so stepping back
        // ends there.
        QTest::keyClick(window->windowHandle(), Qt::Key_Left);
        QTest::keyClick(window->windowHandle(), Qt::Key_Left);
        QCOMPARE(window->currentFile(), out("A0001.TIM"));
    }

    // A picture with more pixels than the video memory holds (4096 x 512) is not read; one of
    // exactly as many is shown.
    void aPictureTooLargeToShowSaysSo()
    {
        // 2048 × 1024 is 2097152 pixels, exactly 4096 × 512. The second image is one pixel wider,
        // which makes 1024 too many.
        const Bytes largest = rastek::timgen::makeTim({2, 2048, 1024, 1, true, 33});
        fixture.sandbox().writeFile(QStringLiteral("out/A0004.TIM"), bytesOf(largest));
        fixture.sandbox().writeFile(QStringLiteral("out/A0005.TIM"),
                                    bytesOf(rastek::timgen::makeTim({2, 2049, 1024, 1, true, 34})));
        // A0005.TIM was written last, so a list that has it has A0004.TIM too.
        QTRY_VERIFY(entry(QStringLiteral("A0005.TIM")));
        openByDoubleClick(QStringLiteral("A0004.TIM"));
        TForm5* window = preview();
        QCOMPARE(shown(), decoded(largest));
        QTest::keyClick(window->windowHandle(), Qt::Key_Right);
        QCOMPARE(window->currentFile(), out("A0005.TIM"));
        QVERIFY(shown().isNull());
        // The size is known from the header alone, so it is shown even though the picture is
        // refused.
        QCOMPARE(window->ui.ImageSize->text(), QStringLiteral("2049 × 1024"));
        QCOMPARE(window->ui.Message->text(),
                 QStringLiteral("この画像は表示できません : 大きすぎます : 2049 × 1024 ピクセルで、ビデオメモリに入りません"));
        QVERIFY(!window->ui.Button1->isEnabled());
    }

    // The header row: regular, irregular with the fields that disagree, nothing for a file that
    // is no image. An irregular image shows as a console's loader reads it.
    void headerRowSaysWhatIsIrregular()
    {
        using namespace rastek::timgen;
        // The pixel block really takes 12 + 4 × 8 = 44 bytes, so a length of 28 disagrees with its
        // width and height. The new flag word still has 8 in its low four bits, which is why the
        // mode row stays at mode 8 while the header row names both fields.
        const Bytes irregular = withFlagWord(
            withBlockLength(kThreeTables, pixelBlockOffset(kThreeTables), 28), 0x004353D8);
        fixture.sandbox().writeFile(QStringLiteral("out/A0004.TIM"), bytesOf(irregular));
        QTRY_VERIFY(entry(QStringLiteral("A0004.TIM")));
        openByDoubleClick(QStringLiteral("A0001.TIM"));
        TForm5* window = preview();
        QCOMPARE(window->ui.HeaderState->text(), QStringLiteral("正常"));
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        QCOMPARE(window->ui.HeaderState->text(), QString());
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        QCOMPARE(window->currentFile(), out("A0004.TIM"));
        QCOMPARE(window->ui.HeaderState->text(), QStringLiteral("乱れ : flag, pixel length"));
        QCOMPARE(window->ui.ImageMode->text(), QStringLiteral("4 bit CLUT (mode 8)"));
        QCOMPARE(shown(), decoded(irregular));
        QVERIFY(window->ui.Message->text().isEmpty());
    }

    void popupMenuOpensTheFirstSelectedImage()
    {
        form().ui.FileListBox2->clearSelection();
        // The text file is selected as well, to show that the preview takes the first image of the
        // selection and passes over other files.
        entry(QStringLiteral("notes.txt"))->setSelected(true);
        entry(QStringLiteral("A0002.TIM"))->setSelected(true);
        form().ui.Preview1->trigger();
        QVERIFY(preview());
        QCOMPARE(preview()->currentFile(), out("A0002.TIM"));
        // Fixes the command's place as the third entry of the menu.
        QCOMPARE(form().ui.PopupMenu2->actions().at(2)->text(), QStringLiteral("プレビュー"));
    }

    void otherFilesStillOpenOnTheDesktop()
    {
        // Takes over the opening of file URLs, so that no desktop program starts and the URL can
        // be compared.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "recordOpen");
        rastek::FileListBox* list = form().ui.FileListBox2;
        clickOn(list->viewport(), list->visualItemRect(entry(QStringLiteral("notes.txt"))).center(), true);
        // Removed before the checks: a failing check returns at once and would leave the handler
        // in place for the tests that follow.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(out(QStringLiteral("notes.txt")))});
        QVERIFY(!preview());
    }

    void saveAsPng_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QMessageBox::StandardButton>("replace");
        // NoButton marks the row in which no question about replacing comes up, so no answer is
        // queued for it.
        QTest::newRow("new file") << false << QMessageBox::NoButton;
        QTest::newRow("replace confirmed") << true << QMessageBox::Yes;
        QTest::newRow("replace declined") << true << QMessageBox::No;
    }

    void saveAsPng()
    {
        QFETCH(bool, exists);
        QFETCH(QMessageBox::StandardButton, replace);
        const QString target = out(QStringLiteral("A0001.PNG"));
        if (exists) fixture.sandbox().writeFile(QStringLiteral("out/A0001.PNG"), "mine");
        openByDoubleClick(QStringLiteral("A0001.TIM"));
        TForm5* window = preview();
        // A table other than the first, so that a PNG written with the default table would fail
        // the comparison at the end.
        window->ui.ClutBox->setCurrentIndex(1);

        ModalAnswers answers;
        QString suggested;
        answers.add("QFileDialog", [&](QWidget& dialog) {
            suggested = static_cast<QFileDialog&>(dialog).selectedFiles().value(0);
            QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
        });
        // The question comes up while the file dialog is being accepted, so its answer stands
        // second in the queue. For a new file it must not be queued, or unused() would count it as
        // left over.
        if (exists)
            answers.add("QMessageBox", [&](QWidget& box) {
                static_cast<QMessageBox&>(box).button(replace)->click();
            });
        // Declined, the dialog stays for another name; then it is cancelled.
        if (replace == QMessageBox::No)
            answers.add("QFileDialog", [](QWidget& dialog) {
                QMetaObject::invokeMethod(&dialog, "reject", Qt::QueuedConnection);
            });
        clickOn(window->ui.Button1);

        QCOMPARE(answers.unused(), 0);
        // The suggestion is the image's own name with the extension PNG, in the directory of the
        // TIM file.
        QCOMPARE(suggested, target);
        // After a refusal the old contents must be intact. There is no picture to compare then,
        // hence the early return.
        if (replace == QMessageBox::No) {
            QCOMPARE(fixture.sandbox().readFile(QStringLiteral("out/A0001.PNG")), QByteArray("mine"));
            return;
        }
        QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGBA8888), decoded(kThreeTables, 1));
    }

    void failedSaveIsReported()
    {
        const QString locked = fixture.sandbox().makeDir(QStringLiteral("locked"));
        ReadOnlyDirectory readOnly(locked);
        // The directory may stay writable despite its permissions, for instance for a privileged
        // user. The save would then succeed and the test would prove nothing.
        if (!readOnly.active()) QSKIP("this file system cannot make a read-only directory");
        openByDoubleClick(QStringLiteral("A0001.TIM"));
        const QString target = locked + QStringLiteral("/x.PNG");
        MessageRecorder messages;
        ModalAnswers answers;
        answers.add("QFileDialog", [&](QWidget& dialog) {
            enterFileName(dialog, target);
            QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
        });
        clickOn(preview()->ui.Button1);
        QCOMPARE(answers.unused(), 0);
        QCOMPARE(messages.messages, QStringList{target + QStringLiteral(" に書き込めません")});
        // A failed save must not leave an empty or partly written file behind.
        QVERIFY(QDir(locked).isEmpty());
    }

    void helpTopics()
    {
        openByDoubleClick(QStringLiteral("A0001.TIM"));
        const struct {
            QWidget* control;
            int topic;
        } controls[] = {{preview()->ui.ScrollBox1, 52}, {preview()->ui.ClutBox, 53},
                        {preview()->ui.ZoomBox, 54}, {preview()->ui.Button1, 55}};
        for (const auto& [control, topic] : controls) {
            // A control needs both its topic number and a text under that number; a number without
            // a text would open empty help.
            QCOMPARE(rastek::helpContextOf(control), topic);
            QVERIFY(!rastek::helpTopic(topic).isEmpty());
        }
    }
};

// Supplies main() with an application object and runs the private slots. The class is defined in a
// source file, so its generated meta-object code has to be included after it.
QTEST_MAIN(PreviewWindowTest)
#include "preview_window_test.moc"

#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include "form_fixture.hpp"
#include "platform/qt/file_list_box.hpp"
#include "putback/record_file.hpp"
#include "tim_pictures.hpp"
#include "window_input.hpp"

using rastek::timgen::Bytes;
using rastek::timgen::makeTim;

// "PNG で書き出す" in the output tab's pop-up menu, the writing the thumbnail sheet shares: NAME.PNG
// beside each selected TIM file, on every core, never over a file that is there; the message says
// what became of each; in an output directory with a record the PNG files become the images'
// PNG files; a PNG file that can't be written ends the writing.
class PngWritingTest : public QObject {
    Q_OBJECT

    FormFixture fixture;

    TForm1& form() { return fixture.form(); }
    QString out(const QString& name = {}) { return fixture.sandbox().path("out/" + name); }

    // Selects the entries by clicks, opens the menu by a right click on the last and clicks
    // "PNG で書き出す" in it; the message shown.
    QStringList writeFromMenu(const QStringList& entries)
    {
        MessageRecorder messages;
        rastek::FileListBox* list = form().ui.FileListBox2;
        list->reread();
        for (qsizetype i = 0; i < entries.size(); ++i)
            clickEntry(*list, entries[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
        const QPoint at(60, entryPoint(*list, entries.last()).y());
        clickAt(list->viewport(), at, Qt::RightButton);
        QMenu* menu = form().ui.PopupMenu2;
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); })) return {"no menu"};
        if (!form().ui.WritePng1->isEnabled()) return {"disabled"};
        clickAt(menu, menu->actionGeometry(form().ui.WritePng1).center());
        // The caller's assertions on the messages say it when none came.
        (void)QTest::qWaitFor([&messages] { return !messages.messages.isEmpty(); });
        return messages.messages;
    }

private slots:
    void init()
    {
        fixture.setUp([](Sandbox& sandbox) {
            sandbox.writeFile(QStringLiteral("out/A0001.TIM"), bytesOf(makeTim({8, 8, 4, 2, true, 1})));
            sandbox.writeFile(QStringLiteral("out/A0002.TIM"), bytesOf(makeTim({2, 20, 10, 1, true, 2})));
            sandbox.writeFile(QStringLiteral("out/A0003.tim"), QByteArray(30, '\x10'));
            sandbox.writeFile(QStringLiteral("out/A0004.TIM"), bytesOf(makeTim({9, 8, 8, 1, true, 3})));
            sandbox.writeFile(QStringLiteral("out/A0004.PNG"), "edited by hand");
            sandbox.writeFile(QStringLiteral("out/notes.txt"), "text");
        });
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        form().ui.DirectoryListBox2->setDirectory(out());
    }

    void cleanup() { fixture.tearDown(); }

    // Only the TIM files of the selection count; the menu offers the command only when there is
    // one.
    void pngFilesBesideTheSelectedImages()
    {
        QCOMPARE(writeFromMenu({QStringLiteral("notes.txt")}), QStringList{"disabled"});
        form().ui.PopupMenu2->close();
        const QStringList messages = writeFromMenu({QStringLiteral("A0001.TIM"), QStringLiteral("A0002.TIM"),
                                                    QStringLiteral("A0003.tim"), QStringLiteral("A0004.TIM"),
                                                    QStringLiteral("notes.txt")});
        QCOMPARE(messages, QStringList{
            "PNG ファイルを 2 個書き出しました\n"
            "PNG ファイルがすでにあるので書かなかった画像 : 1 個\n    A0004.TIM\n"
            "PNG にできない画像 : 1 個\n"
            "    A0003.tim : 知られた種類の TIM 画像ではありません : モード 16 (分かるのは 0, 1, 2, 3, 8, 9 です)"});
        for (const QString& name : {QStringLiteral("A0001"), QStringLiteral("A0002")})
            QCOMPARE(QImage(out(name + ".PNG")).convertToFormat(QImage::Format_RGBA8888),
                     decodedPicture(fixture.sandbox().readFile("out/" + name + ".TIM")));
        QCOMPARE(fixture.sandbox().readFile(QStringLiteral("out/A0004.PNG")), QByteArray("edited by hand"));
        QVERIFY(!QFile::exists(out(QStringLiteral("A0003.png"))));
        QTRY_VERIFY(!form().ui.FileListBox2->findItems(QStringLiteral("A0001.PNG"), Qt::MatchExactly).isEmpty());
    }

    // Written beside images taken out with a record, the PNG files can be put back; one beside an
    // image edited since it was taken out is written but not recorded, and the message says so.
    void recordedWhereTheDirectoryKeepsARecord()
    {
        Bytes game = rastek::timgen::quietFiller(8192, 4);
        rastek::timgen::place(game, 100, makeTim({9, 16, 8, 1, true, 5}));
        rastek::timgen::place(game, 3000, makeTim({8, 8, 8, 1, true, 6}));
        fixture.sandbox().writeFile(QStringLiteral("in/GAME.BIN"), bytesOf(game));
        fixture.sandbox().makeDir(QStringLiteral("out/rec"));
        QProcess rastek;
        rastek.start(QStringLiteral(RASTEK_BINARY),
                     {"-q", "--record", "-o", out(QStringLiteral("rec")), fixture.sandbox().path(QStringLiteral("in/GAME.BIN"))});
        QVERIFY(rastek.waitForFinished());
        QCOMPARE(rastek.exitCode(), 0);
        QByteArray edited = fixture.sandbox().readFile(QStringLiteral("out/rec/Save0002.TIM"));
        edited[edited.size() - 1] = char(edited[edited.size() - 1] ^ 0x11);
        fixture.sandbox().writeFile(QStringLiteral("out/rec/Save0002.TIM"), edited);
        form().ui.DirectoryListBox2->setDirectory(out(QStringLiteral("rec")));

        const QStringList messages = writeFromMenu({QStringLiteral("Save0001.TIM"), QStringLiteral("Save0002.TIM")});
        QCOMPARE(messages, QStringList{
            "PNG ファイルを 2 個書き出しました\n"
            "記録に加えなかった PNG ファイル (書き戻しには使えません) : 1 個\n"
            "    Save0002.PNG : TIM が取り出したときと違う"});
        const auto record = rastek::putback::readRecord(QFile::encodeName(out(QStringLiteral("rec/rastek-record.jsonl"))).toStdString());
        QVERIFY(record);
        QCOMPARE(record->images.size(), std::size_t(3));
        const auto line = rastek::putback::findImage(*record, "Save0001.PNG");
        QVERIFY(line);
        QCOMPARE(record->images[*line].tim, std::string("Save0001.TIM"));
        QCOMPARE(rastek::putback::findImage(*record, "Save0002.PNG"), std::nullopt);
    }

    // A full disk, or here a directory that can't be written: the first failure ends the writing
    // and the message says how many were not tried (one thread, so that it is known at once).
    void aPngThatCannotBeWrittenEndsTheWriting()
    {
        fixture.sandbox().writeFile(QStringLiteral("start/Rastek95.ini"), "[Options]\nTHREADS=1\n");
        fixture.restart();
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        form().ui.DirectoryListBox2->setDirectory(out());
        ReadOnlyDirectory readOnly(out());
        if (!readOnly.active()) QSKIP("this file system can't make a directory unwritable");
        const QStringList messages = writeFromMenu({QStringLiteral("A0001.TIM"), QStringLiteral("A0002.TIM"),
                                                    QStringLiteral("A0004.TIM")});
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("PNG ファイルを 0 個書き出しました\n"
                                                       "書き出せなかった PNG ファイル : 1 個\n    ") + out(QStringLiteral("A0001.PNG")) +
                                        QStringLiteral(" : ")),
                 qPrintable(messages[0]));
        QVERIFY2(messages[0].endsWith(QStringLiteral("そのため残りの 2 個は書き出していません")), qPrintable(messages[0]));
        QVERIFY(!QFile::exists(out(QStringLiteral("A0001.PNG"))));
    }
};

QTEST_MAIN(PngWritingTest)
#include "png_writing_test.moc"

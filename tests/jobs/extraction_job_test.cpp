#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "engine/qt/file_name_error_dialog.hpp"
#include "engine/qt/status_window.hpp"
#include "jobs/history_boxes.hpp"
#include "platform/qt/file_list_box.hpp"
#include "platform/qt/window_scaling.hpp"
#include "job_files.hpp"
#include "tests/support/bad_sectors.hpp"
#include "tests/support/test_disc.hpp"
#include "tools/ecmgen/ecm_encoder.hpp"
#include "tools/pbpgen/pbp_encoder.hpp"
#include "tools/timgen/tim_builder.hpp"
#include "window_input.hpp"

// Each start button run from a click on real files: the images written, the end window's text
// and what the job leaves behind in the main window.
class ExtractionJobTest : public QObject {
    Q_OBJECT

    FormFixture fixture;
    QList<QByteArray> imagesOfA, imagesOfB, imagesOfSub;

    TForm1& form() { return fixture.form(); }
    QString in() { return fixture.sandbox().path(QStringLiteral("in")); }
    QString out() { return fixture.sandbox().path(QStringLiteral("out")); }

private slots:
    void init()
    {
        imagesOfA = {timImage(1), timImage(2)};
        imagesOfB = {timImage(3)};
        imagesOfSub = {timImage(4, 16, 2)};
        fixture.setUp([this](Sandbox& sandbox) {
            sandbox.makeDir(QStringLiteral("out"));
            sandbox.writeFile(QStringLiteral("in/A.BIN"), fileHolding(imagesOfA));
            sandbox.writeFile(QStringLiteral("in/B.DAT"), fileHolding(imagesOfB));
            sandbox.writeFile(QStringLiteral("in/SUB/C.BIN"), fileHolding(imagesOfSub));
        });
        browseAndOutput(form(), in(), out());
    }

    void cleanup() { fixture.tearDown(); }

    void oneSelectedFile()
    {
        form().ui.DDecide->setEditText(QStringLiteral(" "));
        selectEntries(form(), {QStringLiteral("A.BIN")});
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));
        QCOMPARE(timNames(out()), (QStringList{"Save0001.TIM", "Save0002.TIM"}));
        QCOMPARE(timContents(out()), imagesOfA);
        QCOMPARE(historyOf(form().ui.FDecide), QStringList{"A.BIN"});
        QVERIFY(form().isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), form().ui.Button1);
        QCOMPARE(QDir::currentPath(), in());
        QVERIFY(!statusWindow());
    }

    // The Options tab's switch, clicked where the display would send the click: on, an image
    // that runs across the sectors of a raw disc image comes out whole; off, the file's bytes
    // are searched as they are and the image comes out with the sectors' framing in it.
    void sectorSwitchDecidesHowDiscImagesAreRead_data()
    {
        QTest::addColumn<bool>("sectorsRead");
        QTest::newRow("switch on") << true;
        QTest::newRow("switch off") << false;
    }

    void sectorSwitchDecidesHowDiscImagesAreRead()
    {
        QFETCH(bool, sectorsRead);
        const rastek::test::TestDisc disc;
        const auto raw = disc.raw(rastek::SectorLayout::Raw2352).raw;
        fixture.sandbox().writeFile(QStringLiteral("in/GAME.IMG"), bytesOf(raw));
        const auto& across = disc.images()[3].bytes;  // eight sectors long
        const QByteArray acrossSectors = bytesOf(across);

        clickTab(form().ui.Page1, form().ui.Options);
        QCheckBox* box = form().ui.CheckOPTSEC;
        QVERIFY(box->isChecked());
        if (!sectorsRead) {
            clickAt(box, QPoint(8, box->height() / 2));
            QTRY_VERIFY(!box->isChecked());
        }
        clickTab(form().ui.Page1, form().ui.Main);
        form().ui.FDecide->setEditText(QStringLiteral("GAME.IMG"));
        form().ui.DDecide->setEditText(QStringLiteral(" "));
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));
        QCOMPARE(timContents(out()).contains(acrossSectors), sectorsRead);
        if (sectorsRead) QCOMPARE(timNames(out()).size(), qsizetype(disc.images().size()));
    }

    // A cue sheet picked in the file list by a click: the data track's file it names below its
    // folder is searched, the audio track's file is not, and the missing file is named. With
    // "検索 Dir" at its first-start "*.*" the walk meets the folder without a sheet first.
    void pickedCueSheetSearchesTheFilesItNames_data()
    {
        QTest::addColumn<QString>("directoryField");
        QTest::newRow("no directories") << " ";
        QTest::newRow("every directory") << "*.*";
    }

    void pickedCueSheetSearchesTheFilesItNames()
    {
        QFETCH(QString, directoryField);
        fixture.sandbox().writeFile(QStringLiteral("in/rip/CDImage/Game.iso"), fileHolding(imagesOfA));
        fixture.sandbox().writeFile(QStringLiteral("in/rip/Track 02.bin"), fileHolding(imagesOfB));
        fixture.sandbox().writeFile(QStringLiteral("in/rip/game.cue"),
                                    "FILE \".\\cdimage\\game.iso\" BINARY\r\n  TRACK 01 MODE1/2048\r\n"
                                    "    INDEX 01 00:00:00\r\nFILE \"Track 02.bin\" BINARY\r\n"
                                    "  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                                    "FILE \"Track 03.bin\" BINARY\r\n  TRACK 03 MODE2/2352\r\n");
        browseAndOutput(form(), in() + QStringLiteral("/rip"), out());
        form().ui.DDecide->setEditText(directoryField);
        selectEntries(form(), {QStringLiteral("game.cue")});
        QCOMPARE(form().ui.FDecide->currentText(), QStringLiteral("game.cue"));
        MessageRecorder messages;
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));
        QCOMPARE(timContents(out()), imagesOfA);
        QCOMPARE(messages.messages, QStringList{QStringLiteral("--- It can't open --- : Track 03.bin")});
    }

    // Images of a raw disc image, each three sectors long with its middle sector's sync
    // damaged: each is written whole, and before the end window a message names the damaged
    // sectors of the first five, and counts the others.
    void damagedSectorsAreNamed_data()
    {
        QTest::addColumn<int>("images");
        QTest::newRow("one") << 1;
        QTest::newRow("more than are named") << 7;
    }

    void damagedSectorsAreNamed()
    {
        QFETCH(int, images);
        using rastek::kSectorUserData;
        constexpr std::size_t kSectorsEach = 4;  // three for the image, one between
        rastek::discgen::Bytes data((8 + kSectorsEach * std::size_t(images)) * kSectorUserData, 0);
        QList<QByteArray> written;
        for (int i = 0; i < images; ++i) {
            // 16-bit pixels: 2,900 x 2 bytes and the headers, across three sectors
            const QByteArray image = timImage(std::uint32_t(50 + i), 58, 50);
            std::copy(image.begin(), image.end(), data.begin() + std::ptrdiff_t((8 + kSectorsEach * i) * kSectorUserData + 100));
            written << image;
        }
        rastek::discgen::RawDisc disc = rastek::discgen::wrapImage(
            data, rastek::SectorLayout::Raw2352, [](std::uint32_t) { return rastek::discgen::SectorKind::Form1; },
            [](std::uint32_t, std::size_t size) { return rastek::discgen::Bytes(size, 0); });
        QStringList notices;
        for (int i = 0; i < images; ++i) {
            const std::size_t middle = 8 + kSectorsEach * std::size_t(i) + 1;
            disc.raw[middle * 2352 + 3] = 0x7E;
            notices << QStringLiteral("%1: sector %2 has a damaged header; the image at %3 was read through it and may hold damaged bytes")
                           .arg(in() + QStringLiteral("/GAME.IMG"))
                           .arg(middle)
                           .arg(disc.rawOffset((8 + kSectorsEach * std::size_t(i)) * kSectorUserData + 100));
        }
        fixture.sandbox().writeFile(QStringLiteral("in/GAME.IMG"), bytesOf(disc.raw));
        form().ui.FDecide->setEditText(QStringLiteral("GAME.IMG"));
        form().ui.DDecide->setEditText(QStringLiteral(" "));
        MessageRecorder messages;
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));
        QCOMPARE(timContents(out()), written);
        QStringList expected{QStringLiteral("Some images were read through damaged sectors")};
        expected << notices.mid(0, 5);
        if (images > 5) expected << QStringLiteral("and %1 more images").arg(images - 5);
        QCOMPARE(messages.messages, QStringList{expected.join(u'\n')});
    }

    // Bad sectors in the input, through the real system calls (ctest runs this test with the bad
    // sectors library loaded): the job names what it could not read before the end window, which
    // says how many bytes; the search goes on after them.
    void readErrorsAreNamedAndCounted()
    {
        if (!rastek::test::BadSectors::loaded())
            QSKIP("needs the bad sectors library loaded (LD_PRELOAD), as ctest runs this test");
        // GAME.IMG: an image before the stretch 4096-8192, one across its start, one after it.
        QByteArray file(12288, '\0');
        const QList<QByteArray> images{timImage(61), timImage(62, 64, 16), timImage(63)};
        const qsizetype offsets[] = {100, 3000, 9000};
        for (int i = 0; i < 3; ++i) file.replace(offsets[i], images[i].size(), images[i]);
        const QString path = fixture.sandbox().writeFile(QStringLiteral("in/GAME.IMG"), file);
        form().ui.FDecide->setEditText(QStringLiteral("GAME.IMG"));
        form().ui.DDecide->setEditText(QStringLiteral(" "));
        MessageRecorder messages;
        JobEnd end;
        {
            const rastek::test::BadSectors bad(path.toStdString(), 4096, 8192);
            end = runJob(form().ui.Button1);
        }
        QCOMPARE(end.text, QStringLiteral("Search was completed"));
        QCOMPARE(end.notes, QStringList{"4096 bytes unreadable, 1 image left out"});
        QCOMPARE(timContents(out()), (QList<QByteArray>{images[0], images[2]}));
        const QString error = QString::fromLocal8Bit(std::strerror(EIO));
        const QString shown = in() + QStringLiteral("/GAME.IMG");
        const QStringList lines{
            QStringLiteral("Some input could not be read or searched"),
            QStringLiteral("%1: the image at 3000 (%2 bytes) can't be read whole (%3 at 4096); left out")
                .arg(shown).arg(images[1].size()).arg(error),
            QStringLiteral("%1: 4096 bytes at 4096 can't be read (%2); the search went on after them").arg(shown, error)};
        QCOMPARE(messages.messages, QStringList{lines.join(u'\n')});
    }

    // Compressed disc images in the directory, whatever their names: each searched as the disc it
    // holds; one that can't be read says why in a message of its own and the run goes on; damaged
    // blocks are named before the end window, which counts both.
    void compressedDiscImagesAreSearched()
    {
        const rastek::test::TestDisc disc;
        const auto raw = disc.raw(rastek::SectorLayout::Raw2352).raw;
        fixture.sandbox().writeFile(QStringLiteral("in/GAME.DAT"), bytesOf(rastek::ecmgen::encodeEcm(raw)));
        rastek::timgen::Bytes damaged = rastek::pbpgen::encodePbp({{raw}});
        const std::size_t entry = rastek::pbpgen::indexEntryAt(damaged, 0, 3);
        const std::size_t blocks = rastek::pbpgen::indexEntryAt(damaged, 0, 0) - 0x4000 + 0x100000;
        const std::uint32_t at = damaged[entry] | damaged[entry + 1] << 8 | damaged[entry + 2] << 16;
        for (std::size_t i = 0; i < 16; ++i) damaged[blocks + at + i] ^= 0xFF;
        fixture.sandbox().writeFile(QStringLiteral("in/DISC.PBP"), bytesOf(damaged));
        QByteArray v4(124, '\0');
        v4.replace(0, 8, "MComprHD");
        v4[11] = 124;
        v4[15] = 4;
        fixture.sandbox().writeFile(QStringLiteral("in/OLD.CHD"), v4);
        MessageRecorder messages;
        const JobEnd end = runJob(form().ui.Button2);
        QCOMPARE(end.text, QStringLiteral("Search was completed"));
        QCOMPARE(end.notes, (QStringList{"16 damaged sectors read as zeros", "1 compressed disc image not read"}));
        QCOMPARE(timNames(out()).size(), qsizetype(2 * disc.images().size()) + imagesOfA.size() + imagesOfB.size());
        QCOMPARE(messages.messages.size(), 3);
        QVERIFY2(messages.messages[0].startsWith(QStringLiteral("--- It can't open --- : OLD.CHD\nit is a CHD of version 4")),
                 qPrintable(messages.messages[0]));
        QVERIFY2(messages.messages[1].startsWith(QStringLiteral("Some images were read through damaged sectors\n%1/DISC.PBP: "
                                                                "sectors 48, ").arg(in())),
                 qPrintable(messages.messages[1]));
        QCOMPARE(messages.messages[2], QStringLiteral("Some input could not be read or searched\n%1/DISC.PBP: sectors 48, 49, "
                                                      "50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63 are damaged in "
                                                      "the compressed file and read as zeros; the search went on after them")
                                           .arg(in()));
    }

    // A FIFO named as the input is said to be no file and never opened; with nothing else
    // searched the end window says so.
    void inputThatIsNoFileIsNamed()
    {
        QVERIFY(::mkfifo(QFile::encodeName(in() + QStringLiteral("/PIPE")).constData(), 0600) == 0);
        form().ui.FDecide->setEditText(QStringLiteral("PIPE"));
        form().ui.DDecide->setEditText(QStringLiteral(" "));
        MessageRecorder messages;
        const JobEnd end = runJob(form().ui.Button1);
        QCOMPARE(end.text, QStringLiteral("Search was completed"));
        QCOMPARE(end.notes, QStringList{"No file was searched"});
        QCOMPARE(messages.messages, QStringList{"--- It can't open --- : PIPE\nnot a regular file (a FIFO)"});
        QCOMPARE(timNames(out()), QStringList());
    }

    // "書き戻せるように記録する", checked by a click: the job adds the same record lines as the
    // command line's --record of the same files (disc-file names and PNG files too), and a record
    // that can't be opened stops the job before it writes any image.
    void recordOfTheImagesWritten()
    {
        const rastek::test::TestDisc disc;
        const auto raw = disc.raw(rastek::SectorLayout::Raw2352).raw;
        fixture.sandbox().writeFile(QStringLiteral("in/GAME.IMG"), bytesOf(raw));
        clickTab(form().ui.Page1, form().ui.Options);
        for (QCheckBox* box : {form().ui.CheckOPTRECORD, form().ui.CheckOPTPNG}) {
            QVERIFY(!box->isChecked());
            clickAt(box, QPoint(8, box->height() / 2));
            QVERIFY(box->isChecked());
        }
        clickTab(form().ui.Page1, form().ui.Main);
        form().ui.DDecide->setEditText(QStringLiteral(" "));
        form().ui.FileListBox1->reread();
        selectEntries(form(), {QStringLiteral("A.BIN"), QStringLiteral("GAME.IMG")});
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));

        fixture.sandbox().makeDir(QStringLiteral("cli"));
        const QString byCommandLine = fixture.sandbox().path(QStringLiteral("cli"));
        QProcess rastek;
        rastek.setWorkingDirectory(in());
        rastek.start(QStringLiteral(RASTEK_BINARY), {"-q", "--record", "--png", "-o", byCommandLine, "A.BIN", "GAME.IMG"});
        QVERIFY(rastek.waitForFinished());
        QCOMPARE(rastek.exitCode(), 0);
        const QByteArray lines = fixture.sandbox().readFile(QStringLiteral("out/rastek-record.jsonl"));
        QCOMPARE(lines.count('\n'), qsizetype(imagesOfA.size() + disc.images().size()));
        QVERIFY(lines.contains("\"disc_file\":\"/"));
        QCOMPARE(lines, fixture.sandbox().readFile(QStringLiteral("cli/rastek-record.jsonl")));

        QDir(out()).removeRecursively();
        QVERIFY(QDir().mkpath(out() + QStringLiteral("/rastek-record.jsonl")));
        form().ui.FDecide->setEditText(QStringLiteral("A.BIN"));
        MessageRecorder messages;
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("(no end window)"));
        QCOMPARE(messages.messages, QStringList{"Can't write the record\n" + out() + "/rastek-record.jsonl: " +
                                                QString::fromLocal8Bit(std::strerror(EISDIR))});
        QCOMPARE(timNames(out()), QStringList());
    }

    // Raw disc images whose DATA directory claims 17 MiB, more than a directory the name lookup
    // reads: with the record on, their images are written and recorded all the same, and before
    // the end window a message says which image files lost names and why, the first five of them.
    void discNamesGivenUpAreShown_data()
    {
        QTest::addColumn<int>("discs");
        QTest::newRow("one") << 1;
        QTest::newRow("more than are named") << 7;
    }

    void discNamesGivenUpAreShown()
    {
        QFETCH(int, discs);
        const rastek::test::TestDisc disc;
        rastek::discgen::Bytes iso = disc.isoImage();
        for (const rastek::discgen::IsoEntry& directory : disc.layout().directories())
            if (directory.isoPath == "/DATA") rastek::discgen::setRecordExtent(iso, directory.recordAt, directory.lsn, 17u << 20);
        const auto raw = disc.raw(rastek::SectorLayout::Raw2352, iso).raw;
        QStringList expected{QStringLiteral("ディスク内のファイル名を読み切れませんでした (名前の分からない画像は名前なしで記録しています)")};
        for (int i = 0; i < discs; ++i) {
            const QString name = QStringLiteral("GAME%1.IMG").arg(i);
            fixture.sandbox().writeFile(QStringLiteral("in/") + name, bytesOf(raw));
            if (i < 5) expected << in() + u'/' + name + QStringLiteral(": disc file names: a directory larger than 16 MiB is not read");
        }
        if (discs > 5) expected << QStringLiteral("ほかに %1 件").arg(discs - 5);
        clickTab(form().ui.Page1, form().ui.Options);
        clickAt(form().ui.CheckOPTRECORD, QPoint(8, form().ui.CheckOPTRECORD->height() / 2));
        QVERIFY(form().ui.CheckOPTRECORD->isChecked());
        clickTab(form().ui.Page1, form().ui.Main);
        form().ui.FDecide->setEditText(QStringLiteral("GAME*.IMG"));
        form().ui.DDecide->setEditText(QStringLiteral(" "));
        MessageRecorder messages;
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));
        QCOMPARE(timNames(out()).size(), qsizetype(discs) * qsizetype(disc.images().size()));
        const QByteArray lines = fixture.sandbox().readFile(QStringLiteral("out/rastek-record.jsonl"));
        QCOMPARE(lines.count('\n'), qsizetype(discs) * qsizetype(disc.images().size()));
        QVERIFY(lines.contains("\"disc_file\":\"/LAST.BIN;1\""));
        QVERIFY(lines.contains("\"disc_file\":null"));
        QCOMPARE(messages.messages, QStringList{expected.join(u'\n')});
    }

    // "ヘッダの乱れた画像も探す", clicked on the Options tab: checked, an image with junk in its
    // flag word and a pixel block's length too short comes out whole; unchecked, not at all.
    void lenientSwitchDecidesWhatIsFound_data()
    {
        QTest::addColumn<bool>("lenient");
        QTest::newRow("switch on") << true;
        QTest::newRow("switch off") << false;
    }

    void lenientSwitchDecidesWhatIsFound()
    {
        QFETCH(bool, lenient);
        using namespace rastek::timgen;
        const Bytes regular = makeTim({9, 8, 4, 1, true, 7});
        const Bytes irregular = withFlagWord(withBlockLength(regular, pixelBlockOffset(regular), 28), 0x0028F609);
        const QByteArray image = bytesOf(irregular);
        fixture.sandbox().writeFile(QStringLiteral("in/IRREG.BIN"), fileHolding({image}));

        clickTab(form().ui.Page1, form().ui.Options);
        QCheckBox* box = form().ui.CheckOPTLENIENT;
        QVERIFY(!box->isChecked());
        if (lenient) {
            clickAt(box, QPoint(8, box->height() / 2));
            QTRY_VERIFY(box->isChecked());
        }
        clickTab(form().ui.Page1, form().ui.Main);
        form().ui.FDecide->setEditText(QStringLiteral("IRREG.BIN"));
        form().ui.DDecide->setEditText(QStringLiteral(" "));
        const JobEnd end = runJob(form().ui.Button1);
        QCOMPARE(end.text, QStringLiteral("Search was completed"));
        QCOMPARE(timContents(out()), lenient ? QList<QByteArray>{image} : QList<QByteArray>{});
        // Without the switch the end window says how many images it would take, and names it.
        QCOMPARE(end.notes, lenient ? QStringList{}
                                    : QStringList{"ヘッダの乱れた画像 1 個 (「ヘッダの乱れた画像も探す」で取り出せます)"});
    }

    // A folder of loose TIM files gives no image, and the end window says why.
    void timFilesPassedOverAreCounted()
    {
        fixture.sandbox().writeFile(QStringLiteral("tims/A.TIM"), timImage(71));
        fixture.sandbox().writeFile(QStringLiteral("tims/b.tim"), timImage(72));
        browseAndOutput(form(), fixture.sandbox().path(QStringLiteral("tims")), out());
        const JobEnd end = runJob(form().ui.Button2);
        QCOMPARE(end.text, QStringLiteral("Search was completed"));
        QCOMPARE(timNames(out()), QStringList());
        QCOMPARE(end.notes, QStringList{"TIM File 2 個は探していません (それ自体が画像です)"});
    }

    // "CLUT のない画像も探す", clicked on the Options tab: checked, a 4-bit image without a colour
    // table comes out beside an image with one; unchecked, only the image with one.
    void clutlessSwitchDecidesWhatIsFound_data()
    {
        QTest::addColumn<bool>("clutless");
        QTest::newRow("switch on") << true;
        QTest::newRow("switch off") << false;
    }

    void clutlessSwitchDecidesWhatIsFound()
    {
        QFETCH(bool, clutless);
        using namespace rastek::timgen;
        const QByteArray withTable = bytesOf(makeTim({8, 4, 4, 1, true, 8}));
        const QByteArray withoutTable = bytesOf(makeTim({.mode = 0, .width = 4, .height = 4, .seed = 9, .x = 512}));
        fixture.sandbox().writeFile(QStringLiteral("in/NOCLUT.BIN"), fileHolding({withoutTable, withTable}));

        clickTab(form().ui.Page1, form().ui.Options);
        QCheckBox* box = form().ui.CheckOPTNOCLUT;
        QVERIFY(!box->isChecked());
        if (clutless) {
            clickAt(box, QPoint(8, box->height() / 2));
            QTRY_VERIFY(box->isChecked());
        }
        clickTab(form().ui.Page1, form().ui.Main);
        form().ui.FDecide->setEditText(QStringLiteral("NOCLUT.BIN"));
        form().ui.DDecide->setEditText(QStringLiteral(" "));
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));
        const QList<QByteArray> expected = clutless ? QList<QByteArray>{withoutTable, withTable} : QList<QByteArray>{withTable};
        QCOMPARE(timContents(out()), expected);
    }

    // Every start button and field combination that reaches the engine, with what it finds.
    void startButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("fileField");
        QTest::addColumn<QString>("directoryField");
        QTest::addColumn<int>("images");

        QTest::newRow("directory's files") << "Button2" << " " << " " << 3;
        QTest::newRow("directory and all below") << "Button" << " " << " " << 4;
        QTest::newRow("typed mask") << "Button1" << "*.BIN" << " " << 2;
        QTest::newRow("mask through a directory pattern") << "Button1" << "*.BIN" << "S*" << 3;
        QTest::newRow("directory field alone") << "Button1" << " " << "SUB" << 4;
    }

    void startButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, fileField);
        QFETCH(QString, directoryField);
        QFETCH(int, images);

        form().ui.FDecide->setEditText(fileField);
        form().ui.DDecide->setEditText(directoryField);
        form().ui.CheckOPTU->setChecked(true);
        QCOMPARE(runJob(form().findChild<QPushButton*>(button)).text, QStringLiteral("Search was completed"));
        QCOMPARE(timNames(out()).size(), images);
        QCOMPARE(form().SearchMode, 0);
        QCOMPARE(QDir::currentPath(), in());
        QVERIFY(form().isEnabled());
    }

    // Two calls of one job: the total goes on counting, the names restart and step over the
    // first call's files.
    void severalSelectedFilesCountTogether()
    {
        form().ui.CheckOPTU->setChecked(true);
        selectEntries(form(), {QStringLiteral("A.BIN"), QStringLiteral("B.DAT")});
        QCOMPARE(form().ui.FDecide->currentText(), QStringLiteral("選択Files"));
        const JobEnd end = runJob(form().ui.Button1);
        QCOMPARE(end.text, QStringLiteral("Search was completed"));
        QCOMPARE(end.totalShown, QStringLiteral("3"));
        QCOMPARE(timContents(out()), imagesOfA + imagesOfB);
        QCOMPARE(form().ui.FDecide->currentText(), QStringLiteral("B.DAT"));
        QCOMPARE(historyOf(form().ui.FDecide).mid(historyOf(form().ui.FDecide).size() - 2),
                 (QStringList{"A.BIN", "B.DAT"}));
        QVERIFY(historyOf(form().ui.DDecide).contains(QStringLiteral("選択Files")));
    }

    void directoryEntriesAndTheClosingRun()
    {
        form().ui.CheckOPTU->setChecked(true);
        auto* list = form().ui.FileListBox1;
        for (const QString& text : {QStringLiteral("[.]"), QStringLiteral("[SUB]")})
            list->findItems(text, Qt::MatchExactly).front()->setSelected(true);
        form().ui.FDecide->setEditText(QStringLiteral(" "));
        form().ui.DDecide->setEditText(QStringLiteral("選択Files"));
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));
        // SUB's files, then the browse directory's own files in the closing run.
        QCOMPARE(timContents(out()), imagesOfSub + imagesOfA + imagesOfB);
    }

    void totalCountStartsAgainWithTheNextJob()
    {
        selectEntries(form(), {QStringLiteral("A.BIN")});
        runJob(form().ui.Button1);
        form().ui.OutBN->setEditText(QStringLiteral("Next"));
        selectEntries(form(), {QStringLiteral("B.DAT")});
        QCOMPARE(runJob(form().ui.Button1).totalShown, QStringLiteral("1"));
        QCOMPARE(timNames(out()), (QStringList{"Next0001.TIM", "Save0001.TIM", "Save0002.TIM"}));
    }

    void bothFieldsBlank_data()
    {
        QTest::addColumn<bool>("emptyDirectory");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("at most one entry: nothing at all") << true << QStringList{};
        QTest::newRow("more entries: only the signal")
            << false << QStringList{"close pfg", "open $ alias pfg", "play pfg from 0 notify  -> TForm1"};
    }

    void bothFieldsBlank()
    {
        QFETCH(bool, emptyDirectory);
        QFETCH(QStringList, commands);
        const QString signal = fixture.sandbox().writeFile(QStringLiteral("end.wav"));
        form().ui.SignalPath->setEditText(signal);
        form().ui.CheckOPTESS->setChecked(true);
        if (emptyDirectory) form().ui.FileListBox1->setMask(QStringLiteral("*.NONE"));
        form().ui.FDecide->setEditText(QStringLiteral(" "));
        form().ui.DDecide->setEditText(QString());
        MediaCommandRecorder recorder;
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("(no end window)"));
        commands.replaceInStrings(QStringLiteral("$"), signal);
        QCOMPARE(recorder.commands, commands);
        QVERIFY(timNames(out()).isEmpty());
    }

    // Several entries were picked, but none is selected any more: nothing to search, and the
    // job ends as a completed one, with its signal.
    void jobWithoutAnEngineCall()
    {
        const QString signal = fixture.sandbox().writeFile(QStringLiteral("end.wav"));
        form().ui.SignalPath->setEditText(signal);
        form().ui.CheckOPTESS->setChecked(true);
        form().ui.FDecide->setEditText(QStringLiteral("選択Files"));
        form().ui.DDecide->setEditText(QStringLiteral("選択Files"));
        MediaCommandRecorder recorder;
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));
        QCOMPARE(recorder.commands.size(), 3);
        QCOMPARE(recorder.commands.front(), QStringLiteral("close pfg"));
        QVERIFY(timNames(out()).isEmpty());
    }

    void baseNameDirectory()
    {
        form().ui.CheckOPTEBD->setChecked(true);
        form().ui.OutDir->setEditText(out() + u'/');
        form().ui.CheckOPTU->setChecked(true);
        for (int job = 0; job < 2; ++job) {
            form().ui.OutBN->setEditText(QStringLiteral("ABC"));
            selectEntries(form(), {QStringLiteral("B.DAT")});
            QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));
        }
        QCOMPARE(timNames(out() + QStringLiteral("/ABC")), (QStringList{"ABC00001.TIM", "ABC00002.TIM"}));
    }

    // Each ends before the status window with its message; nothing is searched.
    void refusedBeforeTheSearch_data()
    {
        QTest::addColumn<QString>("outDir");
        QTest::addColumn<QString>("baseName");
        QTest::addColumn<bool>("baseNameDirectory");
        QTest::addColumn<QString>("browseDir");
        QTest::addColumn<QString>("message");

        QTest::newRow("base directory can't be made")
            << "$/missing" << "ABC" << true << ""
            << "Can't Make New Directory\n$/missing/ABC: " + QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("browse directory gone")
            << "$/out" << "ABC" << false << "$/gone" << "Can't find the Directory : $/gone";
        QTest::newRow("no output directory")
            << "" << "ABC" << false << "" << "Please choose the OutPutDirectory";
        QTest::newRow("base name with a slash")
            << "$/out" << "A/B" << false << "" << "BaseFileName can't hold \"/\"";
    }

    void refusedBeforeTheSearch()
    {
        QFETCH(QString, outDir);
        QFETCH(QString, baseName);
        QFETCH(bool, baseNameDirectory);
        QFETCH(QString, browseDir);
        QFETCH(QString, message);
        const QString root = fixture.sandbox().path();

        form().ui.OutDir->setEditText(outDir.replace(u'$', root));
        form().ui.OutBN->setEditText(baseName);
        form().ui.CheckOPTEBD->setChecked(baseNameDirectory);
        if (!browseDir.isEmpty()) form().BrowseDir = browseDir.replace(u'$', root);
        form().ui.FDecide->setEditText(QStringLiteral("A.BIN"));
        MessageRecorder messages;
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("(no end window)"));
        QCOMPARE(messages.messages, QStringList{message.replace(u'$', root)});
        QVERIFY(form().isEnabled());
        QVERIFY(timNames(out()).isEmpty());
    }

    // Input that went away after the list was read: a file is simply not found, a directory
    // entry that can't be entered fails the job with a message.
    void vanishedInput()
    {
        selectEntries(form(), {QStringLiteral("A.BIN")});
        QFile::remove(in() + QStringLiteral("/A.BIN"));
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));

        form().ui.DDecide->setEditText(QStringLiteral(" "));
        selectEntries(form(), {QStringLiteral("[SUB]"), QStringLiteral("B.DAT")});
        QDir(in() + QStringLiteral("/SUB")).removeRecursively();
        MessageRecorder messages;
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Serch was failed"));
        QCOMPARE(messages.messages, QStringList{"Can't find the Directory : " + in() + "/SUB"});
        QVERIFY(form().isEnabled());
    }

    // The browse directory gone while the job runs: the job fails with a message naming it,
    // and no other directory (such as the volume root the lists fall back to) is searched.
    void browseDirectoryGoneDuringTheJob()
    {
        fixture.sandbox().writeFile(QStringLiteral("out/Save0001.TIM"));
        form().ui.CheckOPTU->setChecked(false);
        form().ui.FDecide->setEditText(QStringLiteral(" "));
        const QRect sub = form().ui.FileListBox1->visualItemRect(
            form().ui.FileListBox1->findItems(QStringLiteral("[SUB]"), Qt::MatchExactly).front());
        clickAt(form().ui.FileListBox1->viewport(), QPoint(8, sub.center().y()), Qt::RightButton);
        QCOMPARE(form().ui.DDecide->currentText(), QStringLiteral("選択Files"));
        ModalAnswers answers;
        answers.add("TForm3", [this](QWidget& window) {
            QVERIFY(QDir(in()).removeRecursively());
            auto& dialog = static_cast<TForm3&>(window);
            dialog.ui.Edit1->setText(QStringLiteral("NEW"));
            clickAt(dialog.ui.Button1);
        });
        MessageRecorder messages;
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Serch was failed"));
        QCOMPARE(messages.messages, QStringList{"Can't find the Directory : " + in()});
        QCOMPARE(timNames(out()), (QStringList{"NEW00001.TIM", "Save0001.TIM"}));
        QCOMPARE(answers.unused(), 0);
    }

    // Images written into the directory that the output tab shows appear in its list when the
    // search ends, without a click; the list is read once, not once for each image.
    void outputListFollowsTheSearch()
    {
        QList<QByteArray> many;
        for (std::uint32_t seed = 100; seed < 400; ++seed) many << timImage(seed);
        fixture.sandbox().writeFile(QStringLiteral("in/MANY.BIN"), fileHolding(many));
        form().ui.DirectoryListBox2->setDirectory(out());
        QSignalSpy reads(form().ui.FileListBox2, &rastek::FileListBox::entriesRead);
        QCOMPARE(runJob(form().ui.Button2).text, QStringLiteral("Search was completed"));
        QTest::qWait(600);
        QCOMPARE(form().ui.FileListBox2->count(), 2 + 303);  // [.], [..] and the images
        QVERIFY2(reads.count() <= 2, qPrintable(QString::number(reads.count())));
    }

    void unwritableOutputDirectory()
    {
        ReadOnlyDirectory readOnly(out());
        if (!readOnly.active()) QSKIP("this file system can't make a directory unwritable");
        selectEntries(form(), {QStringLiteral("A.BIN")});
        MessageRecorder messages;
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Serch was failed"));
        // Where, and the system's reason, on a second line.
        QCOMPARE(messages.messages.size(), 1);
        const QStringList lines = messages.messages.front().split(u'\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("Can't make the file"));
        const QString place = out() + QStringLiteral("/Save0001.TIM: ");
        QVERIFY2(lines[1].startsWith(place) && lines[1].size() > place.size(), qPrintable(lines[1]));
        QVERIFY(form().isEnabled());
        QCOMPARE(fixture.sandbox().readFile(QStringLiteral("in/A.BIN")), fileHolding(imagesOfA));
    }

    // A path typed into the file field names what is searched, wherever the lists are.
    void typedAbsolutePath_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("alsoB");
        QTest::newRow("file") << "/A.BIN" << false;
        QTest::newRow("mask") << "/*.BIN" << false;
        QTest::newRow("directory") << "" << true;
    }

    void typedAbsolutePath()
    {
        QFETCH(QString, typed);
        QFETCH(bool, alsoB);
        form().ui.DirectoryListBox1->setDirectory(fixture.sandbox().makeDir(QStringLiteral("elsewhere")));
        form().ui.DDecide->setEditText(QStringLiteral(" "));
        clickAt(form().ui.FDecide);
        form().ui.FDecide->lineEdit()->selectAll();
        typeText(&form(), in() + typed);
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));
        QCOMPARE(timContents(out()), alsoB ? imagesOfA + imagesOfB : imagesOfA);
    }

    // A file picked by name is searched whatever its name; only a pattern's listing leaves
    // hidden files out.
    void hiddenFilePickedByName()
    {
        const QList<QByteArray> hidden = {timImage(5)};
        fixture.sandbox().writeFile(QStringLiteral("in/.hidden.BIN"), fileHolding(hidden));
        form().ui.FileListBox1->reread();
        form().ui.DDecide->setEditText(QStringLiteral(" "));
        clickEntry(*form().ui.FileListBox1, QStringLiteral(".hidden.BIN"));
        QCOMPARE(form().ui.FDecide->currentText(), QStringLiteral(".hidden.BIN"));
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));
        QCOMPARE(timContents(out()), hidden);

        QDir(out()).removeRecursively();
        QDir().mkpath(out());
        runJob(form().ui.Button2);
        QCOMPARE(timContents(out()), imagesOfA + imagesOfB);
    }

    // Blanks and tabs around a line of the extension list are no part of the extension.
    void extensionLinesWithBlanksAroundStillSkip()
    {
        fixture.sandbox().writeFile(QStringLiteral("in/M.STR"), fileHolding({timImage(8)}));
        form().ui.CheckOPTN->setChecked(true);
        form().ui.Memo1->setPlainText(QStringLiteral("\t\tSTR \n XA"));
        runJob(form().ui.Button2);
        QCOMPARE(timContents(out()), imagesOfA + imagesOfB);
    }

    // Choosing the output directory on its tab moves the process's current directory; the two
    // buttons that search the Main tab's directory search exactly that one.
    void outputTabLeavesTheSearchedDirectory_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("walk");
        QTest::newRow("directory's files") << "Button2" << false;
        QTest::newRow("directory and all below") << "Button" << true;
    }

    void outputTabLeavesTheSearchedDirectory()
    {
        QFETCH(QString, button);
        QFETCH(bool, walk);
        fixture.sandbox().writeFile(QStringLiteral("out/chosen/OUT.BIN"), fileHolding({timImage(9)}));
        clickTab(form().ui.Page1, form().ui.OutPutDirectory);
        auto* outputList = form().ui.DirectoryListBox2;
        outputList->setDirectory(out());
        doubleClickEntry(*outputList, QStringLiteral("chosen"));
        const QString chosen = out() + QStringLiteral("/chosen");
        QCOMPARE(form().ui.OutDir->currentText(), chosen);
        clickTab(form().ui.Page1, form().ui.Main);

        QCOMPARE(runJob(form().findChild<QPushButton*>(button)).text, QStringLiteral("Search was completed"));
        const QList<QByteArray> expected =
            walk ? imagesOfSub + imagesOfA + imagesOfB : imagesOfA + imagesOfB;
        QCOMPARE(timContents(chosen), expected);
        QCOMPARE(QDir::currentPath(), in());
    }

    // The status window and the File Name Error dialog at their design places, scaled to the
    // screen like every other place.
    void windowsOfASearchAtTheirPlaces()
    {
        fixture.sandbox().writeFile(QStringLiteral("out/Save0001.TIM"));
        form().ui.CheckOPTU->setChecked(false);
        selectEntries(form(), {QStringLiteral("B.DAT")});
        QPoint statusPlace, dialogPlace;
        ModalAnswers answers;
        answers.add("TForm3", [&](QWidget& window) {
            auto& dialog = static_cast<TForm3&>(window);
            dialogPlace = dialog.pos();
            statusPlace = statusWindow()->pos();
            dialog.ui.Edit1->setText(QStringLiteral("NEW"));
            clickAt(dialog.ui.Button1);
        });
        runJob(form().ui.Button1);
        const double scale = rastek::designScale(&form());
        QVERIFY(scale != 1.0);
        QCOMPARE(statusPlace, QPoint(537, 89) * scale);
        QCOMPARE(dialogPlace, QPoint(316, 106) * scale);
        QCOMPARE(timNames(out()), (QStringList{"NEW00001.TIM", "Save0001.TIM"}));
    }

    void endWindowPlace()
    {
        selectEntries(form(), {QStringLiteral("B.DAT")});
        const double scale = rastek::designScale(&form());
        QCOMPARE(runJob(form().ui.Button1).place, form().ui.Button1->pos() + QPoint(191, 20) * scale);
    }

    // The Options tab's switches, checked by clicks: a PNG file beside each image written, and
    // copies of an image already written left out without taking a number.
    void pngFilesAndCopiesLeftOut_data()
    {
        QTest::addColumn<bool>("png");
        QTest::addColumn<bool>("unique");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QString>("found");
        const QStringList fourTims{"Save0001.TIM", "Save0002.TIM", "Save0003.TIM", "Save0004.TIM"};
        QTest::newRow("neither") << false << false << fourTims << "|" << "";
        QTest::newRow("png") << true << false
                             << QStringList{"Save0001.PNG", "Save0001.TIM", "Save0002.PNG", "Save0002.TIM",
                                            "Save0003.PNG", "Save0003.TIM", "Save0004.PNG", "Save0004.TIM"}
                             << "4 written / 4 PNG|" << "";
        QTest::newRow("unique") << false << true << QStringList{"Save0001.TIM", "Save0002.TIM"}
                                << "4 found / 2 written|" << "（見つけた量 4）";
        QTest::newRow("both") << true << true
                              << QStringList{"Save0001.PNG", "Save0001.TIM", "Save0002.PNG", "Save0002.TIM"}
                              << "4 found / 2 written|2 PNG" << "（見つけた量 4）";
    }

    void pngFilesAndCopiesLeftOut()
    {
        QFETCH(bool, png);
        QFETCH(bool, unique);
        QFETCH(QStringList, names);
        QFETCH(QString, counts);
        QFETCH(QString, found);
        // A.BIN holds image 1 three times, B.DAT image 3 once.
        fixture.sandbox().writeFile(QStringLiteral("in/A.BIN"), fileHolding({imagesOfA[0], imagesOfA[0], imagesOfA[0]}));
        clickTab(form().ui.Page1, form().ui.Options);
        for (auto [box, checked] : {std::pair{form().ui.CheckOPTPNG, png}, std::pair{form().ui.CheckOPTUNIQ, unique}})
            if (checked) clickAt(box, QPoint(8, box->height() / 2));
        QCOMPARE(form().ui.CheckOPTPNG->isChecked(), png);
        QCOMPARE(form().ui.CheckOPTUNIQ->isChecked(), unique);
        clickTab(form().ui.Page1, form().ui.Main);

        const JobEnd end = runJob(form().ui.Button2);
        QCOMPARE(end.text, QStringLiteral("Search was completed"));
        QDir output(out());
        QCOMPARE(output.entryList(QDir::Files, QDir::Name), names);
        QCOMPARE(end.counts, counts);
        QCOMPARE(end.foundShown, found);
        QCOMPARE(end.totalShown, QString::number(unique ? 2 : 4));
        if (png) QVERIFY(!QImage(output.filePath(QStringLiteral("Save0001.PNG"))).isNull());
    }
};

QTEST_MAIN(ExtractionJobTest)
#include "extraction_job_test.moc"

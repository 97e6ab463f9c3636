/*
 * Starts the main window on a settings file in a throwaway directory tree, then checks what the
 * window shows after loading and what a save leaves on disk. A test puts the file and the
 * environment variables in place first, because constructing TForm1 is what loads them. It then
 * compares the widgets with the expected state, saves through Button5, SaveStatus() or close(),
 * and reads the file back through a separate IniFile or as raw bytes. Restart tests destroy the
 * first window, set the working directory back and construct a second one on the same file.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTest>

#include "app/tform1.hpp"
#include "jobs/history_boxes.hpp"
#include "platform/qt/ini_file.hpp"
#include "sandbox.hpp"
#include "window_input.hpp"

namespace {

// An editable box as the settings file sees it: text is what stands in the edit field (key 0 of
// the section) and entries is the drop-down history (keys 1 and up). Holding both lets one
// QCOMPARE catch a value that ended up in the wrong half.
struct BoxState {
    QString text;
    QStringList entries;
    bool operator==(const BoxState&) const = default;
};

BoxState stateOf(const QComboBox* box)
{
    return {box->currentText(), historyOf(box)};
}

// Every value the settings file holds, as the window shows it.
QStringList snapshot(TForm1& form)
{
    // The values come in findChildren order, so two snapshots can be compared only because both
    // windows build the same widgets in the same order.
    QStringList values;
    for (const QComboBox* box : form.findChildren<QComboBox*>()) {
        // A box without an edit field is left out, so a difference in one would not show up in a
        // comparison of snapshots.
        if (!box->isEditable()) continue;
        // Text a with history b and c gives "Name=a|b|c". With no history the bar after the text
        // still stands, so an empty list gives "Name=a|".
        values << box->objectName() + u'=' + box->currentText() + u'|' + historyOf(box).join(u'|');
    }
    for (const QCheckBox* check : form.findChildren<QCheckBox*>())
        values << check->objectName() + (check->isChecked() ? QStringLiteral("=1") : QStringLiteral("=0"));
    values << QStringLiteral("Memo1=") + form.ui.Memo1->toPlainText();
    values << QStringLiteral("Position=%1,%2").arg(form.x()).arg(form.y());
    return values;
}

QStringList sectionsOf(const QByteArray& text)
{
    QStringList sections;
    // MultilineOption lets ^ and $ match at every line, not just at the ends of the whole text.
    // The group leaves out the brackets, so "[Skip TIM Size]" yields "Skip TIM Size". Names come
    // in file order and a repeated section would appear twice.
    const QRegularExpression header(QStringLiteral("^\\[(.*)\\]$"), QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : header.globalMatch(QString::fromUtf8(text)))
        sections << match.captured(1);
    return sections;
}

} // namespace

// QtTest calls init() and cleanup() around each test function and around each row of a data-driven
// one, so no settings file carries over from one row to the next. The _data functions fill the
// table that QFETCH reads in the function of the same name.
class SettingsFileTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> sandbox;

    // Takes bytes, not a QString, so that a test decides the encoding and the line endings itself.
    // Call it before constructing the window that is to load the file.
    void writeSettings(const QByteArray& text) const
    {
        sandbox->writeFile(QStringLiteral("start/Rastek95.ini"), text);
    }

    QByteArray settingsText() const { return sandbox->readFile(QStringLiteral("start/Rastek95.ini")); }

    // Parses the file anew on each call, so it reports what is on disk now and not what a window
    // holds. A missing key gives "(none)", which tells it apart from a key stored with an empty
    // value.
    QString readSetting(const QString& section, const QString& key) const
    {
        rastek::IniFile file(sandbox->path(QStringLiteral("start/Rastek95.ini")));
        file.load();
        return file.readString(section, key, QStringLiteral("(none)"));
    }

private slots:
    void init() { sandbox = std::make_unique<Sandbox>(); }
    void cleanup() { sandbox.reset(); }

    void firstStartGivesTheDefaults()
    {
        const QString tmp = sandbox->makeDir(QStringLiteral("tmp"));
        // Must come before the window is constructed, since the default output directory is taken
        // from TMP at that point.
        sandbox->setEnv("TMP", tmp);
        MessageRecorder recorder;
        TForm1 form;

        const QString start = sandbox->startDir();
        const QString home = sandbox->homeDir();
        // Text and history differ here: the box shows the home directory, while the one history
        // entry is the start-up directory.
        QCOMPARE(stateOf(form.ui.HomeDir), (BoxState{home, {start}}));
        QCOMPARE(stateOf(form.ui.DefOutDir), (BoxState{tmp, {tmp}}));
        QCOMPARE(stateOf(form.ui.OutDir), (BoxState{tmp, {tmp}}));
        QCOMPARE(stateOf(form.ui.FMask), (BoxState{"*.*", {"*.*", "*.BIN", "*.TIM"}}));
        QCOMPARE(stateOf(form.ui.FDecide), (BoxState{"*.*", {}}));
        QCOMPARE(stateOf(form.ui.DDecide), (BoxState{"*.*", {}}));
        QCOMPARE(stateOf(form.ui.OutBN), (BoxState{"Save", {"Save"}}));
        QCOMPARE(stateOf(form.ui.SkipSize), (BoxState{"10000", {"10000"}}));
        // With nothing stored, these two boxes hold a single blank and not an empty string.
        QCOMPARE(stateOf(form.ui.SignalPath), (BoxState{" ", {}}));
        QCOMPARE(stateOf(form.ui.ExeProgram), (BoxState{" ", {}}));
        QCOMPARE(form.ui.Memo1->toPlainText(), QStringLiteral("STR\nXA"));
        QStringList checked;
        for (const QCheckBox* check : form.findChildren<QCheckBox*>())
            if (check->isChecked()) checked << check->objectName();
        // findChildren follows the widget tree, so the names are sorted to match the alphabetical
        // list below.
        checked.sort();
        QCOMPARE(checked, (QStringList{"CheckOPTN", "CheckOPTP", "CheckOPTSEC", "CheckOPTU"}));
        QCOMPARE(form.pos(), QPoint(0, 0));
        QCOMPARE(form.ui.DirectoryListBox1->directory(), home);
        QCOMPARE(form.BrowseDir, home);
        QCOMPARE(form.ui.DirectoryListBox2->directory(), tmp);
        QCOMPARE(form.ui.Page1->currentWidget(), form.ui.Main);
        QCOMPARE(recorder.messages, QStringList());
        // Loading must not create the file; that is left to a save.
        QVERIFY(!QFile::exists(form.settingsFilePath()));
    }

    // The list comparison also fixes the order in which a new file gets its sections, so moving
    // one in the save code fails here.
    void firstSaveWritesAllThirteenSections()
    {
        TForm1 form;
        QTest::mouseClick(form.ui.Button5, Qt::LeftButton);
        QCOMPARE(sectionsOf(settingsText()),
                 (QStringList{"HomeDir", "DefaultOutputDir", "OutputDir", "FileMasks",
                              "SearchFileNames", "SearchDirectoryNames", "OutFilesNames",
                              "Skip TIM Size", "Signal Wave Files", "Execute Program Files",
                              "SkipExt", "Options", "Position"}));
        // The lone blank has to survive both writing and reading; trimming values on either side
        // would turn it into an empty string.
        QCOMPARE(readSetting(QStringLiteral("Signal Wave Files"), QStringLiteral("0")), QStringLiteral(" "));
    }

    // Each section breaks or bends one rule of loading. Key 0 becomes the text and keys 1 and up
    // the history, which ends at the first missing key, at the word Error or after ten entries.
    void handMadeFileLoadsByTheListRules()
    {
        // The blank and the Japanese characters in the name check that a stored path is read as
        // UTF-8 and used whole.
        const QString out = sandbox->makeDir(QStringLiteral("out dir/出力"));
        writeSettings("[HomeDir]\n0=/no/such/directory\n1=/kept/as/stored\n"
                      "[DefaultOutputDir]\n0=" + out.toUtf8() + "\n"
                      "[FileMasks]\n0=*.BIN\n1=m1\n2=m2\n3=m3\n4=m4\n5=m5\n6=m6\n7=m7\n8=m8\n"
                      "9=m9\n10=m10\n11=m11\n12=m12\n"
                      "[SearchFileNames]\n0=選択Files\n1=A.BIN\n"
                      "[SearchDirectoryNames]\n0=SUB\n1=d1\n2=d2\n4=d4\n"
                      "[OutFilesNames]\n0=ABC\n1=b1\n2=Error\n3=b3\n"
                      "[Skip TIM Size]\n0=12a\n"
                      "[SkipExt]\n0=STR\n1=\n2=XA\n"
                      "[Options]\nOPTU=abc\nOPTS=2\nOPTN=0\nOPTP=0\nOPTSEC=0\n"
                      "[Position]\nTop=300\nLeft=400\n");
        MessageRecorder recorder;
        TForm1 form;

        // The text must be a directory that can be entered, so /no/such/directory gives way to the
        // start-up directory. History entries are not checked and stay as stored.
        QCOMPARE(stateOf(form.ui.HomeDir), (BoxState{sandbox->startDir(), {"/kept/as/stored"}}));
        QCOMPARE(stateOf(form.ui.DefOutDir), (BoxState{out, {}}));
        // The file has no OutputDir section, so the default output directory supplies both the
        // text and the single history entry.
        QCOMPARE(stateOf(form.ui.OutDir), (BoxState{out, {out}}));
        QCOMPARE(form.ui.DirectoryListBox2->directory(), out);
        QCOMPARE(form.ui.FMask->currentText(), QStringLiteral("*.BIN"));
        QCOMPARE(historyOf(form.ui.FMask).size(), 10);
        // Keys 1 to 12 are present, but the history stops at ten, so m11 and m12 are not loaded.
        QCOMPARE(historyOf(form.ui.FMask).last(), QStringLiteral("m10"));
        // The stored text 選択Files is not shown: the box comes up with a single blank, while its
        // history entry loads as usual.
        QCOMPARE(stateOf(form.ui.FDecide), (BoxState{" ", {"A.BIN"}}));
        // Key 3 is missing, so the history ends after d2 and key 4 is not reached.
        QCOMPARE(stateOf(form.ui.DDecide), (BoxState{"SUB", {"d1", "d2"}}));
        // Key 2 holds Error, which ends the list like a missing key: b3 after it is not loaded,
        // and neither is Error itself.
        QCOMPARE(stateOf(form.ui.OutBN), (BoxState{"ABC", {"b1"}}));
        QCOMPARE(stateOf(form.ui.SkipSize), (BoxState{"10000", {"10000"}}));
        // In the skip list an empty value does not end the reading. The empty key 1 becomes an
        // empty line between STR and XA.
        QCOMPARE(form.ui.Memo1->toPlainText(), QStringLiteral("STR\n\nXA"));
        // OPTU=abc is no number, so the box keeps its first-start state, which is checked. OPTS=2
        // counts as on because it is not zero, although that box starts out unchecked.
        QVERIFY(form.ui.CheckOPTU->isChecked());
        QVERIFY(form.ui.CheckOPTS->isChecked());
        QVERIFY(!form.ui.CheckOPTN->isChecked());
        QVERIFY(!form.ui.CheckOPTP->isChecked());
        QVERIFY(!form.ui.CheckOPTSEC->isChecked());
        // OPTP=0 means the stored Top=300 and Left=400 are not used, and the window opens at this
        // fixed place instead.
        QCOMPARE(form.pos(), QPoint(245, 119));
        QCOMPARE(recorder.messages, QStringList());
    }

    // Without a stored default output directory the first start takes TMP, else TMPDIR, else
    // /tmp; one that can't be entered gives the start-up directory, its entry staying as read.
    void firstDefaultOutputDirectory_data()
    {
        // In all four columns $ stands for the sandbox's path, which is not known until the row
        // runs. An empty tmp or tmpdir means that the variable is not set by the test.
        QTest::addColumn<QString>("tmp");
        QTest::addColumn<QString>("tmpdir");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("entry");
        QTest::newRow("TMP") << "$/t1" << "$/t2" << "$/t1" << "$/t1";
        QTest::newRow("TMPDIR alone") << "" << "$/t2" << "$/t2" << "$/t2";
        QTest::newRow("neither") << "" << "" << "/tmp" << "/tmp";
        // $/none is never created. The text therefore falls back to the start-up directory, while
        // the history entry still shows the value of TMP.
        QTest::newRow("TMP can't be entered") << "$/none" << "" << "$/start" << "$/none";
    }

    void firstDefaultOutputDirectory()
    {
        QFETCH(QString, tmp);
        QFETCH(QString, tmpdir);
        QFETCH(QString, text);
        QFETCH(QString, entry);
        // Takes its argument by value because QString::replace() changes the string in place.
        const auto expand = [this](QString value) { return value.replace(u'$', sandbox->path()); };
        sandbox->makeDir(QStringLiteral("t1"));
        sandbox->makeDir(QStringLiteral("t2"));
        if (!tmp.isEmpty()) sandbox->setEnv("TMP", expand(tmp));
        if (!tmpdir.isEmpty()) sandbox->setEnv("TMPDIR", expand(tmpdir));
        // OutputDir has a history but no key 0, so its text must come from the default directory,
        // and that text is then added behind /o1. In the row with $/none the added entry is the
        // start-up directory, not $/none.
        writeSettings("[OutputDir]\n1=/o1\n");
        TForm1 form;
        QCOMPARE(stateOf(form.ui.DefOutDir), (BoxState{expand(text), {expand(entry)}}));
        QCOMPARE(stateOf(form.ui.OutDir), (BoxState{expand(text), {"/o1", expand(text)}}));
    }

    // With neither TMP nor TMPDIR set, "Save this Directory to default" survives a restart.
    void defaultDirectoryIsKeptWithoutTmp()
    {
        const QString chosen = sandbox->makeDir(QStringLiteral("chosen"));
        {
            TForm1 form;
            form.show();
            // The clicks below go to places on the screen, so the window has to be exposed before
            // the first of them.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            clickTab(form.ui.Page1, form.ui.OutPutDirectory);
            form.ui.OutDir->setEditText(chosen);
            clickAt(form.ui.Button3);
            // Button5 can take a click through the display only while its page is in front.
            form.ui.Page1->setCurrentWidget(form.ui.Options);
            clickAt(form.ui.Button5);
        }
        // The working directory belongs to the whole process and outlives the first window.
        // Setting it back gives the second window the same starting point as the first.
        QDir::setCurrent(sandbox->startDir());
        TForm1 again;
        // The first window had put /tmp into the history as its default, so the chosen directory
        // comes second.
        QCOMPARE(stateOf(again.ui.DefOutDir), (BoxState{chosen, {"/tmp", chosen}}));
        QCOMPARE(again.ui.DirectoryListBox2->directory(), chosen);
    }

    // "ヘッダの乱れた画像も探す" and "CLUT のない画像も探す", clicked on and off where the display
    // would send the clicks, go into the file under their own keys and come back at the next
    // start, each without the other.
    void recognitionSwitchRoundTrip_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("other");
        QTest::newRow("lenient") << "CheckOPTLENIENT" << "OPTLENIENT" << "OPTNOCLUT";
        QTest::newRow("without colour tables") << "CheckOPTNOCLUT" << "OPTNOCLUT" << "OPTLENIENT";
    }

    void recognitionSwitchRoundTrip()
    {
        QFETCH(QString, box);
        QFETCH(QString, key);
        QFETCH(QString, other);
        // The second pass depends on the first. Pass one finds no file and an unchecked box, and
        // saves 1; pass two starts a new window that must show the box checked from that 1, then
        // saves 0. Reversing the order would fail at once, as the box starts out unchecked.
        for (const bool on : {true, false}) {
            {
                TForm1 form;
                form.show();
                QVERIFY(QTest::qWaitForWindowExposed(&form));
                clickTab(form.ui.Page1, form.ui.Options);
                auto* check = form.findChild<QCheckBox*>(box);
                QCOMPARE(check->isChecked(), !on);
                // Clicks near the left edge, on the box itself. The widget may be wider than its
                // label, and a click in its middle could land on blank space that does not toggle
                // it.
                clickAt(check, QPoint(8, check->height() / 2));
                QCOMPARE(check->isChecked(), on);
                clickAt(form.ui.Button5);
            }
            QCOMPARE(readSetting(QStringLiteral("Options"), key), on ? QStringLiteral("1") : QStringLiteral("0"));
            // The other switch was never touched, yet its key is written as 0, so a save that
            // mixed up the two keys would be caught.
            QCOMPARE(readSetting(QStringLiteral("Options"), other), QStringLiteral("0"));
            QDir::setCurrent(sandbox->startDir());
        }
    }

    // A size that is no usable number gives way to the oldest usable history entry, else
    // 10000, so that the size ceiling never silently rejects every image.
    void unusableSizeIsCorrectedAtLoad_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QString>("text");
        QTest::newRow("no entries") << QByteArray("0=12a\n") << "10000";
        // Key 1 counts as the oldest entry, so 64 is taken and not 500.
        QTest::newRow("oldest entry") << QByteArray("0=12a\n1=64\n2=500\n") << "64";
        QTest::newRow("too large") << QByteArray("0=2147484\n1=64\n") << "64";
        // Only the entry under key 1 is tried. It holds abc, so the result is 10000 although key 2
        // holds a usable 64.
        QTest::newRow("oldest entry unusable too") << QByteArray("0=\n1=abc\n2=64\n") << "10000";
        QTest::newRow("usable stays") << QByteArray("0=500\n1=abc\n") << "500";
    }

    void unusableSizeIsCorrectedAtLoad()
    {
        QFETCH(QByteArray, section);
        QFETCH(QString, text);
        writeSettings("[Skip TIM Size]\n" + section);
        TForm1 form;
        QCOMPARE(form.ui.SkipSize->currentText(), text);
    }

    // THREADS, kept only in the file: a count a hand could have written wrongly means every core
    // (0), and a save keeps the key as it was.
    void threadCountFromTheFile_data()
    {
        // Holds the whole line with its line end, or nothing at all, so that the missing key can
        // be tested with the same code.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<unsigned>("threads");
        QTest::newRow("missing") << QByteArray() << 0u;
        QTest::newRow("one: the window's thread alone") << QByteArray("THREADS=1\n") << 1u;
        QTest::newRow("eight") << QByteArray("THREADS=8\n") << 8u;
        QTest::newRow("zero") << QByteArray("THREADS=0\n") << 0u;
        QTest::newRow("negative") << QByteArray("THREADS=-4\n") << 0u;
        QTest::newRow("no number") << QByteArray("THREADS=many\n") << 0u;
        // A count that is too high is not cut down to a limit but treated like an unreadable one,
        // which gives 0.
        QTest::newRow("too many") << QByteArray("THREADS=100000\n") << 0u;
    }

    void threadCountFromTheFile()
    {
        QFETCH(QByteArray, value);
        QFETCH(unsigned, threads);
        writeSettings("[Options]\n" + value);
        TForm1 form;
        QCOMPARE(form.WorkThreads(), threads);
        form.SaveStatus();
        // Drops the eight characters of "THREADS=" and the line end, so "THREADS=-4\n" leaves -4.
        // The file must keep even a value that was not used, and a save must not add the key where
        // it was missing.
        const QString kept = value.isEmpty() ? QStringLiteral("(none)") : QString::fromUtf8(value.mid(8).trimmed());
        QCOMPARE(readSetting(QStringLiteral("Options"), QStringLiteral("THREADS")), kept);
    }

    // The thumbnail sheet's size: one beyond its sizes (a hand-edited file) takes the nearest, one
    // that is no number the first-start size; a save writes the size in use.
    void thumbnailSizeFromTheFile_data()
    {
        // The rows pin down a range of 64 to 256 with 128 as the first-start size. A negative
        // value is still a number, so -1 goes to the nearest end, 64, while big falls back to 128.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("size");
        QTest::newRow("missing") << QByteArray() << 128;
        QTest::newRow("in range") << QByteArray("THUMBSIZE=200\n") << 200;
        QTest::newRow("too small") << QByteArray("THUMBSIZE=10\n") << 64;
        QTest::newRow("too large") << QByteArray("THUMBSIZE=4096\n") << 256;
        QTest::newRow("negative") << QByteArray("THUMBSIZE=-1\n") << 64;
        QTest::newRow("no number") << QByteArray("THUMBSIZE=big\n") << 128;
    }

    void thumbnailSizeFromTheFile()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, size);
        writeSettings("[Options]\n" + value);
        TForm1 form;
        QCOMPARE(form.ThumbnailSize, size);
        form.SaveStatus();
        // Unlike THREADS, this key is rewritten: a stored 4096 comes back as 256, and a missing
        // key is added as 128.
        QCOMPARE(readSetting(QStringLiteral("Options"), QStringLiteral("THUMBSIZE")), QString::number(size));
    }

    void storedPositionIsUsed()
    {
        writeSettings("[Position]\nTop=120\nLeft=80\n");
        TForm1 form;
        // Left is x and Top is y, so the order is the reverse of that in the file. OPTP is not
        // stored here and counts as on, which is why the position is used.
        QCOMPARE(form.pos(), QPoint(80, 120));
    }

    void loadSaveLoadKeepsTheState()
    {
        const QString home = sandbox->makeDir(QStringLiteral("ホーム with blanks"));
        // Picks values that a careless round trip would change: a lone blank, blanks around x,
        // Japanese text, an empty line inside the skip list, and switches set against their
        // first-start state.
        writeSettings("[HomeDir]\n0=" + home.toUtf8() + "\n1=" + home.toUtf8() + "\n"
                      "[OutFilesNames]\n0= \n1=  x  \n2=画像\n"
                      "[SkipExt]\n0=STR\n1=\n2=XA\n"
                      "[Options]\nOPTUCI=1\nOPTAS=1\nOPTSEC=0\nOPTPNG=1\nOPTLENIENT=1\n"
                      "[Position]\nTop=33\nLeft=44\n");
        QStringList before;
        {
            TForm1 form;
            before = snapshot(form);
            QTest::mouseClick(form.ui.Button5, Qt::LeftButton);
        }
        QDir::setCurrent(sandbox->startDir());
        TForm1 again;
        QCOMPARE(snapshot(again), before);
        // Two snapshots would also agree if both windows had fallen back to the same default, so
        // this checks that the stored directory was really loaded.
        QCOMPARE(again.ui.HomeDir->currentText(), home);
    }

    // The window loads ten of the twelve masks, and its save writes only what it holds. Keys 11
    // and 12 must still be in the file afterwards, so a save must not clear the section first.
    void keysAboveThePresentCountStay()
    {
        writeSettings("[FileMasks]\n1=a\n2=b\n3=c\n4=d\n5=e\n6=f\n7=g\n8=h\n9=i\n10=j\n11=k\n12=l\n");
        TForm1 form;
        QTest::mouseClick(form.ui.Button5, Qt::LeftButton);
        QCOMPARE(readSetting(QStringLiteral("FileMasks"), QStringLiteral("11")), QStringLiteral("k"));
        QCOMPARE(readSetting(QStringLiteral("FileMasks"), QStringLiteral("12")), QStringLiteral("l"));
    }

    // The save stops at the empty entry. Key 2 is not written at all, and /bin/b is not moved up
    // to fill the gap.
    void anEmptyEntryEndsTheSavedList()
    {
        TForm1 form;
        setHistory(form.ui.ExeProgram, {"/bin/a", "", "/bin/b"});
        form.SaveStatus();
        QCOMPARE(readSetting(QStringLiteral("Execute Program Files"), QStringLiteral("1")), QStringLiteral("/bin/a"));
        QCOMPARE(readSetting(QStringLiteral("Execute Program Files"), QStringLiteral("2")), QStringLiteral("(none)"));
    }

    // Lines taken out of the skip list stay out after a restart.
    void removedSkipLinesStayRemoved()
    {
        writeSettings("[SkipExt]\n0=STR\n1=XA\n2=BIN\n3=DAT\n");
        {
            TForm1 form;
            // XA, BIN and DAT were stored under keys 1 to 3, so a save that merely rewrote key 0
            // would bring them back at the next start. The line end after STR must not come back
            // as an empty line either.
            form.ui.Memo1->setPlainText(QStringLiteral("STR\n"));
            form.SaveStatus();
        }
        QDir::setCurrent(sandbox->startDir());
        TForm1 again;
        QCOMPARE(again.ui.Memo1->toPlainText(), QStringLiteral("STR"));
    }

    void positionIsWrittenOnlyWhileItsBoxIsChecked()
    {
        writeSettings("[Options]\nOPTP=0\n[Position]\nTop=7\nLeft=9\n");
        TForm1 form;
        // x is 50 and y is 60, so a save that used the position would write Left=50 and Top=60.
        // With OPTP=0 the stored Top=7 has to stay until the box is checked.
        form.move(50, 60);
        form.SaveStatus();
        QCOMPARE(readSetting(QStringLiteral("Position"), QStringLiteral("Top")), QStringLiteral("7"));
        form.ui.CheckOPTP->setChecked(true);
        form.SaveStatus();
        QCOMPARE(readSetting(QStringLiteral("Position"), QStringLiteral("Top")), QStringLiteral("60"));
        QCOMPARE(readSetting(QStringLiteral("Position"), QStringLiteral("Left")), QStringLiteral("50"));
    }

    void closeSavesOnlyWithAlwaysSaveStatus()
    {
        {
            TForm1 form;
            form.show();
            QVERIFY(form.close());
            // CheckOPTAS is off on a first start, so closing writes nothing and no file comes into
            // being.
            QVERIFY(!QFile::exists(form.settingsFilePath()));
        }
        QDir::setCurrent(sandbox->startDir());
        TForm1 form;
        form.show();
        form.ui.CheckOPTAS->setChecked(true);
        form.ui.OutBN->setEditText(QStringLiteral("XYZ"));
        QVERIFY(form.close());
        QCOMPARE(readSetting(QStringLiteral("OutFilesNames"), QStringLiteral("0")), QStringLiteral("XYZ"));
    }

    // OPTAS=1 makes close() try to save, so a single window can show both failures: first the one
    // after a click on Button5, then the one on closing.
    void failedSaveReportsAndKeepsTheFileAndTheWindow()
    {
        writeSettings("[Options]\nOPTAS=1\n");
        const QByteArray previous = settingsText();
        MessageRecorder recorder;
        TForm1 form;
        form.show();
        ReadOnlyDirectory readOnly(sandbox->startDir());
        // Where the directory stays writable the save would succeed and the checks below would
        // fail for the wrong reason, so the test is skipped.
        if (!readOnly.active()) QSKIP("this file system cannot make a directory read-only");
        const QString message = form.settingsFilePath() + QStringLiteral(" に書き込めません");

        clickTab(form.ui.Page1, form.ui.Options);
        clickAt(form.ui.Button5);
        QCOMPARE(recorder.messages, QStringList{message});
        // On closing, the message says how to close without saving.
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        const QString closing = message + QStringLiteral(
            "\n\"Always save status\" のチェックを外すと、保存せずに閉じられます");
        QCOMPARE(recorder.messages, (QStringList{message, closing}));
        QCOMPARE(settingsText(), previous);
        // With the box unchecked close() no longer tries to save, so it succeeds while the
        // directory is still read-only, and the file keeps its old bytes.
        clickAt(form.ui.CheckOPTAS);
        QVERIFY(form.close());
        QCOMPARE(settingsText(), previous);
    }

    void settingsFileFromTheWindowsProgramLoads()
    {
        QStringEncoder shiftJis("Shift_JIS");
        // encode() returns a proxy that does its work when converted, hence the explicit
        // QByteArray around each call. The file gets Shift_JIS text and CRLF line ends, so neither
        // UTF-8 nor a bare line feed may be taken for granted when loading.
        writeSettings("[OutFilesNames]\r\n0=" + QByteArray(shiftJis.encode(u"画像")) +
                      "\r\n1=" + QByteArray(shiftJis.encode(u"ｶﾞﾒﾝ")) + "\r\n[Options]\r\nOPTU=0\r\n");
        TForm1 form;
        // The half-width characters must come back as half-width ones, not changed to their
        // full-width forms.
        QCOMPARE(stateOf(form.ui.OutBN), (BoxState{"画像", {"ｶﾞﾒﾝ"}}));
        QVERIFY(!form.ui.CheckOPTU->isChecked());
    }

    void unusableSettingsFilesOpenWithDefaults_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the data starts with a zero byte; without it QByteArray
        // would stop there and the row would repeat the empty one.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe[\x01=\x02\n\x80\x81", 11);
        // A line without an equals sign is no entry, so ABC must not turn up in the box and the
        // defaults apply.
        QTest::newRow("no equals signs") << QByteArray("[OutFilesNames]\nSave\nABC\n");
    }

    void unusableSettingsFilesOpenWithDefaults()
    {
        QFETCH(QByteArray, bytes);
        writeSettings(bytes);
        MessageRecorder recorder;
        TForm1 form;
        QCOMPARE(stateOf(form.ui.OutBN), (BoxState{"Save", {"Save"}}));
        QCOMPARE(recorder.messages, QStringList());
    }

    void homeOnAVolumeThatIsGoneFallsBackQuietly()
    {
        writeSettings("[HomeDir]\n0=/media/gone-volume/games\n");
        MessageRecorder recorder;
        TForm1 form;
        // The fallback is the start-up directory, not the home directory that a first start
        // without a file shows.
        QCOMPARE(form.ui.HomeDir->currentText(), sandbox->startDir());
        QCOMPARE(form.ui.DirectoryListBox1->directory(), sandbox->startDir());
        QCOMPARE(recorder.messages, QStringList());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(SettingsFileTest)
#include "settings_file_test.moc"

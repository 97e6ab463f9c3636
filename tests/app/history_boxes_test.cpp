/*
 * Types text into the main window's combo boxes, presses a key and checks which texts the history
 * then holds, oldest first. Each row names a box, the history it starts with, the text, the key
 * and the expected result. The rows cover the order of entries, the limits of ten and eight, and
 * the boxes that record only an existing directory or file. Paths in the rows are written with
 * "$", because Qt Test builds the table before init() has made the sandbox.
 */
#include <QComboBox>
#include <QTest>

#include "app/tform1.hpp"
#include "jobs/history_boxes.hpp"
#include "form_fixture.hpp"

namespace {

// Both ends are included: letters('A', 'J') gives the ten entries A to J.
QStringList letters(char first, char last)
{
    QStringList list;
    for (char c = first; c <= last; ++c) list << QString(QChar(c));
    return list;
}

} // namespace

class HistoryBoxesTest : public QObject {
    Q_OBJECT

    FormFixture fixture;

    // "$" stands for the sandbox's path.
    QString expand(QString text) { return text.replace(u'$', fixture.sandbox().path()); }
    QStringList expand(QStringList texts)
    {
        for (QString& text : texts) text = expand(text);
        return texts;
    }

private slots:
    void init()
    {
        // The directory and the file must exist before Enter is pressed on their paths, since the
        // path boxes record only what is there. The blank in the directory's name checks that a
        // path is kept whole.
        fixture.setUp([](Sandbox& sandbox) {
            sandbox.makeDir(QStringLiteral("dir with blank"));
            sandbox.writeFile(QStringLiteral("player.sh"));
        });
    }

    void cleanup() { fixture.tearDown(); }

    void enterRecordsByTheHistoryRule_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("expected");

        const int enter = Qt::Key_Return;
        QTest::newRow("older entry moves to newest")
            << "FDecide" << QStringList{"A", "B", "C"} << "B" << enter << QStringList{"A", "C", "B"};
        // Entering the newest entry again adds nothing, so the oldest, A, isn't pushed out.
        QTest::newRow("newest of a full history")
            << "FDecide" << letters('A', 'J') << "J" << enter << letters('A', 'J');
        // FDecide keeps ten entries: K comes in at the end and A drops out, which leaves B to K.
        QTest::newRow("new text in a full history")
            << "FDecide" << letters('A', 'J') << "K" << enter << letters('B', 'K');
        QTest::newRow("newest of a short history")
            << "OutBN" << QStringList{"A", "B", "C"} << "C" << enter << QStringList{"A", "B", "C"};
        // DDecide keeps eight: of A to H and Z, A drops out.
        QTest::newRow("limit of eight")
            << "DDecide" << letters('A', 'H') << "Z" << enter << letters('B', 'H') + QStringList{"Z"};
        // Empty text is not recorded, but a single blank, in the next row, is.
        QTest::newRow("empty text") << "FDecide" << QStringList{"A"} << "" << enter << QStringList{"A"};
        QTest::newRow("one blank") << "OutBN" << QStringList{"A"} << " " << enter << QStringList{"A", " "};
        QTest::newRow("letter case counts")
            << "DDecide" << QStringList{"abc"} << "ABC" << enter << QStringList{"abc", "ABC"};
        // Only Enter records. The X key just types a letter, so the box ends with "newx" and its
        // history is unchanged.
        QTest::newRow("another key") << "FDecide" << QStringList{"A"} << "new" << int(Qt::Key_X)
                                     << QStringList{"A"};
        QTest::newRow("existing directory")
            << "HomeDir" << QStringList{"/"} << "$/dir with blank" << enter
            << QStringList{"/", "$/dir with blank"};
        QTest::newRow("missing directory")
            << "OutDir" << QStringList{"/"} << "$/missing" << enter << QStringList{"/"};
        // The path must exist and be of the box's kind: a file is refused here, as a directory is
        // in a file box below.
        QTest::newRow("file in a directory box")
            << "DefOutDir" << QStringList{} << "$/player.sh" << enter << QStringList{};
        QTest::newRow("existing file")
            << "ExeProgram" << QStringList{} << "$/player.sh" << enter << QStringList{"$/player.sh"};
        QTest::newRow("directory in a file box")
            << "SignalPath" << QStringList{} << "$/dir with blank" << enter << QStringList{};
        QTest::newRow("missing file")
            << "SignalPath" << QStringList{} << "$/none.wav" << enter << QStringList{};
    }

    void enterRecordsByTheHistoryRule()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, history);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QStringList, expected);

        auto* combo = fixture.form().findChild<QComboBox*>(box);
        QVERIFY(combo);
        setHistory(combo, history);
        // Clears the edit line, so that the typed keys make up the whole text.
        combo->setEditText(QString());
        combo->setFocus();
        const MessageRecorder messages;  // a missing output directory is said so
        QTest::keyClicks(combo, expand(typed));
        QTest::keyClick(combo, Qt::Key(key));

        QCOMPARE(historyOf(combo), expand(expected));
        // Enter leaves the typed text standing, recorded or not; the other key used in the rows
        // adds its "x".
        const QString text = key == Qt::Key_Return ? expand(typed) : expand(typed) + u'x';
        QCOMPARE(combo->currentText(), text);
    }

    // Enter pressed in the file list must not count as Enter in the FDecide box.
    void enterInTheFileListChangesNoHistory()
    {
        const QStringList before = historyOf(fixture.form().ui.FDecide);
        fixture.form().ui.FileListBox1->setFocus();
        QTest::keyClick(fixture.form().ui.FileListBox1, Qt::Key_Return);
        QCOMPARE(historyOf(fixture.form().ui.FDecide), before);
    }
};

QTEST_MAIN(HistoryBoxesTest)
#include "history_boxes_test.moc"

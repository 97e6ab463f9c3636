/*
 * Checks the buttons that copy the directory in use into the lists of home and default output
 * directories. Directories are made in the sandbox, chosen through the list box or the edit text,
 * and saved with a real click. The history and the current text are compared separately, since one
 * can change without the other.
 */
#include <QTest>

#include "app/tform1.hpp"
#include "jobs/history_boxes.hpp"
#include "form_fixture.hpp"

class HomeDirsTest : public QObject {
    Q_OBJECT

    FormFixture fixture;

private slots:
    void init() { fixture.setUp(); }

    void cleanup() { fixture.tearDown(); }

    void saveToHomeAddsEachDirectoryOnce()
    {
        const QString games = fixture.sandbox().makeDir(QStringLiteral("ゲーム dir"));
        fixture.form().ui.DirectoryListBox1->setDirectory(games);
        QTest::mouseClick(fixture.form().ui.Button4, Qt::LeftButton);
        // The second click saves the same directory again and must not add another entry.
        QTest::mouseClick(fixture.form().ui.Button4, Qt::LeftButton);
        QCOMPARE(fixture.form().ui.HomeDir->currentText(), games);
        QCOMPARE(historyOf(fixture.form().ui.HomeDir), (QStringList{fixture.sandbox().startDir(), games}));
    }

    void twelveHomesAreSavedAndTheFirstTenComeBack()
    {
        QStringList expected{fixture.sandbox().startDir()};
        // With the start directory already in the list, eleven more make twelve.
        for (int i = 1; i <= 11; ++i) {
            const QString dir = fixture.sandbox().makeDir(QStringLiteral("d%1").arg(i));
            fixture.form().ui.DirectoryListBox1->setDirectory(dir);
            QTest::mouseClick(fixture.form().ui.Button4, Qt::LeftButton);
            expected << dir;
        }
        QCOMPARE(historyOf(fixture.form().ui.HomeDir), expected);
        QTest::mouseClick(fixture.form().ui.Button5, Qt::LeftButton);
        fixture.restart();
        // The new window brings back the start directory and d1 to d9. The current text does not
        // depend on the list: d11 comes back although its entry does not.
        QCOMPARE(historyOf(fixture.form().ui.HomeDir), expected.mid(0, 10));
        QCOMPARE(fixture.form().ui.HomeDir->currentText(), expected.last());
    }

    void saveToDefaultNeedsAnExistingDirectory_data()
    {
        QTest::addColumn<QString>("outDir");
        QTest::newRow("a file") << "file.bin";
        QTest::newRow("missing directory") << "missing";
        QTest::newRow("empty") << "";
    }

    void saveToDefaultNeedsAnExistingDirectory()
    {
        QFETCH(QString, outDir);
        fixture.sandbox().writeFile(QStringLiteral("file.bin"));
        const QString before = fixture.form().ui.DefOutDir->currentText();
        const QStringList history = historyOf(fixture.form().ui.DefOutDir);
        // An empty name is passed on as it is, so that this row tests an empty box and not a path
        // inside the sandbox.
        fixture.form().ui.OutDir->setEditText(outDir.isEmpty() ? outDir : fixture.sandbox().path(outDir));
        QTest::mouseClick(fixture.form().ui.Button3, Qt::LeftButton);
        QCOMPARE(fixture.form().ui.DefOutDir->currentText(), before);
        QCOMPARE(historyOf(fixture.form().ui.DefOutDir), history);
    }

    void saveToDefaultWithTheNewestOfAFullHistory()
    {
        QStringList full;
        for (int i = 1; i <= 8; ++i) full << fixture.sandbox().makeDir(QStringLiteral("o%1").arg(i));
        setHistory(fixture.form().ui.DefOutDir, full);
        // The box starts with the oldest entry, so the last comparison shows that the click really
        // changed its text. Saving the newest of eight must not push out the oldest.
        fixture.form().ui.DefOutDir->setEditText(full.first());
        fixture.form().ui.OutDir->setEditText(full.last());
        QTest::mouseClick(fixture.form().ui.Button3, Qt::LeftButton);
        QCOMPARE(historyOf(fixture.form().ui.DefOutDir), full);
        QCOMPARE(fixture.form().ui.DefOutDir->currentText(), full.last());
    }
};

QTEST_MAIN(HomeDirsTest)
#include "home_dirs_test.moc"

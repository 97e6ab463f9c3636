#include <QTest>

#include "app/tform1.hpp"
#include "jobs/history_boxes.hpp"
#include "sandbox.hpp"

class HomeDirsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> sandbox;
    std::unique_ptr<TForm1> form;

    void startForm()
    {
        QDir::setCurrent(sandbox->startDir());
        form = std::make_unique<TForm1>();
        form->show();
    }

private slots:
    void init()
    {
        sandbox = std::make_unique<Sandbox>();
        startForm();
    }

    void cleanup()
    {
        form.reset();
        sandbox.reset();
    }

    void saveToHomeAddsEachDirectoryOnce()
    {
        const QString games = sandbox->makeDir(QStringLiteral("ゲーム dir"));
        form->ui.DirectoryListBox1->setDirectory(games);
        QTest::mouseClick(form->ui.Button4, Qt::LeftButton);
        QTest::mouseClick(form->ui.Button4, Qt::LeftButton);
        QCOMPARE(form->ui.HomeDir->currentText(), games);
        QCOMPARE(historyOf(form->ui.HomeDir), (QStringList{sandbox->startDir(), games}));
    }

    void twelveHomesAreSavedAndTheFirstTenComeBack()
    {
        QStringList expected{sandbox->startDir()};
        for (int i = 1; i <= 11; ++i) {
            const QString dir = sandbox->makeDir(QStringLiteral("d%1").arg(i));
            form->ui.DirectoryListBox1->setDirectory(dir);
            QTest::mouseClick(form->ui.Button4, Qt::LeftButton);
            expected << dir;
        }
        QCOMPARE(historyOf(form->ui.HomeDir), expected);
        QTest::mouseClick(form->ui.Button5, Qt::LeftButton);
        startForm();
        QCOMPARE(historyOf(form->ui.HomeDir), expected.mid(0, 10));
        QCOMPARE(form->ui.HomeDir->currentText(), expected.last());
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
        sandbox->writeFile(QStringLiteral("file.bin"));
        const QString before = form->ui.DefOutDir->currentText();
        const QStringList history = historyOf(form->ui.DefOutDir);
        form->ui.OutDir->setEditText(outDir.isEmpty() ? outDir : sandbox->path(outDir));
        QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
        QCOMPARE(form->ui.DefOutDir->currentText(), before);
        QCOMPARE(historyOf(form->ui.DefOutDir), history);
    }

    void saveToDefaultWithTheNewestOfAFullHistory()
    {
        QStringList full;
        for (int i = 1; i <= 8; ++i) full << sandbox->makeDir(QStringLiteral("o%1").arg(i));
        setHistory(form->ui.DefOutDir, full);
        form->ui.DefOutDir->setEditText(full.first());
        form->ui.OutDir->setEditText(full.last());
        QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
        QCOMPARE(historyOf(form->ui.DefOutDir), full);
        QCOMPARE(form->ui.DefOutDir->currentText(), full.last());
    }
};

QTEST_MAIN(HomeDirsTest)
#include "home_dirs_test.moc"

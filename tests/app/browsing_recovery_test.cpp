#include <QTest>

#include "app/tform1.hpp"
#include "platform/qt/browse_error.hpp"
#include "platform/qt/volumes.hpp"
#include "sandbox.hpp"

using rastek::BrowseError;

class BrowsingRecoveryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> sandbox;
    std::unique_ptr<TForm1> form;

private slots:
    void init()
    {
        sandbox = std::make_unique<Sandbox>();
        sandbox->makeDir(QStringLiteral("home/gone"));
        sandbox->makeDir(QStringLiteral("out/gone"));
        sandbox->setEnv("TMP", sandbox->path(QStringLiteral("out")));
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup()
    {
        form.reset();
        sandbox.reset();
    }

    void vanishedDirectoryPutsTheActiveTabsListsBackToTheRoot_data()
    {
        QTest::addColumn<bool>("onMainTab");
        QTest::newRow("Main") << true;
        QTest::newRow("OutPutDirectory") << false;
    }

    void vanishedDirectoryPutsTheActiveTabsListsBackToTheRoot()
    {
        QFETCH(bool, onMainTab);
        auto* page = onMainTab ? form->ui.Main : form->ui.OutPutDirectory;
        auto* directories = onMainTab ? form->ui.DirectoryListBox1 : form->ui.DirectoryListBox2;
        auto* files = onMainTab ? form->ui.FileListBox1 : form->ui.FileListBox2;
        form->ui.Page1->setCurrentWidget(page);
        const QString shown = directories->directory();
        QVERIFY(QDir(QDir(shown).filePath(QStringLiteral("gone"))).removeRecursively());
        MessageRecorder recorder;

        doubleClick(*directories, QStringLiteral("gone"));

        const QString root = rastek::volumeRootOf(shown);
        QCOMPARE(directories->directory(), root);
        QCOMPARE(files->directory(), root);
        QCOMPARE(recorder.messages, QStringList());
        if (onMainTab) QCOMPARE(form->BrowseDir, root);
    }

    void unreadableVolumeEmptiesTheActiveTabsDirectoryList()
    {
        MessageRecorder recorder;
        form->AppExceptionHandler(BrowseError(BrowseError::Kind::DeviceNotReady, QStringLiteral("/media/cd")));
        QCOMPARE(form->ui.DirectoryListBox1->count(), 0);
        QVERIFY(form->ui.DirectoryListBox2->count() > 0);

        form->ui.Page1->setCurrentWidget(form->ui.OutPutDirectory);
        form->AppExceptionHandler(BrowseError(BrowseError::Kind::DeviceNotReady, QStringLiteral("/media/cd")));
        QCOMPARE(form->ui.DirectoryListBox2->count(), 0);
        QCOMPARE(recorder.messages, QStringList());
    }

    void otherErrorsShowTheirMessage()
    {
        MessageRecorder recorder;
        form->AppExceptionHandler(std::runtime_error("something else"));
        QCOMPARE(recorder.messages, QStringList{"something else"});
    }
};

QTEST_MAIN(BrowsingRecoveryTest)
#include "browsing_recovery_test.moc"

/*
 * Checks how the main window recovers when browsing fails: a directory that has vanished, a volume
 * that can't be read, and an exception of another type. The first case goes through a real
 * double-click, while the others hand the exception straight to AppExceptionHandler. Each recorder
 * is created before the failing action, so an empty message list proves that the recovery was
 * silent.
 */
#include <QTest>

#include "app/tform1.hpp"
#include "platform/qt/browse_error.hpp"
#include "platform/qt/volumes.hpp"
#include "form_fixture.hpp"
#include "window_input.hpp"

using rastek::BrowseError;

class BrowsingRecoveryTest : public QObject {
    Q_OBJECT

    FormFixture fixture;

private slots:
    void init()
    {
        // The two tabs list different directories, so each gets a "gone" of its own. This runs
        // before the window is built, which therefore starts with TMP already set.
        fixture.setUp([](Sandbox& sandbox) {
            sandbox.makeDir(QStringLiteral("home/gone"));
            sandbox.makeDir(QStringLiteral("out/gone"));
            sandbox.setEnv("TMP", sandbox.path(QStringLiteral("out")));
        });
    }

    void cleanup() { fixture.tearDown(); }

    void vanishedDirectoryPutsTheActiveTabsListsBackToTheRoot_data()
    {
        QTest::addColumn<bool>("onMainTab");
        QTest::newRow("Main") << true;
        QTest::newRow("OutPutDirectory") << false;
    }

    void vanishedDirectoryPutsTheActiveTabsListsBackToTheRoot()
    {
        QFETCH(bool, onMainTab);
        auto* page = onMainTab ? fixture.form().ui.Main : fixture.form().ui.OutPutDirectory;
        auto* directories = onMainTab ? fixture.form().ui.DirectoryListBox1 : fixture.form().ui.DirectoryListBox2;
        auto* files = onMainTab ? fixture.form().ui.FileListBox1 : fixture.form().ui.FileListBox2;
        fixture.form().ui.Page1->setCurrentWidget(page);
        // Read before the double-click, because the recovery changes the list's directory and the
        // expected root is worked out from the old one.
        const QString shown = directories->directory();
        QVERIFY(QDir(QDir(shown).filePath(QStringLiteral("gone"))).removeRecursively());
        MessageRecorder recorder;

        doubleClickEntry(*directories, QStringLiteral("gone"));

        const QString root = rastek::volumeRootOf(shown);
        QCOMPARE(directories->directory(), root);
        QCOMPARE(files->directory(), root);
        QCOMPARE(recorder.messages, QStringList());
        if (onMainTab) QCOMPARE(fixture.form().BrowseDir, root);
    }

    void unreadableVolumeEmptiesTheActiveTabsDirectoryList()
    {
        MessageRecorder recorder;
        fixture.form().AppExceptionHandler(BrowseError(BrowseError::Kind::DeviceNotReady, QStringLiteral("/media/cd")));
        QCOMPARE(fixture.form().ui.DirectoryListBox1->count(), 0);
        // The other tab's list must still have entries here, which shows that only the active
        // tab's list is emptied.
        QVERIFY(fixture.form().ui.DirectoryListBox2->count() > 0);

        fixture.form().ui.Page1->setCurrentWidget(fixture.form().ui.OutPutDirectory);
        fixture.form().AppExceptionHandler(BrowseError(BrowseError::Kind::DeviceNotReady, QStringLiteral("/media/cd")));
        QCOMPARE(fixture.form().ui.DirectoryListBox2->count(), 0);
        QCOMPARE(recorder.messages, QStringList());
    }

    void otherErrorsShowTheirMessage()
    {
        MessageRecorder recorder;
        fixture.form().AppExceptionHandler(std::runtime_error("something else"));
        QCOMPARE(recorder.messages, QStringList{"something else"});
    }
};

QTEST_MAIN(BrowsingRecoveryTest)
#include "browsing_recovery_test.moc"

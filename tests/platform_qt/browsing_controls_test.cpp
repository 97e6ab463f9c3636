/*
 * Drives the linked drive, directory and file lists in a shown window over a small directory tree
 * on disk. Moving the directory list carries the file list, the label, the drive box and the
 * process's current directory along, and the tests check these after direct calls and after double
 * clicks. A refused move must leave the directory as it was, and an error raised during a click
 * must arrive at the application's exception handler. Each test gets its own tree and window from
 * init().
 */
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "platform/qt/browse_error.hpp"
#include "platform/qt/directory_list_box.hpp"
#include "platform/qt/drive_combo_box.hpp"
#include "platform/qt/exception_routing.hpp"
#include "platform/qt/file_list_box.hpp"
#include "platform/qt/volumes.hpp"
#include "sandbox.hpp"
#include "window_input.hpp"

using rastek::BrowseError;

namespace {

QStringList textsOf(const QListWidget& list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row) texts << list.item(row)->text();
    return texts;
}

} // namespace

class BrowsingControlsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> sandbox;
    std::unique_ptr<QWidget> window;
    // The window owns the four controls as their Qt parent, so these pointers dangle once
    // cleanup() resets it, until init() assigns them again.
    rastek::DriveComboBox* drives = nullptr;
    rastek::DirectoryListBox* directories = nullptr;
    rastek::FileListBox* files = nullptr;
    QLabel* label = nullptr;

private slots:
    void init()
    {
        sandbox = std::make_unique<Sandbox>();
        for (const char* dir : {"top/Sub", "top/.cfg", "top/Sub/deeper", "top/other"})
            sandbox->makeDir(QString::fromLatin1(dir));
        for (const char* file : {"top/b.BIN", "top/A.tim", "top/.hidden"})
            sandbox->writeFile(QString::fromLatin1(file));

        window = std::make_unique<QWidget>();
        drives = new rastek::DriveComboBox(window.get());
        directories = new rastek::DirectoryListBox(window.get());
        files = new rastek::FileListBox(window.get());
        label = new QLabel(window.get());
        // Wide enough for the full path, which one test compares with the label's text.
        label->resize(2000, 20);
        drives->setDirList(directories);
        directories->setFileList(files);
        directories->setDirLabel(label);
        // Side by side, as in a window: clicks reach the control under the pointer.
        directories->setGeometry(0, 30, 300, 400);
        files->setGeometry(310, 30, 300, 400);
        window->resize(700, 500);
        window->show();
        // Simulated clicks need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        // A test's handler may refer to its local variables, so it must be gone before the next
        // test runs.
        rastek::setApplicationExceptionHandler({});
        // The window goes before the sandbox, so the controls do not outlive the directory they
        // show.
        window.reset();
        sandbox.reset();
    }

    void fileListEntries_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("entries");
        // The order follows the displayed text with letters compared as capitals. "[" (0x5B)
        // therefore comes after "B" (0x42), and "[.cfg]" before "[.]" because "C" (0x43) is below
        // "]" (0x5D). Hidden names are included here.
        QTest::newRow("everything") << "*.*"
                                    << QStringList{".hidden", "A.tim", "b.BIN", "[..]", "[.cfg]", "[.]", "[other]",
                                                   "[Sub]"};
        QTest::newRow("letter case ignored") << "*.bin" << QStringList{"b.BIN"};
        QTest::newRow("two masks") << "*.TIM;*.BIN" << QStringList{"A.tim", "b.BIN"};
        // The mask is held against the bare name, and the brackets are only added for display:
        // "s*" finds Sub although the entry starts with "[".
        QTest::newRow("directories match too") << "s*" << QStringList{"[Sub]"};
        QTest::newRow("nothing") << "*.XA" << QStringList{};
    }

    void fileListEntries()
    {
        QFETCH(QString, mask);
        QFETCH(QStringList, entries);
        QCOMPARE(rastek::fileListEntries(sandbox->path(QStringLiteral("top")), mask), entries);
    }

    void volumeRootHasNoDotEntries()
    {
        const QStringList entries = rastek::fileListEntries(QStringLiteral("/"), QStringLiteral("*.*"));
        QVERIFY(!entries.contains(QStringLiteral("[.]")));
        QVERIFY(!entries.contains(QStringLiteral("[..]")));
    }

    void directoryListShowsThePathAndTheSubdirectories()
    {
        const QString top = sandbox->path(QStringLiteral("top"));
        directories->setDirectory(top);

        const QString root = rastek::volumeRootOf(top);
        QStringList expected{root};
        // The list holds the volume root, then one row per path component, then the
        // subdirectories. For a root "/" and a path /tmp/x/top that gives "/", "tmp", "x", "top",
        // "other", "Sub". Skipping empty parts drops the leading slash left when the root is a
        // longer mount point.
        expected << top.mid(root.size()).split(u'/', Qt::SkipEmptyParts);
        expected << QStringLiteral("other") << QStringLiteral("Sub");
        QCOMPARE(textsOf(*directories), expected);
        QCOMPARE(directories->currentItem()->text(), QStringLiteral("top"));
        // Changing the list's directory also changes it for the whole process.
        QCOMPARE(QDir::currentPath(), top);
        QCOMPARE(files->directory(), top);
        QCOMPARE(label->text(), top);
        QCOMPARE(drives->drive(), root);
        QCOMPARE(drives->itemData(0).toString(), QStringLiteral("/"));
    }

    void openingAnEntryMovesTheLinkedControls()
    {
        directories->setDirectory(sandbox->path(QStringLiteral("top")));
        // Created after the first setDirectory, so the count below covers the double click alone.
        QSignalSpy changes(directories, &rastek::DirectoryListBox::directoryChanged);
        doubleClickEntry(*directories, QStringLiteral("Sub"));
        const QString subPath = sandbox->path(QStringLiteral("top/Sub"));
        QCOMPARE(directories->directory(), subPath);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(textsOf(*files), (QStringList{"[..]", "[.]", "[deeper]"}));
        QCOMPARE(QDir::currentPath(), subPath);
    }

    void fileListAppliesPaths()
    {
        directories->setDirectory(sandbox->path(QStringLiteral("top/Sub")));
        // A path given to the file list moves the directory list as well, since the two are
        // linked.
        files->applyFilePath(QStringLiteral(".."));
        QCOMPARE(directories->directory(), sandbox->path(QStringLiteral("top")));
        // Text with a wildcard becomes the mask and leaves the directory alone.
        files->applyFilePath(QStringLiteral("*.BIN"));
        QCOMPARE(files->mask(), QStringLiteral("*.BIN"));
        QCOMPARE(textsOf(*files), QStringList{"b.BIN"});
        // The directory part does not exist, so the call throws, and the next line checks that
        // nothing moved.
        QVERIFY_THROWS_EXCEPTION(BrowseError, files->applyFilePath(QStringLiteral("none/x.bin")));
        QCOMPARE(directories->directory(), sandbox->path(QStringLiteral("top")));
    }

    void missingDirectoryIsRefused()
    {
        directories->setDirectory(sandbox->path(QStringLiteral("top")));
        // Caught by hand because the error's kind is checked as well as its type.
        try {
            directories->setDirectory(sandbox->path(QStringLiteral("top/none")));
            QFAIL("no error");
        } catch (const BrowseError& error) {
            QCOMPARE(error.kind(), BrowseError::Kind::PathNotFound);
        }
        QCOMPARE(directories->directory(), sandbox->path(QStringLiteral("top")));
    }

    void vanishedDirectoryReachesTheApplicationsHandler()
    {
        // Stays empty if the handler is not called or gets another type of exception, so the final
        // comparison fails in both cases.
        std::optional<BrowseError::Kind> reported;
        rastek::setApplicationExceptionHandler([&](const std::exception& error) {
            if (const auto* browse = dynamic_cast<const BrowseError*>(&error)) reported = browse->kind();
        });
        directories->setDirectory(sandbox->path(QStringLiteral("top")));
        // Removed only after the list was filled: the entry can still be clicked, but opening it
        // fails. The error then arises inside event handling, not in a call the test could wrap in
        // a try block.
        QVERIFY(QDir(sandbox->path(QStringLiteral("top/other"))).removeRecursively());
        doubleClickEntry(*directories, QStringLiteral("other"));
        QCOMPARE(reported, std::optional(BrowseError::Kind::PathNotFound));
    }

    void longPathsAreShortenedFromTheFront()
    {
        const QFontMetrics metrics(label->font());
        const QString path = QStringLiteral("/very/long/chain/of/directories/leading/to/the/output");
        // Half of the measured width forces a cut whatever font is in use.
        const QString shortened = rastek::shortenPath(path, metrics, metrics.horizontalAdvance(path) / 2);
        QVERIFY(shortened.startsWith(QStringLiteral("/.../")));
        QVERIFY(shortened.endsWith(QStringLiteral("/the/output")));
    }
};

QTEST_MAIN(BrowsingControlsTest)
#include "browsing_controls_test.moc"

/*
 * Drives opening and deleting from the output tab's file list in a sandbox and then looks at what
 * happened on disk. Deleting passes through a question box, so a test queues the answer first,
 * triggers the action, and afterwards compares the question's text, the messages, the trash
 * folders and the list's entries. Opening ends in a script named xdg-open that appends its request
 * to a log, which the tests read back. init() prepares the directory and the launcher before each
 * row; a test that needs another state sets it up itself and rereads the list where new files must
 * show.
 */
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "form_fixture.hpp"
#include "platform/qt/directory_list_box.hpp"
#include "platform/qt/file_list_box.hpp"
#include "window_input.hpp"

namespace {

// A name with a blank, Japanese characters and a line break, listed after the directories.
const QString kOddName = QStringLiteral("画像 one\ntwo.tim");

} // namespace

// Opening and trashing from the output tab's lists: the real desktop trash in the sandbox's
// XDG_DATA_HOME; the desktop's launcher xdg-open is a script of the sandbox that notes what it
// was asked to open, and where.
class FileOperationsTest : public QObject {
    Q_OBJECT

    FormFixture fixture;

    // The launcher ends with `exitCode`; 0 says the file was opened.
    void installLauncher(int exitCode)
    {
        // Each run appends its working directory, a tab, its first argument and a NUL to the log.
        // The NUL ends the record because a file name may hold a line break, as kOddName does.
        // Both values are filled in by one arg() call, so a "%2" inside the sandbox's path would
        // not be taken for a place marker.
        const QString launcher = fixture.sandbox().writeFile(
            QStringLiteral("bin/xdg-open"),
            QStringLiteral("#!/bin/sh\nprintf '%s\\t%s\\0' \"$(pwd)\" \"$1\" >> '%1'\nexit %2\n")
                .arg(launchLog(), QString::number(exitCode))
                .toUtf8());
        // The script is started as a program, so its owner needs the execute permission on top of
        // those the file already has.
        QFile::setPermissions(launcher, QFile::permissions(launcher) | QFile::ExeUser);
    }
    QString launchLog() { return fixture.sandbox().path(QStringLiteral("launched")); }
    // What the launcher was asked to open: "directory<TAB>path" each.
    QStringList launched()
    {
        // The log ends with a NUL, which would leave an empty last part; skipping empty parts
        // gives exactly one string for each launch.
        return QString::fromUtf8(fixture.sandbox().readFile(QStringLiteral("launched")))
            .split(u'\0', Qt::SkipEmptyParts);
    }
    // The launcher is expected to run in the shown directory, so the record starts with out() even
    // when the opened path is absolute.
    QString launchedIn(const QString& path) { return out() + u'\t' + path; }

    TForm1& form() { return fixture.form(); }
    QString out(const QString& below = {})
    {
        // With nothing below, the path has no slash at its end, so it can be compared directly
        // with directory() and QDir::currentPath().
        return fixture.sandbox().path(below.isEmpty() ? QStringLiteral("out") : "out/" + below);
    }
    // The trash keeps the items in its folder "files" and a record of each in "info"; `below`
    // starts with one of these names.
    QString trash(const QString& below) { return fixture.sandbox().path("xdg/data/Trash/" + below); }
    QListWidgetItem* entry(const QString& text)
    {
        const QList<QListWidgetItem*> found =
            form().ui.FileListBox2->findItems(text, Qt::MatchExactly);
        // Stops the whole run, because the callers use the item at once and a missing entry would
        // make them read through a null pointer.
        if (found.isEmpty()) qFatal("no entry %s", qPrintable(text));
        return found.front();
    }
    void select(const QStringList& texts)
    {
        // Cleared first, so that the selection is exactly `texts` whatever an earlier step left
        // selected.
        form().ui.FileListBox2->clearSelection();
        for (const QString& text : texts) entry(text)->setSelected(true);
    }
    QStringList entries()
    {
        QStringList texts;
        for (int row = 0; row < form().ui.FileListBox2->count(); ++row)
            texts << form().ui.FileListBox2->item(row)->text();
        return texts;
    }
    QStringList trashed()
    {
        // QDir::System is needed for the FIFO, socket and device rows, since entryList() leaves
        // such entries out without it. Sorting by name gives the tests a fixed order to compare
        // with.
        return QDir(trash("files")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The original path that the desktop restores the trashed item to.
    QString restorePath(const QString& trashedName)
    {
        // The record holds the original path percent-encoded, so even a name with a line break
        // stays on one line. "Path=" is five characters long, hence mid(5): "Path=/o/a%20b" gives
        // "/o/a b". A record that can't be opened, or has no such line, gives an empty string,
        // which fails the comparison in the caller.
        QFile info(trash("info/" + trashedName + ".trashinfo"));
        if (!info.open(QIODevice::ReadOnly)) return {};
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("Path=")) return QUrl::fromPercentEncoding(line.mid(5));
        return {};
    }
    // Answers the trash question with `button` and returns the question's text.
    void answerTrashQuestion(ModalAnswers& answers, QMessageBox::StandardButton button,
                             QString* question)
    {
        // The function runs later, when the box is up, so it keeps copies of the button and of the
        // pointer; the string behind `question` must live until then. The text is copied before
        // the click, which closes the box.
        answers.add("QMessageBox", [=](QWidget& window) {
            auto& box = static_cast<QMessageBox&>(window);
            *question = box.text();
            box.button(button)->click();
        });
    }
    // Deletes the selection with the question answered yes; the messages shown on the way.
    QStringList deleteConfirmed()
    {
        // Both helpers exist only during this call, so the returned list covers this one deletion.
        // The trigger comes back after the box is answered, which is why the messages can be read
        // right after it.
        MessageRecorder messages;
        ModalAnswers answers;
        QString question;
        answerTrashQuestion(answers, QMessageBox::Yes, &question);
        form().ui.Del1->trigger();
        return messages.messages;
    }
    void rightPress(const QString& text, int x)
    {
        // The row comes from the entry and the column from the caller, because the column decides
        // what a right press does: the tests use 8 for the icon and 60 for the text.
        const QRect row = form().ui.FileListBox2->visualItemRect(entry(text));
        QTest::mousePress(form().ui.FileListBox2->viewport(), Qt::RightButton, {},
                          QPoint(x, row.center().y()));
    }

private slots:
    void init()
    {
        fixture.setUp([](Sandbox& sandbox) {
            for (const QString& name : {QStringLiteral("1.tim"), QStringLiteral("a.tim"),
                                        QStringLiteral("b.tim"), kOddName})
                sandbox.writeFile("out/" + name, "image");
            sandbox.writeFile(QStringLiteral("out/sub/inner.tim"), "image");
            sandbox.writeFile(QStringLiteral("out/notes.txt"), "text");
        });
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        // Set after the files are written, so the lists start out complete. It also makes this the
        // process's current directory, where the launcher is then started.
        form().ui.DirectoryListBox2->setDirectory(out());
        installLauncher(0);
        // The sandbox's folder comes first in the search path, so its xdg-open is found before one
        // that the machine may have.
        fixture.sandbox().setEnv(
            "PATH", fixture.sandbox().path(QStringLiteral("bin")) + u':' + qEnvironmentVariable("PATH"));
    }

    void cleanup() { fixture.tearDown(); }

    void deleteSelection_data()
    {
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QStringList>("expectedTrashed");

        // The expected names stand in the order of both the sorted trash and the question, which
        // puts the files before the directory although "[sub]" is selected first.
        QTest::newRow("files and a directory") << QStringList{"[sub]", "a.tim", "b.tim"}
                                               << QStringList{"a.tim", "b.tim", "sub"};
        QTest::newRow("an odd name") << QStringList{kOddName} << QStringList{kOddName};
        // A real item is selected behind the special entry, yet an empty list is expected: the
        // deletion must not pass over "[..]" and go on with the rest.
        QTest::newRow("[..] first gathers nothing") << QStringList{"[..]", kOddName} << QStringList{};
        QTest::newRow("[.] first gathers nothing") << QStringList{"[.]", "[sub]"} << QStringList{};
    }

    void deleteSelection()
    {
        QFETCH(QStringList, selection);
        QFETCH(QStringList, expectedTrashed);
        ModalAnswers answers;
        QString question;
        // Queued even for the rows that gather nothing; there the answer has to be left over,
        // which proves that no box came up.
        answerTrashQuestion(answers, QMessageBox::Yes, &question);
        select(selection);
        form().ui.Del1->trigger();

        QCOMPARE(trashed(), expectedTrashed);
        if (expectedTrashed.isEmpty()) {
            QCOMPARE(answers.unused(), 1); // nothing to send, nothing asked
            return;
        }
        QString asked = expectedTrashed.size() == 1
                            ? QStringLiteral("1 item to the trash?")
                            : QStringLiteral("%1 items to the trash?").arg(expectedTrashed.size());
        // Each item stands on a line of its own with its full path. A line break within a name is
        // kept, so kOddName takes up two lines.
        for (const QString& name : expectedTrashed) asked += u'\n' + out(name);
        QCOMPARE(question, asked);
        for (const QString& name : expectedTrashed) {
            QCOMPARE(restorePath(name), out(name));
            // Both spellings are checked because the list shows a directory in brackets: "sub" in
            // the trash was "[sub]" here.
            QVERIFY(!entries().contains(name) && !entries().contains("[" + name + "]"));
        }
    }

    // A long selection is named by its first ten items and a count of the others.
    void questionOfALongSelection()
    {
        QStringList names;
        // The numbers are padded to two digits, many01.tim to many12.tim, so that order by name is
        // also order by number. The question then names 01 to 10, and 12 - 10 leaves the 2 that
        // are only counted.
        for (int i = 1; i <= 12; ++i) names << QStringLiteral("many%1.tim").arg(i, 2, 10, QChar(u'0'));
        for (const QString& name : names) fixture.sandbox().writeFile("out/" + name, "image");
        // The files were written after init() had filled the list; without this, entry() might not
        // find them and would end the run.
        form().ui.FileListBox2->reread();
        ModalAnswers answers;
        QString question;
        answerTrashQuestion(answers, QMessageBox::No, &question);
        select(names);
        form().ui.Del1->trigger();
        QStringList asked{QStringLiteral("12 items to the trash?")};
        for (const QString& name : names.first(10)) asked << out(name);
        asked << QStringLiteral("... and 2 more");
        QCOMPARE(question, asked.join(u'\n'));
    }

    // Every kind of directory entry that is no directory is gathered and sent: the trash takes
    // FIFOs, sockets and devices as it takes files; a link that points nowhere can't be
    // trashed and is named in a message. Nothing ends without a word.
    void entriesOfEveryKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("trashable");
        QTest::newRow("FIFO") << "fifo" << true;
        QTest::newRow("socket") << "socket" << true;
        QTest::newRow("device") << "device" << true;
        QTest::newRow("link to nothing") << "link" << false;
    }

    void entriesOfEveryKind()
    {
        QFETCH(QString, kind);
        QFETCH(bool, trashable);
        const QString path = out(QStringLiteral("special"));
        const QByteArray name = QFile::encodeName(path);
        if (kind == u"fifo") {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        } else if (kind == u"socket") {
            // The structure starts out zeroed and the name is copied without its terminator, so
            // the byte after it is the NUL. That is why a name must be shorter than sun_path: one
            // of exactly its size would leave no room.
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (size_t(name.size()) >= sizeof address.sun_path) QSKIP("the sandbox's path is too long for a socket");
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // A failing QCOMPARE returns from the function at once, so the descriptor is closed by
            // a guard. The socket's directory entry stays after the close, and that entry is what
            // gets trashed.
            const auto closeSocket = qScopeGuard([socket] { ::close(socket); });
            QCOMPARE(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        } else if (kind == u"device") {
            // Making a device file usually takes special rights, so a refusal skips the row
            // instead of failing it.
            if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("this user can't make a device file");
        } else {
            // The first argument is the target, which is not created anywhere, so the link leads
            // nowhere.
            QVERIFY(QFile::link(out(QStringLiteral("nothing")), path));
        }
        form().ui.FileListBox2->reread();
        ModalAnswers answers;
        QString question;
        answerTrashQuestion(answers, QMessageBox::Yes, &question);
        MessageRecorder messages;
        // An ordinary file goes along with the special one, to show that a refusal of the second
        // doesn't hold up the first.
        select({QStringLiteral("a.tim"), QStringLiteral("special")});
        form().ui.Del1->trigger();
        QCOMPARE(question, "2 items to the trash?\n" + out("a.tim") + u'\n' + path);
        if (trashable) {
            QCOMPARE(messages.messages, QStringList{});
            QCOMPARE(trashed(), (QStringList{"a.tim", "special"}));
        } else {
            QCOMPARE(trashed(), QStringList{"a.tim"});
            QCOMPARE(messages.messages.size(), 1);
            QVERIFY(messages.messages.front().contains(path));
        }
        // The list has to match the disk afterwards: the entry is gone if it was trashed and still
        // there if it was refused.
        QCOMPARE(entries().contains(QStringLiteral("special")), !trashable);
    }

    // A home without ~/.local/share, as a new account has: the home trash is made there, for the
    // owner alone, and what is deleted goes into it, never into folders beside the items.
    void trashInAFreshHome_data()
    {
        QTest::addColumn<bool>("dataHomeSet");
        QTest::addColumn<bool>("homeWritable");
        QTest::newRow("default data home") << false << true;
        QTest::newRow("XDG_DATA_HOME named, missing") << true << true;
        QTest::newRow("home can't be written") << false << false;
    }

    void trashInAFreshHome()
    {
        QFETCH(bool, dataHomeSet);
        QFETCH(bool, homeWritable);
        Sandbox& sandbox = fixture.sandbox();
        const QString home = sandbox.makeDir(QStringLiteral("fresh"));
        // This is also the default that applies when XDG_DATA_HOME is not set, so one expected
        // folder serves both ways of naming it.
        const QString dataHome = home + QStringLiteral("/.local/share");
        sandbox.setEnv("HOME", home);
        if (dataHomeSet) sandbox.setEnv("XDG_DATA_HOME", dataHome);
        else sandbox.unsetEnv("XDG_DATA_HOME");
        // Declared out here so that the guard lives to the end of the test; inside the if block it
        // would be gone before the deletion runs.
        std::unique_ptr<ReadOnlyDirectory> readOnly;
        if (!homeWritable) {
            readOnly = std::make_unique<ReadOnlyDirectory>(home);
            if (!readOnly->active()) QSKIP("this file system cannot make a read-only directory");
        }
        select({QStringLiteral("[sub]"), QStringLiteral("a.tim")});
        const QStringList messages = deleteConfirmed();

        const QString trashFolder = dataHome + QStringLiteral("/Trash");
        // "files" and "info" are the folders a trash is made of; finding them here would mean that
        // one was set up beside the items.
        QVERIFY(!QFileInfo::exists(out("files")) && !QFileInfo::exists(out("info")));
        if (!homeWritable) {
            QCOMPARE(messages.size(), 1);
            // The message names the first folder on the way that can't be made, .local, and not
            // the trash folder further down. The system's own reason follows the colon and is left
            // unchecked.
            QVERIFY2(messages.front().startsWith("Can't make the trash folder (nothing was deleted)\n" +
                                                 home + "/.local: "),
                     qPrintable(messages.front()));
            QVERIFY(QFileInfo::exists(out("a.tim")) && QFileInfo::exists(out("sub/inner.tim")));
            return;
        }
        QCOMPARE(messages, QStringList{});
        QCOMPARE(QDir(trashFolder + "/files").entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"a.tim", "sub"}));
        QVERIFY(QFileInfo::exists(trashFolder + "/info/a.tim.trashinfo"));
        // Qt keeps one hexadecimal digit each for owner, current user, group and others, and the
        // mask 0x7777 keeps all four. The expected value is 0x7700: full rights for the owner, who
        // is the current user here, and none for group and others. The folders above the trash are
        // checked too, since they are made on the same occasion.
        for (const QString& made : {home + "/.local", dataHome, trashFolder, trashFolder + "/files"})
            QCOMPARE(QFileInfo(made).permissions() & 0x7777,
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                         QFile::WriteUser | QFile::ExeUser);
        QVERIFY(!QFileInfo::exists(out("a.tim")) && !QFileInfo::exists(out("sub")));
    }

    void declinedDeletionKeepsEverything()
    {
        ModalAnswers answers;
        QString question;
        answerTrashQuestion(answers, QMessageBox::No, &question);
        select({"[sub]", "a.tim"});
        form().ui.Del1->trigger();
        // Shows that the question was asked; otherwise the checks below would also pass if the
        // action did nothing at all.
        QCOMPARE(answers.unused(), 0);
        QVERIFY(trashed().isEmpty());
        QVERIFY(QFileInfo::exists(out("a.tim")) && QFileInfo::exists(out("sub/inner.tim")));
    }

    // Whatever cannot go to the trash stays where it is and is reported; the others still go.
    void failedTrashingIsReported_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("directory vanished") << "vanished";
        QTest::newRow("trash is a symbolic link") << "linked trash";
        QTest::newRow("read-only directory") << "read-only";
    }

    void failedTrashingIsReported()
    {
        QFETCH(QString, fault);
        Sandbox& sandbox = fixture.sandbox();
        std::unique_ptr<ReadOnlyDirectory> readOnly;
        // Selected before the fault is made, so that "[sub]" is still in the list when its
        // directory has already gone.
        select({"[sub]", "a.tim"});
        if (fault == u"vanished") {
            QVERIFY(QDir(out("sub")).removeRecursively());
        } else if (fault == u"linked trash") {
            // trash("") ends in a slash, which chopped(1) takes off, because the link has to be
            // made under the plain name Trash.
            QVERIFY(QFile::link(sandbox.makeDir("elsewhere"), trash("").chopped(1)));
        } else {
            // The directory that holds the items is made read-only: moving an entry out of it
            // means changing it, so neither item can leave.
            readOnly = std::make_unique<ReadOnlyDirectory>(out());
            if (!readOnly->active()) QSKIP("this file system cannot make a read-only directory");
        }
        const QStringList messages = deleteConfirmed();
        // One message covers the whole deletion, even when both items fail.
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.front().contains(out("sub")));
        if (fault == u"vanished") {
            // Only the vanished directory fails here; the file selected with it still goes, and
            // the stale entry leaves the list.
            QCOMPARE(trashed(), QStringList{"a.tim"});
            QVERIFY(!entries().contains("[sub]"));
        } else {
            QVERIFY(messages.front().contains(out("a.tim")));
            QVERIFY(QFileInfo::exists(out("a.tim")) && QFileInfo::exists(out("sub/inner.tim")));
            // Nothing may be written through the link: a "files" folder in its target would mean
            // that the trash had been followed there.
            QVERIFY(!QFileInfo::exists(sandbox.path("elsewhere/files")));
        }
    }

    // The trash in the home volume cannot take an item from another volume without copying it;
    // when that volume has no usable trash of its own, the item stays and is reported.
    void itemOnAVolumeWithoutUsableTrashIsReported()
    {
        const QString volume = QStringLiteral("/dev/shm");
        struct stat volumeStatus {}, sandboxStatus {};
        // Different device numbers mean different file systems, between which a file can't simply
        // be renamed. With equal numbers the test would prove nothing, so it is skipped.
        if (::stat(QFile::encodeName(volume), &volumeStatus) != 0 ||
            ::stat(QFile::encodeName(out()), &sandboxStatus) != 0 ||
            volumeStatus.st_dev == sandboxStatus.st_dev)
            QSKIP("no writable second volume at /dev/shm");
        // The desktop's trash rules allow two places at the top of a volume, .Trash and one that
        // carries the user's number. If either exists already, the test keeps off, since it might
        // be in use.
        const QString volumeTrash = volume + "/.Trash-" + QString::number(::getuid());
        if (QFileInfo::exists(volumeTrash) || QFileInfo::exists(volume + "/.Trash"))
            QSKIP("/dev/shm already has a trash");
        QTemporaryDir directory(volume + "/rastek-test-XXXXXX");
        QFile blocker(volumeTrash);  // a file where the volume's trash would be made
        QVERIFY(directory.isValid() && blocker.open(QIODevice::WriteOnly));
        // This file lies outside the sandbox, where cleanup() doesn't reach, so the guard removes
        // it however the test ends. The temporary directory removes itself.
        const auto removeBlocker = qScopeGuard([&] { blocker.remove(); });
        const QString item = directory.filePath("x.tim");
        QFile file(item);
        // "image" has five bytes, so 5 means that the whole text was accepted.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("image") == 5);
        file.close();

        form().ui.DirectoryListBox2->setDirectory(directory.path());
        select({"x.tim"});
        const QStringList messages = deleteConfirmed();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.front().contains(item));
        QVERIFY(QFileInfo::exists(item));
        // The item must not turn up in the home trash either, where it could only have come as a
        // copy.
        QVERIFY(trashed().isEmpty());
    }

    void trashShownDirectory_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("confirmed") << QMessageBox::Yes;
        QTest::newRow("declined") << QMessageBox::No;
    }

    void trashShownDirectory()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        form().ui.DirectoryListBox2->setDirectory(out("sub"));
        ModalAnswers answers;
        QString question;
        answerTrashQuestion(answers, answer, &question);
        QTest::mouseClick(form().ui.BitBtn4, Qt::LeftButton);

        QCOMPARE(answers.unused(), 0);
        // The lists end up in the parent after either answer, and so does the process's current
        // directory; a refusal keeps the directory on disk but doesn't go back into it.
        QCOMPARE(form().ui.DirectoryListBox2->directory(), out());
        QCOMPARE(QDir::currentPath(), out());
        QCOMPARE(question, "1 item to the trash?\n" + out("sub"));
        // One comparison serves both rows: after Yes both sides are false, after No both are true.
        QCOMPARE(QFileInfo::exists(out("sub")), answer == QMessageBox::No);
        QCOMPARE(entries().contains("[sub]"), answer == QMessageBox::No);
        if (answer == QMessageBox::Yes) QCOMPARE(restorePath("sub"), out("sub"));
    }

    // Two presses of the right button on an icon are two toggles, however quick: a right
    // double-click neither enters a directory nor opens the preview.
    void rightDoubleClickOnAnIconOnlyToggles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("directory") << "[sub]";
        QTest::newRow("TIM file") << "a.tim";
    }

    void rightDoubleClickOnAnIconOnlyToggles()
    {
        QFETCH(QString, text);
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        auto* list = form().ui.FileListBox2;
        // Only the height comes from the entry; 8 places the pointer on the icon, where a right
        // press toggles the selection.
        const QPoint icon(8, entryPoint(*list, text).y());
        // Sent to the window rather than to the list, so that Qt works out the presses and the
        // double-click as it does for a real mouse. The point is therefore turned into window
        // coordinates.
        QTest::mouseDClick(list->window()->windowHandle(), Qt::RightButton, {},
                           list->viewport()->mapTo(list->window(), icon));
        QTest::qWait(50);
        QCOMPARE(form().ui.DirectoryListBox2->directory(), out());
        // The entry starts unselected, so two toggles bring it back: off, on, off. A single toggle
        // would leave it selected.
        QCOMPARE(entry(text)->isSelected(), false);
        QVERIFY(!form().findChild<QWidget*>(QStringLiteral("TForm5")));
        QCOMPARE(launched(), QStringList{});
    }

    void volumeRootIsNeverSent()
    {
        form().ui.DirectoryListBox2->setDirectory(QStringLiteral("/"));
        ModalAnswers answers;
        // Should a box come up after all, it is closed without a Yes. The test expects this answer
        // to be left unused.
        answers.add("QMessageBox", [](QWidget& window) { window.close(); });
        QTest::mouseClick(form().ui.BitBtn4, Qt::LeftButton);
        QCOMPARE(answers.unused(), 1);
        QCOMPARE(form().ui.DirectoryListBox2->directory(), QStringLiteral("/"));
    }

    void rightPress()
    {
        auto* menu = form().ui.PopupMenu2;
        // The first two presses are on the icon and only toggle the entry. The third is on the
        // text: it opens the menu and selects nothing.
        rightPress("a.tim", 8);
        QVERIFY(entry("a.tim")->isSelected());
        QVERIFY(!menu->isVisible());
        rightPress("a.tim", 8);
        QVERIFY(!entry("a.tim")->isSelected());

        rightPress("b.tim", 60);
        QVERIFY(menu->isVisible());
        QVERIFY(form().ui.FileListBox2->selectedItems().isEmpty());
        // Hidden so that the next check can only see a menu opened by the next press.
        menu->hide();

        // Two pixels above the lower edge lies below the last entry, where a press must not open
        // the menu.
        QTest::mousePress(form().ui.FileListBox2->viewport(), Qt::RightButton, {},
                          QPoint(60, form().ui.FileListBox2->viewport()->height() - 2));
        QVERIFY(!menu->isVisible());
    }

    void selectAllOrNone_data()
    {
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<bool>("allSelected");
        // With none or one entry selected the action selects everything; from two on it clears the
        // selection.
        QTest::newRow("none") << QStringList{} << true;
        QTest::newRow("one") << QStringList{"a.tim"} << true;
        QTest::newRow("two") << QStringList{"a.tim", "[sub]"} << false;
    }

    void selectAllOrNone()
    {
        QFETCH(QStringList, selection);
        QFETCH(bool, allSelected);
        select(selection);
        form().ui.Select1->trigger();
        // "Everything" is the full count of rows, which takes in "[.]" and "[..]" as well.
        QCOMPARE(form().ui.FileListBox2->selectedItems().size(),
                 allSelected ? form().ui.FileListBox2->count() : 0);
    }

    // Opening stops at the first selected entry that is no file.
    void openSelection()
    {
        // In the list 1.tim stands before "[sub]" and kOddName after it, so only the first is
        // reached.
        select({"1.tim", "[sub]", kOddName});
        form().ui.Open1->trigger();
        QTRY_COMPARE(launched(), QStringList{launchedIn(out("1.tim"))});
        // The launcher is a process of its own, so a second launch could show up late; the count
        // is taken again after a pause.
        QTest::qWait(50);
        QCOMPARE(launched().size(), 1);
    }

    // A file the desktop can't open (no program for it, or no launcher at all) is reported,
    // naming it; the others are opened.
    void openFailureIsReported_data()
    {
        // -1 is no exit code but marks the row that has no launcher at all.
        QTest::addColumn<int>("launcherExit");
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("no program for it, double-click") << 3 << false;
        QTest::newRow("no program for it, menu") << 3 << true;
        QTest::newRow("launcher fails") << 4 << false;
        QTest::newRow("no launcher") << -1 << false;
    }

    void openFailureIsReported()
    {
        QFETCH(int, launcherExit);
        QFETCH(bool, byMenu);
        // The search path becomes a single empty folder, so no xdg-open is found, not even the
        // machine's own.
        if (launcherExit < 0)
            fixture.sandbox().setEnv("PATH", fixture.sandbox().makeDir(QStringLiteral("no launcher")));
        else
            installLauncher(launcherExit);
        MessageRecorder messages;
        if (byMenu) {
            // Two files are sent at once, and each is expected to bring a message of its own.
            select({kOddName, "a.tim"});
            form().ui.Open1->trigger();
        } else {
            // A double-click on a TIM file opens the preview; any other file goes to the desktop.
            doubleClickEntry(*form().ui.FileListBox2, QStringLiteral("notes.txt"));
        }
        // Each launcher runs on its own, so their failures arrive in any order.
        const QString failed = QStringLiteral("Can't open the file\n");
        QStringList expected{failed + out(byMenu ? "a.tim" : "notes.txt")};
        if (byMenu) expected << failed + out(kOddName);
        // Waits for the number only, because the launchers end at their own pace; the contents are
        // compared once all have arrived.
        QTRY_COMPARE(messages.messages.size(), expected.size());
        QStringList reported = messages.messages;
        reported.sort();
        expected.sort();
        QCOMPARE(reported, expected);
    }

    void doubleClick_data()
    {
        // Both result columns are relative to the sandbox. An empty directoryAfter means the
        // sandbox's top folder, the parent of "out", and an empty openedFile means that nothing is
        // launched.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("directoryAfter");
        QTest::addColumn<QString>("openedFile");
        QTest::newRow("file") << "notes.txt" << "out" << "out/notes.txt";
        QTest::newRow("TIM file goes to the preview") << "a.tim" << "out" << "";
        QTest::newRow("[..]") << "[..]" << "" << "";
        QTest::newRow("[.]") << "[.]" << "out" << "";
        QTest::newRow("subdirectory") << "[sub]" << "out/sub" << "";
    }

    void doubleClick()
    {
        QFETCH(QString, text);
        QFETCH(QString, directoryAfter);
        QFETCH(QString, openedFile);
        doubleClickEntry(*form().ui.FileListBox2, text);
        const QString expected = directoryAfter.isEmpty() ? fixture.sandbox().path()
                                                          : fixture.sandbox().path(directoryAfter);
        QCOMPARE(form().ui.DirectoryListBox2->directory(), QDir::cleanPath(expected));
        if (openedFile.isEmpty()) {
            // There is no event to wait for when nothing should happen, so a launch gets a short
            // time to show up before the log is found empty.
            QTest::qWait(50);
            QCOMPARE(launched(), QStringList{});
        } else {
            QTRY_COMPARE(launched(), QStringList{launchedIn(fixture.sandbox().path(openedFile))});
        }
    }
};

QTEST_MAIN(FileOperationsTest)
#include "file_operations_test.moc"

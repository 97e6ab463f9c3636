/*
 * Checks the output tab by sending mouse, key and focus events to the form and comparing what its
 * lists, its boxes and the sandbox's directories hold afterwards. Before each test, init sets up
 * the fixture with out/deep/er on disk and DirectoryListBox2 on out/, and cleanup takes it down
 * again. Most checks follow one chain: an entry opened in DirectoryListBox2 must also show in
 * FileListBox2, and a confirmed choice must reach the OutDir box and its history. Recorders of
 * messages and answers to dialogs are set up before the input that triggers them.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "form_fixture.hpp"
#include "platform/qt/directory_list_box.hpp"
#include "platform/qt/file_list_box.hpp"
#include "window_input.hpp"

// The output tab's browsing and boxes, the signal box and the external program, by real clicks
// and focus changes on real directories.
class OutputTabTest : public QObject {
    Q_OBJECT

    FormFixture fixture;

    TForm1& form() { return fixture.form(); }
    QString out(const QString& below = {})
    {
        // With no argument this is the sandbox's out directory itself; out("deep/er") is
        // out/deep/er below the sandbox's root.
        return fixture.sandbox().path(below.isEmpty() ? QStringLiteral("out") : "out/" + below);
    }
    QStringList subdirectories(const QString& directory)
    {
        // Asks the file system, not a widget, so it shows what was really created. Plain files are
        // left out, and the order is by name, which the expected lists rely on.
        return QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The list's entries, sorted plainly (the list's own order is not the point here).
    static QStringList entries(const QListWidget* list)
    {
        QStringList texts;
        for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
        return sorted(texts);
    }
    // Takes its list by value, so the caller's list keeps its order. Both sides of a comparison go
    // through this, which makes the list's own order irrelevant.
    static QStringList sorted(QStringList texts)
    {
        texts.sort();
        return texts;
    }
    // Unlike entries, this keeps the rows' order; the tests here compare it with one entry or
    // none.
    static QStringList selectedEntries(const QListWidget* list)
    {
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->isSelected()) texts << list->item(row)->text();
        return texts;
    }
    // The box's order is kept because the tests take the last entry as the newest.
    QStringList history(const QComboBox* box)
    {
        QStringList entries;
        for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
        return entries;
    }
    // Gives the box the focus, types `text` over its own and moves the focus on.
    void typeAndLeave(QComboBox* box, const QString& text)
    {
        // The text must be replaced only once the focus has arrived, so that the change counts as
        // made during the visit. A focus change may take a few turns of the event loop, hence the
        // waiting checks. When one fails it returns from this helper only, and the calling test
        // goes on.
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        box->setEditText(text);
        // Button3 merely serves as another place for the focus; it is not pressed.
        form().ui.Button3->setFocus();
        QTRY_VERIFY(!box->hasFocus());
    }

private slots:
    void init()
    {
        // The nested folder gives every test one entry, "deep", to see in out/, and one more level
        // to go down or up.
        fixture.setUp([](Sandbox& sandbox) { sandbox.makeDir(QStringLiteral("out/deep/er")); });
        form().ui.DirectoryListBox2->setDirectory(out());
    }

    void cleanup() { fixture.tearDown(); }

    void numberedNewFolders_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("expected");
        const QString stem = QStringLiteral("新しいﾌｫﾙﾀﾞ");
        // "deep" stands in each expected list because init made it. Three clicks on a directory
        // with no numbered folder count up from 1 to 3.
        QTest::newRow("empty, three clicks")
            << QStringList{} << 3 << QStringList{"deep", stem + "1", stem + "2", stem + "3"};
        // With 1 and 3 present, a single click must take the lowest free number, 2, and not go on
        // to 4.
        QTest::newRow("a gap is filled")
            << QStringList{stem + "1", stem + "3"} << 1
            << QStringList{"deep", stem + "1", stem + "2", stem + "3"};
    }

    void numberedNewFolders()
    {
        QFETCH(QStringList, present);
        QFETCH(int, clicks);
        QFETCH(QStringList, expected);
        for (const QString& name : present) fixture.sandbox().makeDir("out/" + name);
        for (int i = 0; i < clicks; ++i) QTest::mouseClick(form().ui.BitBtn1, Qt::LeftButton);
        QCOMPARE(subdirectories(out()), expected);
        // Making a folder must not open it: the list stays on out/.
        QCOMPARE(form().ui.DirectoryListBox2->directory(), out());
        // In the row with the gap, the last expected folder, number 3, was made by the sandbox
        // after the list had been pointed at out/. Finding it shows that the click made the list
        // read the directory again, not just add its own folder.
        QVERIFY(!form().ui.DirectoryListBox2->findItems(expected.last(), Qt::MatchEndsWith).isEmpty());
    }

    // The file list shows the new folders as the directory list does.
    void newFolderShowsInBothLists()
    {
        // The clicks go in through the window, so the page with the button has to be the current
        // one; a widget on a hidden page would not get them.
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        clickAt(form().ui.BitBtn1);
        clickAt(form().ui.BitBtn1);
        QCOMPARE(entries(form().ui.FileListBox2),
                 sorted(QStringList{"[.]", "[..]", "[deep]", "[新しいﾌｫﾙﾀﾞ1]", "[新しいﾌｫﾙﾀﾞ2]"}));
    }

    // What others change in the shown directory shows up by itself in both lists; the entries
    // the user selected stay selected, and the process's current directory stays.
    void changesByOthersShowUp()
    {
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        fixture.sandbox().writeFile(QStringLiteral("out/b.tim"));
        // The explicit reread puts b.tim in the list at once, so the click needs no waiting. The
        // later changes get no such help.
        form().ui.FileListBox2->reread();
        clickEntry(*form().ui.FileListBox2, QStringLiteral("b.tim"));
        // Moves the process away from the shown directory. Only then can the check of currentPath
        // below tell a refill that leaves the current directory alone from one that switches to
        // the shown one.
        QDir::setCurrent(fixture.sandbox().startDir());

        fixture.sandbox().writeFile(QStringLiteral("out/a.tim"));
        fixture.sandbox().makeDir(QStringLiteral("out/made"));
        // The lists learn of the change through the event loop at some later time, so this polls
        // instead of comparing once.
        QTRY_COMPARE(entries(form().ui.FileListBox2),
                     sorted(QStringList{"[.]", "[..]", "[deep]", "[made]", "a.tim", "b.tim"}));
        // The directory list gets its own wait, as nothing here says which of the two lists is
        // refilled first.
        QTRY_VERIFY(!form().ui.DirectoryListBox2->findItems(QStringLiteral("made"), Qt::MatchExactly).isEmpty());
        // New entries can shift the rows, so the selection and the current item have to follow the
        // text "b.tim" and not a row number.
        QCOMPARE(selectedEntries(form().ui.FileListBox2), QStringList{"b.tim"});
        QCOMPARE(form().ui.FileListBox2->currentItem()->text(), QStringLiteral("b.tim"));
        QCOMPARE(QDir::currentPath(), fixture.sandbox().startDir());

        // When the selected file itself goes, the selection must end up empty and not pass to a
        // neighbouring entry.
        QFile::remove(out("b.tim"));
        QTRY_COMPARE(entries(form().ui.FileListBox2), sorted(QStringList{"[.]", "[..]", "[deep]", "[made]", "a.tim"}));
        QCOMPARE(selectedEntries(form().ui.FileListBox2), QStringList{});
    }

    // A change that comes while the user holds a button down, or while a double-click could
    // still follow a click, waits: the second click lands on the entry the first one hit.
    void noRefillUnderAClick_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("button held") << true;
        QTest::newRow("first click of a double-click") << false;
    }

    void noRefillUnderAClick()
    {
        QFETCH(bool, held);
        QStyleHints* hints = QGuiApplication::styleHints();
        const int interval = hints->mouseDoubleClickInterval();
        // The interval belongs to the whole application. The guard puts it back even when a failed
        // comparison returns early, so later tests do not run with the long one.
        const auto restore = qScopeGuard([&] { hints->setMouseDoubleClickInterval(interval); });
        // Must be well above the 1000 ms waited below: in the click row some 2000 ms are then
        // still left in which a second click would count as a double-click.
        hints->setMouseDoubleClickInterval(3000);
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        auto* list = form().ui.FileListBox2;
        // Taken once, in the form's coordinates, before the directory changes. The release then
        // lands on the very spot of the press, whatever the rows do in between.
        const QPoint deep = list->viewport()->mapTo(&form(), entryPoint(*list, QStringLiteral("[deep]")));
        if (held) QTest::mousePress(form().windowHandle(), Qt::LeftButton, {}, deep);
        else QTest::mouseClick(form().windowHandle(), Qt::LeftButton, {}, deep);
        fixture.sandbox().writeFile(QStringLiteral("out/0.tim"));  // listed before "[deep]"
        // qWait keeps the event loop running, so news of the file can arrive during this second;
        // the unchanged entries therefore show that the refill was held back, not that nothing had
        // been noticed yet.
        QTest::qWait(1000);
        QCOMPARE(entries(list), sorted(QStringList{"[.]", "[..]", "[deep]"}));
        if (held) QTest::mouseRelease(form().windowHandle(), Qt::LeftButton, {}, deep);
        // The refill may come only after the interval of 3000 ms has run out, counted anew from
        // the release in the held row, so the limit is set above QtTest's usual 5 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(entries(list), sorted(QStringList{"0.tim", "[.]", "[..]", "[deep]"}), 8000);
    }

    // The highlight moved without a click on its entry opens that entry; the right button then
    // goes up from there, to the parent of the directory the lists show.
    void everyMoveOfTheHighlightOpens_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("press dragged to another entry") << "drag";
        QTest::newRow("middle button") << "middle";
    }

    void everyMoveOfTheHighlightOpens()
    {
        QFETCH(QString, how);
        for (const char* name : {"out/sub1", "out/sub2"}) fixture.sandbox().makeDir(QString::fromLatin1(name));
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        auto* list = form().ui.DirectoryListBox2;
        // sub1 and sub2 were made after init had filled the list, and their positions are needed
        // right away.
        list->reread();
        QWindow* window = form().windowHandle();
        // Looks the entry up anew at each call, because opening a directory changes the rows. In
        // the drag, the place of sub2 is thus taken from the list as it stands after the press on
        // sub1.
        const auto at = [&](const QString& entry) { return list->viewport()->mapTo(&form(), entryPoint(*list, entry)); };
        if (how == u"drag") {
            QTest::mousePress(window, Qt::LeftButton, {}, at(QStringLiteral("sub1")));
            QTest::mouseMove(window, at(QStringLiteral("sub2")));
            QTest::mouseRelease(window, Qt::LeftButton, {}, at(QStringLiteral("sub2")));
            // The press began on sub1, but the entry under the pointer at the end decides.
            QCOMPARE(list->directory(), out("sub2"));
        } else {
            QTest::mouseClick(window, Qt::MiddleButton, {}, at(QStringLiteral("sub1")));
            QCOMPARE(list->directory(), out("sub1"));
        }
        QCOMPARE(form().ui.FileListBox2->directory(), list->directory());
        // The press falls on the current entry, which is the open directory itself. It must lead
        // from out/sub2 or out/sub1 to out/ and not open what lies under the pointer. The press
        // alone is enough; no release is sent.
        QTest::mousePress(window, Qt::RightButton, {}, at(list->currentItem()->text()));
        QCOMPARE(list->directory(), out());
    }

    void fileInTheWayOfANewFolder()
    {
        // A plain file takes the name of the first numbered folder. The click is expected to
        // report this and stop, not to move on to number 2.
        fixture.sandbox().writeFile(QStringLiteral("out/新しいﾌｫﾙﾀﾞ1"));
        MessageRecorder messages;
        QTest::mouseClick(form().ui.BitBtn1, Qt::LeftButton);
        // The reason is the system's own text for EEXIST, built here the same way so that the
        // comparison holds in whatever language the system words it.
        QCOMPARE(messages.messages, QStringList{"Can't Make New Directory\n" + out("新しいﾌｫﾙﾀﾞ1") + ": " +
                                                QString::fromLocal8Bit(std::strerror(EEXIST))});
        // Only directories are listed, so the file does not appear, and "deep" alone proves that
        // no folder was made under another number.
        QCOMPARE(subdirectories(out()), QStringList{"deep"});
    }

    void rightPressGoesUp()
    {
        auto* list = form().ui.DirectoryListBox2;
        list->setDirectory(out("deep/er"));
        // A fixed point near the top edge will do, since going up does not depend on the entry
        // that was hit.
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, QPoint(30, 5));
        QCOMPARE(list->directory(), out("deep"));
        QCOMPARE(form().ui.FileListBox2->directory(), out("deep"));
        // The root has no parent: the press must leave the list on "/".
        list->setDirectory(QStringLiteral("/"));
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, QPoint(30, 5));
        QCOMPARE(list->directory(), QStringLiteral("/"));
    }

    void arrowKeysOpenEachDirectory()
    {
        auto* list = form().ui.DirectoryListBox2;
        list->setDirectory(out("deep/er"));
        list->setFocus();
        // Each key press opens the entry it reaches: from out/deep/er, Up leads to the parent deep
        // and Up again to out/, then Down goes back to deep. No Enter is needed.
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->directory(), out("deep"));
        QCOMPARE(form().ui.FileListBox2->directory(), out("deep"));
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->directory(), out());
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->directory(), out("deep"));
    }

    void doubleClickTakesTheOutputDirectory()
    {
        // Gives the box a history ending in "/tmp" and a text other than deep, so both the new
        // text and the new last entry can only come from the double-click.
        form().ui.OutDir->addItems({"/", "/tmp"});
        form().ui.OutDir->setEditText(QStringLiteral("/"));
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        auto* list = form().ui.DirectoryListBox2;
        const QList<QListWidgetItem*> deep = list->findItems(QStringLiteral("deep"), Qt::MatchEndsWith);
        QVERIFY(!deep.isEmpty());
        doubleClickEntry(*list, deep.front()->text());
        QCOMPARE(list->directory(), out("deep"));
        QCOMPARE(form().ui.OutDir->currentText(), out("deep"));
        QCOMPARE(history(form().ui.OutDir).last(), out("deep"));
    }

    // Whatever row the first click's opening brings under the pointer, the double-clicked
    // directory is the one opened and taken as the output directory; Enter does the same.
    void doubleClickChoosesThatEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("byEnter");
        // Opening bb brings its child "inner" into the list, so the rows may differ between the
        // two clicks. Its neighbours aa and cc have no children and cover the places before and
        // after it.
        QTest::newRow("first") << "aa" << false;
        QTest::newRow("second, which holds a directory") << "bb" << false;
        QTest::newRow("third") << "cc" << false;
        QTest::newRow("Enter on the second") << "bb" << true;
    }

    void doubleClickChoosesThatEntry()
    {
        QFETCH(QString, entry);
        QFETCH(bool, byEnter);
        for (const char* name : {"pick/aa", "pick/bb/inner", "pick/cc"})
            fixture.sandbox().makeDir(QStringLiteral("out/") + QLatin1String(name));
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        auto* list = form().ui.DirectoryListBox2;
        list->setDirectory(out("pick"));
        const QString chosen = out("pick/" + entry);
        if (byEnter) {
            // The click opens the entry and makes it current; the key then goes to the form's
            // window and must do what a double-click does.
            clickEntry(*list, entry);
            typeKey(&form(), Qt::Key_Return);
        } else {
            doubleClickEntry(*list, entry);
        }
        QCOMPARE(list->directory(), chosen);
        QCOMPARE(form().ui.FileListBox2->directory(), chosen);
        QCOMPARE(form().ui.OutDir->currentText(), chosen);
        QCOMPARE(history(form().ui.OutDir).last(), chosen);
    }

    // One click opens a directory and leaves the output directory as it was.
    void oneClickOnlyOpens()
    {
        // bb gets a child so that opening it really changes the list, as in the double-click test.
        fixture.sandbox().makeDir(QStringLiteral("out/pick/bb/inner"));
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        auto* list = form().ui.DirectoryListBox2;
        list->setDirectory(out("pick"));
        const QString before = form().ui.OutDir->currentText();
        clickEntry(*list, QStringLiteral("bb"));
        QCOMPARE(list->directory(), out("pick/bb"));
        QCOMPARE(form().ui.OutDir->currentText(), before);
    }

    // A text that is no directory gives way to the newest history entry; in "Out Put Directory"
    // it is said so first.
    void leavingADirectoryBox_data()
    {
        QTest::addColumn<bool>("defaultBox");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("messages");
        // "/tmp" is the last and so the newest entry, and it replaces "/no/such" after one
        // message. These paths lie outside the sandbox: the first must exist on the machine, the
        // other must not.
        QTest::newRow("missing, history") << false << QStringList{"/", "/tmp"} << "/no/such" << "/tmp"
                                          << QStringList{"Can't find the Directory : /no/such"};
        // DefOutDir with an empty history has nothing to fall back on, so the box ends up empty,
        // and this box gives no message.
        QTest::newRow("missing, no history") << true << QStringList{} << "/no/such" << "" << QStringList{};
        QTest::newRow("existing stays") << false << QStringList{"/"} << "/tmp" << "/tmp" << QStringList{};
    }

    void leavingADirectoryBox()
    {
        QFETCH(bool, defaultBox);
        QFETCH(QStringList, entries);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QStringList, messages);
        QComboBox* box = defaultBox ? form().ui.DefOutDir : form().ui.OutDir;
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        box->clear();
        box->addItems(entries);
        // Recording starts only after the box is filled, so what is counted comes from typing and
        // leaving.
        MessageRecorder said;
        typeAndLeave(box, typed);
        QCOMPARE(box->currentText(), shown);
        // Leaving the box adds nothing to the history, not even for the existing "/tmp" that stays
        // as its text.
        QCOMPARE(history(box), entries);
        QCOMPARE(said.messages, messages);
    }

    // A directory typed into "Out Put Directory" is opened in the tab's lists, as a double-click
    // on it would, when Enter confirms it, when the focus leaves the box, and when it is picked
    // from the history; one that does not exist is said so once, and Enter leaves it to be mended.
    void typedOutputDirectoryIsOpened_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");   // below the sandbox's out/
        QTest::addColumn<QString>("opened");  // likewise; empty: out/ itself
        QTest::addColumn<bool>("restored");   // the box shows out/ again, the newest history entry
        QTest::addColumn<int>("messages");
        QTest::newRow("Enter") << "enter" << "deep/er" << "deep/er" << false << 0;
        QTest::newRow("leaving") << "leave" << "deep" << "deep" << false << 0;
        QTest::newRow("picked") << "pick" << "deep/er" << "deep/er" << false << 0;
        QTest::newRow("Enter, missing") << "enter" << "none" << "" << false << 1;
        QTest::newRow("Enter twice, missing") << "enter twice" << "none" << "" << false << 1;
        // Enter reports the missing directory and keeps the text; leaving then puts out/ back
        // without reporting it a second time, so one message is expected in all.
        QTest::newRow("Enter then leaving, missing") << "enter leave" << "none" << "" << true << 1;
    }

    void typedOutputDirectoryIsOpened()
    {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        QFETCH(bool, restored);
        QFETCH(int, messages);
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        QComboBox* box = form().ui.OutDir;
        box->clear();
        // out() is last and therefore the newest entry, the one a restored box shows. It is also
        // made current, so that the Up key in the "pick" row moves from index 1 to index 0, which
        // is deep/er.
        box->addItems({out("deep/er"), out()});
        box->setCurrentIndex(1);
        MessageRecorder said;
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        if (how == u"pick") {
            QTest::keyClick(box, Qt::Key_Up);
        } else {
            box->setEditText(out(typed));
            for (const QString& step : how.split(u' ')) {
                if (step == u"leave") form().ui.Button3->setFocus();
                else QTest::keyClick(box, Qt::Key_Return);
                if (step == u"twice") QTest::keyClick(box, Qt::Key_Return);
            }
        }
        const QString expected = opened.isEmpty() ? out() : out(opened);
        // Compared without waiting: the directory must be open by the time the input has been
        // handled. A missing one leaves both lists on out/.
        QCOMPARE(form().ui.DirectoryListBox2->directory(), expected);
        QCOMPARE(form().ui.FileListBox2->directory(), expected);
        // Unless restored, the box still shows what was typed, so out/none stays there to be
        // corrected after Enter.
        QCOMPARE(box->currentText(), restored ? out() : out(typed));
        QCOMPARE(said.messages.size(), messages);
        // The text is looked at only when a message is expected, since front() needs a list that
        // is not empty.
        if (messages) QCOMPARE(said.messages.front(), "Can't find the Directory : " + out(typed));
    }

    void longPathIsShortened()
    {
        const QString deep = fixture.sandbox().makeDir(
            QStringLiteral("out/a-rather-long-directory-name/another-long-directory-name/last"));
        form().ui.DirectoryListBox2->setDirectory(deep);
        const QString shown = form().ui.OutPutPathLabel->text();
        // How much is cut depends on the label's width and font, so only the dots and the intact
        // last part are required; a failure prints the text shown.
        QVERIFY2(shown.contains(QStringLiteral("...")) && shown.endsWith(u"/last"), qPrintable(shown));
    }

    void browseForTheSignal()
    {
        const QString wave = fixture.sandbox().writeFile(QStringLiteral("sounds/end.wav"), "RIFF");
        const QString other = fixture.sandbox().writeFile(QStringLiteral("sounds/other.wav"), "RIFF");
        // The file named in the box decides where the dialog starts: its folder, sounds, is
        // checked below.
        form().ui.SignalPath->setEditText(other);
        // The two answers are for two dialogs in turn, the first accepting and the second
        // cancelling. Both must be in place before the clicks, since mouseClick does not return
        // while a modal dialog is open.
        ModalAnswers answers;
        answers.add("QFileDialog", [&](QWidget& window) {
            auto& dialog = static_cast<QFileDialog&>(window);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Signal Wav"));
            QCOMPARE(dialog.nameFilters().size(), 7);
            QCOMPARE(dialog.nameFilters()[5], QStringLiteral("Mpeg Files (*.mpg *.mpeg *.mp2 *.mp3)"));
            QCOMPARE(dialog.directory().absolutePath(), fixture.sandbox().path("sounds"));
            enterFileName(dialog, wave);
            // QFileDialog makes accept protected, while QDialog has it public, hence the cast to
            // the base class.
            static_cast<QDialog&>(dialog).accept();
        });
        answers.add("QFileDialog", [](QWidget& window) { static_cast<QDialog&>(window).reject(); });
        QTest::mouseClick(form().ui.Button6, Qt::LeftButton);
        QCOMPARE(form().ui.SignalPath->currentText(), wave);
        QCOMPARE(history(form().ui.SignalPath).last(), wave);
        const QStringList historyAfterChoice = history(form().ui.SignalPath);

        // The text now differs from the file chosen before, so a cancelled dialog that still wrote
        // its old choice into the box would be noticed.
        form().ui.SignalPath->setEditText(other);
        QTest::mouseClick(form().ui.Button6, Qt::LeftButton);
        // Zero unused answers proves that both clicks really opened a dialog.
        QCOMPARE(answers.unused(), 0);
        QCOMPARE(form().ui.SignalPath->currentText(), other);
        QCOMPARE(history(form().ui.SignalPath), historyAfterChoice);
    }

    void signalBoxKeepsAnExistingFile_data()
    {
        QTest::addColumn<bool>("typedExists");
        QTest::newRow("missing file restored") << false;
        QTest::newRow("existing file stays") << true;
    }

    void signalBoxKeepsAnExistingFile()
    {
        QFETCH(bool, typedExists);
        const QString before = fixture.sandbox().writeFile(QStringLiteral("before.wav"));
        const QString typed = typedExists ? fixture.sandbox().writeFile(QStringLiteral("typed.wav"))
                                          : fixture.sandbox().path("no such.wav");
        // A widget on a page that is not shown cannot take the focus, so Options has to come to
        // the front first.
        form().ui.Page1->setCurrentWidget(form().ui.Options);
        // The order matters: `before` is in the box when the focus arrives and is what a missing
        // file must give way to. It is set as text only, not added to the history.
        form().ui.SignalPath->setEditText(before);
        form().ui.SignalPath->setFocus();
        QTRY_VERIFY(form().ui.SignalPath->hasFocus());
        form().ui.SignalPath->setEditText(typed);
        form().ui.Button6->setFocus();
        QTRY_VERIFY(!form().ui.SignalPath->hasFocus());
        QCOMPARE(form().ui.SignalPath->currentText(), typedExists ? typed : before);
    }

    void browseForTheProgram()
    {
        ModalAnswers answers;
        answers.add("QFileDialog", [](QWidget& window) {
            auto& dialog = static_cast<QFileDialog&>(window);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Signal Wav"));
            QCOMPARE(dialog.nameFilters(), QStringList{"実行ファイル (*)"});
            QVERIFY(dialog.filter() & QDir::Executable);
            dialog.reject();
        });
        // The text names no real file, which must not matter: cancelling leaves both it and the
        // history as they were.
        form().ui.ExeProgram->setEditText(QStringLiteral("kept"));
        const QStringList before = history(form().ui.ExeProgram);
        QTest::mouseClick(form().ui.Button8, Qt::LeftButton);
        QCOMPARE(answers.unused(), 0);
        QCOMPARE(form().ui.ExeProgram->currentText(), QStringLiteral("kept"));
        QCOMPARE(history(form().ui.ExeProgram), before);
    }

    // The program runs in the current directory with no arguments; a script ending in ".sh"
    // needs no execute permission.
    void externalProgramStarts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("executable");
        QTest::newRow("program") << "viewer" << true;
        // The space shows that the path is handed over whole and not split into words, and the
        // capitals show that the ending is compared without regard to case.
        QTest::newRow("shell script") << "view er.SH" << false;
    }

    void externalProgramStarts()
    {
        QFETCH(QString, name);
        QFETCH(bool, executable);
        // The script writes its argument count and working directory to a temporary name and then
        // renames it. The marker therefore appears complete, and the wait for its existence cannot
        // end on a half-written file.
        const QString program = fixture.sandbox().writeFile(
            "bin/" + name, "#!/bin/sh\necho \"$# $(pwd)\" > marker.tmp && mv marker.tmp marker\n");
        if (executable)
            QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeUser);
        // Opening deep in the list is what sets the directory the program is started in; the
        // marker turns up there.
        form().ui.DirectoryListBox2->setDirectory(out("deep"));
        form().ui.ExeProgram->setEditText(program);
        QTest::mouseClick(form().ui.Button7, Qt::LeftButton);
        // The program runs on its own after the click, so its result has to be waited for.
        QTRY_VERIFY(QFileInfo::exists(out("deep/marker")));
        // The leading 0 is the number of arguments, the rest the working directory.
        QCOMPARE(fixture.sandbox().readFile("out/deep/marker").trimmed(),
                 ("0 " + out("deep")).toUtf8());
        QCOMPARE(history(form().ui.ExeProgram).last(), program);
    }

    // A bare name is the file of that name in the current directory, the one that was found:
    // never another program of that name on the PATH.
    void bareNameStartsTheFileThatWasFound()
    {
        // Both copies are the same script and write to the same place; `$0`, the path a script was
        // started by, tells which of them ran.
        const QByteArray script = "#!/bin/sh\necho $0 > marker.tmp && mv marker.tmp marker\n";
        for (const QString& place : {QStringLiteral("out/deep/tool"), QStringLiteral("bin/tool")}) {
            const QString program = fixture.sandbox().writeFile(place, script);
            QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeUser);
        }
        // Putting bin first on the PATH makes a search there find bin/tool, so a start by bare
        // name through the PATH would show up in the marker.
        fixture.sandbox().setEnv("PATH", fixture.sandbox().path("bin") + u':' + qEnvironmentVariable("PATH"));
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        form().ui.DirectoryListBox2->setDirectory(out("deep"));
        form().ui.ExeProgram->setEditText(QStringLiteral("tool"));
        clickAt(form().ui.Button7);
        QTRY_VERIFY(QFileInfo::exists(out("deep/marker")));
        // A full path to out/deep/tool is expected, although only "tool" was typed.
        QCOMPARE(fixture.sandbox().readFile("out/deep/marker").trimmed(), out("deep/tool").toUtf8());
    }

    void missingProgram()
    {
        MessageRecorder messages;
        const QStringList before = history(form().ui.ExeProgram);
        // An empty text and a path with no file behind it are treated alike: one message each, two
        // in all, and neither enters the history.
        for (const QString& text : {QString(), fixture.sandbox().path("no-such-program")}) {
            form().ui.ExeProgram->setEditText(text);
            QTest::mouseClick(form().ui.Button7, Qt::LeftButton);
        }
        QCOMPARE(messages.messages, QStringList(2, QStringLiteral("File が見つかりません")));
        QCOMPARE(history(form().ui.ExeProgram), before);
    }
};

// Supplies main with a QApplication, as widgets need. The class is defined in a source file and
// not a header, so its moc output is included below, after the definition it refers to.
QTEST_MAIN(OutputTabTest)
#include "output_tab_test.moc"

/*
 * Drives the file list, directory list, file field and mask box with mouse, keys and focus
 * changes, then reads what the form shows. Each test starts from a sandbox whose in/ has three
 * files and two directories, opened through DirectoryListBox1. The tests watch state that the
 * controls share: the directories of the two lists, BrowseDir and the texts of FDecide and
 * DDecide. Table functions run before init, so their rows hold plain strings that the test
 * resolves against the form or sandbox later.
 */
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include "jobs/history_boxes.hpp"
#include "form_fixture.hpp"
#include "window_input.hpp"

// The Main tab's browsing by real clicks: what the file and directory fields show, the browse
// directory, the mask.
class InputSelectionTest : public QObject {
    Q_OBJECT

    FormFixture fixture;

    TForm1& form() { return fixture.form(); }
    QString in(const QString& below = {})
    {
        return fixture.sandbox().path(below.isEmpty() ? QStringLiteral("in") : "in/" + below);
    }
    // The rectangle is in viewport coordinates, which is why clicks go to the viewport and not to
    // the list. The whole text has to match, brackets included for a directory; a missing entry
    // ends the whole test program.
    QRect rowOf(const QString& text)
    {
        auto* list = form().ui.FileListBox1;
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        if (found.isEmpty()) qFatal("no entry %s", qPrintable(text));
        return list->visualItemRect(found.front());
    }
    // "L:" a click, "C:" a Ctrl+click, "R:" a right click on the icon.
    void press(const QString& step)
    {
        const QRect row = rowOf(step.mid(2));
        QWidget* viewport = form().ui.FileListBox1->viewport();
        // x = 8 is on the icon. Further right, as in rightClickBesideTheIconOffersRenaming, the
        // same button opens the rename menu.
        if (step.startsWith(u"R:"))
            QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(8, row.center().y()));
        else
            QTest::mouseClick(viewport, Qt::LeftButton,
                              step.startsWith(u"C:") ? Qt::ControlModifier : Qt::NoModifier,
                              row.center());
    }

private slots:
    void init()
    {
        fixture.setUp([](Sandbox& sandbox) {
            sandbox.writeFile(QStringLiteral("in/A.BIN"));
            sandbox.writeFile(QStringLiteral("in/B.BIN"));
            sandbox.writeFile(QStringLiteral("in/NOTES.TXT"));
            sandbox.makeDir(QStringLiteral("in/SUB1"));
            sandbox.makeDir(QStringLiteral("in/SUB2"));
        });
        form().ui.DirectoryListBox1->setDirectory(in());
    }

    void cleanup() { fixture.tearDown(); }

    void fieldsFollowTheFileList_data()
    {
        QTest::addColumn<QString>("fileBefore");
        QTest::addColumn<QString>("directoryBefore");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("fileAfter");
        QTest::addColumn<QString>("directoryAfter");

        // x and y are marker texts: a row that ends with them shows that the field was left alone.
        // A cleared field holds one space, not an empty string.
        const QString several = QStringLiteral("選択Files");
        QTest::newRow("file entry") << "x" << several << QStringList{"L:A.BIN"} << "A.BIN" << " ";
        QTest::newRow("directory entry") << several << "y" << QStringList{"L:[SUB1]"} << " " << "SUB1";
        QTest::newRow("[..] and [.] change nothing")
            << "x" << "y" << QStringList{"L:[..]", "L:[.]"} << "x" << "y";
        // Two files put the text for several into both fields, though no directory is selected.
        QTest::newRow("two selected") << "x" << "y" << QStringList{"L:A.BIN", "C:B.BIN"} << several << several;
        QTest::newRow("back to one file")
            << "x" << "y" << QStringList{"L:A.BIN", "C:B.BIN", "L:B.BIN"} << "B.BIN" << " ";
        QTest::newRow("right on two directory icons")
            << "x" << " " << QStringList{"R:[SUB1]", "R:[SUB2]"} << "x" << several;
        // A second right click on a directory's icon takes its mark away. With SUB1 off again and
        // SUB2 left, the field still says several; it goes back to a space only when both are off.
        QTest::newRow("right again on one") << "x" << " "
            << QStringList{"R:[SUB1]", "R:[SUB2]", "R:[SUB1]"} << "x" << several;
        QTest::newRow("right again on both") << "x" << " "
            << QStringList{"R:[SUB1]", "R:[SUB2]", "R:[SUB1]", "R:[SUB2]"} << "x" << " ";
        // One file marked by its icon already counts as several, and the directory field keeps its
        // text.
        QTest::newRow("right on a file icon") << " " << "y" << QStringList{"R:A.BIN"} << several << "y";
    }

    void fieldsFollowTheFileList()
    {
        QFETCH(QString, fileBefore);
        QFETCH(QString, directoryBefore);
        QFETCH(QStringList, steps);
        QFETCH(QString, fileAfter);
        QFETCH(QString, directoryAfter);

        form().ui.FDecide->setEditText(fileBefore);
        form().ui.DDecide->setEditText(directoryBefore);
        for (const QString& step : steps) press(step);
        QCOMPARE(form().ui.FDecide->currentText(), fileAfter);
        QCOMPARE(form().ui.DDecide->currentText(), directoryAfter);
    }

    void rightClickBesideTheIconOffersRenaming()
    {
        press(QStringLiteral("L:A.BIN"));
        const QRect row = rowOf(QStringLiteral("[SUB1]"));
        QTest::mouseClick(form().ui.FileListBox1->viewport(), Qt::RightButton, {},
                          QPoint(row.left() + 60, row.center().y()));
        QTRY_VERIFY(form().ui.PopupMenu1->isVisible());
        // The target keeps its brackets, while the selection stays on A.BIN: the right click picks
        // an entry to rename without selecting it.
        QCOMPARE(form().RenameTarget, QStringLiteral("[SUB1]"));
        QCOMPARE(form().ui.FileListBox1->selectedItems().size(), 1);
        QCOMPARE(form().ui.FileListBox1->selectedItems().front()->text(), QStringLiteral("A.BIN"));
        // An open pop-up holds the mouse and keyboard, so it is closed before cleanup.
        form().ui.PopupMenu1->hide();
    }

    void doubleClickOpensDirectories_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("directory");
        // An empty directory stands for the sandbox root, the parent of in/. The rows that give
        // "in" expect the double-click to change nothing.
        QTest::newRow("[..]") << "[..]" << "";
        QTest::newRow("[.]") << "[.]" << "in";
        QTest::newRow("subdirectory") << "[SUB1]" << "in/SUB1";
        QTest::newRow("file") << "A.BIN" << "in";
    }

    void doubleClickOpensDirectories()
    {
        QFETCH(QString, entry);
        QFETCH(QString, directory);
        doubleClickEntry(*form().ui.FileListBox1, entry);
        const QString expected = directory.isEmpty() ? fixture.sandbox().path() : fixture.sandbox().path(directory);
        QCOMPARE(form().ui.FileListBox1->directory(), expected);
        QCOMPARE(form().ui.DirectoryListBox1->directory(), expected);
        QCOMPARE(form().BrowseDir, expected);
    }

    void directoryListOpensOnOneClickAndGoesUpOnTheRight()
    {
        auto* directories = form().ui.DirectoryListBox1;
        const QList<QListWidgetItem*> sub = directories->findItems(QStringLiteral("SUB2"), Qt::MatchExactly);
        QTest::mouseClick(directories->viewport(), Qt::LeftButton, {},
                          directories->visualItemRect(sub.front()).center());
        QCOMPARE(form().BrowseDir, in(QStringLiteral("SUB2")));
        QCOMPARE(form().ui.FileListBox1->directory(), in(QStringLiteral("SUB2")));

        QTest::mouseClick(directories->viewport(), Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(form().BrowseDir, in());

        // The root has no parent, so a right click there has to stay where it is.
        directories->setDirectory(QStringLiteral("/"));
        QTest::mouseClick(directories->viewport(), Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(form().BrowseDir, QStringLiteral("/"));
    }

    // A double-click on an entry of the directory list opens exactly that entry, whatever row
    // the first click's opening brings under the pointer.
    void directoryListDoubleClickOpensThatEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("first") << "SUB1";
        QTest::newRow("second, which holds a directory") << "SUB2";
        QTest::newRow("third") << "SUB3";
    }

    void directoryListDoubleClickOpensThatEntry()
    {
        QFETCH(QString, entry);
        // init listed in/ before these two existed, so the directory is set again below to get
        // SUB3 into the list. INNER gives SUB2 an entry of its own that could come under the
        // pointer between the two clicks.
        fixture.sandbox().makeDir(QStringLiteral("in/SUB2/INNER"));
        fixture.sandbox().makeDir(QStringLiteral("in/SUB3"));
        auto* directories = form().ui.DirectoryListBox1;
        directories->setDirectory(in());
        doubleClickEntry(*directories, entry);
        QCOMPARE(directories->directory(), in(entry));
        QCOMPARE(form().ui.FileListBox1->directory(), in(entry));
        QCOMPARE(form().BrowseDir, in(entry));
    }

    void leavingTheDirectoryList_data()
    {
        QTest::addColumn<QString>("fileField");
        QTest::addColumn<QString>("after");
        // A name or the text for several gives way to a space; text with * or ? is a mask and
        // stays.
        QTest::newRow("file name") << "A.BIN" << " ";
        QTest::newRow("several") << "選択Files" << " ";
        QTest::newRow("mask") << "*.BIN" << "*.BIN";
        QTest::newRow("one character mask") << "A?.BIN" << "A?.BIN";
    }

    void leavingTheDirectoryList()
    {
        QFETCH(QString, fileField);
        QFETCH(QString, after);
        form().ui.FDecide->setEditText(fileField);
        // The field changes when the list loses the focus, so the list must have it first.
        form().ui.DirectoryListBox1->setFocus();
        form().ui.OutBN->setFocus();
        QCOMPARE(form().ui.FDecide->currentText(), after);
    }

    // An absolute path typed into the file field chooses the browse directory; the lists stay.
    void absolutePathInTheFileField_data()
    {
        // $ stands for the sandbox root, which isn't known when the rows are made.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("browseDir");
        QTest::newRow("directory") << "$/in/SUB1" << "$/in/SUB1";
        // X.BIN is never created: a path that is no directory yields its parent.
        QTest::newRow("file in a directory") << "$/in/SUB1/X.BIN" << "$/in/SUB1";
        QTest::newRow("file in the root") << "/X.BIN" << "/";
        // in/SUB1 does exist, yet a relative name leaves the browse directory alone.
        QTest::newRow("relative name") << "SUB1" << "$/in";
        QTest::newRow("the root itself") << "/" << "/";
        QTest::newRow("two characters") << "/%" << "/";
    }

    void absolutePathInTheFileField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, browseDir);
        const QString root = fixture.sandbox().path();
        form().ui.FDecide->setFocus();
        // replace changes typed itself, so the last check sees the full path. Moving the focus to
        // OutBN then makes the form act on the text.
        form().ui.FDecide->setEditText(typed.replace(u'$', root));
        form().ui.OutBN->setFocus();
        QCOMPARE(form().BrowseDir, browseDir.replace(u'$', root));
        QCOMPARE(form().ui.FileListBox1->directory(), in());
        // Where the typed path is a directory, the process's current directory moves there as
        // well; the other rows aren't held to this.
        if (typed.startsWith(u'/') && QFileInfo(typed).isDir()) QCOMPARE(QDir::currentPath(), typed);
    }

    void maskBox()
    {
        auto* mask = form().ui.FMask;
        mask->setFocus();
        mask->setEditText(QStringLiteral("*.TXT"));
        QTest::keyClick(mask, Qt::Key_Return);
        // Only NOTES.TXT is left: this mask hides the directory entries too.
        QCOMPARE(form().ui.FileListBox1->count(), 1);
        QCOMPARE(historyOf(mask).last(), QStringLiteral("*.TXT"));

        setHistory(mask, {QStringLiteral("*.BIN"), QStringLiteral("*.TXT")});
        // Setting the index in code doesn't count as a pick. The Up key then moves to index 0 and
        // applies *.BIN at once, without Enter.
        mask->setCurrentIndex(1);
        QTest::keyClick(mask, Qt::Key_Up);
        QCOMPARE(form().ui.FileListBox1->mask(), QStringLiteral("*.BIN"));
        QCOMPARE(form().ui.FileListBox1->count(), 2);
    }

    // Tab into the directory list and the file list draws a mark around the current entry,
    // on a selected entry as on one that isn't.
    void listsShowWhereTheFocusIs_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("directory list") << "DirectoryListBox1";
        QTest::newRow("file list") << "FileListBox1";
    }

    void listsShowWhereTheFocusIs()
    {
        QFETCH(QString, list);
        auto* shown = form().findChild<QListWidget*>(list);
        // NoUpdate makes the first entry current without selecting it, so the mark is also tested
        // on an entry that isn't selected.
        if (!shown->currentItem()) shown->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        const QRect entry = shown->visualItemRect(shown->currentItem());
        // One row of pixels along the top edge of the entry, grabbed anew at each call; comparing
        // two of them shows whether a mark was drawn there.
        const auto edge = [&] { return shown->viewport()->grab().toImage().copy(entry.left(), entry.top(), entry.width(), 1); };
        // Focus in the mask box gives the picture without the mark. The list is then reached by
        // Tab, in five steps at most, because the mark has to show for keyboard focus.
        clickAt(form().ui.FMask->lineEdit());
        const QImage unfocused = edge();
        for (int tabs = 0; tabs < 5 && QApplication::focusWidget() != shown; ++tabs) typeKey(&form(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), shown);
        QVERIFY(edge() != unfocused);
    }

    // A history entry typed into the mask box is no pick: leaving the box keeps the list as it
    // is, Enter applies the mask.
    void maskTypedAndLeftIsNoPick()
    {
        auto* mask = form().ui.FMask;
        setHistory(mask, {QStringLiteral("*.BIN"), QStringLiteral("*.TXT")});
        // *.TXT now stands in the box while the list's mask is still *.*, which is what the check
        // after Tab expects to find unchanged.
        mask->setCurrentIndex(1);
        clickAt(mask->lineEdit());
        mask->lineEdit()->selectAll();
        typeText(&form(), QStringLiteral("*.BIN"));
        typeKey(&form(), Qt::Key_Tab);
        QTRY_VERIFY(!mask->hasFocus());
        QCOMPARE(form().ui.FileListBox1->mask(), QStringLiteral("*.*"));

        clickAt(mask->lineEdit());
        typeKey(&form(), Qt::Key_Return);
        QCOMPARE(form().ui.FileListBox1->mask(), QStringLiteral("*.BIN"));
    }
};

QTEST_MAIN(InputSelectionTest)
#include "input_selection_test.moc"

/*
 * Opens the rename box by right click and menu, puts a name in and finishes with Enter, Esc or a
 * change of focus, then checks the list, the box, the messages or the files. openRenameBox waits
 * until the box has the focus, which keys sent to the window afterwards rely on. Where messages
 * matter, the MessageRecorder is created before the box opens, so that it covers the whole
 * exchange.
 */
#include <QMenu>
#include <QTest>

#include "form_fixture.hpp"
#include "window_input.hpp"

// Renaming an entry of the Main tab's file list through its pop-up menu.
class RenamingTest : public QObject {
    Q_OBJECT

    FormFixture fixture;

    TForm1& form() { return fixture.form(); }
    // Read from the list widget, not from disk, so a check with it also shows that the list was
    // refreshed after a rename.
    QStringList entries()
    {
        QStringList texts;
        for (int row = 0; row < form().ui.FileListBox1->count(); ++row)
            texts.append(form().ui.FileListBox1->item(row)->text());
        return texts;
    }

    // A right click right of the icons, then Rename in the menu that pops up.
    void openRenameBox(const QString& entryText)
    {
        auto* list = form().ui.FileListBox1;
        const QPoint entry = entryPoint(*list, entryText);
        // entryPoint supplies the height only; x = 60 lies right of the icon, where a right click
        // brings up the menu.
        clickAt(list->viewport(), QPoint(60, entry.y()), Qt::RightButton);
        QMenu* menu = form().ui.PopupMenu1;
        QTRY_VERIFY(menu->isVisible());
        clickAt(menu, menu->actionGeometry(form().ui.Rename1).center());
        // Waits in the event loop, since keys sent to the form before the box has the focus would
        // go elsewhere.
        QTRY_VERIFY(form().ui.RenameEdit->hasFocus());
    }

    void type(const QString& text)
    {
        // insert puts the text in as a whole, without key events, so a name like 画像.BIN needs no
        // keyboard layout. An empty text leaves the box cleared.
        form().ui.RenameEdit->clear();
        form().ui.RenameEdit->insert(text);
    }

private slots:
    void init()
    {
        fixture.setUp([](Sandbox& sandbox) {
            sandbox.writeFile(QStringLiteral("in/A.BIN"), "a");
            sandbox.writeFile(QStringLiteral("in/B.BIN"), "b");
            sandbox.makeDir(QStringLiteral("in/SUB"));
        });
        form().ui.DirectoryListBox1->setDirectory(fixture.sandbox().path(QStringLiteral("in")));
    }

    void cleanup() { fixture.tearDown(); }

    void renameWithEnter_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("newEntry");
        QTest::newRow("file") << "A.BIN" << "A.BIN" << "C.BIN" << "C.BIN";
        // The box offers a directory's name without brackets; the list puts them around the new
        // name again.
        QTest::newRow("directory") << "[SUB]" << "SUB" << "NEW" << "[NEW]";
        QTest::newRow("Japanese name") << "A.BIN" << "A.BIN" << "画像.BIN" << "画像.BIN";
    }

    void renameWithEnter()
    {
        QFETCH(QString, entry);
        QFETCH(QString, offered);
        QFETCH(QString, newName);
        QFETCH(QString, newEntry);
        MessageRecorder messages;
        openRenameBox(entry);
        QCOMPARE(form().ui.RenameEdit->text(), offered);
        type(newName);
        QTest::keyClick(form().ui.RenameEdit, Qt::Key_Return);
        QVERIFY(!form().ui.RenameEdit->isVisible());
        QVERIFY(entries().contains(newEntry));
        QVERIFY(!entries().contains(entry));
        QCOMPARE(messages.messages, QStringList());
    }

    // A taken name or one in a directory that doesn't exist: the message, the box stays open,
    // nothing on disk changes; leaving the box then closes it without another message.
    void invalidName_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::newRow("taken") << "B.BIN";
        QTest::newRow("in a missing directory") << "none/C.BIN";
        QTest::newRow("empty") << "";
    }

    void invalidName()
    {
        QFETCH(QString, newName);
        MessageRecorder messages;
        const QStringList before = entries();
        openRenameBox(QStringLiteral("A.BIN"));
        type(newName);
        QTest::keyClick(form().ui.RenameEdit, Qt::Key_Return);
        QCOMPARE(messages.messages, QStringList{"そのファイル名は無効です"});
        QVERIFY(form().ui.RenameEdit->isVisible());
        QCOMPARE(form().ui.RenameEdit->text(), newName);

        // The refused name is still in the box. Leaving must neither apply it nor repeat the
        // message, so the count stays at 1.
        form().ui.FDecide->setFocus();
        QTRY_VERIFY(!form().ui.RenameEdit->isVisible());
        QCOMPARE(messages.messages.size(), 1);
        QCOMPARE(entries(), before);
        // The content is still b, so A.BIN was not moved over the file whose name was taken.
        QCOMPARE(fixture.sandbox().readFile(QStringLiteral("in/B.BIN")), QByteArray("b"));
    }

    void escPutsTheOldNameBack()
    {
        openRenameBox(QStringLiteral("A.BIN"));
        type(QStringLiteral("Z.BIN"));
        QTest::keyClick(form().ui.RenameEdit, Qt::Key_Escape);
        QCOMPARE(form().ui.RenameEdit->text(), QStringLiteral("A.BIN"));
        QVERIFY(form().ui.RenameEdit->isVisible());
        // Esc has put the old text back, so leaving the box finds no change and A.BIN stays.
        form().ui.FDecide->setFocus();
        QTRY_VERIFY(!form().ui.RenameEdit->isVisible());
        QVERIFY(entries().contains(QStringLiteral("A.BIN")));
    }

    // Enter on the name as offered closes the box; nothing is renamed and nothing is said.
    void enterWithoutAChangeOnlyCloses()
    {
        MessageRecorder messages;
        const QStringList before = entries();
        // The entry reads [SUB] but the box holds SUB, so the name has to be compared without its
        // brackets for Enter to count as no change.
        openRenameBox(QStringLiteral("[SUB]"));
        typeKey(&form(), Qt::Key_Return);
        QVERIFY(!form().ui.RenameEdit->isVisible());
        QCOMPARE(messages.messages, QStringList());
        QCOMPARE(entries(), before);
    }

    // The output tab's lists move the process's current directory; renaming still works in
    // the directory that the Main tab's file list shows.
    void renamesInTheListedDirectoryWhereverTheOutputTabIs()
    {
        // Both directories hold an A.BIN with different contents. A rename that followed the
        // current directory would take the one in elsewhere/, and the last two checks would show
        // it.
        const QString elsewhere = fixture.sandbox().makeDir(QStringLiteral("elsewhere"));
        fixture.sandbox().writeFile(QStringLiteral("elsewhere/A.BIN"), "other");
        form().ui.DirectoryListBox2->setDirectory(elsewhere);
        MessageRecorder messages;
        openRenameBox(QStringLiteral("A.BIN"));
        type(QStringLiteral("C.BIN"));
        typeKey(&form(), Qt::Key_Return);
        QCOMPARE(messages.messages, QStringList());
        QCOMPARE(fixture.sandbox().readFile(QStringLiteral("in/C.BIN")), QByteArray("a"));
        QCOMPARE(fixture.sandbox().readFile(QStringLiteral("elsewhere/A.BIN")), QByteArray("other"));
    }

    void leavingTheBoxRenames()
    {
        openRenameBox(QStringLiteral("A.BIN"));
        type(QStringLiteral("D.BIN"));
        // Loss of focus applies a changed name just as Enter does, unlike in invalidName, where
        // the name had been refused before the box was left.
        form().ui.FDecide->setFocus();
        QTRY_VERIFY(!form().ui.RenameEdit->isVisible());
        QVERIFY(entries().contains(QStringLiteral("D.BIN")));
    }
};

// The class has Q_OBJECT and lives in a .cpp file, so the moc output is included below, after the
// class it needs to see.
QTEST_MAIN(RenamingTest)
#include "renaming_test.moc"

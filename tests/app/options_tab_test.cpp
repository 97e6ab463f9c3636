/*
 * Drives the Options tab of a real form, mostly through its SkipSize box: type() enters text,
 * Enter or leaveTheBox() ends the edit, and then the box's text and history are compared. QtTest
 * runs init() and cleanup() around each test function and each data row, and the rows count on
 * starting from a history that holds 10000 alone. Two other tests walk the Tab order of the page
 * and check the conversion to bytes by calling skipSizeInBytes() directly.
 */
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include "app/skip_size.hpp"
#include "app/tform1.hpp"
#include "jobs/history_boxes.hpp"
#include "form_fixture.hpp"
#include "window_input.hpp"

class OptionsTabTest : public QObject {
    Q_OBJECT

    FormFixture fixture;

    // The box must hold the focus before the keys go in, because leaveTheBox() works by taking
    // that focus away. Clearing first makes the result the typed text alone, not an addition to
    // the 10000 already there.
    void type(const QString& text)
    {
        QComboBox* box = fixture.form().ui.SkipSize;
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        box->setEditText(QString());
        QTest::keyClicks(box, text);
    }

    void leaveTheBox()
    {
        fixture.form().ui.CheckOPTSS->setFocus();
        QTRY_VERIFY(fixture.form().ui.CheckOPTSS->hasFocus());
    }

private slots:
    void init()
    {
        fixture.setUp();
        fixture.form().ui.Page1->setCurrentWidget(fixture.form().ui.Options);
    }

    void cleanup() { fixture.tearDown(); }

    // Histories run from oldest to newest. Enter on an unusable size leaves text and history as
    // they are, while leaving the box puts the oldest entry back, here 10000. A usable size joins
    // the history either way.
    void sizeIsCheckedOnEnterAndOnLeaving_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pressEnter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("history");

        QTest::newRow("not a number, Enter") << "12a" << true << "12a" << QStringList{"10000"};
        QTest::newRow("not a number, leaving") << "12a" << false << "10000" << QStringList{"10000"};
        QTest::newRow("empty, leaving") << "" << false << "10000" << QStringList{"10000"};
        // The size in bytes is 1000 times the number and must fit a signed 32-bit integer: 2147483
        // gives 2147483000, below the limit of 2147483647, while 2147484 would give 2147484000.
        QTest::newRow("largest, Enter")
            << "2147483" << true << "2147483" << QStringList{"10000", "2147483"};
        QTest::newRow("too large, Enter") << "2147484" << true << "2147484" << QStringList{"10000"};
        QTest::newRow("too large, leaving") << "2147484" << false << "10000" << QStringList{"10000"};
        QTest::newRow("new value, Enter") << "500" << true << "500" << QStringList{"10000", "500"};
        QTest::newRow("new value, leaving") << "500" << false << "500" << QStringList{"10000", "500"};
        QTest::newRow("minus sign") << "-5" << true << "-5" << QStringList{"10000", "-5"};
    }

    void sizeIsCheckedOnEnterAndOnLeaving()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pressEnter);
        QFETCH(QString, text);
        QFETCH(QStringList, history);

        type(typed);
        if (pressEnter)
            QTest::keyClick(fixture.form().ui.SkipSize, Qt::Key_Return);
        else
            leaveTheBox();
        QCOMPARE(fixture.form().ui.SkipSize->currentText(), text);
        QCOMPARE(historyOf(fixture.form().ui.SkipSize), history);
    }

    // Leaving the box with an unusable size when the oldest entry is no usable size either
    // (a hand-edited settings file) gives 10000.
    void leavingWithAnUnusableOldestEntryGivesTheDefault()
    {
        // Just the oldest entry is tried as a replacement: abc fails, and the usable 64 after it
        // is passed over.
        setHistory(fixture.form().ui.SkipSize, {QStringLiteral("abc"), QStringLiteral("64")});
        type(QStringLiteral("12a"));
        leaveTheBox();
        QCOMPARE(fixture.form().ui.SkipSize->currentText(), QStringLiteral("10000"));
    }

    // The history goes from 10000 to 10000, 500 and then to 500, 10000: a repeated value moves to
    // the end instead of appearing twice.
    void enterOnAnOlderValueMakesItTheNewest()
    {
        type(QStringLiteral("500"));
        QTest::keyClick(fixture.form().ui.SkipSize, Qt::Key_Return);
        type(QStringLiteral("10000"));
        QTest::keyClick(fixture.form().ui.SkipSize, Qt::Key_Return);
        QCOMPARE(historyOf(fixture.form().ui.SkipSize), (QStringList{"500", "10000"}));
    }

    void anotherWindowTakingTheFocusIsNoExit()
    {
        type(QStringLiteral("12a"));
        // Activating another window takes the keyboard focus as well, but 12a must survive it;
        // treated as leaving the box, it would turn into 10000.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(fixture.form().ui.SkipSize->currentText(), QStringLiteral("12a"));
    }

    // Tab and Shift+Tab move the focus through every control of the tab, the extension list
    // included, and type nothing into it.
    void tabReachesEveryControl()
    {
        TForm1& form = fixture.form();
        const QString lines = QStringLiteral("STR\nXA");
        form.ui.Memo1->setPlainText(lines);
        QList<QWidget*> expected;
        // A control with a focus proxy hands the focus on and is not the focus widget itself, so
        // expecting it here would fail the test.
        for (QWidget* control : form.ui.Options->findChildren<QWidget*>())
            if (control->isVisible() && (control->focusPolicy() & Qt::TabFocus) && !control->focusProxy())
                expected << control;
        QVERIFY(expected.contains(form.ui.Memo1) && expected.contains(form.ui.SkipSize));

        clickAt(form.ui.Memo1->viewport());
        QTRY_COMPARE(QApplication::focusWidget(), form.ui.Memo1);
        QList<QWidget*> reached;
        // The walk starts on Memo1, so step 0 must not count as the return to it. The bound of 60
        // ends a walk that does not come round, which the comparison after the loop then reports.
        for (int step = 0; step < 60 && !(step > 0 && QApplication::focusWidget() == form.ui.Memo1); ++step) {
            reached << QApplication::focusWidget();
            typeKey(&form, Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), form.ui.Memo1);
        for (QWidget* control : expected)
            QVERIFY2(reached.contains(control), qPrintable(control->objectName()));

        // One step back from Memo1 must land on the control the forward walk visited last.
        typeKey(&form, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), reached.last());
        QCOMPARE(form.ui.Memo1->toPlainText(), lines);
    }

    void acceptedSizesInBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("64") << "64" << 64000;
        QTest::newRow("largest") << "2147483" << 2147483000;
        QTest::newRow("negative") << "-2147483" << -2147483000;
    }

    void acceptedSizesInBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QCOMPARE(skipSizeInBytes(text), std::optional<std::int32_t>(bytes));
    }
};

QTEST_MAIN(OptionsTabTest)
#include "options_tab_test.moc"

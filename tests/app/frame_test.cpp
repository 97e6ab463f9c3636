/*
 * Checks what the main window and its companion windows show and how they answer: captions, sizes,
 * help topics, accessible names, text that fits its place, and minimizing. Controls are found by
 * object name, mostly from data tables that Qt Test feeds row by row to the function named like
 * the table without "_data". Help is reached as a user reaches it, by a What's This event, F1 or
 * the help button, and the pop-up or the help window is then looked up among the living widgets.
 * The layout checks measure with the fonts and style in force at run time, so they hold no fixed
 * pixel widths.
 */
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QAction>
#include <QSet>
#include <QTextBrowser>
#include <QTextDocument>

#include "app/rastek_application.hpp"
#include "app/tform1.hpp"
#include "jobs/end_window.hpp"
#include "engine/qt/file_name_error_dialog.hpp"
#include "decode/sha256_digest.hpp"
#include "engine/qt/status_window.hpp"
#include "engine/written_images.hpp"
#include "output/preview_window.hpp"
#include "platform/qt/help_viewer.hpp"
#include "platform/version.hpp"
#include "form_fixture.hpp"
#include "line_breaks.hpp"
#include "output/put_back_dialog.hpp"
#include "window_input.hpp"

namespace {

// Qt's What's This pop-up has a private class, so it can only be recognised by its class name
// among the top-level widgets. Null means that no pop-up is on the screen.
QWidget* whatsThisPopup()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->inherits("QWhatsThat")) return window;
    return nullptr;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and around each row of a
// data-driven one. So every row works on a window of its own, and a tab, focus or switch changed
// by one row is gone in the next.
class FrameTest : public QObject {
    Q_OBJECT

    FormFixture fixture;

private slots:
    void init() { fixture.setUp(); }

    void cleanup() { fixture.tearDown(); }

    void windowFrame()
    {
        QCOMPARE(fixture.form().windowTitle(), QStringLiteral(" Rastek for windows 95"));
        // The window was laid out as 561 by 531 pixels at 120 dpi and is scaled to the display: at
        // 96 dpi, 448.8 and 424.8 round to 449 by 425. Equal minimum and maximum sizes keep the
        // user from resizing it.
        const QSize size(qRound(561 * fixture.form().logicalDpiY() / 120.0), qRound(531 * fixture.form().logicalDpiY() / 120.0));
        QCOMPARE(fixture.form().minimumSize(), size);
        QCOMPARE(fixture.form().maximumSize(), size);
        // The frame offers the "?" button but no minimize button; BitBtn3 inside the window does
        // the minimizing.
        QVERIFY(fixture.form().windowFlags() & Qt::WindowContextHelpButtonHint);
        QVERIFY(!(fixture.form().windowFlags() & Qt::WindowMinimizeButtonHint));
        QStringList tabs;
        for (int index = 0; index < fixture.form().ui.Page1->count(); ++index) tabs << fixture.form().ui.Page1->tabText(index);
        QCOMPARE(tabs, (QStringList{"Main", "OutPutDirectory", "Options", "About"}));
        // Joined with bars, the three labels are checked in one comparison. The version comes from
        // kVersion, so a new version needs no change here.
        QCOMPARE(fixture.form().ui.Label11->text() + u'|' + fixture.form().ui.Label12->text() + u'|' + fixture.form().ui.Label13->text(),
                 QStringLiteral("Rastek for windows 95|Version |") + QString::fromLatin1(rastek::kVersion));
    }

    void helpContextNumbers_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("context");
        // Maps each help number to the controls that carry it; a page and the labels on it may
        // share one, as Options and KbyteLabel share 6. Number 0 lists controls that must have no
        // topic.
        const QList<QPair<int, QStringList>> table = {
            {6, {"Options", "KbyteLabel", "Label25"}},
            {7, {"CheckOPTUCV"}},
            {8, {"CheckOPTUCI", "CheckOPTUCF"}},
            {9, {"CheckOPTSS", "SkipSize"}},
            {10, {"CheckOPTN", "Memo1"}},
            {11, {"SignalPath", "Button6"}},
            {12, {"CheckOPTP"}},
            {13, {"CheckOPTAS"}},
            {14, {"Button5"}},
            {49, {"CheckOPTSEC"}},
            {50, {"CheckOPTPNG"}}, {51, {"CheckOPTUNIQ"}}, {56, {"CheckOPTLENIENT"}},
            {64, {"CheckOPTNOCLUT"}}, {65, {"VramButton"}},
            {57, {"CheckOPTRECORD"}},
            {21, {"FMask"}}, {22, {"DriveComboBox1"}}, {23, {"DirectoryListBox1"}},
            {24, {"FileListBox1"}}, {25, {"FDecide"}}, {26, {"DDecide"}}, {27, {"Button1"}},
            {28, {"Button2"}}, {29, {"Button"}}, {30, {"HomeDir"}}, {31, {"Button4"}},
            {32, {"OutBN"}}, {33, {"CheckOPTESS"}}, {34, {"CheckOPTEBD"}}, {35, {"CheckOPTU"}},
            {36, {"CheckOPTS"}}, {39, {"BitBtn1"}}, {40, {"DriveComboBox2"}},
            {41, {"DirectoryListBox2"}}, {42, {"FileListBox2"}}, {43, {"OutDir"}},
            {44, {"Button3"}}, {45, {"DefOutDir"}}, {46, {"Button8"}}, {47, {"ExeProgram"}},
            {48, {"Button7"}}, {61, {"ThumbnailButton"}},
            {0, {"Main", "Label3", "Label6", "OutPutDirectory", "Label1", "TabSheet3", "BitBtn2",
                 "BitBtn3", "BitBtn4", "RenameEdit"}},
        };
        // Turns the table into one row per control, named after the control, so that a failure
        // names it.
        for (const auto& [context, controls] : table)
            for (const QString& control : controls)
                QTest::newRow(qPrintable(control)) << control << context;
    }

    void helpContextNumbers()
    {
        QFETCH(QString, control);
        QFETCH(int, context);
        const auto* widget = fixture.form().findChild<QWidget*>(control);
        QVERIFY(widget);
        QCOMPARE(rastek::helpContextOf(widget), context);
        // A number alone isn't enough: it must lead to a topic with a heading. 0 stands for no
        // topic, so nothing is looked up for it.
        if (context != 0) QVERIFY(rastek::helpTopic(context).contains(QStringLiteral("<h3>")));
    }

    void whatsThisOnALabelShowsItsPagesTopic()
    {
        fixture.form().ui.Page1->setCurrentWidget(fixture.form().ui.Options);
        // The event is sent straight to the label, without entering What's This mode first.
        // KbyteLabel has number 6, the same as its page.
        QHelpEvent onLabel(QEvent::WhatsThis, QPoint(2, 2), fixture.form().ui.KbyteLabel->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(fixture.form().ui.KbyteLabel, &onLabel);
        QVERIFY(whatsThisPopup());
    }

    void whatsThisWhereNoControlHasANumberShowsNothing()
    {
        // Label3 has number 0 in the table above. sendEvent returns only after the event was
        // handled, so the absence can be checked at once.
        QHelpEvent onLabel(QEvent::WhatsThis, QPoint(2, 2), fixture.form().ui.Label3->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(fixture.form().ui.Label3, &onLabel);
        QVERIFY(!whatsThisPopup());
    }

    void f1ShowsTheFocusedControlsTopic()
    {
        // A widget on a page that isn't current can't take the focus, so the page is changed first
        // and the focus is waited for before F1 is pressed.
        fixture.form().ui.Page1->setCurrentWidget(fixture.form().ui.Options);
        fixture.form().ui.CheckOPTUCF->setFocus();
        QTRY_VERIFY(fixture.form().ui.CheckOPTUCF->hasFocus());
        QTest::keyClick(fixture.form().ui.CheckOPTUCF, Qt::Key_F1);
        QTRY_VERIFY(whatsThisPopup());
    }

    void helpButtonOpensTheContents()
    {
        // BitBtn2 has help number 0 itself; a click on it opens topic 1, the contents, whose
        // heading "目次" is looked for.
        QTest::mouseClick(fixture.form().ui.BitBtn2, Qt::LeftButton);
        const auto* help = fixture.form().findChild<QTextBrowser*>(QStringLiteral("HelpWindow"));
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->source().toString(), QStringLiteral("qrc:/help/topic-1.html"));
        QVERIFY(help->toPlainText().contains(QStringLiteral("目次")));
    }

    // "書き戻し" and its kin are never broken across two lines in help: in the What's This
    // pop-up of any control or command (laid out as Qt lays out its pop-up: the topic's document
    // in the program's font at the width the document picks for itself), nor in the help window
    // at its size, at whatever resolution this test runs.
    void putBackWordsStayWholeInHelp()
    {
        // QTEST_MAIN creates a plain QApplication, which doesn't set the program's font. Line
        // breaks depend on the font, so it is set here, before the other two windows are built and
        // any text is laid out.
        QApplication::setFont(RastekApplication::programFont());
        TForm5 preview;
        PutBackDialog putBack;
        // A set, because several controls can share one topic, which then needs laying out only
        // once.
        QSet<QString> popups;
        for (QWidget* window : std::initializer_list<QWidget*>{&fixture.form(), &preview, &putBack}) {
            for (const QWidget* widget : window->findChildren<QWidget*>()) popups << widget->whatsThis();
            for (const QAction* action : window->findChildren<QAction*>()) popups << action->whatsThis();
        }
        // Widgets and actions without help give an empty text. With that removed, the count below
        // proves that real topics were collected; otherwise the loop could pass with nothing to
        // check.
        popups.remove(QString());
        QVERIFY(popups.size() > 10);
        for (const QString& popup : popups) {
            QTextDocument document;
            document.setDefaultFont(QApplication::font());
            document.setHtml(popup);
            document.adjustSize();
            const QStringList broken = brokenPutBackWords(document);
            QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u' ') + u'\n' + popup.left(80)));
        }
        // Tries the numbers 1 to 99 and skips those without a topic, so a new topic in that range
        // is covered without a change here. One numbered 100 or higher would need a higher limit.
        for (int context = 1; context < 100; ++context) {
            if (rastek::helpTopic(context).isEmpty()) continue;
            rastek::showHelpWindow(context, &fixture.form());
            auto* help = fixture.form().findChild<QTextBrowser*>(QStringLiteral("HelpWindow"));
            // The browser's document is broken into lines at the width of its window, so the
            // window must be on the screen before the breaks are read.
            QVERIFY(QTest::qWaitForWindowExposed(help));
            const QStringList broken = brokenPutBackWords(*help->document());
            QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("topic %1: ").arg(context) + broken.join(u' ')));
        }
    }

    void minimizeButtonMinimizesEveryWindowUntilRestored()
    {
        TForm2 status(&fixture.form());
        status.show();
        QTest::mouseClick(fixture.form().ui.BitBtn2, Qt::LeftButton);
        QTest::mouseClick(fixture.form().ui.BitBtn3, Qt::LeftButton);
        // Only the main window is waited for: the status and help windows must already be
        // minimized by the time it is. After the restore, the help window must likewise be back
        // once the status window is.
        QTRY_VERIFY(fixture.form().isMinimized());
        QVERIFY(status.isMinimized());
        const auto* help = fixture.form().findChild<QTextBrowser*>(QStringLiteral("HelpWindow"));
        QVERIFY(help->isMinimized());

        fixture.form().showNormal();
        QTRY_VERIFY(!status.isMinimized());
        QVERIFY(!help->isMinimized());
    }

    // The picture buttons and the switches whose text is a label beside them have names for
    // assistive tools.
    void accessibleNames_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("new folder") << "BitBtn1" << "Make Directory";
        QTest::newRow("help") << "BitBtn2" << "Help";
        QTest::newRow("minimize") << "BitBtn3" << "Minimize";
        QTest::newRow("trash") << "BitBtn4" << "Delete this Directory";
        // The comparison is exact, so the full-width blank in the middle of this name counts.
        QTest::newRow("same name") << "CheckOPTU" << "同名Fileが存在した場合BaseFile名を変えずに　番号を繰り上げる";
        QTest::newRow("skip first") << "CheckOPTS" << "Skip First Tim Graphic in search File";
    }

    void accessibleNames()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QWidget* widget = fixture.form().findChild<QWidget*>(control);
        QVERIFY(widget);
        // Asks Qt's accessibility interface, as an assistive tool would, rather than the widget's
        // own property, so the name counts wherever it comes from.
        QCOMPARE(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), name);
    }

    // A click on the text beside a switch that has none of its own toggles that switch.
    void clickOnACaptionTogglesItsSwitch_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("box");
        QTest::newRow("same name") << "Label6" << "CheckOPTU";
        QTest::newRow("skip first") << "Label7" << "CheckOPTS";
    }

    void clickOnACaptionTogglesItsSwitch()
    {
        QFETCH(QString, caption);
        QFETCH(QString, box);
        auto* label = fixture.form().findChild<QLabel*>(caption);
        auto* check = fixture.form().findChild<QCheckBox*>(box);
        const bool before = check->isChecked();
        clickAt(label);
        QCOMPARE(check->isChecked(), !before);
        // The second click must undo the first, so both directions are checked whichever state the
        // switch starts in.
        clickAt(label);
        QCOMPARE(check->isChecked(), before);
    }

    // Every push button of every window shows its text clear of its frame and touches no
    // other control, at whatever resolution this test runs.
    void buttonsFitTheirText()
    {
        TForm2 status;
        TForm3 fileNameError;
        TForm4 endWindow;
        TForm5 preview;
        for (QWidget* window : std::initializer_list<QWidget*>{&fixture.form(), &status, &fileNameError,
                                                                &endWindow, &preview}) {
            for (const QPushButton* button : window->findChildren<QPushButton*>()) {
                const QStyle* style = button->style();
                // The least width is the text, the style's button margin and a frame on both
                // sides: a text of 40 pixels with a margin of 6 and a frame of 2 needs 40 + 6 + 4
                // = 50.
                const int needed = button->fontMetrics().horizontalAdvance(button->text()) +
                                   style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                                   2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
                QVERIFY2(button->width() >= needed, qPrintable(button->objectName()));
                // geometry() is relative to the parent, so only children of the same parent can be
                // compared.
                for (const QWidget* other : button->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    // isHidden() and not isVisible(): apart from the main window these windows are
                    // never shown, so isVisible() would be false for all their children and
                    // nothing would be compared.
                    if (other == button || other->isWindow() || other->objectName().isEmpty() || other->isHidden())
                        continue;
                    QVERIFY2(!button->geometry().intersects(other->geometry()),
                             qPrintable(button->objectName() + QStringLiteral(" touches ") + other->objectName()));
                }
            }
        }
    }

    // The status window's counts of up to 10 digits fit their labels, with the found count
    // shown too, and no label runs into another, at whatever resolution this test runs.
    void statusCountsFit_data()
    {
        QTest::addColumn<bool>("unique");
        QTest::newRow("counts written") << false;
        QTest::newRow("with the found count") << true;
    }

    void statusCountsFit()
    {
        QFETCH(bool, unique);
        // The digest and the written images are declared before the status window and so outlive
        // it; the pointer put into the options stays valid as long as the window exists.
        rastek::decode::Sha256Digest digest;
        rastek::WrittenImages written(digest);
        TForm2 status;
        rastek::OutputOptions options;
        if (unique) options.unique = &written;
        status.setOutputOptions(options);
        status.showTotalCount(4294967295);
        // 705032705 copies and 4294967295 images make the found count of 5000000000. Both have at
        // most 10 digits, but the sum is beyond 32 bits: wrapped, it would show as 705032704.
        status.showCopyCount(5000000000 - 4294967295);
        status.showNameCount(4294967295);
        status.showOutputName("WWWWWWWW.TIM");  // names have 8 characters
        // Labels are skipped below when they aren't visible, and none is before the window is
        // shown.
        status.show();
        QVERIFY(QTest::qWaitForWindowExposed(&status));
        QCOMPARE(status.ui.Fdcount->isVisible(), unique);
        if (unique) QCOMPARE(status.ui.Fdcount->text(), QStringLiteral("（見つけた量 5000000000）"));
        const QList<QLabel*> labels = status.findChildren<QLabel*>();
        // Each visible label must hold its whole text, lie inside the window and overlap no
        // visible neighbour.
        for (const QLabel* label : labels) {
            if (!label->isVisible()) continue;
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     qPrintable(label->objectName() + u' ' + label->text()));
            QVERIFY2(status.rect().contains(label->geometry()), qPrintable(label->objectName()));
            for (const QWidget* other : status.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (other != label && other->isVisible())
                    QVERIFY2(!label->geometry().intersects(other->geometry()),
                             qPrintable(label->objectName() + QStringLiteral(" touches ") + other->objectName()));
        }
    }

    void otherWindowsShowWithTheirCaptions()
    {
        TForm2 status;
        TForm3 fileNameError;
        TForm4 endWindow;
        for (QDialog* window : std::initializer_list<QDialog*>{&status, &fileNameError, &endWindow}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }
        QCOMPARE(status.windowTitle(), QStringLiteral("Status"));
        QCOMPARE(fileNameError.windowTitle(), QStringLiteral("File Name Error"));
        QCOMPARE(endWindow.windowTitle(), QStringLiteral("Serch was ended"));
        // A base name of at most 7 characters leaves room for a digit in a name of 8: NEW becomes
        // NEW00001.
        QCOMPARE(fileNameError.ui.Edit1->maxLength(), 7);
        QCOMPARE(status.ui.ProgressBar1->maximum(), 15);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(FrameTest)
#include "frame_test.moc"

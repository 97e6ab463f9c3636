/*
 * Runs searches whose output names are taken or too long, answers the dialog that comes up, and
 * checks which names end up in the output directory. Each test registers its answer for TForm3
 * before the job starts, because the dialog appears while runJob is still at work; runJob adds its
 * own answer for the end window. The sandbox is built anew for each test, with a Save0001.TIM
 * already in out/.
 */
#include <QTest>

#include "engine/qt/file_name_error_dialog.hpp"
#include "job_files.hpp"

// The File Name Error dialog as a job meets it: asked by the engine, answered by the user.
class FileNameErrorTest : public QObject {
    Q_OBJECT

    FormFixture fixture;
    // Filled before the fixture is set up, because the sandbox callback slices it: A.BIN takes the
    // first two images, TEN.BIN all ten.
    QList<QByteArray> images;

    TForm1& form() { return fixture.form(); }
    QString out() { return fixture.sandbox().path(QStringLiteral("out")); }

    // A QCOMPARE that fails in here leaves only this helper, so the calling test still goes on to
    // its own checks.
    void searchA(const QString& baseName)
    {
        form().ui.CheckOPTU->setChecked(false);
        form().ui.OutBN->setEditText(baseName);
        selectEntries(form(), {QStringLiteral("A.BIN")});
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));
    }

private slots:
    void init()
    {
        images.clear();
        for (std::uint32_t seed = 1; seed <= 10; ++seed) images.append(timImage(seed));
        fixture.setUp([this](Sandbox& sandbox) {
            sandbox.writeFile(QStringLiteral("out/Save0001.TIM"), "mine");
            sandbox.writeFile(QStringLiteral("in/A.BIN"), fileHolding(images.mid(0, 2)));
            sandbox.writeFile(QStringLiteral("in/TEN.BIN"), fileHolding(images));
        });
        browseAndOutput(form(), fixture.sandbox().path(QStringLiteral("in")), out());
    }

    void cleanup() { fixture.tearDown(); }

    // OK with an empty box does nothing; a name given starts again at number 1. The existing
    // file stays as it was.
    void nameTaken()
    {
        ModalAnswers answers;
        answers.add("TForm3", [](QWidget& window) {
            auto& dialog = static_cast<TForm3&>(window);
            QCOMPARE(dialog.ui.OldFileName->text(), QStringLiteral("Save0001.TIM"));
            QCOMPARE(dialog.ui.Label1->text(), QStringLiteral("There is a same filename"));
            QTest::mouseClick(dialog.ui.Button1, Qt::LeftButton);
            QVERIFY(dialog.isVisible());
            QTest::keyClicks(dialog.ui.Edit1, QStringLiteral("X/Y"));
            QCOMPARE(dialog.ui.Edit1->text(), QStringLiteral("XY"));
            QTest::mouseClick(dialog.ui.Button1, Qt::LeftButton);
        });
        searchA(QStringLiteral("Save"));
        QCOMPARE(answers.unused(), 0);
        // The stem has eight characters: XY leaves six for the number, so the first is 000001.
        QCOMPARE(timNames(out()), (QStringList{"Save0001.TIM", "XY000001.TIM", "XY000002.TIM"}));
        QCOMPARE(fixture.sandbox().readFile(QStringLiteral("out/Save0001.TIM")), QByteArray("mine"));
    }

    void closedByItsFrameGivesAnEmptyBase()
    {
        ModalAnswers answers;
        answers.add("TForm3", [](QWidget& window) { window.close(); });
        searchA(QStringLiteral("Save"));
        QCOMPARE(answers.unused(), 0);
        // With no base, all eight characters are digits. Names come sorted, so these stand before
        // Save0001.TIM.
        QCOMPARE(timNames(out()), (QStringList{"00000001.TIM", "00000002.TIM", "Save0001.TIM"}));
    }

    void nameTooLong()
    {
        ModalAnswers answers;
        answers.add("TForm3", [](QWidget& window) {
            auto& dialog = static_cast<TForm3&>(window);
            // ABCDEFG leaves room for one digit, so images 1 to 9 fit and the tenth asks; the name
            // shown has given up its G for the second digit.
            QCOMPARE(dialog.ui.OldFileName->text(), QStringLiteral("ABCDEF10.TIM"));
            QCOMPARE(dialog.ui.Label1->text(), QStringLiteral("This filename over 7 letters"));
            QTest::keyClicks(dialog.ui.Edit1, QStringLiteral("Z"));
            QTest::keyClick(dialog.ui.Edit1, Qt::Key_Return);
        });
        form().ui.CheckOPTU->setChecked(true);
        form().ui.OutBN->setEditText(QStringLiteral("ABCDEFG"));
        selectEntries(form(), {QStringLiteral("TEN.BIN")});
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));
        QCOMPARE(answers.unused(), 0);
        // Save0001.TIM from the set-up, nine under ABCDEFG and the tenth as Z0000001.TIM.
        QCOMPARE(timNames(out()).size(), 11);
        QVERIFY(timNames(out()).contains(QStringLiteral("ABCDEFG9.TIM")));
        QVERIFY(timNames(out()).contains(QStringLiteral("Z0000001.TIM")));
    }
};

QTEST_MAIN(FileNameErrorTest)
#include "file_name_error_test.moc"

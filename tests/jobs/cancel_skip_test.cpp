#include <QDir>
#include <QImage>
#include <QTest>
#include <QTimer>

#include "engine/qt/status_window.hpp"
#include "job_files.hpp"
#include "window_input.hpp"

namespace {

// Runs `action` once, the first time the running job lets events through while `ready` holds.
class OnceWhen : public QObject {
public:
    OnceWhen(std::function<bool()> ready, std::function<void()> action)
        : ready_(std::move(ready)), action_(std::move(action))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (!ready_()) return;
            timer_.stop();
            action_();
        });
        timer_.start(0);
    }

private:
    QTimer timer_;
    std::function<bool()> ready_;
    std::function<void()> action_;
};

bool copyingTheFirstImage()
{
    const TForm2* status = statusWindow();
    return status && status->ui.Abcount->text() == u"1";
}

} // namespace

// Cancel and Skip pressed while the engine copies a long image out of a large file: the
// window stays responsive, the partial image is deleted.
class CancelSkipTest : public QObject {
    Q_OBJECT

    FormFixture fixture;
    QByteArray smallImage = timImage(7);

    TForm1& form() { return fixture.form(); }
    QString out() { return fixture.sandbox().path(QStringLiteral("out")); }

private slots:
    void init()
    {
        skipRequest = false;
        fixture.setUp([this](Sandbox& sandbox) {
            sandbox.makeDir(QStringLiteral("out"));
            // An image of 8 MiB at the start of a 5 GiB file of holes: its copy takes several
            // chunks, each a point where the engine lets events through.
            writeSparseFile(sandbox.makeDir(QStringLiteral("in")) + QStringLiteral("/BIG.BIN"),
                            qint64(5) << 30, 0, timImage(1, 2048, 2048));
            sandbox.writeFile(QStringLiteral("in/SMALL.BIN"), fileHolding({smallImage}));
        });
        browseAndOutput(form(), fixture.sandbox().path(QStringLiteral("in")), out());
    }

    void cleanup() { fixture.tearDown(); }

    void cancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << "button";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("close box") << "close";
    }

    void cancel()
    {
        QFETCH(QString, how);
        const QString signal = fixture.sandbox().writeFile(QStringLiteral("end wave.wav"));
        form().ui.SignalPath->setEditText(signal);
        form().ui.CheckOPTESS->setChecked(true);
        MediaCommandRecorder recorder;
        OnceWhen press(copyingTheFirstImage, [how] {
            TForm2* status = statusWindow();
            if (how == u"button") QTest::mouseClick(status->ui.Button1, Qt::LeftButton);
            else if (how == u"esc") QTest::keyClick(status, Qt::Key_Escape);
            else status->close();
        });
        QCOMPARE(runJob(form().ui.Button2).text, QStringLiteral("Search was stopped"));
        QCOMPARE(timNames(out()), QStringList());
        // The engine's signal sounds; the job's own does not.
        QCOMPARE(recorder.commands, (QStringList{"close pf", "open " + signal + " alias pf",
                                                 "play pf from 0 notify  -> TForm1"}));
        QVERIFY(form().isEnabled());
    }

    // Two presses before the engine looks are one skip: the large file is abandoned, the next
    // one is searched. The image deleted no longer counts among those taken out.
    void skipDuringAFile()
    {
        OnceWhen press(copyingTheFirstImage, [] {
            clickAt(statusWindow()->ui.Button2);
            clickAt(statusWindow()->ui.Button2);
        });
        const JobEnd end = runJob(form().ui.Button2);
        QCOMPARE(end.text, QStringLiteral("Search was completed"));
        QCOMPARE(timContents(out()), QList<QByteArray>{smallImage});
        QCOMPARE(end.totalShown, QStringLiteral("1"));
        QVERIFY(!skipRequest);
    }

    // With "PNG も書き出す" too: the image being copied is deleted and gets no PNG file; the next
    // file's image gets both.
    void skipWithPngFiles()
    {
        clickTab(form().ui.Page1, form().ui.Options);
        clickAt(form().ui.CheckOPTPNG, QPoint(8, form().ui.CheckOPTPNG->height() / 2));
        clickTab(form().ui.Page1, form().ui.Main);
        OnceWhen press(copyingTheFirstImage, [] { clickAt(statusWindow()->ui.Button2); });
        const JobEnd end = runJob(form().ui.Button2);
        QCOMPARE(end.text, QStringLiteral("Search was completed"));
        QCOMPARE(QDir(out()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"Save0002.PNG", "Save0002.TIM"}));
        QCOMPARE(timContents(out()), QList<QByteArray>{smallImage});
        QCOMPARE(end.counts, QStringLiteral("1 written / 1 PNG|"));
    }

    // A Skip that no file of an earlier job answered is dropped when the next job starts: that
    // job searches its files.
    void skipLeftByAnEarlierJobIsDropped()
    {
        {
            TForm2 earlier;
            earlier.show();
            QTest::mouseClick(earlier.ui.Button2, Qt::LeftButton);
        }
        QVERIFY(skipRequest);
        selectEntries(form(), {QStringLiteral("SMALL.BIN")});
        QCOMPARE(runJob(form().ui.Button1).text, QStringLiteral("Search was completed"));
        QCOMPARE(timContents(out()), QList<QByteArray>{smallImage});
    }

    // "PNG も書き出す" with images that take longer to encode than to copy, so that the PNG files
    // wait for threads: Cancel, pressed while many of them wait, stops the search, and every image
    // written keeps its PNG file, whole.
    void cancelWhilePngFilesWait()
    {
        QList<QByteArray> images;
        for (std::uint32_t seed = 1; seed <= 150; ++seed) images.append(timImage(seed, 512, 256));
        const QString many = fixture.sandbox().makeDir(QStringLiteral("many"));
        fixture.sandbox().writeFile(QStringLiteral("many/MANY.BIN"), fileHolding(images));
        browseAndOutput(form(), many, out());
        clickTab(form().ui.Page1, form().ui.Options);
        clickAt(form().ui.CheckOPTPNG, QPoint(8, form().ui.CheckOPTPNG->height() / 2));
        QVERIFY(form().ui.CheckOPTPNG->isChecked());
        clickTab(form().ui.Page1, form().ui.Main);
        OnceWhen press([] { return statusWindow() && statusWindow()->ui.Abcount->text().toInt() >= 40; },
                       [] { QTest::mouseClick(statusWindow()->ui.Button1, Qt::LeftButton); });

        const JobEnd end = runJob(form().ui.Button2);
        QCOMPARE(end.text, QStringLiteral("Search was stopped"));
        const QStringList tims = timNames(out());
        // The image counted when Cancel was pressed may be the one deleted.
        QVERIFY2(tims.size() >= 39 && tims.size() < images.size(), qPrintable(QString::number(tims.size())));
        QCOMPARE(end.counts, QStringLiteral("%1 written / %1 PNG|").arg(tims.size()));
        const QList<QByteArray> written = timContents(out());
        for (qsizetype i = 0; i < tims.size(); ++i) {
            QCOMPARE(written[i], images[i]);
            const QString png = QString(tims[i]).replace(QStringLiteral(".TIM"), QStringLiteral(".PNG"));
            QCOMPARE(QImage(out() + u'/' + png).size(), QSize(512, 256));
        }
        QCOMPARE(QDir(out()).entryList(QDir::Files | QDir::Hidden).size(), 2 * tims.size());
    }
};

QTEST_MAIN(CancelSkipTest)
#include "cancel_skip_test.moc"

/*
 * Checks the text commands that drive the end-of-job sounds, from three sides: which commands a
 * finished job sends, what follows a notice that playing has ended, and how a command is split
 * into its parts. The job rows run the form in a sandbox that init() builds anew, while a
 * MediaCommandRecorder collects what is sent. One test leaves the recorder out and plays through
 * Qt Multimedia. The parser rows need nothing but the command text.
 */
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>

#include "job_files.hpp"
#include "platform/qt/media_commands.hpp"

namespace {

class NoticeCounter : public QObject {
public:
    int notices = 0;

protected:
    void customEvent(QEvent* event) override
    {
        // The type is checked because customEvent() can be handed other user-defined events too,
        // and these must not raise the count.
        if (event->type() == rastek::mediaNoticeEvent()) ++notices;
    }
};

} // namespace

// The command strings both signal players send, read through the recording backend.
class SignalPlayersTest : public QObject {
    Q_OBJECT

    FormFixture fixture;

    TForm1& form() { return fixture.form(); }

private slots:
    void init()
    {
        fixture.setUp([](Sandbox& sandbox) {
            sandbox.makeDir(QStringLiteral("out"));
            sandbox.writeFile(QStringLiteral("in/A.BIN"), fileHolding({timImage(1)}));
            sandbox.writeFile(QStringLiteral("signal dir/end 1.wav"), "RIFF");
        });
        browseAndOutput(form(), fixture.sandbox().path(QStringLiteral("in")),
                        fixture.sandbox().path(QStringLiteral("out")));
    }

    void cleanup() { fixture.tearDown(); }

    void endOfAJob_data()
    {
        QTest::addColumn<bool>("useSignal");
        QTest::addColumn<QString>("signalFile");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("commands");

        const QString file = QStringLiteral("signal dir/end 1.wav");
        // The rows are built before init() runs, when the sandbox has no path yet; the $ holds its
        // place until endOfAJob() puts the full path in.
        QTest::newRow("completed") << true << file << false
            << QStringList{"close pfg", "open $ alias pfg", "play pfg from 0 notify  -> TForm1"};
        // A failed job uses the alias pf and a completed one pfg, so the expected list also shows
        // which of the two signals was sent.
        QTest::newRow("failed: the engine's signal alone") << true << file << true
            << QStringList{"close pf", "open $ alias pf", "play pf from 0 notify  -> TForm1"};
        QTest::newRow("Use Signal off, completed") << false << file << false << QStringList{};
        QTest::newRow("Use Signal off, failed") << false << file << true << QStringList{};
        QTest::newRow("no such file") << true << "signal dir/none.wav" << false << QStringList{};
        QTest::newRow("a directory") << true << "signal dir" << true << QStringList{};
    }

    void endOfAJob()
    {
        QFETCH(bool, useSignal);
        QFETCH(QString, signalFile);
        QFETCH(bool, fails);
        QFETCH(QStringList, commands);
        const QString path = fixture.sandbox().path(signalFile);

        form().ui.CheckOPTESS->setChecked(useSignal);
        form().ui.SignalPath->setEditText(path);
        // This directory is not made in the sandbox, and that is what makes the job fail.
        if (fails) form().ui.OutDir->setEditText(fixture.sandbox().path(QStringLiteral("missing")));
        selectEntries(form(), {QStringLiteral("A.BIN")});
        // Created after the boxes are set, so that the list holds just what the job itself sends.
        MediaCommandRecorder recorder;
        MessageRecorder messages;
        runJob(form().ui.Button1);
        QCOMPARE(recorder.commands, commands.replaceInStrings(QStringLiteral("$"), path));
    }

    // The first notice from either device closes both.
    void endOfPlayClosesBothDevices()
    {
        MediaCommandRecorder recorder;
        rastek::postMediaNotice(&form());
        // The notice is posted, not delivered at once, so nothing is closed until the event loop
        // runs; the macro keeps it running while it waits.
        QTRY_COMPARE(recorder.commands, (QStringList{"close pfg", "close pf"}));
    }

    // Through Qt Multimedia itself, on a machine without a sound device.
    void withoutASoundDeviceNothingIsReported()
    {
        if (!QMediaDevices::audioOutputs().isEmpty()) QSKIP("this machine has a sound device");
        NoticeCounter counter;
        rastek::playUnderAlias(QStringLiteral("pfg"), fixture.sandbox().path(QStringLiteral("signal dir/end 1.wav")), &counter);
        // A notice arrives through the event loop, so a count of 0 means something only after the
        // loop has run for a while.
        QTest::qWait(50);
        rastek::sendMediaCommand(QStringLiteral("close pfg"));
        QCOMPARE(counter.notices, 0);
    }

    void commandsTakenApart_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("verb");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("notify");

        using Verb = rastek::MediaCommand::Verb;
        QTest::newRow("open") << "open /s/end.wav alias pf" << int(Verb::Open) << "pf" << "/s/end.wav" << false;
        // The path itself holds the word alias. The command has to be split at the last one:
        // splitting at the first would cut the path down to "/my sounds/an".
        QTest::newRow("open a path with blanks")
            << "open /my sounds/an alias of it.wav alias pfg" << int(Verb::Open) << "pfg"
            << "/my sounds/an alias of it.wav" << false;
        QTest::newRow("play with notice") << "play pfg from 0 notify " << int(Verb::Play) << "pfg" << "" << true;
        QTest::newRow("play") << "play pf from 0" << int(Verb::Play) << "pf" << "" << false;
        QTest::newRow("close") << "close pf" << int(Verb::Close) << "pf" << "" << false;
        // Without an alias the whole command is Unknown, and the path stays empty although the
        // text names one.
        QTest::newRow("open without alias") << "open /s/end.wav" << int(Verb::Unknown) << "" << "" << false;
        QTest::newRow("unknown") << "stop pf" << int(Verb::Unknown) << "" << "" << false;
    }

    void commandsTakenApart()
    {
        QFETCH(QString, command);
        QFETCH(int, verb);
        QFETCH(QString, alias);
        QFETCH(QString, path);
        QFETCH(bool, notify);
        const rastek::MediaCommand parsed = rastek::parseMediaCommand(command);
        QCOMPARE(int(parsed.verb), verb);
        QCOMPARE(parsed.alias, alias);
        QCOMPARE(parsed.path, path);
        QCOMPARE(parsed.notify, notify);
    }
};

QTEST_MAIN(SignalPlayersTest)
#include "signal_players_test.moc"

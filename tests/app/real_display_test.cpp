// The window on a real display (Xvfb, the xcb platform) driven by real input: xdotool moves the
// pointer and presses buttons and keys through the X server, as a user would. The signal sound
// plays through a real PulseAudio server that the test starts with a null sink, and what reaches
// the sink is recorded with parec. Run by run-on-display.sh, which starts the display.
#include <QApplication>
#include <QAudioDevice>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMediaDevices>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QStyleHints>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <cmath>
#include <functional>
#include <csignal>
#include <sys/prctl.h>

#include "app/rastek_application.hpp"
#include "engine/qt/file_name_error_dialog.hpp"
#include "engine/qt/status_window.hpp"
#include "form_fixture.hpp"
#include "jobs/end_window.hpp"
#include "platform/qt/directory_list_box.hpp"
#include "tools/timgen/tim_builder.hpp"
#include "window_input.hpp"

namespace {

// A tool the test needs: in CI its absence fails the test, elsewhere it skips it.
#define REQUIRE_TOOL(name)                                                                    \
    do {                                                                                     \
        if (QStandardPaths::findExecutable(QStringLiteral(name)).isEmpty()) {                \
            if (qEnvironmentVariable("CI") == u"true") QFAIL(name " is not installed");      \
            QSKIP(name " is not installed (scripts/install-deps.sh installs it)");           \
        }                                                                                    \
    } while (false)

// Children end with the test, even when it dies.
void endWithThisProcess(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    endWithThisProcess(process);
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Presses through the X server at `point` of `widget`: `clicks` clicks of `button`, `delay`
// milliseconds apart.
void xClick(QWidget* widget, QPoint point = {-1, -1}, int clicks = 1, int delay = 60, int button = 1)
{
    if (point == QPoint(-1, -1)) point = widget->rect().center();
    const QPoint global = widget->mapToGlobal(point);
    QVERIFY(run(QStringLiteral("xdotool"),
                {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y()),
                 "click", "--repeat", QString::number(clicks), "--delay", QString::number(delay),
                 QString::number(button)}));
    QTest::qWait(150);
}

void xKey(const QString& key)
{
    QVERIFY(run(QStringLiteral("xdotool"), {"key", key}));
    QTest::qWait(60);
}

QByteArray timFile(std::uint32_t seed)
{
    const rastek::timgen::Bytes image = rastek::timgen::makeTim({.mode = 2, .width = 8, .height = 4, .seed = seed});
    return QByteArray(100, '\0') + QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size())) +
           QByteArray(100, '\0');
}

// 0.8 s of a 440 Hz tone, 16-bit mono WAV.
QByteArray toneWave()
{
    constexpr int rate = 44100;
    QByteArray samples;
    for (int i = 0; i < rate * 8 / 10; ++i) {
        const auto value = qint16(std::lround(16000 * std::sin(2 * M_PI * 440 * i / rate)));
        samples.append(reinterpret_cast<const char*>(&value), 2);
    }
    QByteArray wave("RIFF");
    const auto le32 = [](quint32 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    const auto le16 = [](quint16 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    wave += le32(quint32(36 + samples.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
            le32(rate * 2) + le16(2) + le16(16) + "data" + le32(quint32(samples.size())) + samples;
    return wave;
}

// A tone of a quarter of full scale played for 0.8 s is far above this over any recording of a
// few seconds; silence is 0.
constexpr double kHeard = 500;

double rootMeanSquare(const QByteArray& s16)
{
    double sum = 0;
    const qsizetype count = s16.size() / 2;
    for (qsizetype i = 0; i < count; ++i) {
        const double v = qFromLittleEndian<qint16>(s16.constData() + 2 * i);
        sum += v * v;
    }
    return count ? std::sqrt(sum / double(count)) : 0;
}

// A PulseAudio server of the test's own, with one null sink whose monitor can be recorded.
class SoundServer {
public:
    bool start()
    {
        const QString runtime = dir_.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime + QStringLiteral("/pulse"));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        address_ = QStringLiteral("unix:") + runtime + QStringLiteral("/pulse/native");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime + QStringLiteral("/pulse"));
        environment.insert(QStringLiteral("HOME"), dir_.path());
        daemon_.setProcessEnvironment(environment);
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithThisProcess(daemon_);
        daemon_.start(QStringLiteral("pulseaudio"),
                      {"--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                       "--disable-shm=yes", "--log-target=stderr", "--log-level=error",
                       "-L", "module-native-protocol-unix auth-anonymous=1",
                       "-L", "module-null-sink sink_name=rastek_null"});
        qputenv("PULSE_SERVER", address_.toUtf8());
        // Its clients (the recorder, the program) keep their own runtime files beside it rather
        // than in a new folder of /tmp each.
        qputenv("PULSE_RUNTIME_PATH", (runtime + QStringLiteral("/pulse")).toUtf8());
        for (int tries = 0; tries < 100; ++tries) {
            if (run(QStringLiteral("pactl"), {"info"})) return true;
            QTest::qWait(100);
        }
        return false;
    }

    ~SoundServer()
    {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    const QString& address() const { return address_; }

private:
    QTemporaryDir dir_;
    QString address_;
    QProcess daemon_;
};

// What reaches the null sink while it lives, as 16-bit mono samples.
class SinkRecording {
public:
    SinkRecording()
    {
        endWithThisProcess(parec_);
        parec_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        parec_.start(QStringLiteral("parec"), {"-d", "rastek_null.monitor", "--raw", "--format=s16le",
                                               "--channels=1", "--rate=44100"});
        parec_.waitForStarted();
    }
    ~SinkRecording() { stop(); }

    // What has been recorded so far.
    QByteArray samples()
    {
        samples_ += parec_.readAllStandardOutput();
        return samples_;
    }

    QByteArray stop()
    {
        if (parec_.state() != QProcess::NotRunning) {
            parec_.terminate();
            parec_.waitForFinished(5000);
        }
        return samples();
    }

private:
    QProcess parec_;
    QByteArray samples_;
};

} // namespace

class RealDisplayTest : public QObject {
    Q_OBJECT

    FormFixture fixture;

    TForm1& form() { return fixture.form(); }
    void showTab(QWidget* page)
    {
        QTabBar* tabs = form().ui.Page1->tabBar();
        xClick(tabs, tabs->tabRect(form().ui.Page1->indexOf(page)).center());
        QTRY_COMPARE(form().ui.Page1->currentWidget(), page);
    }
    // Clicks the start button and, once `ready` holds or 10 s have passed, OK in the end
    // window; returns the end window's text.
    QString search(QPushButton* button, const std::function<bool()>& ready = [] { return true; })
    {
        QString text;
        QTimer poll;
        poll.setInterval(50);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* end = qobject_cast<TForm4*>(QApplication::activeModalWidget());
            if (!end || !end->isVisible() || !text.isEmpty()) return;
            text = end->ui.Label1->text();
            (void)QTest::qWaitFor(ready, 10000);
            xClick(end->ui.Button1);
        });
        poll.start();
        xClick(button);
        if (!QTest::qWaitFor([&] { return !text.isEmpty() && form().isEnabled(); }, 20000))
            return QStringLiteral("(the search did not end)");
        return text;
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb") {
            if (qEnvironmentVariable("CI") == u"true") QFAIL("no X display (run-on-display.sh starts one)");
            QSKIP("runs on a real X display: tests/app/run-on-display.sh");
        }
    }

    void init()
    {
        fixture.setUp([](Sandbox& sandbox) {
            for (const char* dir : {"out/aa", "out/bb/inner", "out/cc", "in/SUB"}) sandbox.makeDir(QString::fromLatin1(dir));
            sandbox.writeFile(QStringLiteral("in/A.BIN"), timFile(1));
            sandbox.writeFile(QStringLiteral("in/SUB/B.BIN"), timFile(2));
            sandbox.writeFile(QStringLiteral("out/bb/OUT.BIN"), timFile(3));
        });
        QVERIFY(QTest::qWaitForWindowExposed(&form()));
        form().ui.DirectoryListBox1->setDirectory(fixture.sandbox().path(QStringLiteral("in")));
        form().ui.DirectoryListBox2->setDirectory(fixture.sandbox().path(QStringLiteral("out")));
        form().ui.OutDir->setEditText(fixture.sandbox().path(QStringLiteral("out")));
    }

    void cleanup() { fixture.tearDown(); }

    // The second and third subdirectory of the output tab's list, by quick and slow
    // double-clicks: "Out Put Directory" and the list both end in that directory.
    void outputDirectoryByDoubleClick_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("delay");
        QTest::newRow("second") << "bb" << 60;
        QTest::newRow("third") << "cc" << 60;
        QTest::newRow("second, slowly") << "bb" << 300;
        QTest::newRow("third, slowly") << "cc" << 300;
    }

    void outputDirectoryByDoubleClick()
    {
        QFETCH(QString, entry);
        QFETCH(int, delay);
        REQUIRE_TOOL("xdotool");
        showTab(form().ui.OutPutDirectory);
        auto* list = form().ui.DirectoryListBox2;
        xClick(list->viewport(), entryPoint(*list, entry), 2, delay);
        const QString chosen = fixture.sandbox().path("out/" + entry);
        QTRY_COMPARE(list->directory(), chosen);
        QCOMPARE(form().ui.OutDir->currentText(), chosen);
        QCOMPARE(form().ui.FileListBox2->directory(), chosen);
    }

    // After the output directory was chosen by double-click, "Ｄｉｒ 内全検索" extracts the images
    // of the Main tab's directory, byte for byte, into it.
    void directorySearchAfterChoosingTheOutput()
    {
        REQUIRE_TOOL("xdotool");
        showTab(form().ui.OutPutDirectory);
        auto* list = form().ui.DirectoryListBox2;
        xClick(list->viewport(), entryPoint(*list, QStringLiteral("bb")), 2);
        QTRY_COMPARE(form().ui.OutDir->currentText(), fixture.sandbox().path(QStringLiteral("out/bb")));
        showTab(form().ui.Main);
        QCOMPARE(search(form().ui.Button2), QStringLiteral("Search was completed"));
        const QByteArray image = timFile(1).mid(100, timFile(1).size() - 200);
        QCOMPARE(fixture.sandbox().readFile(QStringLiteral("out/bb/Save0001.TIM")), image);
        QVERIFY(!QFile::exists(fixture.sandbox().path(QStringLiteral("out/bb/Save0002.TIM"))));
    }

    // Tab through the Options tab reaches every control and types nothing into the list.
    void tabThroughTheOptions()
    {
        REQUIRE_TOOL("xdotool");
        showTab(form().ui.Options);
        const QString lines = form().ui.Memo1->toPlainText();
        xClick(form().ui.Memo1->viewport());
        QTRY_COMPARE(QApplication::focusWidget(), form().ui.Memo1);
        QSet<QWidget*> reached;
        for (int step = 0; step < 40; ++step) {
            xKey(QStringLiteral("Tab"));
            reached << QApplication::focusWidget();
        }
        for (QWidget* control : form().ui.Options->findChildren<QWidget*>())
            if (control->isVisible() && (control->focusPolicy() & Qt::TabFocus) && !control->focusProxy())
                QVERIFY2(reached.contains(control), qPrintable(control->objectName()));
        QCOMPARE(form().ui.Memo1->toPlainText(), lines);
    }

    // Enter and the keypad's Enter press the focused button of the main window, a picture
    // button too; in a dialog the focused button answers, and where the focus is on no button
    // the dialog's default button still takes Enter.
    void enterPressesTheFocusedButton()
    {
        REQUIRE_TOOL("xdotool");
        showTab(form().ui.Main);
        for (const char* key : {"Return", "KP_Enter"}) {
            form().ui.HomeDir->setEditText(QStringLiteral("/"));
            form().ui.Button4->setFocus();
            QTRY_VERIFY(form().ui.Button4->hasFocus());
            xKey(QString::fromLatin1(key));
            QTRY_COMPARE(form().ui.HomeDir->currentText(), fixture.sandbox().path(QStringLiteral("in")));
        }

        showTab(form().ui.OutPutDirectory);
        form().ui.DirectoryListBox2->setDirectory(fixture.sandbox().path(QStringLiteral("out/aa")));
        form().ui.BitBtn4->setFocus();
        QTRY_VERIFY(form().ui.BitBtn4->hasFocus());
        QString answered;
        QTimer::singleShot(500, this, [&] {
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!question) return;
            xKey(QStringLiteral("Tab"));
            auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            answered = focused ? focused->text() : QStringLiteral("(no button)");
            xKey(QStringLiteral("Return"));
        });
        xKey(QStringLiteral("Return"));
        QTRY_VERIFY(!answered.isEmpty());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(QFileInfo::exists(fixture.sandbox().path(QStringLiteral("out/aa"))), answered == u"&No");

        showTab(form().ui.Main);
        fixture.sandbox().writeFile(QStringLiteral("out/Save0001.TIM"));
        form().ui.CheckOPTU->setChecked(false);
        QTimer::singleShot(800, this, [&] {
            auto* dialog = qobject_cast<TForm3*>(QApplication::activeModalWidget());
            if (!dialog) return;
            dialog->ui.Edit1->setFocus();
            dialog->ui.Edit1->setText(QStringLiteral("NEW"));
            xKey(QStringLiteral("KP_Enter"));
        });
        QCOMPARE(search(form().ui.Button2), QStringLiteral("Search was completed"));
        QVERIFY(QFile::exists(fixture.sandbox().path(QStringLiteral("out/NEW00001.TIM"))));
    }

    // The help window closes from the keyboard.
    void helpWindowClosesByKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Esc") << "Escape";
        QTest::newRow("Ctrl+W") << "ctrl+w";
    }

    void helpWindowClosesByKey()
    {
        QFETCH(QString, key);
        REQUIRE_TOOL("xdotool");
        xClick(form().ui.BitBtn2);
        auto* help = form().findChild<QWidget*>(QStringLiteral("HelpWindow"));
        QVERIFY(help);
        QTRY_VERIFY(help->isVisible() && help->isActiveWindow());
        xKey(key);
        QTRY_VERIFY(!help->isVisible());
    }

    // A double-click on a subdirectory of the output tab's file list enters it, also when a
    // file that is listed before it comes between its two clicks.
    void doubleClickWhileTheDirectoryChanges()
    {
        REQUIRE_TOOL("xdotool");
        QStyleHints* hints = QGuiApplication::styleHints();
        const int interval = hints->mouseDoubleClickInterval();
        const auto restore = qScopeGuard([&] { hints->setMouseDoubleClickInterval(interval); });
        hints->setMouseDoubleClickInterval(1500);
        showTab(form().ui.OutPutDirectory);
        auto* list = form().ui.FileListBox2;
        const QPoint bb = entryPoint(*list, QStringLiteral("[bb]"));
        xClick(list->viewport(), bb);
        fixture.sandbox().writeFile(QStringLiteral("out/0000.TIM"));
        QTest::qWait(500);
        QVERIFY(run(QStringLiteral("xdotool"), {"click", "1"}));  // where the pointer is
        QTRY_COMPARE(form().ui.DirectoryListBox2->directory(), fixture.sandbox().path(QStringLiteral("out/bb")));
    }

    // The output tab's directory list opens whatever entry the highlight moves to, by a press
    // dragged to another entry or by the middle button; the right button then goes up from
    // there. Two quick right presses on an entry's icon are two toggles.
    void outputListsByEveryButton()
    {
        REQUIRE_TOOL("xdotool");
        showTab(form().ui.OutPutDirectory);
        auto* list = form().ui.DirectoryListBox2;
        const QPoint from = list->viewport()->mapToGlobal(entryPoint(*list, QStringLiteral("aa")));
        const QPoint to = list->viewport()->mapToGlobal(entryPoint(*list, QStringLiteral("cc")));
        QVERIFY(run(QStringLiteral("xdotool"),
                    {"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "1",
                     "mousemove", "--sync", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"}));
        QTRY_COMPARE(list->directory(), fixture.sandbox().path(QStringLiteral("out/cc")));
        xClick(list->viewport(), entryPoint(*list, QStringLiteral("cc")), 1, 60, 3);
        QTRY_COMPARE(list->directory(), fixture.sandbox().path(QStringLiteral("out")));

        xClick(list->viewport(), entryPoint(*list, QStringLiteral("bb")), 1, 60, 2);
        QTRY_COMPARE(list->directory(), fixture.sandbox().path(QStringLiteral("out/bb")));
        auto* files = form().ui.FileListBox2;
        QTRY_VERIFY(!files->findItems(QStringLiteral("[inner]"), Qt::MatchExactly).isEmpty());
        const QPoint icon(8, entryPoint(*files, QStringLiteral("[inner]")).y());
        xClick(files->viewport(), icon, 2, 60, 3);
        QTest::qWait(300);
        QVERIFY(!files->findItems(QStringLiteral("[inner]"), Qt::MatchExactly).front()->isSelected());
        QCOMPARE(list->directory(), fixture.sandbox().path(QStringLiteral("out/bb")));
        QVERIFY(!form().findChild<QWidget*>(QStringLiteral("TForm5")));
    }

    // The title the display shows is the window's own.
    void titlesAsDefined()
    {
        REQUIRE_TOOL("xdotool");
        showTab(form().ui.Options);
        QString title;
        QTimer::singleShot(800, this, [&] {
            QProcess name;
            name.start(QStringLiteral("xdotool"),
                       {"search", "--onlyvisible", "--name", "^Signal Wav", "getwindowname", "%@"});
            name.waitForFinished(5000);
            title = QString::fromUtf8(name.readAllStandardOutput()).trimmed();
            if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
        });
        xClick(form().ui.Button6);
        QTRY_VERIFY(!title.isEmpty());
        QCOMPARE(title, QStringLiteral("Signal Wav"));
    }

    // With "Use Signal" on, the end of a search is heard on the sound server; where playing
    // can't work (GStreamer's plugins hidden, no server) the search still ends as it would.
    void signalIsHeard()
    {
        REQUIRE_TOOL("xdotool");
        REQUIRE_TOOL("pulseaudio");
        REQUIRE_TOOL("parec");
        REQUIRE_TOOL("pactl");
        SoundServer server;
        QVERIFY2(server.start(), "the PulseAudio server did not start");
        QTRY_VERIFY(!QMediaDevices::audioOutputs().isEmpty());
        const QString wave = fixture.sandbox().writeFile(QStringLiteral("signal/end.wav"), toneWave());
        form().ui.SignalPath->setEditText(wave);
        form().ui.CheckOPTESS->setChecked(true);

        SinkRecording recording;
        QTRY_VERIFY2(!recording.samples().isEmpty(), "parec records nothing");
        const auto heard = [&] { return rootMeanSquare(recording.samples()) > kHeard; };
        QCOMPARE(search(form().ui.Button2, heard), QStringLiteral("Search was completed"));
        const double level = rootMeanSquare(recording.stop());
        qInfo("the sink heard the signal at an RMS level of %.0f of 32767", level);
        QVERIFY2(level > kHeard, qPrintable(QStringLiteral("the sink heard a level of %1").arg(level)));

        const QString registry = fixture.sandbox().path(QStringLiteral("fresh-registry.bin"));
        const QList<QPair<QString, QString>> withoutPlugins = {
            {"GST_PLUGIN_SYSTEM_PATH_1_0", ""}, {"GST_PLUGIN_PATH_1_0", ""}, {"GST_REGISTRY_1_0", registry}};
        QCOMPARE(searchInAnotherProcess(withoutPlugins), 0);
        QCOMPARE(searchInAnotherProcess({{"PULSE_SERVER", "unix:/nonexistent/native"}}), 0);
    }

    // Run by signalIsHeard in a process of its own, with playing made impossible.
    void searchWithSignalWherePlayingCantWork()
    {
        if (!qEnvironmentVariableIsSet("RASTEK_SIGNAL_CHILD")) QSKIP("run by signalIsHeard");
        const QString wave = fixture.sandbox().writeFile(QStringLiteral("signal/end.wav"), toneWave());
        form().ui.SignalPath->setEditText(wave);
        form().ui.CheckOPTESS->setChecked(true);
        QCOMPARE(search(form().ui.Button2), QStringLiteral("Search was completed"));
        QVERIFY(QFile::exists(fixture.sandbox().path(QStringLiteral("out/Save0001.TIM"))));
    }

private:
    int searchInAnotherProcess(const QList<QPair<QString, QString>>& settings)
    {
        QProcess child;
        endWithThisProcess(child);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("RASTEK_SIGNAL_CHILD"), QStringLiteral("1"));
        for (const auto& [name, value] : settings) environment.insert(name, value);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"searchWithSignalWherePlayingCantWork"});
        if (!child.waitForFinished(60000)) return -1;
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 128 + SIGSEGV;
    }
};

int main(int argc, char** argv)
{
    RastekApplication application(argc, argv);
    RealDisplayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "real_display_test.moc"

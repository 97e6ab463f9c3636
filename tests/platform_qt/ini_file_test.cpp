/*
 * Checks that rastek::IniFile gives back what it wrote, copes with damaged or foreign files, and
 * leaves the file on disk alone when a save fails. The tests put bytes there through the sandbox
 * or IniFile::save(), then mostly read them with loaded(), a new object, so that the values
 * compared come from the file and not from the writer's memory. The failed-save tests block the
 * directory, the rename or the file itself, and compare the old bytes afterwards.
 */
#include <QDir>
#include <QFile>
#include <cerrno>
#include <QStringEncoder>
#include <QTest>
#include <unistd.h>

#include "platform/qt/ini_file.hpp"
#include "sandbox.hpp"

using rastek::IniFile;

class IniFileTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> sandbox;

    QString iniPath() const { return sandbox->path(QStringLiteral("start/Rastek95.ini")); }

    std::unique_ptr<IniFile> loaded() const
    {
        auto file = std::make_unique<IniFile>(iniPath());
        file->load();
        return file;
    }

    // The save fails with the window's message, and the previous file is the only one there.
    void checkSaveFailsAndKeeps(const IniFile& file, rastek::ReplaceSteps& steps,
                                const QByteArray& previous) const
    {
        // QFAIL and QCOMPARE return from this helper only, not from the test that called it, so
        // callers make it their last statement.
        try {
            file.save(steps);
            QFAIL("the save reported success");
        } catch (const rastek::IniWriteError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), iniPath() + QStringLiteral(" に書き込めません"));
        }
        QCOMPARE(sandbox->readFile(QStringLiteral("start/Rastek95.ini")), previous);
        QCOMPARE(QDir(sandbox->startDir()).entryList(QDir::Files), QStringList{"Rastek95.ini"});
    }

private slots:
    // Qt Test calls this before each test function, and before each row where there are data rows,
    // so each run starts without an ini file.
    void init() { sandbox = std::make_unique<Sandbox>(); }
    // The old sandbox must go before init() builds the next one. If both lived at once, the new
    // one would remember the old one's directory and variables as the state to put back.
    void cleanup() { sandbox.reset(); }

    void valuesComeBackAsWritten_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString();
        QTest::newRow("one blank") << QStringLiteral(" ");
        QTest::newRow("blanks at both ends") << QStringLiteral("  a b  ");
        QTest::newRow("equals sign") << QStringLiteral("a=b");
        QTest::newRow("comment characters") << QStringLiteral(";x #y");
        QTest::newRow("japanese path") << QStringLiteral("/home/ユーザー/画像 フォルダ");
        QTest::newRow("sentinel text") << QStringLiteral("Error");
        // A reader that strips one pair of surrounding quotes would turn "x" into x, so the rows
        // with quotes show that the writer and the reader agree on them.
        QTest::newRow("double quotes around") << QStringLiteral("\"x\"");
        QTest::newRow("two double quotes") << QStringLiteral("\"\"");
        QTest::newRow("one double quote") << QStringLiteral("\"");
        QTest::newRow("quote at the start only") << QStringLiteral("\"x");
        QTest::newRow("quotes and blanks") << QStringLiteral(" \"x\" ");
        QTest::newRow("tab at the end") << QStringLiteral("x\t");
        QTest::newRow("zero width no-break space first") << QStringLiteral("\uFEFFx");
    }

    void valuesComeBackAsWritten()
    {
        QFETCH(QString, value);
        IniFile file(iniPath());
        file.writeString(QStringLiteral("Skip TIM Size"), QStringLiteral("0"), value);
        file.save();
        // The default "missing" is the value of no row, so a key lost in the save can't pass for
        // one that came back.
        QCOMPARE(loaded()->readString(QStringLiteral("Skip TIM Size"), QStringLiteral("0"),
                                      QStringLiteral("missing")),
                 value);
    }

    // A line break would end the value and start lines of its own; what follows it is dropped.
    void valuesEndAtALineBreakOrNul_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("line feed") << QStringLiteral("/a\n[Options]\nOPTU=0");
        QTest::newRow("carriage return") << QStringLiteral("/a\r[Options]\rOPTU=0");
        // The length is given because a conversion without it would stop at the NUL: 2 characters
        // before it, the NUL, and 9 for "[Options]" make 12.
        QTest::newRow("nul") << QString::fromUtf16(u"/a\0[Options]", 12);
    }

    void valuesEndAtALineBreakOrNul()
    {
        QFETCH(QString, value);
        IniFile file(iniPath());
        // If the line breaks in `value` reached the file, it would hold a second [Options] section
        // with OPTU=0. The 1 stored here, different from that 0 and from the default -1, tells an
        // intact key from an overridden or a lost one.
        file.writeInteger(QStringLiteral("Options"), QStringLiteral("OPTU"), 1);
        file.writeString(QStringLiteral("HomeDir"), QStringLiteral("1"), value);
        file.save();
        const auto reloaded = loaded();
        QCOMPARE(reloaded->readString(QStringLiteral("HomeDir"), QStringLiteral("1"), {}),
                 QStringLiteral("/a"));
        QCOMPARE(reloaded->readInteger(QStringLiteral("Options"), QStringLiteral("OPTU"), -1), 1);
    }

    void sectionsAndKeysMatchWithoutRegardToCase()
    {
        sandbox->writeFile(QStringLiteral("start/Rastek95.ini"), "[OPTIONS]\nOptu=0\n");
        QCOMPARE(loaded()->readInteger(QStringLiteral("Options"), QStringLiteral("OPTU"), 1), 0);
    }

    void readInteger_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("expected");
        QTest::newRow("one") << QByteArray("K=1") << 1;
        QTest::newRow("zero") << QByteArray("K=0") << 0;
        QTest::newRow("two") << QByteArray("K=2") << 2;
        QTest::newRow("negative") << QByteArray("K=-3") << -3;
        QTest::newRow("blanks around") << QByteArray("K= 7 ") << 7;
        QTest::newRow("letters") << QByteArray("K=abc") << 42;
        // A number followed by other text counts as no number: the default 42 comes back, not 12.
        QTest::newRow("digits then letters") << QByteArray("K=12a") << 42;
        QTest::newRow("empty") << QByteArray("K=") << 42;
        QTest::newRow("missing") << QByteArray("Other=1") << 42;
    }

    void readInteger()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, expected);
        sandbox->writeFile(QStringLiteral("start/Rastek95.ini"), "[S]\n" + line + "\n");
        QCOMPARE(loaded()->readInteger(QStringLiteral("S"), QStringLiteral("K"), 42), expected);
    }

    void shiftJisFileFromWindowsIsRead()
    {
        QStringEncoder shiftJis("Shift_JIS");
        // In Shift_JIS the kanji take two bytes each and the half-width katakana one, so both
        // forms are read. Neither value is valid UTF-8, and the CRLF line ends must not leave a
        // carriage return in them.
        const QByteArray bytes = "[OutFilesNames]\r\n0=" + QByteArray(shiftJis.encode(u"画像")) +
                                 "\r\n1=" + QByteArray(shiftJis.encode(u"ｴﾗｰ")) + "\r\n";
        sandbox->writeFile(QStringLiteral("start/Rastek95.ini"), bytes);
        const auto file = loaded();
        QCOMPARE(file->readString(QStringLiteral("OutFilesNames"), QStringLiteral("0"), {}),
                 QStringLiteral("画像"));
        QCOMPARE(file->readString(QStringLiteral("OutFilesNames"), QStringLiteral("1"), {}),
                 QStringLiteral("ｴﾗｰ"));
    }

    void unusableFilesReadAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QByteArray binary;
        // 7919 is odd, so each run of 256 steps yields every byte value once, and 4096 steps make
        // 16 such runs: NULs, line breaks, brackets and equals signs are all among them, in the
        // same order each time.
        for (int i = 0; i < 4096; ++i) binary.append(char((i * 7919) % 256));
        QTest::newRow("binary") << binary;
        QTest::newRow("lines without equals sign") << QByteArray("junk\n[S]\nno equals sign\n");
    }

    void unusableFilesReadAsEmpty()
    {
        QFETCH(QByteArray, bytes);
        sandbox->writeFile(QStringLiteral("start/Rastek95.ini"), bytes);
        QCOMPARE(loaded()->readString(QStringLiteral("S"), QStringLiteral("0"), QStringLiteral("d")),
                 QStringLiteral("d"));
    }

    void enormousFileReadsAsEmpty()
    {
        QFile file(sandbox->writeFile(QStringLiteral("start/Rastek95.ini"), "[S]\n0=x\n"));
        // Growing the file pads it with zero bytes to one byte over the limit. Its start is still
        // a valid section with 0=x, so a reader that took in just the beginning would return "x"
        // instead of the default "d".
        QVERIFY(file.resize(IniFile::kMaxFileSize + 1));
        QCOMPARE(loaded()->readString(QStringLiteral("S"), QStringLiteral("0"), QStringLiteral("d")),
                 QStringLiteral("d"));
    }

    // Keys around lines edited by hand are read, and read the same after a save.
    void keysAroundBadLinesAreRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("junk and a line without equals sign")
            << QByteArray("junk\n[S]\nno equals\n0=a\n1=b\n[T]\n0=c\n");
        // A broken section line opens no section and does not close the current one: 1=b after
        // "[Broken" still belongs to S.
        QTest::newRow("section line without closing bracket")
            << QByteArray("[S]\n0=a\n[Broken\n1=b\n[T]\n0=c\n");
        QTest::newRow("section line without a name")
            << QByteArray("[S]\n0=a\n# note\n[ ]\n1=b\n[T]\n0=c\n");
        // A lone carriage return ends a line too, so "[Broken" and "]" are two bad lines. Taken as
        // one, they would open a section of their own and 1=b would be lost from S.
        QTest::newRow("bracket on the next line") << QByteArray("[S]\n0=a\n[Broken\r]\n1=b\n[T]\n0=c\n");
    }

    void keysAroundBadLinesAreRead()
    {
        QFETCH(QByteArray, bytes);
        sandbox->writeFile(QStringLiteral("start/Rastek95.ini"), bytes);
        // The first pass reads the bytes as edited by hand and saves them; the second reads what
        // that save wrote.
        for (int pass = 0; pass < 2; ++pass) {
            const auto file = loaded();
            QCOMPARE(file->readString(QStringLiteral("S"), QStringLiteral("0"), {}), QStringLiteral("a"));
            QCOMPARE(file->readString(QStringLiteral("S"), QStringLiteral("1"), {}), QStringLiteral("b"));
            QCOMPARE(file->readString(QStringLiteral("T"), QStringLiteral("0"), {}), QStringLiteral("c"));
            file->save();
        }
    }

    void failedSaveLeavesThePreviousFile()
    {
        const QByteArray previous = "[S]\n0=old\n";
        sandbox->writeFile(QStringLiteral("start/Rastek95.ini"), previous);
        const auto file = loaded();
        file->writeString(QStringLiteral("S"), QStringLiteral("0"), QStringLiteral("new"));
        // The ini file has to be written before this point. The guard is destroyed on leaving the
        // function, also through QSKIP, and so before cleanup() deletes the directory.
        ReadOnlyDirectory readOnly(sandbox->startDir());
        if (!readOnly.active()) QSKIP("this file system cannot make a directory read-only");
        checkSaveFailsAndKeeps(*file, rastek::systemReplaceSteps(), previous);
    }

    // Every step of the replacement failing is covered by the platform tests; here one of them
    // shows that the failure reaches the window's message with the file left alone.
    void failedReplacementStepIsReportedAndChangesNothing()
    {
        // Only the rename is replaced, with the result and errno of a failing POSIX call. The
        // directory stays writable, so the failure comes from this step.
        struct FailingRename : rastek::ReplaceSteps {
            int rename(const char*, const char*) override
            {
                errno = EIO;
                return -1;
            }
        } steps;
        const QByteArray previous = "[S]\n0=old\n";
        sandbox->writeFile(QStringLiteral("start/Rastek95.ini"), previous);
        const auto file = loaded();
        file->writeString(QStringLiteral("S"), QStringLiteral("0"), QStringLiteral("new"));
        checkSaveFailsAndKeeps(*file, steps, previous);
    }

    void readOnlySettingsFileIsNotReplaced()
    {
        if (::geteuid() == 0) QSKIP("root may write every file");
        const QString path = sandbox->writeFile(QStringLiteral("start/Rastek95.ini"), "[S]\n0=old\n");
        // Renaming over a file takes write permission on its directory, not on the file, so the
        // rename alone would not stop a save here: the file's own permission has to count. Root is
        // skipped above because permission bits do not hold it back.
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        const auto file = loaded();
        file->writeString(QStringLiteral("S"), QStringLiteral("0"), QStringLiteral("new"));
        QVERIFY_THROWS_EXCEPTION(rastek::IniWriteError, file->save());
        QCOMPARE(sandbox->readFile(QStringLiteral("start/Rastek95.ini")), QByteArray("[S]\n0=old\n"));
    }
};

QTEST_GUILESS_MAIN(IniFileTest)
#include "ini_file_test.moc"

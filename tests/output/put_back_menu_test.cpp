#include <QCheckBox>
#include <QDateTime>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>

#include "decode/tim_decoder.hpp"
#include "decode/tim_png.hpp"
#include "form_fixture.hpp"
#include "line_breaks.hpp"
#include "output/preview_window.hpp"
#include "platform/qt/file_list_box.hpp"
#include "putback/put_back.hpp"
#include "tools/ecmgen/ecm_encoder.hpp"
#include "tools/timgen/tim_builder.hpp"
#include "window_input.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A 16-bit image, an 8-bit one and a 4-bit one between filler.
QByteArray gameFile()
{
    using rastek::timgen::makeTim;
    rastek::timgen::Bytes file = rastek::timgen::quietFiller(20 * 1024, 30);
    rastek::timgen::place(file, 100, makeTim({2, 40, 30, 1, true, 31}));
    rastek::timgen::place(file, 4000, makeTim({9, 64, 40, 1, true, 32}));
    rastek::timgen::place(file, 12000, makeTim({8, 32, 16, 2, true, 33}));
    return QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
}

// What the put-back window showed when it was answered.
struct Shown {
    QString heading;
    QStringList rows;  // "image | source | change"
    QString notes;
    bool confirmable = false;
};

// A text as it reads: without the word joiners that keep its words on one line.
QString asRead(QString text)
{
    return text.remove(QChar(0x2060));
}

Shown shownIn(QWidget& window)
{
    Shown shown;
    shown.heading = asRead(window.findChild<QLabel*>(QStringLiteral("Heading"))->text());
    const auto* images = window.findChild<QTreeWidget*>(QStringLiteral("Images"));
    for (int row = 0; row < images->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = images->topLevelItem(row);
        shown.rows << item->text(0) + " | " + item->text(1) + " | " + item->text(2);
    }
    shown.notes = asRead(window.findChild<QPlainTextEdit*>(QStringLiteral("Notes"))->toPlainText());
    const auto* confirm = window.findChild<QPushButton*>(QStringLiteral("Confirm"));
    shown.confirmable = confirm->isVisible() && confirm->isEnabled();
    return shown;
}

} // namespace

// The output tab's pop-up menu on images taken out by the real command line with the record
// switched on: "元のファイルへ書き戻す" shows what would change and asks, then puts back and says
// what it did; "書き戻しを取り消す" says what it will take back and does. The menu is opened by a
// right click and its commands clicked where they are shown; the windows are answered as a user
// would answer them.
class PutBackMenuTest : public QObject {
    Q_OBJECT

    FormFixture fixture;
    QByteArray original;

    TForm1& form() { return fixture.form(); }
    QString out(const QString& name = {}) { return fixture.sandbox().path("out/" + name); }
    QString source() { return fixture.sandbox().path(QStringLiteral("in/GAME.BIN")); }
    QByteArray sourceBytes() { return fixture.sandbox().readFile(QStringLiteral("in/GAME.BIN")); }

    void editByte(const QString& name, qsizetype at)
    {
        QByteArray bytes = fixture.sandbox().readFile("out/" + name);
        bytes[at] = char(bytes[at] ^ 0x5A);
        fixture.sandbox().writeFile("out/" + name, bytes);
    }
    // Selects the entries by clicks, then opens the menu by a right click on the last and clicks
    // `command` in it.
    void chooseFromMenu(const QStringList& entries, QAction* command)
    {
        rastek::FileListBox* list = form().ui.FileListBox2;
        list->reread();
        for (qsizetype i = 0; i < entries.size(); ++i)
            clickEntry(*list, entries[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
        const QPoint at(60, list->visualItemRect(list->findItems(entries.last(), Qt::MatchExactly).value(0)).center().y());
        clickAt(list->viewport(), at, Qt::RightButton);
        QMenu* menu = form().ui.PopupMenu2;
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(command->isEnabled());
        clickAt(menu, menu->actionGeometry(command).center());
    }
    TForm5* openPreview(const QString& entry)
    {
        rastek::FileListBox* list = form().ui.FileListBox2;
        list->reread();
        doubleClickEntry(*list, entry);
        TForm5* preview = form().findChild<TForm5*>();
        return preview && QTest::qWaitForWindowExposed(preview) ? preview : nullptr;
    }
    // "PNG で保存" clicked in the preview, the file dialog answered with `path`, a replacement
    // confirmed.
    void saveFromPreview(TForm5& preview, const QString& path)
    {
        ModalAnswers answers;
        // The suggested PNG file is selected in the list once the directory is read, and a selection
        // wins over a name typed without the keyboard: the name is entered after that.
        answers.add("QFileDialog", [&](QWidget& dialog) {
            auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
            QTRY_VERIFY(view->selectionModel()->hasSelection());
            view->clearSelection();
            enterFileName(dialog, path);
            QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
        });
        if (QFile::exists(path))
            answers.add("QMessageBox", [](QWidget& box) { static_cast<QMessageBox&>(box).button(QMessageBox::Yes)->click(); });
        clickAt(preview.ui.Button1);
        QCOMPARE(answers.unused(), 0);
    }
    // The record's line of the TIM file `name` with `changes` put into it.
    void rewriteLine(const QString& name, const QJsonObject& changes)
    {
        const QString record = QStringLiteral("out/rastek-record.jsonl");
        QByteArray text;
        for (const QByteArray& line : fixture.sandbox().readFile(record).split('\n')) {
            if (line.isEmpty()) continue;
            QJsonObject fields = QJsonDocument::fromJson(line).object();
            if (fields.value(QStringLiteral("file")).toString() == name)
                for (auto change = changes.begin(); change != changes.end(); ++change) fields.insert(change.key(), change.value());
            text += QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
        }
        fixture.sandbox().writeFile(record, text);
    }
    // Answers the put-back window: what it shows, then `answer` (Confirm or Close).
    void answerPutBack(ModalAnswers& answers, Shown* shown, const char* answer, bool fitColours = false)
    {
        answers.add("PutBackDialog", [=](QWidget& window) {
            if (fitColours) clickAt(window.findChild<QCheckBox*>(QStringLiteral("FitColours")), QPoint(8, 8));
            *shown = shownIn(window);
            clickAt(window.findChild<QPushButton*>(QString::fromLatin1(answer)));
        });
    }

private slots:
    void init()
    {
        fixture.setUp([](Sandbox& sandbox) {
            sandbox.writeFile(QStringLiteral("in/GAME.BIN"), gameFile());
            sandbox.makeDir(QStringLiteral("out"));
        });
        original = sourceBytes();
        QProcess rastek;
        rastek.setWorkingDirectory(fixture.sandbox().path(QStringLiteral("in")));
        rastek.start(QStringLiteral(RASTEK_BINARY), {"-q", "--record", "--png", "-o", out(), "GAME.BIN"});
        QVERIFY(rastek.waitForFinished());
        QCOMPARE(rastek.exitCode(), 0);
        form().ui.Page1->setCurrentWidget(form().ui.OutPutDirectory);
        form().ui.DirectoryListBox2->setDirectory(out());
    }

    void cleanup() { fixture.tearDown(); }

    // An edited TIM file put back: the confirmation lists it with its source and change, the
    // source then holds it, and the undo takes it back after saying what it takes back.
    void editedImageIsPutBackAndUndone()
    {
        editByte(QStringLiteral("Save0002.TIM"), 700);
        ModalAnswers answers;
        Shown plan, result;
        answerPutBack(answers, &plan, "Confirm");
        answerPutBack(answers, &result, "Close");
        chooseFromMenu({QStringLiteral("Save0001.TIM"), QStringLiteral("Save0002.TIM")}, form().ui.PutBack1);
        QTRY_COMPARE(answers.unused(), 0);
        QCOMPARE(plan.heading, QStringLiteral("1 個の画像を元のファイルへ書き戻します。よろしいですか?"));
        QCOMPARE(plan.rows, (QStringList{"Save0001.TIM | " + source() + " | 変更なし",
                                         "Save0002.TIM | " + source() + " | 書き換える : 1 バイト, 1 セクタ"}));
        QVERIFY(plan.confirmable);
        QCOMPARE(result.heading, QStringLiteral("1 個の画像を書き戻しました。「書き戻しを取り消す」で元に戻せます"));
        QVERIFY(result.notes.contains(source() + ".rastek-undo"));
        const QByteArray edited = fixture.sandbox().readFile(QStringLiteral("out/Save0002.TIM"));
        QCOMPARE(sourceBytes().mid(4000, edited.size()), edited);
        QCOMPARE(sourceBytes().left(4000), original.left(4000));

        MessageRecorder messages;
        QString question;
        answers.add("QMessageBox", [&question](QWidget& window) {
            auto& box = static_cast<QMessageBox&>(window);
            question = asRead(box.text());
            box.button(QMessageBox::Yes)->click();
        });
        chooseFromMenu({QStringLiteral("Save0002.PNG")}, form().ui.UndoPutBack1);
        QTRY_COMPARE(answers.unused(), 0);
        QVERIFY(question.startsWith(QStringLiteral("次の書き戻しを取り消します。よろしいですか?\n") + source()));
        QVERIFY(question.contains(QStringLiteral("の書き戻し (1 か所)")));
        QCOMPARE(sourceBytes(), original);
        QCOMPARE(messages.messages.size(), 1);
        QVERIFY(messages.messages[0].startsWith(QStringLiteral("取り消しました : ") + source()));

        chooseFromMenu({QStringLiteral("Save0002.TIM")}, form().ui.UndoPutBack1);
        QCOMPARE(messages.messages.size(), 2);
        QVERIFY(messages.messages[1].startsWith(QStringLiteral("取り消す書き戻しはありません\n") + source()));
        QVERIFY2(messages.messages[1].endsWith(QStringLiteral(" : 取り消し用のファイル (%1.rastek-undo) がありません").arg(source())),
                 qPrintable(messages.messages[1]));
    }

    // Nothing written when the confirmation shows a refusal (naming the file and why), nothing to
    // change, or is cancelled.
    void nothingIsWrittenWithoutAYes_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("confirmable");
        QTest::newRow("TIM of another length") << "cut" << "書き戻せません (何も書き込んでいません)"
                                               << "Save0002.TIM : 長さが 5663 バイトです。画像は 5664 バイトです" << false;
        QTest::newRow("both files edited") << "both" << "書き戻せません (何も書き込んでいません)"
                                           << "Save0002.TIM と " << false;
        QTest::newRow("nothing edited") << "" << "書き戻す画像はありません (どれも元のファイルと同じです)" << "" << false;
        QTest::newRow("cancelled") << "byte" << "1 個の画像を元のファイルへ書き戻します。よろしいですか?" << "" << true;
    }

    void nothingIsWrittenWithoutAYes()
    {
        QFETCH(QString, edit);
        QFETCH(QString, heading);
        QFETCH(QString, notes);
        QFETCH(bool, confirmable);
        const QString tim = QStringLiteral("Save0002.TIM");
        if (edit == u"cut") fixture.sandbox().writeFile("out/" + tim, fixture.sandbox().readFile("out/" + tim).chopped(1));
        if (edit == u"byte" || edit == u"both") editByte(tim, 700);
        if (edit == u"both") QImage(64, 40, QImage::Format_RGB32).save(out(QStringLiteral("Save0002.PNG")));
        ModalAnswers answers;
        Shown plan;
        answerPutBack(answers, &plan, "Close");
        chooseFromMenu({tim, QStringLiteral("Save0002.PNG")}, form().ui.PutBack1);
        QTRY_COMPARE(answers.unused(), 0);
        QCOMPARE(plan.heading, heading);
        QVERIFY2(plan.notes.contains(notes.isEmpty() ? notes : out(notes)), qPrintable(plan.notes));
        QCOMPARE(plan.confirmable, confirmable);
        QCOMPARE(sourceBytes(), original);
        QVERIFY(!QFile::exists(source() + ".rastek-undo"));
    }

    // Images that can't be put back (a TIM file of another length, a PNG file that no line of the
    // record names) are left out, each row saying its own state, and the others are put back.
    void refusedImagesLeaveTheOthersToBePutBack()
    {
        editByte(QStringLiteral("Save0001.TIM"), 100);
        const QString tim = QStringLiteral("out/Save0002.TIM");
        fixture.sandbox().writeFile(tim, fixture.sandbox().readFile(tim).chopped(1));
        QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(out(QStringLiteral("Stray.PNG"))));
        ModalAnswers answers;
        Shown plan, result;
        answerPutBack(answers, &plan, "Confirm");
        answerPutBack(answers, &result, "Close");
        chooseFromMenu({QStringLiteral("Save0001.TIM"), QStringLiteral("Save0002.TIM"), QStringLiteral("Stray.PNG")},
                       form().ui.PutBack1);
        QTRY_COMPARE(answers.unused(), 0);
        QCOMPARE(plan.heading, QStringLiteral("1 個の画像を元のファイルへ書き戻します。よろしいですか? (書き戻せない 2 個は除きます)"));
        QCOMPARE(plan.rows.size(), 3);
        QCOMPARE(plan.rows[0], "Save0001.TIM | " + source() + " | 書き換える : 1 バイト, 1 セクタ");
        QVERIFY2(plan.rows[1].startsWith("Save0002.TIM | " + source() + " | 書き戻せない : "), qPrintable(plan.rows[1]));
        QVERIFY2(plan.rows[2].startsWith(QStringLiteral("Stray.PNG |  | 書き戻せない : ")), qPrintable(plan.rows[2]));
        QVERIFY(plan.confirmable);
        QVERIFY(plan.notes.contains(out(QStringLiteral("Save0002.TIM : "))));
        QVERIFY(plan.notes.contains(out(QStringLiteral("Stray.PNG : "))));
        QCOMPARE(result.heading, QStringLiteral("1 個の画像を書き戻しました。「書き戻しを取り消す」で元に戻せます (書き戻せない 2 個は除きます)"));
        QCOMPARE(result.rows, plan.rows.replaceInStrings(QStringLiteral("書き換える"), QStringLiteral("書き換えた")));
        const QByteArray now = sourceBytes();
        QCOMPARE(now.mid(100, 2420), fixture.sandbox().readFile(QStringLiteral("out/Save0001.TIM")));
        QCOMPARE(now.mid(4000), original.mid(4000));
    }

    // The conversion's own reasons (and the TIM's) are said in the window's words, not the
    // command line's: a refusal on the image's row and below the list, a warning below the list.
    void conversionReasonsAreInTheWindowsWords_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("said");
        QTest::newRow("PNG of another size") << "Save0002.PNG" << "small"
                                             << "変換できません : 大きさが違います : PNG は 8 × 8 ピクセル、画像は 128 × 40 ピクセルです";
        QTest::newRow("PNG cut short") << "Save0002.PNG" << "cut" << "変換できません : PNG が壊れています : ファイルが途中で終わっています";
        QTest::newRow("colours the palette lacks")
            << "Save0003.PNG" << "flat" << "変換できません : 2048 個のピクセルの色がパレット 0 にありません。最初は (0, 0) の #c6085a です";
        QTest::newRow("TIM of another mode")
            << "Save0002.TIM" << "mode" << "この TIM では書き戻せません : モードが違います : TIM はモード 8 (4 bit)、画像はモード 9 (8 bit) です";
        QTest::newRow("TIM header changed") << "Save0002.TIM" << "header"
                                            << "TIM のヘッダが 2 バイト目から画像のと違います : そのまま書き込みます";
    }

    void conversionReasonsAreInTheWindowsWords()
    {
        QFETCH(QString, file);
        QFETCH(QString, edit);
        QFETCH(QString, said);
        const QString path = out(file);
        if (edit == u"small") QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(path));
        if (edit == u"cut") fixture.sandbox().writeFile("out/" + file, fixture.sandbox().readFile("out/" + file).chopped(40));
        if (edit == u"flat") {
            QImage flat(128, 16, QImage::Format_RGB32);
            flat.fill(QColor(198, 8, 90));
            QVERIFY(flat.save(path));
        }
        if (edit == u"mode" || edit == u"header") {
            QByteArray tim = fixture.sandbox().readFile("out/" + file);
            if (edit == u"mode") tim[4] = 8;
            else tim[2] = 1;
            fixture.sandbox().writeFile("out/" + file, tim);
        }
        ModalAnswers answers;
        Shown plan;
        answerPutBack(answers, &plan, "Close");
        chooseFromMenu({file}, form().ui.PutBack1);
        QTRY_COMPARE(answers.unused(), 0);
        QVERIFY2(plan.notes.contains(path + " : " + said), qPrintable(plan.notes));
        const bool refused = edit != u"header";
        QCOMPARE(plan.rows.value(0).endsWith(QStringLiteral("書き戻せない : ") + said), refused);
        QVERIFY2(!plan.notes.contains(QRegularExpression(QStringLiteral("[a-z]{2,} [a-z]{2,}"))), qPrintable(plan.notes));
    }

    // A record that names no file an image was taken out of (a FIFO, a device) or bytes in
    // which the search finds no such image is refused whole, in the window's words: the images
    // it names soundly are held back too, nothing is written, and neither the put-back nor the
    // preview opens a FIFO or a device (an inotify watch sees no open).
    void untrustedRecordIsRefusedWhole_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("said");
        QTest::newRow("a FIFO") << "fifo" << 100 << "FIFO です。画像を取り出したファイルではないので、何も書き込みません";
        QTest::newRow("a device") << "/dev/null" << 100 << "デバイスです。画像を取り出したファイルではないので";
        QTest::newRow("no image at the offset") << "" << 50 << "検索は %1 の 50 バイト目 (そのままのファイルとして読んで) に画像を見つけません";
    }

    void untrustedRecordIsRefusedWhole()
    {
        QFETCH(QString, source);
        QFETCH(int, offset);
        QFETCH(QString, said);
        if (source == u"fifo") {
            source = fixture.sandbox().path(QStringLiteral("in/fifo"));
            QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        }
        if (source.isEmpty()) source = this->source();
        said = said.arg(source);
        rewriteLine(QStringLiteral("Save0001.TIM"), {{QStringLiteral("source"), source}, {QStringLiteral("offset"), offset}});
        editByte(QStringLiteral("Save0001.TIM"), 100);
        editByte(QStringLiteral("Save0002.TIM"), 700);
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        if (source.endsWith(QStringLiteral("/fifo")))
            QVERIFY(::inotify_add_watch(watch, QFile::encodeName(source).constData(), IN_OPEN | IN_ACCESS) >= 0);

        ModalAnswers answers;
        Shown plan;
        answerPutBack(answers, &plan, "Close");
        chooseFromMenu({QStringLiteral("Save0001.TIM"), QStringLiteral("Save0002.TIM")}, form().ui.PutBack1);
        QTRY_COMPARE(answers.unused(), 0);
        QCOMPARE(plan.heading, QStringLiteral("記録が元のファイルと合わないので、どれも書き戻しません (何も書き込んでいません)"));
        QCOMPARE(plan.rows.size(), 2);
        QVERIFY2(plan.rows[0].startsWith("Save0001.TIM | " + source + QStringLiteral(" | 書き戻せない : ") + said),
                 qPrintable(plan.rows[0]));
        QCOMPARE(plan.rows[1], "Save0002.TIM | " + this->source() + QStringLiteral(" | 書き戻さない : 記録が元のファイルと合いません"));
        QVERIFY2(plan.notes.contains(said), qPrintable(plan.notes));
        QVERIFY(!plan.confirmable);
        QCOMPARE(sourceBytes(), original);

        TForm5* preview = openPreview(QStringLiteral("Save0001.TIM"));
        QVERIFY(preview);
        QCOMPARE(preview->ui.SourceState->text(), QStringLiteral("記録が元のファイルと合わない"));
        QVERIFY2(asRead(preview->ui.SourceState->toolTip()).contains(said), qPrintable(preview->ui.SourceState->toolTip()));
        char events[4096];
        QVERIFY2(::read(watch, events, sizeof events) <= 0, "the FIFO was opened");
        ::close(watch);
    }

    // A file restored to the image as it was taken out after the put-back that its source holds
    // is listed as going back, and goes back; one older than that put-back (as an untouched
    // second output directory's would be) is left as it is, and the window and the preview say so.
    void restoredFilesAreSaidToGoBack_data()
    {
        QTest::addColumn<int>("changedAfter");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("state");
        QTest::newRow("restored after the put-back") << 3 << "取り出したときに戻す : 1 バイト, 1 セクタ" << "元のファイルと違う (1 バイト)";
        QTest::newRow("older than the put-back") << -10 << "変更なし (元のファイルは前の書き戻しのまま)"
                                                 << "元のファイルは前の書き戻しのまま";
    }

    void restoredFilesAreSaidToGoBack()
    {
        QFETCH(int, changedAfter);
        QFETCH(QString, row);
        QFETCH(QString, state);
        const QString tim = QStringLiteral("Save0002.TIM");
        const QByteArray asTakenOut = fixture.sandbox().readFile("out/" + tim);
        editByte(tim, 700);
        rastek::putback::PutBackHost host;
        QCOMPARE(rastek::putback::putBack({{out(tim).toStdString()}}, host).status, rastek::putback::PutBackStatus::Done);
        const QByteArray edited = sourceBytes();
        fixture.sandbox().writeFile("out/" + tim, asTakenOut);
        QFile file(out(tim));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(changedAfter), QFileDevice::FileModificationTime));
        file.close();

        TForm5* preview = openPreview(tim);
        QVERIFY(preview);
        QCOMPARE(preview->ui.SourceState->text(), state);
        preview->close();

        const bool goesBack = changedAfter > 0;
        ModalAnswers answers;
        Shown plan, result;
        answerPutBack(answers, &plan, goesBack ? "Confirm" : "Close");
        if (goesBack) answerPutBack(answers, &result, "Close");
        chooseFromMenu({tim}, form().ui.PutBack1);
        QTRY_COMPARE(answers.unused(), 0);
        QCOMPARE(plan.rows, QStringList{tim + " | " + source() + " | " + row});
        QCOMPARE(plan.confirmable, goesBack);
        if (goesBack) {
            QCOMPARE(result.rows, QStringList{tim + " | " + source() + " | " + QString(row).replace(QStringLiteral("戻す"), QStringLiteral("戻した"))});
            QCOMPARE(sourceBytes(), original);
        } else {
            QVERIFY2(plan.notes.contains(out(tim) + QStringLiteral(" : 取り出したときのままですが、") + source()),
                     qPrintable(plan.notes));
            QCOMPARE(sourceBytes(), edited);
        }
    }

    // The window's heading and notes never break "書き戻し" across two lines, however narrow the
    // window is made.
    void putBackWordsStayWholeInTheWindow()
    {
        const QString tim = QStringLiteral("Save0002.TIM");
        const QByteArray asTakenOut = fixture.sandbox().readFile("out/" + tim);
        editByte(tim, 700);
        rastek::putback::PutBackHost host;
        QCOMPARE(rastek::putback::putBack({{out(tim).toStdString()}}, host).status, rastek::putback::PutBackStatus::Done);
        fixture.sandbox().writeFile("out/" + tim, asTakenOut);
        QFile file(out(tim));  // older than the put-back: left as it is, and a note says so
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime));
        file.close();
        QFile::copy(out(QStringLiteral("Save0001.PNG")), out(QStringLiteral("Stray.PNG")));
        ModalAnswers answers;
        QStringList broken;
        int widths = 0;
        answers.add("PutBackDialog", [&](QWidget& window) {
            auto* heading = window.findChild<QLabel*>(QStringLiteral("Heading"));
            auto* notes = window.findChild<QPlainTextEdit*>(QStringLiteral("Notes"));
            for (int width = 300; width <= 700; width += 9, ++widths) {
                window.resize(width, 380);
                QApplication::processEvents();
                QTextDocument title;
                title.setDefaultFont(heading->font());
                title.setPlainText(heading->text());
                title.setTextWidth(heading->contentsRect().width());
                broken << brokenPutBackWords(title) << brokenPutBackWords(*notes->document());
            }
            clickAt(window.findChild<QPushButton*>(QStringLiteral("Close")));
        });
        chooseFromMenu({tim, QStringLiteral("Stray.PNG")}, form().ui.PutBack1);
        QTRY_COMPARE(answers.unused(), 0);
        QVERIFY(widths > 40);
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u' ')));
    }

    // A PNG of colours its table lacks is refused until "色が足りなければパレットを作り直す" is
    // checked; then it is put back with the warning.
    void fittedColoursArePutBackWithTheWarning()
    {
        QImage flat(128, 16, QImage::Format_RGB32);
        flat.fill(QColor(198, 8, 90));
        QVERIFY(flat.save(out(QStringLiteral("Save0003.PNG"))));
        ModalAnswers answers;
        Shown refused, plan, result;
        answerPutBack(answers, &refused, "Close");
        chooseFromMenu({QStringLiteral("Save0003.PNG")}, form().ui.PutBack1);
        QTRY_COMPARE(answers.unused(), 0);
        QCOMPARE(refused.heading, QStringLiteral("書き戻せません (何も書き込んでいません)"));
        QVERIFY(refused.notes.startsWith(out(QStringLiteral("Save0003.PNG"))));

        answerPutBack(answers, &plan, "Confirm", true);
        answerPutBack(answers, &result, "Close");
        chooseFromMenu({QStringLiteral("Save0003.PNG")}, form().ui.PutBack1);
        QTRY_COMPARE(answers.unused(), 0);
        QVERIFY(plan.confirmable);
        QCOMPARE(result.heading, QStringLiteral("1 個の画像を書き戻しました。「書き戻しを取り消す」で元に戻せます"));
        QVERIFY2(result.notes.contains(out(QStringLiteral("Save0003.PNG")) + " : "), qPrintable(result.notes));
        QVERIFY(sourceBytes() != original);
    }

    // A PNG saved from the preview is the PNG that --png writes (a palette of the colour table
    // shown), and beside its TIM file it becomes the image's PNG in the record: edited, it is put
    // back by the command line's put-back of the directory. Elsewhere, or when the TIM file no
    // longer holds the image, or under another image's name, the preview says it can't be put back.
    void pngSavedFromThePreviewCanBePutBack_data()
    {
        QTest::addColumn<QString>("saveAs");
        QTest::addColumn<bool>("editTim");
        QTest::addColumn<QString>("message");
        QTest::newRow("over its PNG") << "out/Save0003.PNG" << false << "";
        QTest::newRow("another name beside it") << "out/Mine.PNG" << false << "";
        QTest::newRow("another directory") << "else/Save0003.PNG" << false << "のあるフォルダの外なので";
        QTest::newRow("TIM edited") << "out/Mine.PNG" << true << "Save0003.TIM が取り出したときと違うので";
        QTest::newRow("another image's PNG") << "out/Save0002.PNG" << false << "ほかの画像のファイルと同じ名前";
    }

    void pngSavedFromThePreviewCanBePutBack()
    {
        QFETCH(QString, saveAs);
        QFETCH(bool, editTim);
        QFETCH(QString, message);
        fixture.sandbox().makeDir(QStringLiteral("else"));
        if (editTim) editByte(QStringLiteral("Save0003.TIM"), 100);
        const QByteArray tim = fixture.sandbox().readFile(QStringLiteral("out/Save0003.TIM"));
        TForm5* preview = openPreview(QStringLiteral("Save0003.TIM"));
        QVERIFY(preview);
        preview->ui.ClutBox->setCurrentIndex(1);
        const QString target = fixture.sandbox().path(saveAs);
        MessageRecorder messages;
        saveFromPreview(*preview, target);
        QCOMPARE(messages.messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) QVERIFY2(messages.messages[0].contains(message), qPrintable(messages.messages[0]));

        const QString expected = fixture.sandbox().path(QStringLiteral("expected.PNG"));
        const std::vector<std::uint8_t> bytes(tim.begin(), tim.end());
        const auto layout = rastek::decode::describeTim(bytes).layout;
        QVERIFY(layout);
        QCOMPARE(rastek::decode::writeTimPng(bytes, *layout, 1, expected.toStdString()).status,
                 rastek::decode::PngStatus::Written);
        QCOMPARE(fixture.sandbox().readFile(saveAs), fixture.sandbox().readFile(QStringLiteral("expected.PNG")));
        if (!message.isEmpty() || editTim) return;

        // One pixel of the saved PNG given another colour of table 1: put back by the directory.
        QImage picture(target);
        QCOMPARE(picture.format(), QImage::Format_Indexed8);
        const QList<QRgb> table = picture.colorTable();
        int other = 0;
        while (table[other] == table[picture.pixelIndex(0, 0)]) ++other;
        picture.setPixel(0, 0, uint(other));
        QVERIFY(picture.save(target));
        preview->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(preview));
        typeKey(preview, Qt::Key_Left);
        typeKey(preview, Qt::Key_Right);
        QCOMPARE(preview->ui.SourceState->text(), QStringLiteral("PNG が元のファイルと違う (1 バイト)"));
        QProcess rastek;
        rastek.start(QStringLiteral(RASTEK_BINARY), {"-q", "--put-back", out()});
        QVERIFY(rastek.waitForFinished());
        QVERIFY2(rastek.exitCode() == 0, rastek.readAllStandardError().constData());
        const QByteArray now = sourceBytes();
        QCOMPARE(now.left(12000 + 96), original.left(12000 + 96));
        QCOMPARE(now[12000 + 96] & 0x0F, other);
        QCOMPARE(now.mid(12000 + 97), original.mid(12000 + 97));
    }

    // The picture is that of the file whose state the preview names: the edited PNG file while it
    // differs (drawn with its own colour table, which can't be switched, and no TIM to save), and
    // after the put-back what the source holds, while the TIM file stays as it was taken out.
    void previewShowsThePictureOfTheFileItsStateNames()
    {
        QImage edited(out(QStringLiteral("Save0003.PNG")));
        const QList<QRgb> table = edited.colorTable();
        int other = 0;
        while (table[other] == table[edited.pixelIndex(5, 3)]) ++other;
        edited.setPixel(5, 3, uint(other));
        QVERIFY(edited.save(out(QStringLiteral("Save0003.PNG"))));
        const QByteArray tim = fixture.sandbox().readFile(QStringLiteral("out/Save0003.TIM"));

        TForm5* preview = openPreview(QStringLiteral("Save0003.TIM"));
        QVERIFY(preview);
        QCOMPARE(preview->ui.SourceState->text(), QStringLiteral("PNG が元のファイルと違う (1 バイト)"));
        const QLabel* state = preview->ui.SourceState;
        QVERIFY(state->fontMetrics().horizontalAdvance(QStringLiteral("PNG が元のファイルと違う (123456 バイト)")) <=
                state->contentsRect().width());
        QCOMPARE(preview->ui.Picture->picture(), edited.convertToFormat(QImage::Format_RGBA8888));
        QVERIFY(!preview->ui.ClutBox->isEnabled());
        QVERIFY(!preview->ui.Button1->isEnabled());

        ModalAnswers answers;
        Shown plan, result;
        answerPutBack(answers, &plan, "Confirm");
        answerPutBack(answers, &result, "Close");
        chooseFromMenu({QStringLiteral("Save0003.PNG")}, form().ui.PutBack1);
        QTRY_COMPARE(answers.unused(), 0);
        QCOMPARE(preview->ui.SourceState->text(), QStringLiteral("書き戻し済み"));
        const QByteArray held = sourceBytes().mid(12000, tim.size());
        QVERIFY(held != tim);
        QCOMPARE(fixture.sandbox().readFile(QStringLiteral("out/Save0003.TIM")), tim);
        const auto decodedHeld = [&](std::uint32_t clut) {
            const std::vector<std::uint8_t> bytes(held.begin(), held.end());
            const rastek::decode::Picture picture = rastek::decode::decodeTim(bytes, clut).picture.value();
            return QImage(picture.rgba.data(), int(picture.width), int(picture.height), QImage::Format_RGBA8888).copy();
        };
        QCOMPARE(preview->ui.Picture->picture(), decodedHeld(0));
        QVERIFY(preview->ui.ClutBox->isEnabled());
        preview->ui.ClutBox->setCurrentIndex(1);
        QCOMPARE(preview->ui.Picture->picture(), decodedHeld(1));
        QVERIFY(preview->ui.Button1->isEnabled());
    }

    // The two commands are offered only for a selection that holds a .TIM or .PNG file.
    void commandsNeedAnImageSelected()
    {
        rastek::FileListBox* list = form().ui.FileListBox2;
        list->reread();
        clickEntry(*list, QStringLiteral("rastek-record.jsonl"));
        clickAt(list->viewport(), entryPoint(*list, QStringLiteral("rastek-record.jsonl")) + QPoint(40, 0),
                Qt::RightButton);
        QTRY_VERIFY(form().ui.PopupMenu2->isVisible());
        QVERIFY(!form().ui.PutBack1->isEnabled());
        QVERIFY(!form().ui.UndoPutBack1->isEnabled());
        form().ui.PopupMenu2->hide();
        QVERIFY(asRead(form().ui.PutBack1->whatsThis()).contains(QStringLiteral("<h3>元のファイルへ書き戻す</h3>")));
        QVERIFY(asRead(form().ui.UndoPutBack1->whatsThis()).contains(QStringLiteral("<h3>書き戻しを取り消す</h3>")));
    }

    // The preview says how the shown image stands against its source as it changes, step by
    // step with the arrow keys.
    void previewShowsWhetherTheImageDiffersFromItsSource()
    {
        rastek::FileListBox* list = form().ui.FileListBox2;
        list->reread();
        doubleClickEntry(*list, QStringLiteral("Save0001.TIM"));
        TForm5* preview = form().findChild<TForm5*>();
        QVERIFY(preview && QTest::qWaitForWindowExposed(preview));
        const auto stateAfterSteps = [&] {
            typeKey(preview, Qt::Key_Right);
            typeKey(preview, Qt::Key_Left);
            return preview->ui.SourceState->text();
        };
        QCOMPARE(preview->ui.SourceState->text(), QStringLiteral("元のファイルと同じ"));
        QCOMPARE(preview->ui.SourceState->toolTip(), source());
        editByte(QStringLiteral("Save0001.TIM"), 100);
        editByte(QStringLiteral("Save0001.TIM"), 101);
        QCOMPARE(stateAfterSteps(), QStringLiteral("元のファイルと違う (2 バイト)"));

        rastek::putback::PutBackHost host;
        QCOMPARE(rastek::putback::putBack({{out(QStringLiteral("Save0001.TIM")).toStdString()}}, host).status,
                 rastek::putback::PutBackStatus::Done);
        QCOMPARE(stateAfterSteps(), QStringLiteral("書き戻し済み"));

        QByteArray changed = sourceBytes();
        changed[100 + 300] = char(changed[100 + 300] ^ 1);
        fixture.sandbox().writeFile(QStringLiteral("in/GAME.BIN"), changed);
        QCOMPARE(stateAfterSteps(), QStringLiteral("元のファイルが変わっている"));
        QFile::remove(source());
        QCOMPARE(stateAfterSteps(), QStringLiteral("元のファイルがない"));

        fixture.sandbox().writeFile(QStringLiteral("out/Save0000.TIM"), fixture.sandbox().readFile(QStringLiteral("out/Save0002.TIM")));
        preview->showFiles({out(QStringLiteral("Save0000.TIM"))}, 0);
        QCOMPARE(preview->ui.SourceState->text(), QStringLiteral("記録なし"));
        QFile::remove(out(QStringLiteral("rastek-record.jsonl")));
        preview->showFiles({out(QStringLiteral("Save0000.TIM"))}, 0);
        QCOMPARE(preview->ui.SourceState->text(), QString());
    }

    // Images of a compressed disc image: the preview's state line names it, and the put-back window
    // says how to proceed; nothing is written.
    void aContainerSaysHowToProceed()
    {
        const QByteArray game = gameFile();
        const rastek::ecmgen::Bytes ecm =
            rastek::ecmgen::encodeEcm(rastek::ecmgen::Bytes(game.begin(), game.end()));
        fixture.sandbox().writeFile(QStringLiteral("in/GAME.ECM"), QByteArray(reinterpret_cast<const char*>(ecm.data()), qsizetype(ecm.size())));
        fixture.sandbox().makeDir(QStringLiteral("out/ecm"));
        QProcess rastek;
        rastek.setWorkingDirectory(fixture.sandbox().path(QStringLiteral("in")));
        rastek.start(QStringLiteral(RASTEK_BINARY), {"-q", "--record", "--png", "-o", out(QStringLiteral("ecm")), "GAME.ECM"});
        QVERIFY(rastek.waitForFinished());
        QCOMPARE(rastek.exitCode(), 0);
        form().ui.DirectoryListBox2->setDirectory(out(QStringLiteral("ecm")));
        editByte(QStringLiteral("ecm/Save0002.TIM"), 700);
        const QByteArray before = fixture.sandbox().readFile(QStringLiteral("in/GAME.ECM"));

        TForm5* preview = openPreview(QStringLiteral("Save0001.TIM"));
        QVERIFY(preview);
        const QLabel* state = preview->ui.SourceState;
        QCOMPARE(state->text(), QStringLiteral("圧縮イメージ (ECM) には書き戻せない"));
        QVERIFY(state->fontMetrics().horizontalAdvance(state->text()) <= state->contentsRect().width());
        const QString how = QStringLiteral("ECM (圧縮したディスクイメージ) なので、何も書き込みません。unecm で .bin と .cue に戻し");
        QVERIFY2(asRead(state->toolTip()).contains(how), qPrintable(state->toolTip()));
        preview->close();

        ModalAnswers answers;
        Shown plan;
        answerPutBack(answers, &plan, "Close");
        chooseFromMenu({QStringLiteral("Save0002.TIM")}, form().ui.PutBack1);
        QTRY_COMPARE(answers.unused(), 0);
        QVERIFY2(plan.notes.contains(how), qPrintable(plan.notes));
        QVERIFY(!plan.confirmable);
        QCOMPARE(fixture.sandbox().readFile(QStringLiteral("in/GAME.ECM")), before);
    }

    // The preview says what a put-back would do, where a look at the bytes alone would mislead:
    // a TIM file of another length and a TIM and PNG file both edited are refused, and an image
    // edited again after it was put back would be written (its original read through the undo
    // file), by the bytes it changes against what the source holds now.
    void previewSaysWhatAPutBackWouldDo()
    {
        QByteArray longer = fixture.sandbox().readFile(QStringLiteral("out/Save0001.TIM"));
        fixture.sandbox().writeFile(QStringLiteral("out/Save0001.TIM"), longer.append('\0'));
        editByte(QStringLiteral("Save0002.TIM"), 700);
        QImage picture(out(QStringLiteral("Save0002.PNG")));
        picture.setPixel(0, 0, picture.pixelIndex(0, 0) == 0 ? 1 : 0);
        QVERIFY(picture.save(out(QStringLiteral("Save0002.PNG"))));
        editByte(QStringLiteral("Save0003.TIM"), 100);
        rastek::putback::PutBackHost host;
        QCOMPARE(rastek::putback::putBack({{out(QStringLiteral("Save0003.TIM")).toStdString()}}, host).status,
                 rastek::putback::PutBackStatus::Done);
        editByte(QStringLiteral("Save0003.TIM"), 101);

        rastek::FileListBox* list = form().ui.FileListBox2;
        list->reread();
        doubleClickEntry(*list, QStringLiteral("Save0001.TIM"));
        TForm5* preview = form().findChild<TForm5*>();
        QVERIFY(preview && QTest::qWaitForWindowExposed(preview));
        QCOMPARE(preview->ui.SourceState->text(), QStringLiteral("TIM を書き戻せない"));
        QVERIFY(preview->ui.SourceState->toolTip().contains(QStringLiteral("長さが 2421 バイトです。画像は 2420 バイトです")));
        typeKey(preview, Qt::Key_Right);
        QCOMPARE(preview->ui.SourceState->text(), QStringLiteral("TIM と PNG の両方が変わっている"));
        typeKey(preview, Qt::Key_Right);
        QCOMPARE(preview->ui.SourceState->text(), QStringLiteral("元のファイルと違う (1 バイト)"));
    }
};

QTEST_MAIN(PutBackMenuTest)
#include "put_back_menu_test.moc"

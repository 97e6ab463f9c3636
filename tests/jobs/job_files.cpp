/*
 * Prepares the input of the job tests, drives a job through the real windows and collects its
 * outcome. Images made by timImage are packed by fileHolding, browseAndOutput points the form at
 * the directories, runJob presses a button and copies what the end window shows, and timContents
 * reads back the files written. Apart from that copied result the helpers keep no state between
 * calls.
 */
#include "job_files.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include "engine/qt/status_window.hpp"
#include "jobs/end_window.hpp"
#include "tools/timgen/tim_builder.hpp"
#include "window_input.hpp"

QByteArray bytesOf(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray timImage(std::uint32_t seed, std::uint16_t width, std::uint16_t height)
{
    return bytesOf(rastek::timgen::makeTim({.mode = 2, .width = width, .height = height, .seed = seed}));
}

QByteArray fileHolding(const QList<QByteArray>& images)
{
    // Two images of n bytes each give 300 + 2n bytes, gaps included; an empty list still gives one
    // gap of 100 zero bytes.
    const QByteArray gap(100, '\0');
    QByteArray file = gap;
    for (const QByteArray& image : images) file += image + gap;
    return file;
}

QStringList timNames(const QString& directory)
{
    return QDir(directory).entryList({QStringLiteral("*.TIM")}, QDir::Files, QDir::Name);
}

QList<QByteArray> timContents(const QString& directory)
{
    QList<QByteArray> contents;
    for (const QString& name : timNames(directory)) {
        QFile file(QDir(directory).filePath(name));
        // This function returns a value, so QtTest's checking macros, which use a bare return,
        // cannot be used here; qFatal ends the run instead.
        if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(name));
        contents.append(file.readAll());
    }
    return contents;
}

void browseAndOutput(TForm1& form, const QString& inputDir, const QString& outputDir)
{
    form.ui.DirectoryListBox1->setDirectory(inputDir);
    form.ui.OutDir->setEditText(outputDir);
    form.ui.OutBN->setEditText(QStringLiteral("Save"));
}

void selectEntries(TForm1& form, const QStringList& texts)
{
    rastek::FileListBox* list = form.ui.FileListBox1;
    for (const QString& text : texts) {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        if (found.isEmpty()) qFatal("no entry %s", qPrintable(text));
        // The first click must be plain so that it drops an earlier selection; Ctrl then adds to
        // it. The choice goes by text, not position, so the texts should be distinct.
        const Qt::KeyboardModifiers modifiers =
            text == texts.front() ? Qt::NoModifier : Qt::ControlModifier;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                          list->visualItemRect(found.front()).center());
    }
}

TForm2* statusWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* status = qobject_cast<TForm2*>(window)) return status;
    return nullptr;
}

JobEnd runJob(QPushButton* button)
{
    JobEnd end;
    ModalAnswers answers;
    // The answer is registered before the click because the lambda fills `end` by reference, and
    // that has to happen before clickAt returns.
    answers.add("TForm4", [&](QWidget& window) {
        auto& endWindow = static_cast<TForm4&>(window);
        end.text = endWindow.ui.Label1->text();
        end.place = endWindow.pos();
        end.counts = QStringList{endWindow.ui.Label2->text(), endWindow.ui.Label3->text()}.join(u'|');
        for (const QLabel* note : {endWindow.ui.Label4, endWindow.ui.Label5, endWindow.ui.Label6})
            if (!note->isHidden()) end.notes << note->text();
        // Read while the end window is still open, since the status window belongs to the running
        // job; without one both fields stay empty.
        if (const TForm2* status = statusWindow()) {
            end.totalShown = status->ui.Abcount->text();
            if (status->ui.Fdcount->isVisible()) end.foundShown = status->ui.Fdcount->text();
        }
        // Dismissing the end window comes last, after every text has been copied out of it.
        clickAt(endWindow.ui.Button1);
    });
    clickAt(button);
    return end;
}

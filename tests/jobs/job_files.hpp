#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "form_fixture.hpp"

class QPushButton;
class TForm2;

// A generated TIM image; different seeds give different bytes.
QByteArray timImage(std::uint32_t seed, std::uint16_t width = 8, std::uint16_t height = 4);

// The images one after the other, with bytes that hold no image before, between and after.
QByteArray fileHolding(const QList<QByteArray>& images);

// The *.TIM files of `directory` by name, and their contents in that order.
QStringList timNames(const QString& directory);
QList<QByteArray> timContents(const QString& directory);

// The main window browsing `inputDir` with the output going to `outputDir` under base "Save".
void browseAndOutput(TForm1& form, const QString& inputDir, const QString& outputDir);

// Selects the file list's entries with these texts: the first by a click, the others by
// Ctrl+clicks.
void selectEntries(TForm1& form, const QStringList& texts);

// The status window of the running job, if there is one.
TForm2* statusWindow();

// How a job ended, as its end window showed it.
struct JobEnd {
    QString text = QStringLiteral("(no end window)");
    QString totalShown;  // the status window's count of images taken out
    QString foundShown;  // its count of images found, shown when copies are left out
    QString counts;      // the end window's lines of counts, joined by '|' 
    QStringList notes;   // its notes of what the search could not read or left out
    QPoint place;        // the end window's
};

// Clicks `button` through its window and answers the end window of the job it starts.
JobEnd runJob(QPushButton* button);

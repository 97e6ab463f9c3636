#pragma once

#include <QString>
#include <QStringList>

namespace rastek {
class IniFile;
}

// How the settings file stores a history box and the skip-extension list. Key "0" of a box's
// section holds its text, keys "1", "2", ... its entries; "Error" read back means nothing is
// stored there.

inline const QString kNothingStored = QStringLiteral("Error");

struct HistoryList {
    QString text;
    QStringList entries;
};

// The text (default `textDefault`) and at most `limit` entries. The list ends at the first
// missing key or "Error" entry; a section without entries gives `defaultEntries`.
HistoryList readHistoryList(const rastek::IniFile& file, const QString& section,
                            const QString& textDefault, int limit,
                            const QStringList& defaultEntries);

// Writes the text and the entries up to the first empty one. Keys above are left as they are.
void writeHistoryList(rastek::IniFile& file, const QString& section, const HistoryList& list);

// Lines under keys "0", "1", ... up to the first missing key or "Error" line; a section
// without key "0" gives `defaultLines`.
QStringList readLines(const rastek::IniFile& file, const QString& section,
                      const QStringList& defaultLines);

// Writes every line, empty ones included, and removes the keys of lines that are gone.
void writeLines(rastek::IniFile& file, const QString& section, const QStringList& lines);

// The lines of a multi-line text box: a final line break ends the last line, it opens no
// empty line.
QStringList textLines(const QString& text);

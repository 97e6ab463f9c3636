/*
 * Converts between Qt string lists and numbered keys in one section of an IniFile. Reading counts
 * upwards until the "Error" marker comes back as the default, so a list must be stored without
 * gaps. The functions change the IniFile object alone; saving it to disk is up to the caller.
 */
#include "settings_rules.hpp"

#include "platform/qt/ini_file.hpp"

HistoryList readHistoryList(const rastek::IniFile& file, const QString& section,
                            const QString& textDefault, int limit,
                            const QStringList& defaultEntries)
{
    HistoryList list{file.readString(section, QStringLiteral("0"), textDefault), {}};
    // With keys "1", "2" and "4" stored, reading stops at "3" and returns two entries.
    for (int key = 1; key <= limit; ++key) {
        const QString entry = file.readString(section, QString::number(key), kNothingStored);
        if (entry == kNothingStored) break;
        list.entries.append(entry);
    }
    if (list.entries.isEmpty()) list.entries = defaultEntries;
    return list;
}

void writeHistoryList(rastek::IniFile& file, const QString& section, const HistoryList& list)
{
    file.writeString(section, QStringLiteral("0"), list.text);
    for (int index = 0; index < list.entries.size() && !list.entries[index].isEmpty(); ++index)
        file.writeString(section, QString::number(index + 1), list.entries[index]);
}

QStringList readLines(const rastek::IniFile& file, const QString& section,
                      const QStringList& defaultLines)
{
    QStringList lines;
    for (int key = 0;; ++key) {
        const QString line = file.readString(section, QString::number(key), kNothingStored);
        if (line == kNothingStored) break;
        lines.append(line);
    }
    return lines.isEmpty() ? defaultLines : lines;
}

void writeLines(rastek::IniFile& file, const QString& section, const QStringList& lines)
{
    for (int key = 0; key < lines.size(); ++key)
        file.writeString(section, QString::number(key), lines[key]);
    // Old keys must go, or readLines would run on into them. When five lines shrink to three, keys
    // "3" and "4" are removed and the loop ends at "5".
    for (int key = int(lines.size());
         file.readString(section, QString::number(key), kNothingStored) != kNothingStored; ++key)
        file.removeKey(section, QString::number(key));
}

QStringList textLines(const QString& text)
{
    if (text.isEmpty()) return {};
    QStringList lines = text.split(u'\n');
    // "STR\nXA\n" splits into three parts, the last one empty; dropping it leaves two lines. Just
    // one is dropped, so "STR\n\n" keeps its empty second line.
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

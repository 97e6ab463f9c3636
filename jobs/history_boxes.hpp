#pragma once

#include <QString>
#include <QStringList>

class QComboBox;

// The history of a history box is its drop-down list, oldest first, at most `limit` entries
// (the box's drop-down row count). A confirmed text becomes the newest entry, an equal older
// entry leaves its place, and the oldest entry goes when the list would grow past the limit.
// A text that already is the newest entry of a full history changes nothing.
void applyHistoryRule(QStringList& history, const QString& text, int limit);

// A box's drop-down entries; replacing them leaves the box's text as it was.
QStringList historyOf(const QComboBox* box);
void setHistory(QComboBox* box, const QStringList& entries);

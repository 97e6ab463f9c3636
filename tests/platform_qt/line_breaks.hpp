#pragma once

#include <QStringList>

class QTextDocument;

// Where a line of the laid-out document ends inside "書き戻し" or one of its kin (書き戻す,
// 書き戻せ...): the text around each such break, "書き|戻し", for the message. Empty when the
// words are all whole.
QStringList brokenPutBackWords(const QTextDocument& document);

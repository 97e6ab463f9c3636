/*
 * Compares where the layout ends each line with where the words stand in the block's text, and
 * reports a word that straddles a line end.
 */
#include "line_breaks.hpp"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

QStringList brokenPutBackWords(const QTextDocument& document)
{
    // A word joiner (U+2060) may stand after each of the first three characters, so words glued
    // with it are found too.
    static const QRegularExpression word(QStringLiteral("書\u2060?き\u2060?戻\u2060?[さしすせそ]"));
    QStringList breaks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QString text = block.text();
        for (int i = 0; layout && i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int end = line.textStart() + line.textLength();
            for (auto found = word.globalMatch(text); found.hasNext();) {
                const QRegularExpressionMatch match = found.next();
                // Both comparisons are strict: a word at 3 to 7 is broken by a line end at 4, 5 or
                // 6, not at 3 or 7.
                if (match.capturedStart() < end && end < match.capturedEnd()) {
                    QString around = text.mid(match.capturedStart(), end - match.capturedStart()) + u'|' +
                                     text.mid(end, match.capturedEnd() - end);
                    breaks << around.remove(QChar(0x2060));
                }
            }
        }
    }
    return breaks;
}

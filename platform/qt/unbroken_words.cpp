/*
 * Replaces by regular expression; a word already joined no longer matches, so a second pass
 * changes nothing.
 */
#include "unbroken_words.hpp"

#include <QRegularExpression>

namespace rastek {

QString withUnbrokenWords(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("書き戻([さしすせそ])"));
    // \1 brings back the ending that matched, such as し.
    static const QString joined = QStringLiteral("書\u2060き\u2060戻\u2060\\1");
    return QString(text).replace(word, joined);
}

} // namespace rastek

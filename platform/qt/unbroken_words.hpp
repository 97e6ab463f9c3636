#pragma once

#include <QString>

namespace rastek {

// The text with the words that must not be broken across lines held together: Japanese text
// wraps between any two characters, so that a label, a message box, a What's This pop-up or
// the help window can end a line in the middle of "書き戻し". Each such word (書き戻し, 書き戻す
// and their other endings) gets a WORD JOINER (U+2060, not shown) between its characters.
QString withUnbrokenWords(const QString& text);

} // namespace rastek

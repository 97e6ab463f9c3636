#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The size ceiling of the Options tab is typed in units of 1000 bytes. A text is acceptable
// when it is a whole number (optional sign, decimal digits) whose value times 1000 fits in a
// 32-bit signed number: 2147483 is the largest.
std::optional<std::int32_t> skipSizeInBytes(const QString& text);

// The size of a first start, and the last fallback for an unacceptable one.
inline const QString kDefaultSkipSize = QStringLiteral("10000");

// What an unacceptable size gives way to: the size box's oldest history entry when that is
// acceptable, else the default size.
QString replacementSkipSize(const QString& oldestEntry);

/*
 * Checks and converts the typed size, and picks a usable replacement with the same check.
 */
#include "skip_size.hpp"

std::optional<std::int32_t> skipSizeInBytes(const QString& text)
{
    bool ok = false;
    const int bytes = (text + QStringLiteral("000")).toInt(&ok, 10);
    // Empty text needs its own test, since "000" alone converts to 0.
    if (!ok || text.isEmpty()) return std::nullopt;
    return bytes;
}

QString replacementSkipSize(const QString& oldestEntry)
{
    return skipSizeInBytes(oldestEntry) ? oldestEntry : kDefaultSkipSize;
}

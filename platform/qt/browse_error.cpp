/*
 * Builds the text of a browse error from its kind and path and stores it in the base class as
 * UTF-8, so what() must be decoded as UTF-8.
 */
#include "browse_error.hpp"

namespace rastek {
namespace {

QString messageFor(BrowseError::Kind kind, const QString& path)
{
    switch (kind) {
    case BrowseError::Kind::DeviceNotReady: return QStringLiteral("%1 を読めません").arg(path);
    case BrowseError::Kind::PathNotFound: return QStringLiteral("%1 が見つかりません").arg(path);
    case BrowseError::Kind::AccessDenied: return QStringLiteral("%1 を開けません").arg(path);
    }
    // The bare path serves a value outside the enumerators.
    return path;
}

} // namespace

BrowseError::BrowseError(Kind kind, const QString& path)
    : std::runtime_error(messageFor(kind, path).toStdString()), kind_(kind), path_(path)
{
}

} // namespace rastek

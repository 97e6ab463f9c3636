#pragma once

#include <QString>
#include <stdexcept>

namespace rastek {

// An error of the drive box, the directory list or the file list. The controls throw it from
// calls made by the program and route it to the application's exception handler when it
// happens inside their own event handling.
class BrowseError : public std::runtime_error {
public:
    enum class Kind {
        DeviceNotReady,  // the volume cannot be read
        PathNotFound,    // the directory vanished or the path is bad
        AccessDenied,    // the directory exists but may not be entered or read
    };

    BrowseError(Kind kind, const QString& path);

    Kind kind() const { return kind_; }
    const QString& path() const { return path_; }

private:
    Kind kind_;
    QString path_;
};

} // namespace rastek

#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

#include "platform/file_replace.hpp"

namespace rastek {

// A failed save of a settings file; the message is "PATH に書き込めません".
class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const QString& path);
};

// A settings file in the plain INI format: "[section]" lines, then "key=value" lines.
// Sections and keys match without regard to case. Values come back exactly as written, up to a
// line break or NUL character, which a line cannot hold: a value with blanks at either end or
// double quotes at both ends is written in one more pair of double quotes, and one pair is taken
// off on reading (as Windows does). The file is read as UTF-8, or as Shift-JIS when it is not
// valid UTF-8 (a file carried over from Windows), and always written as UTF-8.
class IniFile {
public:
    explicit IniFile(QString path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const QString& path() const { return path_; }

    // Takes the file as it is on disk now. A missing or unreadable file, or one larger than
    // kMaxFileSize, counts as empty.
    void load();
    // Takes `bytes` as the file's content, by the same rules as load.
    void loadBytes(const QByteArray& bytes);

    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    // A value that is missing or is not a whole number gives `fallback`.
    int readInteger(const QString& section, const QString& key, int fallback) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void removeKey(const QString& section, const QString& key);

    // Replaces the file whole (replaceFileWhole: a synced temporary file in the same directory,
    // a rename, a synced directory), so that a failed save leaves the previous file as it was.
    // Throws IniWriteError.
    void save(ReplaceSteps& steps = systemReplaceSteps()) const;
    // The content that save writes. Throws IniWriteError.
    QByteArray contents() const;

    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

private:
    struct Store;
    QString path_;
    std::unique_ptr<Store> store_;
};

} // namespace rastek

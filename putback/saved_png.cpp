#include "saved_png.hpp"

#include <cerrno>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "decode/sha256_digest.hpp"
#include "engine/data_source.hpp"
#include "record_file.hpp"

namespace rastek::putback {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

std::string inDirectory(const std::string& directory, const std::string& name)
{
    return directory.empty() || directory.back() == '/' ? directory + name : directory + '/' + name;
}

// The text of line `number` (from 1) of the file at `path`, or nothing with errno.
std::optional<std::string> lineOf(FileLayer& files, const std::string& path, std::size_t number)
{
    const int fd = files.openForReading(path.c_str());
    if (fd < 0) return std::nullopt;
    std::string line;
    std::size_t at = 1;
    std::vector<std::uint8_t> chunk(kReadChunk);
    for (std::uint64_t offset = 0; at <= number;) {
        const ssize_t got = readFully(files, fd, chunk.data(), chunk.size(), offset);
        if (got <= 0) {
            const int error = got < 0 ? errno : EIO;
            files.close(fd);
            errno = error;
            return at == number && got == 0 ? std::optional(line) : std::nullopt;
        }
        offset += std::uint64_t(got);
        for (std::size_t i = 0; i < std::size_t(got) && at <= number; ++i) {
            if (chunk[i] == '\n') ++at;
            else if (at == number) line += char(chunk[i]);
        }
    }
    files.close(fd);
    return line;
}

// Whether the file at `path` holds exactly the image's bytes.
bool holdsImage(FileLayer& files, const std::string& path, const RecordedImage& image)
{
    const int fd = files.openForReading(path.c_str());
    if (fd < 0) return false;
    decode::Sha256Digest digest;
    std::vector<std::uint8_t> chunk(kReadChunk);
    std::uint64_t offset = 0;
    for (ssize_t got; (got = readFully(files, fd, chunk.data(), chunk.size(), offset)) > 0;) {
        digest.add(chunk.data(), std::size_t(got));
        offset += std::uint64_t(got);
    }
    files.close(fd);
    return offset == image.length && digest.finish() == image.sha256;
}

// The index of the last line of each TIM file.
std::map<std::string, std::size_t> lastLines(const Record& record)
{
    std::map<std::string, std::size_t> last;
    for (std::size_t i = 0; i < record.images.size(); ++i) last[record.images[i].tim] = i;
    return last;
}

} // namespace

SavedPngRecord recordSavedPng(const std::string& directory, const std::string& timName,
                              const std::string& pngName, std::uint32_t clut, FileLayer& files)
{
    const std::string recordPath = inDirectory(directory, kRecordFileName);
    if (!files.exists(recordPath.c_str())) return SavedPngRecord::NotRecorded;
    // The record is read and its line added under one lock: a line that another run adds
    // meanwhile (another PNG under the same name, say) is seen before this one is made.
    RecordWriter writer(files);
    if (!writer.open(directory) || !writer.hold()) return SavedPngRecord::Failed;
    const std::optional<Record> record = readRecord(recordPath, files);
    if (!record) return SavedPngRecord::Failed;
    const std::map<std::string, std::size_t> last = lastLines(*record);
    const auto own = last.find(timName);
    if (own == last.end()) return SavedPngRecord::NotRecorded;
    if (pngName == timName) return SavedPngRecord::NameTaken;
    for (const auto& [tim, index] : last) {
        if (tim == timName) continue;
        if (tim == pngName || record->images[index].png == pngName) return SavedPngRecord::NameTaken;
    }
    RecordedImage image = record->images[own->second];
    if (!holdsImage(files, inDirectory(directory, timName), image)) return SavedPngRecord::TimEdited;

    const std::optional<std::string> text = lineOf(files, recordPath, record->lines[own->second]);
    if (!text) return SavedPngRecord::Failed;
    const auto fields = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (!fields.is_object()) {  // changed since it was read, by something that takes no lock
        errno = EAGAIN;
        return SavedPngRecord::Failed;
    }
    image.png = pngName;
    image.pngClut = clut;
    if (!writer.append(recordLine(fields, image))) return SavedPngRecord::Failed;
    return SavedPngRecord::Recorded;
}

} // namespace rastek::putback

#include "saved_png.hpp"

#include <cerrno>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "decode/sha256_digest.hpp"
#include "sources/data_source.hpp"
#include "record_file.hpp"

namespace rastek::putback {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

std::string inDirectory(const std::string& directory, const std::string& name)
{
    return directory.empty() || directory.back() == '/' ? directory + name : directory + '/' + name;
}

// The texts of the lines `numbers` (from 1) of the file at `path`, read in one pass; nothing with
// errno.
std::optional<std::map<std::size_t, std::string>> linesOf(FileLayer& files, const std::string& path,
                                                          const std::set<std::size_t>& numbers)
{
    std::map<std::size_t, std::string> lines;
    if (numbers.empty()) return lines;
    const int fd = files.openForReading(path.c_str());
    if (fd < 0) return std::nullopt;
    std::size_t at = 1;
    std::string* line = numbers.count(1) ? &lines[1] : nullptr;
    std::vector<std::uint8_t> chunk(kReadChunk);
    for (std::uint64_t offset = 0; at <= *numbers.rbegin();) {
        const ssize_t got = readFully(files, fd, chunk.data(), chunk.size(), offset);
        if (got <= 0) {
            const int error = got < 0 ? errno : EIO;
            files.close(fd);
            errno = error;
            // The last line may lack its line break.
            return at == *numbers.rbegin() && got == 0 ? std::optional(std::move(lines)) : std::nullopt;
        }
        offset += std::uint64_t(got);
        for (std::size_t i = 0; i < std::size_t(got) && at <= *numbers.rbegin(); ++i) {
            if (chunk[i] != '\n') {
                if (line) *line += char(chunk[i]);
                continue;
            }
            ++at;
            line = numbers.count(at) ? &lines[at] : nullptr;
        }
    }
    files.close(fd);
    return lines;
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
    const SavedPngOutcome outcome = recordSavedPngs(directory, {{timName, pngName, clut}}, files).front();
    errno = outcome.error;
    return outcome.record;
}

std::vector<SavedPngOutcome> recordSavedPngs(const std::string& directory, const std::vector<SavedPng>& pngs,
                                             FileLayer& files)
{
    std::vector<SavedPngOutcome> outcomes(pngs.size());
    const std::string recordPath = inDirectory(directory, kRecordFileName);
    if (!files.exists(recordPath.c_str())) return outcomes;
    const auto failEvery = [&](int error) { return std::vector<SavedPngOutcome>(pngs.size(), {SavedPngRecord::Failed, error}); };
    // The record is read and its lines added under one lock: a line that another run adds
    // meanwhile (another PNG under the same name, say) is seen before these are made.
    RecordWriter writer(files);
    if (!writer.open(directory) || !writer.hold()) return failEvery(errno);
    const std::optional<Record> record = readRecord(recordPath, files);
    if (!record) return failEvery(errno);
    const std::map<std::string, std::size_t> last = lastLines(*record);
    // Each name of a TIM or PNG file of the record, with the TIM files of the images that use it.
    std::map<std::string, std::set<std::string>> namesInUse;
    for (const auto& [tim, index] : last) {
        namesInUse[tim].insert(tim);
        if (record->images[index].png) namesInUse[*record->images[index].png].insert(tim);
    }
    std::set<std::size_t> wanted;  // the line numbers to copy
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        const SavedPng& png = pngs[i];
        const auto own = last.find(png.timName);
        if (own == last.end()) continue;
        SavedPngOutcome& outcome = outcomes[i];
        outcome.record = SavedPngRecord::NameTaken;
        if (png.pngName == png.timName) continue;
        const auto users = namesInUse.find(png.pngName);
        if (users != namesInUse.end() && (users->second.size() > 1 || !users->second.count(png.timName))) continue;
        outcome.record = SavedPngRecord::TimEdited;
        if (!holdsImage(files, inDirectory(directory, png.timName), record->images[own->second])) continue;
        outcome.record = SavedPngRecord::Recorded;
        wanted.insert(record->lines[own->second]);
    }
    if (wanted.empty()) return outcomes;

    const auto texts = linesOf(files, recordPath, wanted);
    const int error = errno;
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        if (outcomes[i].record != SavedPngRecord::Recorded) continue;
        if (!texts) {
            outcomes[i] = {SavedPngRecord::Failed, error};
            continue;
        }
        const std::size_t index = last.at(pngs[i].timName);
        const auto text = texts->find(record->lines[index]);
        const auto fields = text == texts->end() ? nlohmann::ordered_json()
                                                 : nlohmann::ordered_json::parse(text->second, nullptr, false);
        if (!fields.is_object()) {  // changed since it was read, by something that takes no lock
            outcomes[i] = {SavedPngRecord::Failed, EAGAIN};
            continue;
        }
        RecordedImage image = record->images[index];
        image.png = pngs[i].pngName;
        image.pngClut = pngs[i].clut;
        if (!writer.append(recordLine(fields, image))) outcomes[i] = {SavedPngRecord::Failed, errno};
    }
    return outcomes;
}

} // namespace rastek::putback

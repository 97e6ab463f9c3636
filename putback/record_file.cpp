/*
 * Turns facts about images into JSON lines of the record and back again. recordLine builds a line,
 * RecordWriter appends it under a lock, and readRecord splits the file into lines and hands them
 * to addLine. There imageOf checks field after field and throws at the first bad one; addLine
 * catches that and lists the line as damaged, so reading goes on. What recordLine writes has to
 * stay acceptable to imageOf and its helpers, and the two name tables serve both directions. A
 * writer must be opened before it can hold the lock or append.
 */
#include "record_file.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

#include "decode/sha256_digest.hpp"
#include "sources/data_source.hpp"
#include "json_names.hpp"

namespace rastek::putback {
namespace {

using Json = nlohmann::ordered_json;

// A line longer than this is no line of ours (one holds a few hundred bytes): it is passed over
// as damaged without being kept.
constexpr std::size_t kLongestLine = 64 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;

// The nanoseconds are padded to nine digits, so 5 ns after the epoch gives
// "1970-01-01T00:00:00.000000005Z" and times with four-digit years sort as text in order of time.
std::string utcTime(const timespec& time)
{
    std::tm parts{};
    gmtime_r(&time.tv_sec, &parts);
    char text[48];
    // std::tm counts years from 1900 and months from 0, hence the two additions. A four-digit year
    // makes 30 characters, which the buffer holds with room to spare.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%09ldZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  long(time.tv_nsec));
    return text;
}

// Reads the fields of one line; the first thing wrong is thrown as the reason.
class LineFields {
public:
    explicit LineFields(const Json& record) : record_(record) {}

    // The value may stand under the key itself or under the key with "_hex" added. Only when both
    // are absent is the reason "no source", say; a value that nameOf can't use is reported as
    // invalid instead.
    std::string name(const std::string& key) const
    {
        if (!record_.contains(key) && !record_.contains(key + "_hex")) throw std::runtime_error("no " + key);
        auto name = nameOf(record_, key);
        if (!name) throw wrong(key);
        return std::move(*name);
    }
    // Null counts as absent because recordLine writes null for an optional field without a value.
    bool isMissingOrNull(const std::string& key) const
    {
        const auto value = record_.find(key);
        return value == record_.end() || value->is_null();
    }
    std::uint64_t number(const std::string& key) const
    {
        const auto value = record_.find(key);
        if (value == record_.end()) throw std::runtime_error("no " + key);
        // The JSON parser marks only non-negative whole numbers that fit 64 bits as unsigned, so
        // -1, 1.0, "5" and 18446744073709551616 are all refused here.
        if (!value->is_number_unsigned()) throw wrong(key);
        return value->get<std::uint64_t>();
    }

private:
    static std::runtime_error wrong(const std::string& key)
    {
        return std::runtime_error(key + " holds no valid value");
    }
    // A reference, not a copy: the parsed line has to outlive this object.
    const Json& record_;
};

// The inverse of what recordLine does with the layout: null stands for plain bytes, otherwise the
// sector size is the value. A new layout needs a case here too, or its lines are read as damaged.
SectorLayout layoutOf(const LineFields& fields)
{
    if (fields.isMissingOrNull("sectors")) return SectorLayout::Plain;
    switch (fields.number("sectors")) {
    case 2352: return SectorLayout::Raw2352;
    case 2336: return SectorLayout::Raw2336;
    case 2448: return SectorLayout::Raw2448;
    default: throw std::runtime_error("sectors holds no valid value");
    }
}

// The names of the header bytes whose test a switch drops, in the order of their bits.
constexpr std::pair<ExtractFlags, const char*> kUnchecked[] = {{OPTUCV, "version"}, {OPTUCI, "id"}, {OPTUCF, "flag"}};

// Read in both directions: searchOf looks a layout up by its name, readingName a name by its
// value.
constexpr std::pair<SectorReading, const char*> kReadings[] = {
    {SectorReading::Auto, "auto"}, {SectorReading::Off, "off"}, {SectorReading::Raw2352, "2352"},
    {SectorReading::Raw2336, "2336"}, {SectorReading::Raw2448, "2448"}};

// An absent or null rectangle is nothing, but one that is there must be whole: a missing side or a
// value that is no object makes the entire line damaged.
std::optional<decode::VramRect> rectangleOf(const Json& record, const char* key)
{
    const auto value = record.find(key);
    if (value == record.end() || value->is_null()) return std::nullopt;
    const auto field = [&](const char* part) {
        const auto number = value->is_object() ? value->find(part) : value->end();
        // The end test has to come first, since the iterator may not be dereferenced otherwise.
        // The bound keeps the cast below from wrapping, which would turn 65536 into 0.
        if (number == value->end() || !number->is_number_unsigned() || number->get<std::uint64_t>() > 0xFFFF)
            throw std::runtime_error(std::string(key) + " holds no valid value");
        return std::uint16_t(number->get<std::uint64_t>());
    };
    return decode::VramRect{field("x"), field("y"), field("w"), field("h")};
}

// The search's switches as the line keeps them; a line without them (an older rastek's) gets the
// loosest header test, lenient where the image is irregular.
RecordedSearch searchOf(const Json& record)
{
    RecordedSearch search;
    const auto lenient = record.find("lenient");
    if (lenient == record.end()) {
        const auto irregular = record.find("irregular");
        // Only a non-empty array counts: "irregular": [] still gives the regular test.
        search.recognition = irregular != record.end() && irregular->is_array() && !irregular->empty()
                                 ? Recognition::Lenient
                                 : Recognition::Regular;
    } else {
        if (!lenient->is_boolean()) throw std::runtime_error("lenient holds no valid value");
        search.recognition = lenient->get<bool>() ? Recognition::Lenient : Recognition::Regular;
    }
    const auto unchecked = record.find("unchecked");
    if (unchecked == record.end()) {
        // A missing field sets all three bits, whereas an empty array sets none, which means every
        // one of these header bytes was tested.
        search.unchecked = kHeaderByteSwitches;
    } else {
        if (!unchecked->is_array()) throw std::runtime_error("unchecked holds no valid value");
        for (const Json& name : *unchecked) {
            const auto known = std::find_if(std::begin(kUnchecked), std::end(kUnchecked), [&](const auto& entry) {
                // The type is checked before get, which throws its own error on a value that is no
                // string. A name given twice does no harm, as the bits are combined with OR.
                return name.is_string() && name.get<std::string>() == entry.second;
            });
            if (known == std::end(kUnchecked)) throw std::runtime_error("unchecked holds no valid value");
            search.unchecked |= known->first;
        }
    }
    const auto asked = record.find("sectors_asked");
    if (asked != record.end()) {
        const auto known = std::find_if(std::begin(kReadings), std::end(kReadings), [&](const auto& entry) {
            return asked->is_string() && asked->get<std::string>() == entry.second;
        });
        if (known == std::end(kReadings)) throw std::runtime_error("sectors_asked holds no valid value");
        search.reading = known->first;
    }
    const auto by = record.find("sectors_by");
    // A name kept under the "_hex" key counts even when the plain key is absent or null.
    if ((by != record.end() && !by->is_null()) || record.contains("sectors_by_hex")) {
        auto name = nameOf(record, "sectors_by");
        if (!name) throw std::runtime_error("sectors_by holds no valid value");
        search.readingBy = std::move(*name);
    }
    return search;
}

// A file's own name in the record's directory: not empty, no directory part.
std::string fileName(const LineFields& fields, const std::string& key)
{
    std::string name = fields.name(key);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw std::runtime_error(key + " is not a file name");
    return name;
}

RecordedImage imageOf(const Json& record)
{
    // A line such as [1] is valid JSON and passes the parse, so it is turned away here with a
    // reason that fits.
    if (!record.is_object()) throw std::runtime_error("not a JSON object");
    const LineFields fields(record);
    RecordedImage image;
    image.tim = fileName(fields, "file");
    if (!fields.isMissingOrNull("png")) {
        image.png = fileName(fields, "png");
        const std::uint64_t clut = fields.isMissingOrNull("png_clut") ? 0 : fields.number("png_clut");
        if (clut > 0xFFFF) throw std::runtime_error("png_clut holds no valid value");
        image.pngClut = std::uint32_t(clut);
    }
    image.source.path = fields.name("source");
    // A relative path would mean a different file depending on the directory the program is run
    // from.
    if (image.source.path.empty() || image.source.path[0] != '/')
        throw std::runtime_error("source is not an absolute path");
    image.source.size = fields.number("source_size");
    if (!fields.isMissingOrNull("source_modified")) image.source.modified = fields.name("source_modified");
    image.offset = fields.number("offset");
    image.discFile = nameOf(record, "disc_file");  // shown only: a wrong one spoils nothing
    image.length = fields.number("length");
    if (image.length == 0 || image.length > UINT32_MAX) throw std::runtime_error("length holds no valid value");
    // With a size of 100, offset 99 passes and 100 does not. A source of size 0 can therefore hold
    // no image.
    if (image.offset >= image.source.size) throw std::runtime_error("offset lies past the source's size");
    const auto digest = bytesOfHex(fields.name("sha256"));
    if (!digest || digest->size() != 32) throw std::runtime_error("sha256 holds no valid value");
    image.sha256 = *digest;
    image.layout = layoutOf(fields);
    image.search = searchOf(record);
    if (!fields.isMissingOrNull("mode")) {
        const std::uint64_t mode = fields.number("mode");
        if (mode > 0xFF) throw std::runtime_error("mode holds no valid value");
        image.mode = std::uint8_t(mode);
        // This has to follow the call of searchOf, whose result replaces the whole search and
        // would wipe the flag out.
        image.search.clutless = isClutlessMode(*image.mode);
    }
    image.vram = rectangleOf(record, "vram");
    image.clutVram = rectangleOf(record, "clut_vram");
    return image;
}

void addLine(Record& record, std::size_t number, const std::string& line, bool tooLong)
{
    if (tooLong) {
        record.damaged.push_back({number, "longer than any line of a record"});
        return;
    }
    // With exceptions switched off, a failed parse yields a discarded value, which is tested next.
    const Json parsed = Json::parse(line, nullptr, false);
    if (parsed.is_discarded()) {
        record.damaged.push_back({number, "not a whole JSON object (cut short or edited)"});
        return;
    }
    try {
        record.images.push_back(imageOf(parsed));
        // Reached only when imageOf did not throw, so images and lines keep the same length and
        // share their indexes. Callers rely on that to find the line an image came from.
        record.lines.push_back(number);
    } catch (const std::exception& error) {
        record.damaged.push_back({number, error.what()});
    }
}

} // namespace

const char* readingName(SectorReading reading)
{
    for (const auto& [value, name] : kReadings)
        if (value == reading) return name;
    return "auto";
}

// The size and time are those of the file a symbolic link leads to, while the path keeps the
// link's own name: it is made absolute and tidied as text only, without resolving links.
std::optional<SourceFacts> sourceFacts(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        // The filesystem call reports through its error code, so the value is copied to errno,
        // where callers look.
        errno = error.value();
        return std::nullopt;
    }
    return SourceFacts{absolute.lexically_normal().string(), std::uint64_t(info.st_size),
                       utcTime(info.st_mtim)};
}

std::string recordLine(const nlohmann::ordered_json& listing, const RecordedImage& image)
{
    // Works on a copy of the listing, so fields not set below are carried over, while those set
    // below replace values of the same name. A line read from the record can thus serve as the
    // listing for a new one.
    Json record = listing.is_object() ? listing : Json::object();
    setName(record, "file", image.tim);
    if (image.png) {
        setName(record, "png", *image.png);
        record["png_clut"] = image.pngClut;
    } else {
        record["png"] = nullptr;
        record["png_clut"] = nullptr;
    }
    setName(record, "source", image.source.path);
    record["source_size"] = image.source.size;
    record["source_modified"] = image.source.modified;
    record["sectors"] = image.layout == SectorLayout::Plain ? Json() : Json(sectorSize(image.layout));
    record["offset"] = image.offset;
    record["length"] = image.length;
    record["sha256"] = decode::toHex(image.sha256);
    record["lenient"] = image.search.recognition == Recognition::Lenient;
    Json unchecked = Json::array();
    // Dropping the version and flag tests, for example, gives ["version","flag"].
    for (const auto& [flag, name] : kUnchecked)
        if (image.search.unchecked & flag) unchecked.push_back(name);
    record["unchecked"] = unchecked;
    record["sectors_asked"] = readingName(image.search.reading.value_or(SectorReading::Auto));
    if (image.search.readingBy.empty()) record["sectors_by"] = nullptr;
    else setName(record, "sectors_by", image.search.readingBy);
    // Without indentation the JSON stays on one line, and line breaks inside strings are escaped,
    // so the added one is the only one. Text that is not valid UTF-8 gets replacement characters
    // instead of making dump throw.
    return record.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

RecordWriter::~RecordWriter()
{
    // A lock taken by hold() is not released explicitly anywhere; it ends with this close.
    if (fd_ >= 0) files_.close(fd_);
}

bool RecordWriter::open(const std::string& directory)
{
    const std::string path = (std::filesystem::path(directory) / kRecordFileName).string();
    fd_ = files_.openForAppend(path.c_str());
    return fd_ >= 0;
}

// A run killed while adding a line leaves it without its line break; the next line must not run
// on from it.
bool RecordWriter::endCutLine()
{
    const std::int64_t size = files_.sizeOf(fd_);
    if (size < 0) return false;
    // An empty file has no last byte to look at and no line to end.
    if (size == 0) return true;
    std::uint8_t last = 0;
    if (files_.readAt(fd_, &last, 1, std::uint64_t(size - 1)) != 1) return false;
    // The fragment becomes a line of its own, which readRecord then judges separately. The caller
    // must have the lock, or another run could write between the look and the line break.
    return last == '\n' || writeAll(files_, fd_, "\n", 1);
}

bool RecordWriter::hold()
{
    // A second call returns true without locking again.
    held_ = held_ || files_.lock(fd_, true) == 0;
    return held_;
}

bool RecordWriter::append(const std::string& line)
{
    if (!held_ && files_.lock(fd_, true) != 0) return false;
    // The new line is not written if ending the cut one failed, as it would run on from the
    // fragment.
    const bool written = endCutLine() && writeAll(files_, fd_, line.data(), line.size());
    // Unlocking may change errno, so the cause of a failed write is kept across it.
    const int error = errno;
    if (!held_) files_.unlock(fd_);
    errno = error;
    return written;
}

std::optional<Record> readRecord(const std::string& path, FileLayer& files)
{
    const int fd = files.openForReading(path.c_str());
    if (fd < 0) return std::nullopt;
    Record record;
    std::string line;
    bool tooLong = false;
    std::size_t number = 1;
    std::vector<std::uint8_t> chunk(kReadChunk);
    for (std::uint64_t offset = 0;;) {
        const ssize_t got = readFully(files, fd, chunk.data(), chunk.size(), offset);
        if (got < 0) {
            const int error = errno;
            files.close(fd);
            errno = error;
            return std::nullopt;
        }
        if (got == 0) break;
        offset += std::uint64_t(got);
        for (std::size_t i = 0; i < std::size_t(got); ++i) {
            const char c = char(chunk[i]);
            if (c != '\n') {
                // Memory stays bounded even for a file without line breaks: the first 65536 bytes
                // of a line are kept, and one more marks it as too long.
                if (line.size() < kLongestLine) line += c;
                else tooLong = true;
                continue;
            }
            if (!line.empty() || tooLong) addLine(record, number, line, tooLong);
            line.clear();
            tooLong = false;
            ++number;
        }
    }
    files.close(fd);
    // The last line may lack its line break; if it is whole JSON it is used like the others.
    if (!line.empty() || tooLong) addLine(record, number, line, tooLong);
    return record;
}

std::optional<std::size_t> findImage(const Record& record, const std::string& fileName)
{
    // Runs backwards so that the newest line wins when a name was recorded repeatedly. The
    // decrement inside the test lets the unsigned index stop at 0 and copes with an empty record.
    for (std::size_t i = record.images.size(); i-- > 0;) {
        const RecordedImage& image = record.images[i];
        if (image.tim == fileName || image.png == fileName) return i;
    }
    return std::nullopt;
}

} // namespace rastek::putback

#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "decode/tim_decoder.hpp"
#include "engine/extract_flags.hpp"
#include "platform/file_layer.hpp"
#include "engine/lenient_header.hpp"
#include "sources/sector_layout.hpp"

namespace rastek::putback {

// The record of where each written image came from: one JSON line per image, in the output
// directory, added to by every run that writes images there with the record switched on.
inline constexpr const char* kRecordFileName = "rastek-record.jsonl";

// A source file as the record keeps it.
struct SourceFacts {
    std::string path;      // absolute
    std::uint64_t size = 0;
    std::string modified;  // UTC: "2026-01-02T03:04:05.123456789Z"
};

// The facts of the file `path` (relative to the current directory or absolute), or nothing with
// errno.
std::optional<SourceFacts> sourceFacts(const std::string& path);

// How the search took an image: what a put-back judges the source's bytes by, as the search
// would. A line of an older rastek does not say; it is read with the loosest header test the
// search has (every header byte switch off), leniently where its `irregular` field says so.
struct RecordedSearch {
    ExtractFlags unchecked = 0;  // of OPTUCV, OPTUCI and OPTUCF: the header bytes not tested
    Recognition recognition = Recognition::Regular;
    std::optional<SectorReading> reading;  // the framing asked for; nothing: the line does not say
    std::string readingBy;  // the cue sheet line that asked for it; empty: the run's switch
    // Taken by the test of images without a colour table (--without-clut): its mode is 0 or 1,
    // which no other test gives.
    bool clutless = false;
};

inline constexpr ExtractFlags kHeaderByteSwitches = OPTUCV | OPTUCI | OPTUCF;

// The name a line gives the framing asked for (its "sectors_asked"): "auto", "off", "2352",
// "2336" or "2448".
const char* readingName(SectorReading reading);

// What the record says of one image.
struct RecordedImage {
    std::string tim;                 // the TIM file's name in the record's directory
    std::optional<std::string> png;  // its PNG file's name, when one was written beside it
    std::uint32_t pngClut = 0;       // the colour table the PNG was drawn with
    SourceFacts source;
    std::uint64_t offset = 0;        // where the image's first byte lies in the source
    std::uint64_t length = 0;
    SectorLayout layout = SectorLayout::Plain;  // how the source's bytes were read
    std::string sha256;              // 32 bytes: the image as the source held it
    RecordedSearch search;
    // The listing's fields of the image, where the line has them: its mode and the places of
    // its blocks in video memory (nothing for an image that is no picture).
    std::optional<std::uint8_t> mode;
    std::optional<decode::VramRect> vram;
    std::optional<decode::VramRect> clutVram;
    std::optional<std::string> discFile = std::nullopt;  // the disc file that holds it, where named
};

// The record's line of an image: the fields of its JSON listing line (`listing`, an object,
// possibly empty), then those of the record. Ends in a line break.
std::string recordLine(const nlohmann::ordered_json& listing, const RecordedImage& image);

// Adds lines to the record of one directory. Each line goes in whole with one write, under an
// exclusive lock that other runs adding to the same record wait for; a line that a killed run
// left cut short is ended first, so that it spoils no other line.
class RecordWriter {
public:
    explicit RecordWriter(FileLayer& files = posixFileLayer()) : files_(files) {}
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Opens (or creates) the record in `directory`; false with errno. A symbolic link in its
    // place is refused.
    bool open(const std::string& directory);
    bool isOpen() const { return fd_ >= 0; }
    // Takes the record's lock, waiting for it, and holds it until the writer is gone: what is
    // read of the record meanwhile is what it holds when a line is added. False with errno.
    bool hold();
    // False with errno when the line could not be added whole. Each line is added under the
    // record's lock.
    bool append(const std::string& line);

private:
    bool endCutLine();

    FileLayer& files_;
    int fd_ = -1;
    bool held_ = false;
};

// A line of the record that can't be used, and why.
struct DamagedLine {
    std::size_t line;  // from 1
    std::string reason;
};

struct Record {
    std::vector<RecordedImage> images;  // the usable lines, in order
    std::vector<std::size_t> lines;     // the line number of each
    std::vector<DamagedLine> damaged;
};

// Reads the record file at `path`; nothing with errno when it can't be read. Every line stands
// alone: one that is cut short, not JSON, or lacks a field (or holds a wrong one) is listed as
// damaged and spoils no other.
std::optional<Record> readRecord(const std::string& path, FileLayer& files = posixFileLayer());

// The index of the last usable line that names `fileName` as its TIM or its PNG file, or nothing.
std::optional<std::size_t> findImage(const Record& record, const std::string& fileName);

} // namespace rastek::putback

#include "listing_sink.hpp"

#include <cinttypes>

namespace rastek::cli {
namespace {

// A path or a name read from inside a file can hold anything; a tab or a line break in it would
// break the listing's lines, so control characters show as '?'. JSON lines keep the exact bytes.
std::string printable(std::string name)
{
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return name;
}

std::string discFileColumn(const std::optional<disc::DiscFileLocation>& location)
{
    return location ? printable(location->path) + '@' + std::to_string(location->offset)
                    : std::string();
}

} // namespace

ListingSink::ListingSink(std::FILE* out, TerminalHost& host, std::int32_t& totalCount,
                         ListingOptions options)
    : out_(out), host_(host), totalCount_(totalCount), options_(options)
{
}

SinkStatus ListingSink::beginImage(const FoundImage& image)
{
    // The disc's file system is read from the file as the engine names it in the current
    // directory, which holds only while the image is begun.
    disc::DiscNameLookup disc = discNames_.locate(image);
    if (disc.cancelled) return SinkStatus::Cancelled;
    for (const std::string& notice : disc.notices) host_.warn(prefix_ + image.path + ": " + notice);
    facts_ = {prefix_ + image.path, image.offset, image.length, image.mode, {}, {},
              std::move(disc.location), image.damage ? *image.damage : SectorDamage{}};
    capture_ = {};
    digest_.reset();
    return SinkStatus::Ok;
}

bool ListingSink::write(const std::uint8_t* data, std::size_t count)
{
    capture_.add(data, count);
    digest_.add(data, count);
    return true;
}

SinkStatus ListingSink::finishImage()
{
    const FirstImage* first = nullptr;
    if (wantsBytes()) {
        facts_.sha256 = digest_.finish();
        facts_.layout = capture_.layout();
    }
    if (options_.unique) {
        const std::optional<std::uint64_t> seen = firstImages_.findOrAdd(facts_.sha256, firsts_.size());
        if (seen) {
            first = &firsts_[std::size_t(*seen)];
            ++copies_;
            host_.showCopyCount(copies_);
        } else {
            firsts_.push_back({pathIndex(facts_.path), facts_.offset});
        }
    }
    printLine(first);
    host_.showTotalCount(++totalCount_);
    return SinkStatus::Ok;
}

// Images of one file share its path: it is kept once, for the file met last.
std::uint32_t ListingSink::pathIndex(const std::string& path)
{
    if (paths_.empty() || paths_.back() != path) paths_.push_back(path);
    return std::uint32_t(paths_.size() - 1);
}

void ListingSink::printLine(const FirstImage* first)
{
    if (options_.json) {
        nlohmann::ordered_json record = imageRecord(facts_);
        if (first) {
            nlohmann::ordered_json copyOf;
            setName(copyOf, "path", paths_[first->path]);
            copyOf["offset"] = first->offset;
            record["copy_of"] = copyOf;
        }
        std::fputs(jsonLine(record).c_str(), out_);
        return;
    }
    std::fprintf(out_, "%s\t%" PRIu64 "\t%" PRIu64 "\t%u\t%s", printable(facts_.path).c_str(),
                 facts_.offset, facts_.length, unsigned(facts_.mode),
                 discFileColumn(facts_.discFile).c_str());
    if (options_.unique) {
        const std::string firstColumn =
            first ? printable(paths_[first->path]) + '@' + std::to_string(first->offset) : std::string();
        std::fprintf(out_, "\t%s", firstColumn.c_str());
    }
    std::fputc('\n', out_);
}

} // namespace rastek::cli

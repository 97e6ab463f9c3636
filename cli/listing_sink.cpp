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
    facts_ = putback::foundImageFacts(image, prefix_ + image.path);
    facts_.discFile = std::move(disc.location);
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
    std::optional<FirstImage> first;
    if (wantsBytes()) {
        facts_.sha256 = digest_.finish();
        facts_.layout = capture_.layout();
    }
    if (options_.unique) {
        first = firstImages_.findOrAdd(facts_.sha256, {facts_.path, facts_.offset, {}});
        if (first) host_.showCopyCount(++copies_);
    }
    printLine(first);
    host_.showTotalCount(++totalCount_);
    return SinkStatus::Ok;
}

void ListingSink::printLine(const std::optional<FirstImage>& first)
{
    if (options_.json) {
        nlohmann::ordered_json record = putback::imageRecord(facts_);
        if (first) {
            nlohmann::ordered_json copyOf;
            putback::setName(copyOf, "path", std::string(first->path));
            copyOf["offset"] = first->offset;
            record["copy_of"] = copyOf;
        }
        std::fputs(putback::jsonLine(record).c_str(), out_);
        return;
    }
    std::fprintf(out_, "%s\t%" PRIu64 "\t%" PRIu64 "\t%u\t%s", printable(facts_.path).c_str(),
                 facts_.offset, facts_.length, unsigned(facts_.mode),
                 discFileColumn(facts_.discFile).c_str());
    if (options_.unique) {
        const std::string firstColumn =
            first ? printable(std::string(first->path)) + '@' + std::to_string(first->offset) : std::string();
        std::fprintf(out_, "\t%s", firstColumn.c_str());
    }
    std::fputc('\n', out_);
}

} // namespace rastek::cli

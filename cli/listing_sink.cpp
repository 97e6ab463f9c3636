#include "listing_sink.hpp"

#include <cinttypes>

namespace rastek::cli {

ListingSink::ListingSink(std::FILE* out, RunHost& host, std::int32_t& totalCount)
    : out_(out), host_(host), totalCount_(totalCount)
{
}

namespace {

// A name read from inside a file can hold anything; a tab or a line break in it would break the
// listing's lines, so control characters show as '?'.
std::string printable(std::string name)
{
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return name;
}

} // namespace

SinkStatus ListingSink::beginImage(const FoundImage& image)
{
    std::string discFile;
    if (const auto location = discNames_.locate(image))
        discFile = printable(location->path) + '@' + std::to_string(location->offset);
    std::fprintf(out_, "%s%s\t%" PRIu64 "\t%" PRIu64 "\t%u\t%s\n", prefix_.c_str(),
                 image.path.c_str(), image.offset, image.length, unsigned(image.mode),
                 discFile.c_str());
    host_.showTotalCount(++totalCount_);
    return SinkStatus::Ok;
}

} // namespace rastek::cli

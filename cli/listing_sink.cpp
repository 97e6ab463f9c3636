#include "listing_sink.hpp"

#include <cinttypes>

namespace rastek::cli {

ListingSink::ListingSink(std::FILE* out, RunHost& host, std::int32_t& totalCount)
    : out_(out), host_(host), totalCount_(totalCount)
{
}

SinkStatus ListingSink::beginImage(const FoundImage& image)
{
    std::fprintf(out_, "%s%s\t%" PRIu64 "\t%" PRIu64 "\t%u\n", prefix_.c_str(), image.path.c_str(),
                 image.offset, image.length, unsigned(image.mode));
    host_.showTotalCount(++totalCount_);
    return SinkStatus::Ok;
}

} // namespace rastek::cli

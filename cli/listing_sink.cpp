#include "listing_sink.hpp"

#include <cinttypes>

namespace rastek::cli {

ListingSink::ListingSink(std::FILE* out, RunHost& host, std::int32_t& totalCount,
                         ListingOptions options)
    : out_(out), host_(host), totalCount_(totalCount), options_(options)
{
}

SinkStatus ListingSink::beginImage(const FoundImage& image)
{
    facts_ = {prefix_ + image.path, image.offset, image.length, image.mode, {}, {}};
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
        const auto [entry, isNew] =
            firstImages_.try_emplace(facts_.sha256, FirstImage{facts_.path, facts_.offset});
        if (!isNew) {
            first = &entry->second;
            ++copies_;
            host_.showCopyCount(copies_);
        }
    }
    printLine(first);
    host_.showTotalCount(++totalCount_);
    return SinkStatus::Ok;
}

void ListingSink::printLine(const FirstImage* first)
{
    if (options_.json) {
        nlohmann::ordered_json record = imageRecord(facts_);
        if (first) {
            nlohmann::ordered_json copyOf;
            setName(copyOf, "path", first->path);
            copyOf["offset"] = first->offset;
            record["copy_of"] = copyOf;
        }
        std::fputs(jsonLine(record).c_str(), out_);
        return;
    }
    std::fprintf(out_, "%s\t%" PRIu64 "\t%" PRIu64 "\t%u", facts_.path.c_str(), facts_.offset,
                 facts_.length, unsigned(facts_.mode));
    if (options_.unique)
        std::fprintf(out_, "\t%s", first ? (first->path + '@' + std::to_string(first->offset)).c_str() : "");
    std::fputc('\n', out_);
}

} // namespace rastek::cli

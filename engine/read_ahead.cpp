#include "read_ahead.hpp"

#include <algorithm>
#include <cstring>

namespace rastek {
namespace {

AheadRecord recordFrom(const std::uint8_t* bytes, std::size_t available)
{
    AheadRecord record{};
    const std::size_t size = std::min(available, kAheadRecordSize);
    std::memcpy(record.bytes.data(), bytes, size);
    record.size = std::uint8_t(size);
    return record;
}

} // namespace

ReadAhead::ReadAhead(std::span<std::uint8_t> window, std::span<Entry> entries)
    : window_(window), entries_(entries)
{
}

void ReadAhead::forget()
{
    count_ = 0;
    windowEndsData_ = false;
    reads_ = 0;
    startBlock();
}

void ReadAhead::startBlock()
{
    gathered_ = false;
    gatheredCount_ = 0;
    misses_ = 0;
}

std::optional<AheadRecord> ReadAhead::fromWindow(std::uint64_t position) const
{
    if (position < start_ || position >= start_ + count_) return std::nullopt;
    const std::size_t at = std::size_t(position - start_);
    if (at + kAheadRecordSize > count_ && !windowEndsData_) return std::nullopt;
    return recordFrom(window_.data() + at, count_ - at);
}

std::optional<AheadRecord> ReadAhead::fromGathered(std::uint64_t position) const
{
    const auto end = entries_.begin() + std::ptrdiff_t(gatheredCount_);
    const auto found = std::lower_bound(entries_.begin(), end, position,
                                        [](const Entry& e, std::uint64_t p) { return e.position < p; });
    if (found == end || found->position != position) return std::nullopt;
    return found->record;
}

std::optional<AheadRecord> ReadAhead::recordAt(DataSource& data, std::uint64_t position)
{
    if (gathered_) {
        if (auto record = fromGathered(position)) return record;
    }
    if (auto record = fromWindow(position)) return record;
    ++misses_;
    ++reads_;
    const ssize_t got = data.read(window_.data(), window_.size(), position);
    start_ = position;
    count_ = got > 0 ? std::size_t(got) : 0;
    windowEndsData_ = count_ < window_.size();
    if (count_ == 0) return std::nullopt;
    return recordFrom(window_.data(), count_);
}

// Sorted, the positions fall into clusters that one window read covers; each cluster is read
// only as far as its last record reaches.
void ReadAhead::gather(DataSource& data, std::size_t count)
{
    const auto begin = entries_.begin();
    std::sort(begin, begin + std::ptrdiff_t(count),
              [](const Entry& a, const Entry& b) { return a.position < b.position; });
    const auto end = std::unique(begin, begin + std::ptrdiff_t(count),
                                 [](const Entry& a, const Entry& b) { return a.position == b.position; });
    gatheredCount_ = std::size_t(end - begin);
    for (auto first = begin; first != end;) {
        const std::uint64_t start = first->position;
        auto last = first;
        while (last + 1 != end && (last + 1)->position + kAheadRecordSize - start <= window_.size()) ++last;
        const auto wanted = std::size_t(last->position + kAheadRecordSize - start);
        ++reads_;
        const ssize_t got = data.read(window_.data(), std::min(wanted, window_.size()), start);
        const std::size_t n = got > 0 ? std::size_t(got) : 0;
        for (auto entry = first; entry != last + 1; ++entry) {
            const auto at = std::size_t(entry->position - start);
            entry->record = at < n ? recordFrom(window_.data() + at, n - at) : AheadRecord{};
        }
        first = last + 1;
    }
    // The window now holds the last cluster only as far as it was read.
    count_ = 0;
    gathered_ = true;
}

} // namespace rastek

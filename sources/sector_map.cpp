#include "sector_map.hpp"

#include <algorithm>
#include <bit>

namespace rastek {
namespace {

constexpr unsigned kWordBits = 64;

// The place of the `rank`-th set bit (from 0) of `word`, which has more than `rank` set bits.
unsigned nthSetBit(std::uint64_t word, std::uint64_t rank)
{
    for (; rank > 0; --rank) word &= word - 1;
    return unsigned(std::countr_zero(word));
}

} // namespace

void SectorMap::beginAt(std::uint64_t sector)
{
    firstWord_ = sector / kWordBits;
    sectors_ = firstWord_ * kWordBits;
    while (sectors_ < sector) addOtherSector();
}

void SectorMap::addOtherSector()
{
    add(false, false, false);
}

void SectorMap::addDataSector(std::uint32_t userData, std::size_t dataBytes, bool damaged)
{
    if (ended_) return;
    add(true, userData != starts_[0], damaged);
    ++dataSectors_;
    dataEnd_ += dataBytes;
    ended_ = dataBytes < kSectorUserData;
}

void SectorMap::add(bool data, bool laterStart, bool damaged)
{
    if (ended_) return;
    const unsigned bit = unsigned(sectors_ % kWordBits);
    if (bit == 0) words_.push_back({0, 0, 0, dataSectors_});
    Word& word = words_.back();
    word.data |= std::uint64_t(data) << bit;
    word.laterStart |= std::uint64_t(laterStart) << bit;
    word.damaged |= std::uint64_t(damaged) << bit;
    ++sectors_;
}

std::uint64_t SectorMap::firstKept() const
{
    return words_.empty() ? 0 : words_.front().dataBefore * kSectorUserData;
}

// The run that begins with the data sector at `bit` of `word`, the `index`-th data sector.
SectorMap::Run SectorMap::runFrom(std::size_t word, unsigned bit, std::uint64_t index) const
{
    const Word& w = words_[word];
    const std::uint64_t later = w.laterStart >> bit;
    const std::uint64_t sameStart = (later & 1) ? later : ~later;
    const auto sectors = unsigned(std::countr_one((w.data >> bit) & sameStart));
    return {(firstWord_ + word) * kWordBits + bit, index, sectors, starts_[later & 1]};
}

std::optional<SectorMap::Run> SectorMap::runHolding(std::uint64_t offset) const
{
    if (offset >= dataEnd_ || offset < firstKept()) return std::nullopt;
    const std::uint64_t index = offset / kSectorUserData;
    // The last word whose count before it is not beyond the index: words without data share
    // their count with the word after them, so the last of them is the one holding data.
    const auto after = std::upper_bound(words_.cbegin(), words_.cend(), index,
                                        [](std::uint64_t i, const Word& w) { return i < w.dataBefore; });
    const auto word = std::size_t(after - words_.cbegin() - 1);
    return runFrom(word, nthSetBit(words_[word].data, index - words_[word].dataBefore), index);
}

std::optional<SectorMap::Run> SectorMap::runAfter(const Run& run) const
{
    const std::uint64_t index = run.firstIndex + run.sectors;
    if (index >= dataSectors_) return std::nullopt;
    const std::uint64_t next = run.firstSector + run.sectors;
    unsigned bit = unsigned(next % kWordBits);
    for (auto word = std::size_t(next / kWordBits - firstWord_); word < words_.size(); ++word, bit = 0) {
        const std::uint64_t ahead = words_[word].data & (~std::uint64_t(0) << bit);
        if (ahead) return runFrom(word, unsigned(std::countr_zero(ahead)), index);
    }
    return std::nullopt;
}

SectorDamage SectorMap::damageIn(std::uint64_t begin, std::uint64_t end, std::size_t firstWanted) const
{
    SectorDamage damage;
    if (begin >= end) return damage;
    auto run = runHolding(begin);
    const std::uint64_t lastIndex = (end - 1) / kSectorUserData;
    for (; run && run->firstIndex <= lastIndex; run = runAfter(*run)) {
        const std::uint64_t from = std::max(run->firstIndex, begin / kSectorUserData) - run->firstIndex;
        const std::uint64_t to = std::min(run->firstIndex + run->sectors - 1, lastIndex) - run->firstIndex;
        // A run lies within one word, so its damaged sectors are bits of that word.
        const std::uint64_t first = run->firstSector + from;
        const Word& word = words_[std::size_t(first / kWordBits - firstWord_)];
        const unsigned low = unsigned(first % kWordBits);
        const unsigned width = unsigned(to - from + 1);
        std::uint64_t bits = word.damaged >> low;
        if (width < kWordBits) bits &= (std::uint64_t(1) << width) - 1;
        damage.count += std::uint64_t(std::popcount(bits));
        for (; bits && damage.first.size() < firstWanted; bits &= bits - 1)
            damage.first.push_back(first + unsigned(std::countr_zero(bits)));
    }
    return damage;
}

void SectorMap::forgetBefore(std::uint64_t offset)
{
    const std::uint64_t index = offset / kSectorUserData;
    while (words_.size() > 1 && words_[1].dataBefore <= index) {
        words_.pop_front();
        ++firstWord_;
    }
}

} // namespace rastek

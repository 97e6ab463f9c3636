#include "first_images.hpp"

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

namespace rastek {
namespace {

constexpr std::size_t kFirstSlots = 16;

std::array<std::uint64_t, 2> keyOf(const std::string& digest)
{
    std::array<std::uint64_t, 2> key{};
    std::memcpy(key.data(), digest.data(), std::min(digest.size(), sizeof key));
    return key;
}

// Kept at most four fifths full, so that a probe ends soon; grown by a quarter.
bool full(std::size_t count, std::size_t slots)
{
    return count * 5 > slots * 4;
}

} // namespace

// Digests are evenly spread, but whoever makes a file can try variants of each image until
// many digests share their first bits; mixed with a number drawn at start, no chosen digests
// crowd one table or one place in it.
FirstImages::FirstImages() : seed_(std::random_device{}() | std::uint64_t(std::random_device{}()) << 32)
{
}

// Both halves of the key reach the high bits, which choose the table and the place in it.
std::uint64_t FirstImages::hashOf(const DigestKey& key) const
{
    std::uint64_t hash = (key[0] ^ seed_) * 0x9E3779B97F4A7C15ull;
    hash = (hash ^ hash >> 32 ^ key[1]) * 0xD6E8FEB86659FD93ull;
    return hash ^ hash >> 32;
}

std::size_t FirstImages::indexFor(const Table& table, const DigestKey& key, std::uint64_t hash)
{
    const std::size_t size = table.entries.size();
    // The hash's bits below the table's choose the place, in proportion to the table's size.
    __extension__ using Wide = unsigned __int128;
    std::size_t i = std::size_t(Wide(hash << kTableBits) * size >> 64);
    for (;; i = i + 1 == size ? 0 : i + 1) {
        const Slot& slot = table.entries[i];
        if (slot.path == TextStore::kNone || slot.key == key) return i;
    }
}

void FirstImages::grow(Table& table)
{
    const std::size_t size = table.entries.size();
    std::vector<Slot> old = std::exchange(table.entries, std::vector<Slot>(size == 0 ? kFirstSlots : size + size / 4));
    for (const Slot& slot : old)
        if (slot.path != TextStore::kNone) table.entries[indexFor(table, slot.key, hashOf(slot.key))] = slot;
}

std::optional<FirstImage> FirstImages::find(const std::string& digest) const
{
    const DigestKey key = keyOf(digest);
    const std::uint64_t hash = hashOf(key);
    const Table& table = tableFor(hash);
    if (table.entries.empty()) return std::nullopt;
    const Slot& slot = table.entries[indexFor(table, key, hash)];
    if (slot.path == TextStore::kNone) return std::nullopt;
    return imageIn(slot);
}

std::optional<FirstImage> FirstImages::findOrAdd(const std::string& digest, const FirstImage& image)
{
    const DigestKey key = keyOf(digest);
    const std::uint64_t hash = hashOf(key);
    Table& table = tableFor(hash);
    if (full(table.count + 1, table.entries.size())) grow(table);
    Slot& slot = table.entries[indexFor(table, key, hash)];
    if (slot.path != TextStore::kNone) return imageIn(slot);
    const TextStore::Ref name = image.name.empty() ? TextStore::kNone : texts_.add(image.name);
    slot = {key, image.offset, pathRef(image.path), name};
    ++table.count;
    ++count_;
    return std::nullopt;
}

FirstImage FirstImages::imageIn(const Slot& slot) const
{
    return {texts_.at(slot.path), slot.offset,
            slot.name == TextStore::kNone ? std::string_view() : texts_.at(slot.name)};
}

// The images of one file come one after the other: its path is kept once for them all.
TextStore::Ref FirstImages::pathRef(std::string_view path)
{
    if (lastPath_ == TextStore::kNone || texts_.at(lastPath_) != path) lastPath_ = texts_.add(path);
    return lastPath_;
}

std::size_t FirstImages::bytes() const
{
    std::size_t slots = 0;
    for (const Table& table : tables_) slots += table.entries.capacity();
    return slots * sizeof(Slot) + texts_.bytes();
}

} // namespace rastek

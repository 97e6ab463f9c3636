#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_store.hpp"

namespace rastek {

// The first image met with some bytes: the file it lies in, its offset there and, when it was
// written, its output file's name. That is all a copy's line names of it.
struct FirstImage {
    std::string_view path;
    std::uint64_t offset = 0;
    std::string_view name;  // empty when nothing was written
};

// The first images of a run by the digest of their bytes. Only the first 16 bytes of a digest are
// kept (equal prefixes of a strong digest stand for equal bytes as surely as the whole). An image
// takes a slot of 32 bytes (the digest, its offset, where its path and name are kept) in tables
// kept between 64 and 80 % full, and the bytes of its name; a path is kept once for the images of
// a file met one after the other. The slots are split into 64 tables by the digest, each grown
// on its own, so that growing copies a 64th of them at a time and never doubles the memory.
class FirstImages {
public:
    FirstImages();

    // The first image with `digest`, or none when the digest is new: `image` is then kept as its
    // first image.
    std::optional<FirstImage> findOrAdd(const std::string& digest, const FirstImage& image);
    std::optional<FirstImage> find(const std::string& digest) const;

    std::size_t size() const { return count_; }
    // The memory the slots and texts take.
    std::size_t bytes() const;

private:
    struct Slot {
        std::array<std::uint64_t, 2> key{};  // the digest's first 16 bytes
        std::uint64_t offset = 0;
        TextStore::Ref path = TextStore::kNone;  // kNone: the slot is empty
        TextStore::Ref name = TextStore::kNone;
    };
    struct Table {
        std::vector<Slot> entries;  // ("slots" is a word Qt takes for itself)
        std::size_t count = 0;
    };
    static constexpr unsigned kTableBits = 6;

    using DigestKey = std::array<std::uint64_t, 2>;

    std::uint64_t hashOf(const DigestKey& key) const;
    Table& tableFor(std::uint64_t hash) { return tables_[hash >> (64 - kTableBits)]; }
    const Table& tableFor(std::uint64_t hash) const { return tables_[hash >> (64 - kTableBits)]; }
    // The slot that holds `key`, or the empty one where it would go.
    static std::size_t indexFor(const Table& table, const DigestKey& key, std::uint64_t hash);
    void grow(Table& table);
    FirstImage imageIn(const Slot& slot) const;
    TextStore::Ref pathRef(std::string_view path);

    std::array<Table, std::size_t(1) << kTableBits> tables_;
    std::size_t count_ = 0;
    std::uint64_t seed_;
    TextStore texts_;
    TextStore::Ref lastPath_ = TextStore::kNone;
};

} // namespace rastek

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rastek {

// The images of a run by the digest of their bytes, each with a number its owner gives it (an
// index into its own list of first images). Only the first 16 bytes of a digest are kept (equal
// prefixes of a strong digest stand for equal bytes as surely as the whole), in one array with
// open addressing: 24 bytes a slot, between three eighths and three quarters of the slots in
// use, so 32 to 64 bytes an image, whatever the images' count.
class DigestTable {
public:
    // The number kept for `digest`, or, when it is new, none: `value` is then kept for it.
    std::optional<std::uint64_t> findOrAdd(const std::string& digest, std::uint64_t value);
    // The number kept for `digest`, if any.
    std::optional<std::uint64_t> find(const std::string& digest) const;

    std::size_t size() const { return count_; }
    // The memory the table takes.
    std::size_t bytes() const { return slots_.capacity() * sizeof(Slot); }

private:
    struct Slot {
        std::array<std::uint64_t, 2> key{};  // the digest's first 16 bytes; zero: empty
        std::uint64_t value = 0;
    };

    static std::array<std::uint64_t, 2> keyOf(const std::string& digest);
    void grow();
    std::size_t indexFor(const std::array<std::uint64_t, 2>& key) const;
    Slot& slotFor(const std::array<std::uint64_t, 2>& key) { return slots_[indexFor(key)]; }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    bool zeroKeySeen_ = false;  // the one key that can't be stored as it is
    std::uint64_t zeroKeyValue_ = 0;
};

} // namespace rastek

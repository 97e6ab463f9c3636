/*
 * Keeps a number for each distinct 16-byte digest prefix, in a power-of-two array probed linearly.
 * Both lookups reduce the digest to two words first; an all-zero key marks an empty slot, so that
 * key lives in its own fields outside the array.
 */
#include "digest_table.hpp"

#include <algorithm>
#include <cstring>

namespace rastek {

std::array<std::uint64_t, 2> DigestTable::keyOf(const std::string& digest)
{
    std::array<std::uint64_t, 2> key{};
    // A digest shorter than 16 bytes leaves the rest of the key zero.
    std::memcpy(key.data(), digest.data(), std::min(digest.size(), sizeof key));
    return key;
}

// The slot that holds `key`, or the empty one where it would go.
std::size_t DigestTable::indexFor(const std::array<std::uint64_t, 2>& key) const
{
    const std::size_t mask = slots_.size() - 1;
    // The probe wraps at the end (63 is followed by 0 with 64 slots) and stops only because an
    // empty slot remains.
    for (std::size_t i = std::size_t(key[0] ^ key[1]) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.key == key || slot.key == std::array<std::uint64_t, 2>{}) return i;
    }
}

std::optional<std::uint64_t> DigestTable::find(const std::string& digest) const
{
    const std::array<std::uint64_t, 2> key = keyOf(digest);
    if (key == std::array<std::uint64_t, 2>{}) return zeroKeySeen_ ? std::optional(zeroKeyValue_) : std::nullopt;
    // With no slots the mask would wrap round to the largest value and the probe would read
    // outside the array.
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[indexFor(key)];
    return slot.key == key ? std::optional(slot.value) : std::nullopt;
}

void DigestTable::grow()
{
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    // The mask has changed, so each key is probed afresh.
    for (const Slot& slot : old)
        if (slot.key != std::array<std::uint64_t, 2>{}) slotFor(slot.key) = slot;
}

std::optional<std::uint64_t> DigestTable::findOrAdd(const std::string& digest, std::uint64_t value)
{
    const std::array<std::uint64_t, 2> key = keyOf(digest);
    if (key == std::array<std::uint64_t, 2>{}) {
        if (zeroKeySeen_) return zeroKeyValue_;
        zeroKeySeen_ = true;
        zeroKeyValue_ = value;
        ++count_;
        return std::nullopt;
    }
    // Kept at most three quarters full, so that a probe ends soon.
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    Slot& slot = slotFor(key);
    if (slot.key == key) return slot.value;
    slot = {key, value};
    ++count_;
    return std::nullopt;
}

} // namespace rastek

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rastek {

// A digest of an image's bytes, strong enough that equal digests stand for equal bytes. The
// engine has no such hash of its own; the front ends give one (SHA-256).
class ImageDigest {
public:
    virtual ~ImageDigest() = default;

    // Starts a new digest.
    virtual void reset() = 0;
    virtual void add(const std::uint8_t* data, std::size_t count) = 0;
    // The digest of the bytes added since the last reset.
    virtual std::string finish() = 0;
};

} // namespace rastek

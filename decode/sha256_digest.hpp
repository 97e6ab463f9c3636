#pragma once

#include <nettle/sha2.h>
#include <string>

#include "engine/image_digest.hpp"

namespace rastek::decode {

// SHA-256 (nettle) of bytes that arrive in pieces; the digest is 32 bytes.
class Sha256Digest final : public ImageDigest {
public:
    Sha256Digest() { reset(); }

    void reset() override;
    void add(const std::uint8_t* data, std::size_t count) override;
    std::string finish() override;

private:
    sha256_ctx context_{};
};

// Bytes as lower-case hexadecimal digits.
std::string toHex(const std::string& bytes);

} // namespace rastek::decode

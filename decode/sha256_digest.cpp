/*
 * Computes a SHA-256 over pieces of any size through nettle, and turns raw bytes such as the
 * digest into hexadecimal text.
 */
#include "sha256_digest.hpp"

namespace rastek::decode {

void Sha256Digest::reset()
{
    sha256_init(&context_);
}

void Sha256Digest::add(const std::uint8_t* data, std::size_t count)
{
    sha256_update(&context_, count, data);
}

std::string Sha256Digest::finish()
{
    std::string digest(SHA256_DIGEST_SIZE, '\0');
    // nettle starts a new digest after giving one.
    sha256_digest(&context_, SHA256_DIGEST_SIZE, reinterpret_cast<std::uint8_t*>(digest.data()));
    return digest;
}

std::string toHex(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // Where char is signed, the byte 0xE3 is -29 and its shift would give a negative index; as
        // unsigned it gives 14 and 3, "e3".
        const auto value = static_cast<unsigned char>(byte);
        hex += kDigits[value >> 4];
        hex += kDigits[value & 15];
    }
    return hex;
}

} // namespace rastek::decode

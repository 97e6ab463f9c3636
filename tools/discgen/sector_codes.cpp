#include "sector_codes.hpp"

#include <array>

namespace rastek::discgen {
namespace {

constexpr std::uint32_t kEdcPolynomial = 0xD8018001;  // reversed bit order
constexpr unsigned kFieldPolynomial = 0x11D;          // x^8 + x^4 + x^3 + x^2 + 1

struct Tables {
    std::array<std::uint32_t, 256> edc{};
    std::array<std::uint8_t, 256> timesAlpha{};      // x -> alpha * x
    std::array<std::uint8_t, 256> divideAlphaPlus1{};  // (alpha + 1) * x -> x
};

const Tables& tables()
{
    static const Tables built = [] {
        Tables t;
        for (unsigned i = 0; i < 256; ++i) {
            std::uint32_t crc = i;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? kEdcPolynomial : 0);
            t.edc[i] = crc;
            const unsigned doubled = (i << 1) ^ ((i & 0x80) ? kFieldPolynomial : 0);
            t.timesAlpha[i] = std::uint8_t(doubled);
            t.divideAlphaPlus1[i ^ doubled] = std::uint8_t(i);
        }
        return t;
    }();
    return built;
}

// One of the two codes: `vectors` code words of `length` bytes each, word k starting at
// (k / 2) x `step` + (k % 2) and advancing by `stride` (wrapping round the covered area). Each
// word gets two parity bytes, at `parity` + k and `parity` + `vectors` + k.
void writeParity(const std::uint8_t* covered, unsigned vectors, unsigned length, unsigned step,
                 unsigned stride, std::uint8_t* parity)
{
    const Tables& t = tables();
    const unsigned area = vectors * length;
    for (unsigned k = 0; k < vectors; ++k) {
        unsigned index = (k >> 1) * step + (k & 1);
        std::uint8_t a = 0, b = 0;
        for (unsigned i = 0; i < length; ++i) {
            const std::uint8_t byte = covered[index];
            index += stride;
            if (index >= area) index -= area;
            a = t.timesAlpha[a ^ byte];
            b ^= byte;
        }
        a = t.divideAlphaPlus1[t.timesAlpha[a] ^ b];
        parity[k] = a;
        parity[k + vectors] = std::uint8_t(a ^ b);
    }
}

} // namespace

std::uint32_t sectorEdc(const std::uint8_t* bytes, std::size_t count)
{
    const Tables& t = tables();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) crc = (crc >> 8) ^ t.edc[(crc ^ bytes[i]) & 0xFF];
    return crc;
}

void writeSectorEcc(std::uint8_t* sector)
{
    writeParity(sector + 12, 86, 24, 2, 86, sector + 2076);   // P: 86 columns of 24 bytes
    writeParity(sector + 12, 52, 43, 86, 88, sector + 2248);  // Q: 52 diagonals of 43 bytes
}

} // namespace rastek::discgen

#include "sector_codes.hpp"

#include <algorithm>
#include <array>

namespace rastek::sources {
namespace {

// The EDC's generator polynomial is the product (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1);
// its bits are sent least significant first, so the table works on the polynomial reversed.
constexpr std::uint64_t multiplyPolynomials(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t product = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (b >> bit & 1) product ^= a << bit;
    return product;
}

constexpr std::uint32_t reverseBits(std::uint32_t value)
{
    std::uint32_t reversed = 0;
    for (int bit = 0; bit < 32; ++bit) reversed |= (value >> bit & 1) << (31 - bit);
    return reversed;
}

// The 33-bit product without its x^32 term, reversed.
constexpr std::uint32_t kEdcReversed = reverseBits(std::uint32_t(
    multiplyPolynomials((1u << 16) | (1u << 15) | (1u << 2) | 1u, (1u << 16) | (1u << 2) | (1u << 1) | 1u)));
static_assert(kEdcReversed == 0xD8018001);

// Eight tables: table[k][b] is the remainder of byte b followed by k zero bytes, so that eight
// bytes are taken at once (sectors are checked and coded at this speed, a few per image).
constexpr std::array<std::array<std::uint32_t, 256>, 8> kEdcTables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t remainder = byte;
        for (int bit = 0; bit < 8; ++bit)
            remainder = remainder & 1 ? (remainder >> 1) ^ kEdcReversed : remainder >> 1;
        tables[0][byte] = remainder;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::uint32_t byte = 0; byte < 256; ++byte)
            tables[k][byte] = (tables[k - 1][byte] >> 8) ^ tables[0][tables[k - 1][byte] & 0xFF];
    return tables;
}();

// GF(2^8) with the field polynomial x^8 + x^4 + x^3 + x^2 + 1, alpha = x (0x02).
struct Field {
    std::array<std::uint8_t, 255> power{};  // alpha^i
    std::array<int, 256> log{};             // i for alpha^i; unused for 0
};

constexpr Field kField = [] {
    Field field;
    unsigned value = 1;
    for (int i = 0; i < 255; ++i) {
        field.power[std::size_t(i)] = std::uint8_t(value);
        field.log[value] = i;
        value <<= 1;
        if (value & 0x100) value ^= 0x11D;
    }
    return field;
}();

constexpr std::uint8_t multiply(std::uint8_t a, std::uint8_t b)
{
    if (a == 0 || b == 0) return 0;
    return kField.power[std::size_t((kField.log[a] + kField.log[b]) % 255)];
}

// The longest code word: a Q vector of 43 bytes and its two parity bytes.
constexpr int kLongestWord = 45;

// timesPower[w][x] = alpha^w * x, for the weights a code word's bytes carry.
constexpr auto kTimesPower = [] {
    std::array<std::array<std::uint8_t, 256>, kLongestWord> table{};
    for (int weight = 0; weight < kLongestWord; ++weight)
        for (unsigned x = 0; x < 256; ++x)
            table[std::size_t(weight)][x] = multiply(kField.power[std::size_t(weight)], std::uint8_t(x));
    return table;
}();

// 1 / (alpha + 1).
constexpr std::uint8_t kInverseAlphaPlusOne = [] {
    for (unsigned x = 1; x < 256; ++x)
        if (multiply(std::uint8_t(x), 0x03) == 1) return std::uint8_t(x);
    return std::uint8_t(0);
}();

// The two parity bytes of one code word of n bytes whose first n - 2 are `data`. The parity
// check matrix has a row of ones and a row of weights alpha^(n-1), ..., alpha^1, alpha^0, so
//   p0 + p1 = sum of data = A   and   alpha p0 + p1 = sum of alpha^(n-1-i) data_i = B,
// which gives p0 = (A + B) / (alpha + 1) and p1 = A + p0.
struct Parity {
    std::uint8_t first;
    std::uint8_t second;
};

template <class ByteAt>
Parity parityOf(int n, const ByteAt& byteAt)
{
    std::uint8_t sum = 0, weighted = 0;
    for (int i = 0; i < n - 2; ++i) {
        const std::uint8_t byte = byteAt(i);
        sum ^= byte;
        weighted ^= kTimesPower[std::size_t(n - 1 - i)][byte];
    }
    const std::uint8_t first = multiply(std::uint8_t(sum ^ weighted), kInverseAlphaPlusOne);
    return {first, std::uint8_t(sum ^ first)};
}

// The 2,340 bytes from the header (sector byte 12) on are 1,170 words of two bytes; the low and
// the high bytes of the words form two planes that are coded alike and apart.
constexpr std::size_t kCodedFrom = 12;
constexpr int kPColumns = 43, kPRows = 24;  // P: each column of 24 words, 26 with its parity
constexpr int kQDiagonals = 26, kQLength = 43;  // Q: 26 diagonals of 43 words, 45 with parity
constexpr int kQCoveredWords = kPColumns * (kPRows + 2);  // 1,118: the data and P parity

void writeParity(std::uint8_t* sector)
{
    std::uint8_t* coded = sector + kCodedFrom;
    const auto byteOf = [coded](int word, int plane) -> std::uint8_t& { return coded[2 * word + plane]; };
    for (int plane = 0; plane < 2; ++plane) {
        for (int column = 0; column < kPColumns; ++column) {
            const Parity p = parityOf(kPRows + 2, [&](int row) { return byteOf(kPColumns * row + column, plane); });
            byteOf(kPColumns * kPRows + column, plane) = p.first;
            byteOf(kPColumns * (kPRows + 1) + column, plane) = p.second;
        }
    }
    for (int plane = 0; plane < 2; ++plane) {
        for (int diagonal = 0; diagonal < kQDiagonals; ++diagonal) {
            const Parity q = parityOf(kQLength + 2, [&](int step) {
                return byteOf((44 * step + 43 * diagonal) % kQCoveredWords, plane);
            });
            byteOf(kQCoveredWords + diagonal, plane) = q.first;
            byteOf(kQCoveredWords + kQDiagonals + diagonal, plane) = q.second;
        }
    }
}

void writeParityWithoutHeader(std::uint8_t* sector)
{
    std::uint8_t header[4];
    std::copy(sector + 12, sector + 16, header);
    std::fill(sector + 12, sector + 16, std::uint8_t(0));
    writeParity(sector);
    std::copy(header, header + 4, sector + 12);
}

void storeLe32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

std::uint32_t loadLe32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

// Where the EDC begins to count and where it is stored.
struct EdcPlace {
    std::size_t from;
    std::size_t at;
};

constexpr EdcPlace edcPlace(DataSectorKind kind)
{
    return kind == DataSectorKind::Mode1 ? EdcPlace{0, 2064} : EdcPlace{16, 2072};
}

} // namespace

std::uint32_t sectorEdc(const std::uint8_t* bytes, std::size_t count)
{
    const auto& t = kEdcTables;
    std::uint32_t remainder = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::uint32_t low = remainder ^ loadLe32(bytes + i);
        const std::uint32_t high = loadLe32(bytes + i + 4);
        remainder = t[7][low & 0xFF] ^ t[6][low >> 8 & 0xFF] ^ t[5][low >> 16 & 0xFF] ^ t[4][low >> 24] ^
                    t[3][high & 0xFF] ^ t[2][high >> 8 & 0xFF] ^ t[1][high >> 16 & 0xFF] ^ t[0][high >> 24];
    }
    for (; i < count; ++i) remainder = (remainder >> 8) ^ t[0][(remainder ^ bytes[i]) & 0xFF];
    return remainder;
}

bool edcChecks(const std::uint8_t* sector, DataSectorKind kind)
{
    const EdcPlace place = edcPlace(kind);
    return sectorEdc(sector + place.from, place.at - place.from) == loadLe32(sector + place.at);
}

void writeSectorCodes(std::uint8_t* sector, DataSectorKind kind)
{
    const EdcPlace place = edcPlace(kind);
    storeLe32(sector + place.at, sectorEdc(sector + place.from, place.at - place.from));
    if (kind == DataSectorKind::Mode1) {
        std::fill(sector + 2068, sector + 2076, std::uint8_t(0));
        writeParity(sector);
        return;
    }
    writeParityWithoutHeader(sector);
}

void writeSectorParity(std::uint8_t* sector)
{
    if (sector[15] == 2) writeParityWithoutHeader(sector);
    else writeParity(sector);
}

} // namespace rastek::sources

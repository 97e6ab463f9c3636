// The program's EDC and ECC against the disc generator's, which were written apart from them:
// a sector whose user data changed and got its codes anew must be the very sector the generator
// makes of the new data, in every layout and for both kinds of data sector.
#include <gtest/gtest.h>

#include <random>

#include "sources/sector_codes.hpp"
#include "tools/discgen/raw_sector.hpp"
#include "tools/discgen/sector_codes.hpp"

namespace rastek::test {
namespace {

using discgen::Bytes;
using discgen::SectorKind;
using sources::DataSectorKind;

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on every platform;
// the cast keeps the low 8 bits of each number.
Bytes randomData(std::uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes data(kSectorUserData);
    for (auto& byte : data) byte = std::uint8_t(random());
    return data;
}

Bytes sectorOf(SectorLayout layout, SectorKind kind, std::uint32_t lsn, const Bytes& data)
{
    Bytes sector;
    discgen::appendSector(sector, layout, kind, lsn, data);
    return sector;
}

struct CodesCase {
    const char* name;
    SectorLayout layout;
    SectorKind kind;
};

class SectorCodesTest : public ::testing::TestWithParam<CodesCase> {};

TEST_P(SectorCodesTest, NewDataGetsTheCodesTheGeneratorGives)
{
    const auto [name, layout, kind] = GetParam();
    // Any kind but Mode 1 is taken for Form 1, which holds for the cases listed below; a case of
    // another kind would need its own mapping.
    const DataSectorKind dataKind = kind == SectorKind::Mode1 ? DataSectorKind::Mode1 : DataSectorKind::Form1;
    const std::size_t at = layout == SectorLayout::Raw2336 ? 16 : 0;  // where the sector sits in 2,352 bytes
    // Seeds 1 to 20 make the old data and 101 to 120 the new, so no round replaces data with data
    // of the same seed.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        const std::uint32_t lsn = 1000 + seed * 4321;  // the address counts in Mode 1, not in Form 1
        const Bytes before = sectorOf(layout, kind, lsn, randomData(seed));
        const Bytes data = randomData(seed + 100);
        const Bytes expected = sectorOf(layout, kind, lsn, data);

        // The codes are computed in a full 2,352-byte frame: a 2,336-byte sector leaves the first
        // 16 bytes zero, and of a 2,448-byte sector the last 96 bytes stay out.
        Bytes sector(sources::kRawSectorBytes, 0);
        std::copy(before.begin(), before.begin() + std::ptrdiff_t(sources::kRawSectorBytes - at), sector.begin() + std::ptrdiff_t(at));
        ASSERT_TRUE(sources::edcChecks(sector.data(), dataKind));
        // The offset is that of the 2,352-byte layout in every case, because the frame has that
        // layout whatever the sector came from.
        const std::size_t userData = discgen::userDataOffset(SectorLayout::Raw2352, kind);
        std::copy(data.begin(), data.end(), sector.begin() + std::ptrdiff_t(userData));
        // The old EDC must fail on the new data; otherwise the check after the rewrite would prove
        // nothing.
        EXPECT_FALSE(sources::edcChecks(sector.data(), dataKind)) << "seed " << seed;
        sources::writeSectorCodes(sector.data(), dataKind);
        EXPECT_TRUE(sources::edcChecks(sector.data(), dataKind));
        const Bytes got(sector.begin() + std::ptrdiff_t(at), sector.end());
        // The comparison runs over the length of `got`, so the 96 bytes that end an expected
        // 2,448-byte sector are not compared here.
        ASSERT_TRUE(std::equal(got.begin(), got.end(), expected.begin())) << "seed " << seed;
        if (layout == SectorLayout::Raw2448) {
            // Both sectors have the same address, and these 96 bytes must not depend on the user
            // data: rewriting the codes can then leave them alone.
            EXPECT_TRUE(std::equal(before.begin() + 2352, before.end(), expected.begin() + 2352));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SectorCodesTest,
    ::testing::Values(CodesCase{"Mode1In2352", SectorLayout::Raw2352, SectorKind::Mode1},
                      CodesCase{"Form1In2352", SectorLayout::Raw2352, SectorKind::Form1},
                      CodesCase{"Mode1In2448", SectorLayout::Raw2448, SectorKind::Mode1},
                      CodesCase{"Form1In2448", SectorLayout::Raw2448, SectorKind::Form1},
                      CodesCase{"Form1In2336", SectorLayout::Raw2336, SectorKind::Form1}),
    [](const ::testing::TestParamInfo<CodesCase>& test) { return std::string(test.param.name); });

TEST(SectorEdc, EveryBitOfTheCoveredBytesCounts)
{
    const Bytes data = randomData(7);
    const std::uint32_t edc = sources::sectorEdc(data.data(), data.size());
    EXPECT_EQ(edc, discgen::sectorEdc(data.data(), data.size()));
    // A step of 97 bits goes 12 bytes on and one bit up, as from bit 0 of byte 0 to bit 1 of byte
    // 12, so all eight bit positions get their turn without trying every bit.
    for (std::size_t bit = 0; bit < data.size() * 8; bit += 97) {
        Bytes flipped = data;
        flipped[bit / 8] ^= std::uint8_t(1 << (bit % 8));
        EXPECT_NE(sources::sectorEdc(flipped.data(), flipped.size()), edc) << "bit " << bit;
    }
}

} // namespace
} // namespace rastek::test

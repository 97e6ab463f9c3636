// ECM files of the test encoder's making: the image it restores is the raw disc byte for byte,
// read from any offset in any pieces, Mode 1, Mode 2 Form 1 and Form 2 sectors rebuilt, literal
// bytes kept; hostile record counts and cut files are refused with the reason.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "container_fixture.hpp"
#include "hostile_containers.hpp"
#include "tests/support/temp_directory.hpp"
#include "tools/ecmgen/ecm_encoder.hpp"

namespace rastek::test {
namespace {

class EcmTest : public ::testing::Test {
protected:
    OpenedFile open(const Bytes& ecm, unsigned threads = 1)
    {
        writeWhole(dir_.path() / "disc.bin.ecm", ecm);
        return OpenedFile(dir_.path() / "disc.bin.ecm", threads);
    }

    TempDirectory dir_{"rastek-ecm"};
};

TEST_F(EcmTest, RestoresTheImageByteForByte)
{
    const Bytes mixed = mixedDisc().bin();
    // A disc whose size is no whole number of sectors: its tail is literal.
    Bytes ragged = TestDisc().raw(SectorLayout::Raw2352, true).raw;
    ragged.resize(ragged.size() - 1000);
    for (const Bytes* image : std::vector<const Bytes*>{&mixed, &ragged}) {
        const Bytes ecm = ecmgen::encodeEcm(*image);
        ASSERT_LT(ecm.size(), image->size());  // sectors were stored without their codes
        for (const unsigned threads : {1u, 0u}) {
            OpenedFile file = open(ecm, threads);
            ASSERT_EQ(file.refusal(), "");
            sources::DiscContainer& disc = file.disc();
            EXPECT_EQ(disc.kind(), sources::ContainerKind::Ecm);
            ASSERT_EQ(disc.decodedSize(), image->size());
            EXPECT_EQ(readAll(disc), *image);
            EXPECT_EQ(readAll(disc, 3'001), *image);
            std::mt19937 random(11);
            for (int i = 0; i < 300; ++i) {
                const std::uint64_t at = random() % image->size();
                const std::size_t count = std::min<std::size_t>(random() % 9000 + 1, image->size() - at);
                Bytes piece(count);
                ASSERT_EQ(disc.read(piece.data(), count, at), ssize_t(count));
                ASSERT_TRUE(std::equal(piece.begin(), piece.end(), image->begin() + std::ptrdiff_t(at))) << at;
            }
            ASSERT_EQ(disc.tracks().size(), 1u);
            EXPECT_EQ(disc.tracks()[0].format, sources::TrackFormat::Unknown);
            EXPECT_EQ(disc.fileDone(), disc.fileSize());
        }
    }
}

TEST_F(EcmTest, RefusesHostileRecordsWithTheReason)
{
    for (const HostileContainer& c : hostileEcms()) {
        SCOPED_TRACE(c.name);
        OpenedFile file = open(c.file);
        EXPECT_EQ(file.discCount(), 0u);
        EXPECT_NE(file.refusal().find(c.refusal), std::string::npos) << file.refusal();
    }
}

} // namespace
} // namespace rastek::test

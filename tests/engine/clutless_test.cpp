// Images without a colour table (flag word 0 or 1): found only with the switch, whole, never a
// look-alike of number tables, never swallowing an image that the search finds without it.
#include <gtest/gtest.h>

#include <random>

#include "engine/clutless_header.hpp"
#include "scan_spans.hpp"

namespace rastek::test {
namespace {

using timgen::makeTim;
using timgen::putLe16;
using timgen::putLe32;

// A 4-bit image of 8 x 4 units (32 x 4 pixels) at (320, 16): 8 + 12 + 64 bytes.
const Bytes kFourBit = makeTim({.mode = 0, .width = 8, .height = 4, .seed = 5, .x = 320, .y = 16});
// An 8-bit image of 6 x 5 units (12 x 5 pixels) at (640, 256): 8 + 12 + 60 bytes.
const Bytes kEightBit = makeTim({.mode = 1, .width = 6, .height = 5, .seed = 6, .x = 640, .y = 256});

Bytes withByte(Bytes image, std::size_t at, std::uint8_t value)
{
    image[at] = value;
    return image;
}

Bytes withPlace(Bytes image, std::uint16_t x, std::uint16_t y)
{
    putLe16(image, 12, x);
    putLe16(image, 14, y);
    return image;
}

// A 4-bit image of `width` x `height` units whose length field says `length`; its pixels are
// those of at most 8 x 4 units.
Bytes fourBitOf(std::uint16_t width, std::uint16_t height, std::uint32_t length)
{
    Bytes image = makeTim({.mode = 0, .width = std::min<std::uint16_t>(width, 8),
                           .height = std::min<std::uint16_t>(height, 4), .seed = 9});
    putLe16(image, 16, width);
    putLe16(image, 18, height);
    putLe32(image, 8, length);
    return image;
}

struct ClutlessCase {
    std::string name;
    Bytes file;
    ExtractFlags flags = 0;
    std::uint64_t skipBytes = 0;
    ImageSpans regular;  // found with the switch, by the regular test
    ImageSpans lenient;  // found with the switch and the lenient test
};

std::vector<ClutlessCase> headerCases()
{
    return {
        {"FourBit", inFiller(kFourBit), 0, 0, at37(84), at37(84)},
        {"EightBit", inFiller(kEightBit), 0, 0, at37(80), at37(80)},
        // The length rule of a direct-colour pixel block: exact, or padded with the lenient test.
        {"LengthOneShort", inFiller(fourBitOf(8, 4, 75)), 0, 0, {}, {}},
        {"LengthOneLong", inFiller(fourBitOf(8, 4, 77)), 0, 0, {}, at37(85)},
        {"LengthThreeLong", inFiller(fourBitOf(8, 4, 79)), 0, 0, {}, at37(87)},
        {"LengthFourLong", inFiller(fourBitOf(8, 4, 80)), 0, 0, {}, {}},
        // An empty rectangle: the length field alone (12) would fit it.
        {"NoWidth", inFiller(fourBitOf(0, 4, 12)), 0, 0, {}, {}},
        {"NoHeight", inFiller(fourBitOf(8, 0, 12)), 0, 0, {}, {}},
        // The rectangle inside the video memory, 1024 units by 512 rows.
        {"AtTheRightEdge", inFiller(withPlace(kFourBit, 1016, 0)), 0, 0, at37(84), at37(84)},
        {"PastTheRightEdge", inFiller(withPlace(kFourBit, 1017, 0)), 0, 0, {}, {}},
        {"AtTheBottomEdge", inFiller(withPlace(kFourBit, 0, 508)), 0, 0, at37(84), at37(84)},
        {"PastTheBottomEdge", inFiller(withPlace(kFourBit, 0, 509)), 0, 0, {}, {}},
        {"FarOutside", inFiller(withPlace(kFourBit, 0xFFFF, 0xFFFF)), 0, 0, {}, {}},
        // The header bytes: the whole identifier word and flag word.
        {"SecondIdentifierByte", inFiller(withByte(kFourBit, 3, 1)), 0, 0, {}, {}},
        {"FlagBitBesideTheMode", inFiller(withByte(kFourBit, 4, 0x10)), 0, 0, {}, {}},
        {"FlagWordTwo", inFiller(withByte(kFourBit, 5, 1)), 0, 0, {}, {}},
        {"TopFlagByte", inFiller(withByte(kFourBit, 7, 1)), 0, 0, {}, {}},
        {"TopFlagByteWithItsSwitch", inFiller(withByte(kFourBit, 7, 1)), OPTUCF, 0, at37(84), at37(84)},
        {"VersionByteWithItsSwitch", inFiller(withByte(kFourBit, 1, 1)), OPTUCV, 0, at37(84), at37(84)},
        // The size ceiling counts as for every image; the image must lie in the data.
        {"AtTheCeiling", inFiller(kFourBit), OPTSS, 84, {}, {}},
        {"BelowTheCeiling", inFiller(kFourBit), OPTSS, 85, at37(84), at37(84)},
        {"EndsAtTheDataEnd", inFiller(kFourBit, 0), 0, 0, at37(84), at37(84)},
        {"OneBytePastTheDataEnd", slice(inFiller(kFourBit, 0), 0, kLead + 83), 0, 0, {}, {}},
        // Hostile lengths: 12 + 2 x 43,688 x 49,155 = 0xFFFFFFFC, no overflow.
        {"LengthNear2To32", inFiller(withPlace(fourBitOf(43688, 49155, 0xFFFFFFFC), 0, 0)), 0, 0, {}, {}},
    };
}

// Images without a colour table beside the others: a look-alike must never swallow an image of
// the regular test, and the search never looks inside an image.
std::vector<ClutlessCase> neighbourCases()
{
    const Bytes mode2 = makeTim({.mode = 2, .width = 5, .height = 4, .seed = 1});  // 60 bytes
    // A header whose rectangle reaches 2,020 bytes, a regular image inside that reach.
    Bytes swallowing = inFiller(makeTim({.mode = 0, .width = 50, .height = 20, .seed = 2}), 0);
    timgen::place(swallowing, kLead + 300, mode2);
    // The same header inside a regular image's pixels.
    Bytes inside = inFiller(makeTim({.mode = 2, .width = 30, .height = 2, .seed = 3}));
    timgen::place(inside, kLead + 20, kFourBit);
    // Back to back, each kind.
    Bytes backToBack = inFiller(kFourBit, 0);
    timgen::place(backToBack, backToBack.size(), mode2);
    timgen::place(backToBack, backToBack.size(), kEightBit);
    return {
        {"LookAlikeBeforeARegularImage", swallowing, 0, 0, {{kLead + 300, 60}}, {{kLead + 300, 60}}},
        {"InsideARegularImage", inside, 0, 0, at37(140), at37(140)},
        {"BackToBack", backToBack, 0, 0, {{kLead, 84}, {kLead + 84, 60}, {kLead + 144, 80}},
         {{kLead, 84}, {kLead + 84, 60}, {kLead + 144, 80}}},
    };
}

class ClutlessTest : public ::testing::Test {
protected:
    ImageSpans scan(const Bytes& file, const EngineCall& call) { return scanForSpans(file, call); }

    void expectCases(const std::vector<ClutlessCase>& cases)
    {
        for (const ClutlessCase& c : cases) {
            const ImageSpans without = referenceSearch(c.file, c.flags, c.skipBytes);
            for (const std::size_t blockSize : kTestBlockSizes) {
                SCOPED_TRACE(c.name + ", block " + std::to_string(blockSize));
                EngineCall call{.flags = c.flags, .skipBytes = c.skipBytes, .blockSize = blockSize};
                EXPECT_EQ(scan(c.file, call), without) << "without the switch";
                call.clutless = true;
                EXPECT_EQ(scan(c.file, call), c.regular);
                call.recognition = Recognition::Lenient;
                EXPECT_EQ(scan(c.file, call), c.lenient) << "lenient";
            }
            EXPECT_EQ(referenceSearch(c.file, c.flags, c.skipBytes, Recognition::Regular, true), c.regular) << c.name;
            EXPECT_EQ(referenceSearch(c.file, c.flags, c.skipBytes, Recognition::Lenient, true), c.lenient) << c.name;
        }
    }

    ScratchDir scratch_;
};

TEST_F(ClutlessTest, HeadersAndLengths)
{
    expectCases(headerCases());
}

TEST_F(ClutlessTest, BesideOtherImages)
{
    expectCases(neighbourCases());
}

// Tables of small numbers are full of 10 00 00 00 followed by 00 00 00 00 or 01 00 00 00: 32-bit
// numbers give an empty rectangle (the height is the high half of a small number), 16-bit ones
// a length that rarely fits; look-alike headers followed by garbage a length that never fits.
// None of them is an image.
TEST_F(ClutlessTest, NumberTablesAndLookAlikesAreNoImages)
{
    std::mt19937 random(11);
    Bytes file;
    for (int piece = 0; piece < 400; ++piece) {
        const std::size_t at = file.size();
        switch (piece % 3) {
        case 0:
            file.resize(at + 4 * 512);
            for (std::size_t i = 0; i < 512; ++i) putLe32(file, at + 4 * i, std::uint32_t(random() % 20));
            break;
        case 1:
            file.resize(at + 2 * 512);
            for (std::size_t i = 0; i < 512; ++i) putLe16(file, at + 2 * i, std::uint16_t(random() % 20));
            break;
        default: {
            const Bytes start = {0x10, 0, 0, 0, std::uint8_t(random() % 2), 0, 0, 0};
            file.insert(file.end(), start.begin(), start.end());
            const Bytes rest = timgen::randomBytes(12 + random() % 60, std::uint32_t(random()));
            file.insert(file.end(), rest.begin(), rest.end());
        }
        }
    }
    EngineCall call;
    const ImageSpans without = scan(file, call);
    call.clutless = true;
    EXPECT_EQ(scan(file, call), without);
    call.recognition = Recognition::Lenient;
    EXPECT_EQ(scan(file, call), scan(file, EngineCall{.recognition = Recognition::Lenient}));
}

} // namespace
} // namespace rastek::test

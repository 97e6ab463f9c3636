// The lenient test: images with irregular headers are found whole, and every image of the
// regular test comes out as it does without the lenient test.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "scan_spans.hpp"

namespace rastek::test {
namespace {

using timgen::makeTim;
using timgen::putLe32;

const Bytes kMode2 = makeTim({.mode = 2, .width = 5, .height = 4, .seed = 1});    // 60 bytes
const Bytes kMode3 = makeTim({.mode = 3, .width = 4, .height = 2, .realTrueColour = false,
                              .seed = 2});                                        // 44 bytes
const Bytes kMode8 = makeTim({.mode = 8, .width = 8, .height = 8, .seed = 3});    // 44 + 140 + 8
const Bytes kMode9 = makeTim({.mode = 9, .width = 4, .height = 4, .seed = 4});    // 524 + 44 + 8

using timgen::pixelBlockOffset;
using timgen::withBlockLength;
using timgen::withBlockRectangle;
using timgen::withFlagWord;
using timgen::withPadding;

// An image of the flag word `flag` whose blocks have these rectangles (width field, height),
// each length field equal to its rectangle's bytes.
Bytes imageOfBlocks(std::uint32_t flag, std::initializer_list<std::pair<int, int>> rectangles)
{
    Bytes image(8, 0);
    image[0] = 0x10;
    putLe32(image, 4, flag);
    std::uint32_t seed = 10;
    for (const auto& [width, height] : rectangles) {
        const std::size_t at = image.size();
        const Bytes data = timgen::quietFiller(2 * std::size_t(width) * std::size_t(height), seed++);
        image.resize(at + 12);
        putLe32(image, at, std::uint32_t(12 + data.size()));
        timgen::putLe16(image, at + 8, std::uint16_t(width));
        timgen::putLe16(image, at + 10, std::uint16_t(height));
        image.insert(image.end(), data.begin(), data.end());
    }
    return image;
}

struct LenientCase {
    std::string name;
    Bytes file;
    ImageSpans regular;  // found with the lenient test off
    ImageSpans lenient;  // found with it on
};

std::vector<LenientCase> irregularImages()
{
    const std::size_t pixels8 = pixelBlockOffset(kMode8);
    const std::size_t pixels9 = pixelBlockOffset(kMode9);
    return {
        // Flag words as real images have them: junk above the mode's four bits.
        {"FlagBytesBesideTheMode", inFiller(withFlagWord(kMode9, 0x0028F609)), {}, at37(576)},
        {"ModeByteWithHighBits", inFiller(withFlagWord(kMode9, 0x004353D9)), {}, at37(576)},
        {"DirectColourWithFlagBits", inFiller(withFlagWord(kMode2, 0x006FF572)), {}, at37(60)},
        {"TopFlagByteWithoutItsSwitch", inFiller(withFlagWord(kMode2, 0x01000002)), {}, at37(60)},
        {"ThreeBytesAUnitWithFlagBits", inFiller(withFlagWord(kMode3, 0x00F00003)), {}, at37(44)},
        // Pixel block lengths: too short (the regular test cuts the image), too long.
        {"ShortPixelLength", inFiller(withBlockLength(kMode8, pixels8, 28)), at37(80), at37(192)},
        {"ZeroPixelLength", inFiller(withBlockLength(kMode8, pixels8, 0)), at37(52), at37(192)},
        {"LongPixelLengthPastTheData", inFiller(withBlockLength(kMode8, pixels8, 4140)), {}, at37(192)},
        {"LongPixelLengthNotWholeWords", inFiller(withBlockLength(kMode8, pixels8, 145)), {}, at37(192)},
        // The regular test's image holds the whole rectangle and more: it keeps it.
        {"LongPixelLengthInTheData", inFiller(withBlockLength(kMode8, pixels8, 180)), at37(232), at37(232)},
        // Padding of up to 3 bytes is part of the block.
        {"PaddedDirectLength", inFiller(withPadding(kMode2, 8, 2)), {}, at37(62)},
        {"PaddedPixelLength", inFiller(withPadding(kMode9, pixels9, 1)), {}, at37(577)},
        {"PaddedColourTable", inFiller(withPadding(kMode8, 8, 2)), {}, at37(194)},
        // A first length that disagrees with its rectangle leaves a header that random bytes
        // could be: no image.
        {"DirectLengthWrongByMoreThanPadding", inFiller(withBlockLength(kMode2, 8, 56)), {}, {}},
        {"DirectLengthShort", inFiller(withFlagWord(withBlockLength(kMode2, 8, 50), 0x00100002)), {}, {}},
        // Colour tables: any number of colours from one whole table on.
        {"ColourTableOfNoWholeTables", inFiller(imageOfBlocks(8, {{24, 1}, {8, 8}})), {}, at37(208)},
        {"ColourTableTooSmall", inFiller(imageOfBlocks(9, {{255, 1}, {4, 4}})), {}, {}},
        {"EmptyColourTable", inFiller(withFlagWord(imageOfBlocks(8, {{0, 1}, {8, 8}}), 0x108)), {}, {}},
        // Where the regular test takes an image that the lenient test refuses, it stays.
        {"ColourTableRectangleDisagrees", inFiller(withBlockRectangle(kMode8, 8, 32, 1)), at37(192), at37(192)},
        {"EmptyPixelBlock", inFiller(imageOfBlocks(8, {{16, 1}, {0, 8}})), at37(64), at37(64)},
        // Hostile lengths: no overflow, nothing found past the data.
        // 12 + 2 x 43,688 x 49,155 = 0xFFFFFFFC: a length that covers its rectangle.
        {"LengthNear2To32", inFiller(withFlagWord(withBlockRectangle(withBlockLength(kMode2, 8, 0xFFFFFFFC), 8, 43688, 49155), 0x00FF0002)), {}, {}},
        {"ColourTableNear2To32", inFiller(withBlockRectangle(withBlockLength(kMode9, 8, 0xFFFFFFFC), 8, 43688, 49155)), {}, {}},
        {"HugePixelRectangle", inFiller(withBlockRectangle(withBlockLength(kMode9, pixels9, 0xFFFFFFFE), pixels9, 65535, 65535)), {}, {}},
        // The whole image must lie in the data.
        {"EndsAtTheDataEnd", inFiller(withFlagWord(kMode9, 0x0028F609), 0), {}, at37(576)},
        {"OneBytePastTheDataEnd", slice(inFiller(withFlagWord(kMode9, 0x0028F609), 0), 0, kLead + 575), {}, {}},
        {"ShortPixelLengthCutByTheDataEnd", slice(inFiller(withBlockLength(kMode8, pixels8, 28), 0), 0, kLead + 191), at37(80), at37(80)},
    };
}

// The worst cases of "never inside an earlier image": a lenient image that would begin before an
// image of the regular test and swallow it.
std::vector<LenientCase> swallowingCases()
{
    // A header of the lenient test whose rectangle reaches 20,028 bytes, then a regular image
    // inside that reach.
    Bytes lookAlike = inFiller(withFlagWord(makeTim({.mode = 2, .width = 100, .height = 100}), 0x00F00002), 0);
    timgen::place(lookAlike, kLead + 100, kMode9);
    // An image whose pixel length is too short, a regular image among the pixels that follow
    // its regular extent.
    Bytes shortPixels = inFiller(withBlockLength(kMode8, pixelBlockOffset(kMode8), 28));
    timgen::place(shortPixels, kLead + 100, kMode2);
    // The same with a regular image inside the regular extent: the search never looks there.
    Bytes insideRegular = inFiller(withBlockLength(kMode8, pixelBlockOffset(kMode8), 28));
    timgen::place(insideRegular, kLead + 64, makeTim({.mode = 2, .width = 1, .height = 1}));
    // A lenient image inside a lenient image.
    Bytes nested = inFiller(withFlagWord(kMode9, 0x0028F609));
    timgen::place(nested, kLead + 20, withFlagWord(kMode2, 0x006FF572));
    return {
        {"LookAlikeBeforeARegularImage", lookAlike, {{kLead + 100, 576}}, {{kLead + 100, 576}}},
        {"RegularImageAfterTheRegularExtent", shortPixels, {{kLead, 80}, {kLead + 100, 60}},
         {{kLead, 80}, {kLead + 100, 60}}},
        {"RegularHeaderInsideTheRegularExtent", insideRegular, at37(80), at37(192)},
        {"LenientImageInsideALenientImage", nested, {}, at37(576)},
    };
}

// How many of `these` images are not among `those`.
std::uint64_t onlyIn(const ImageSpans& these, const ImageSpans& those)
{
    return std::uint64_t(std::count_if(these.begin(), these.end(), [&](const auto& image) {
        return std::find(those.begin(), those.end(), image) == those.end();
    }));
}

class LenientTest : public ::testing::Test {
protected:
    // The images found; `irregular` gets how many images the search counted for the lenient test.
    ImageSpans scan(const Bytes& file, Recognition recognition, std::size_t blockSize,
                    std::uint64_t* irregular = nullptr)
    {
        SearchTally tally;
        const ImageSpans found = scanForSpans(file, {.blockSize = blockSize, .recognition = recognition}, &tally);
        if (irregular) *irregular = tally.irregularLeftOut;
        if (recognition == Recognition::Lenient) {
            EXPECT_EQ(tally.irregularLeftOut, 0u);
        }
        return found;
    }

    // Each case without and with the lenient test; without it, the search counts exactly the
    // images that the lenient test finds besides (or longer).
    void expectCases(const std::vector<LenientCase>& cases)
    {
        for (const LenientCase& c : cases) {
            for (const std::size_t blockSize : kTestBlockSizes) {
                SCOPED_TRACE(c.name + ", block " + std::to_string(blockSize));
                std::uint64_t irregular = 0;
                EXPECT_EQ(scan(c.file, Recognition::Regular, blockSize, &irregular), c.regular);
                EXPECT_EQ(scan(c.file, Recognition::Lenient, blockSize), c.lenient);
                EXPECT_EQ(irregular, onlyIn(c.lenient, c.regular));
            }
            EXPECT_EQ(referenceSearch(c.file, 0, 0, Recognition::Lenient), c.lenient) << c.name;
        }
    }

    ScratchDir scratch_;
};

TEST_F(LenientTest, FindsIrregularImagesWhole)
{
    expectCases(irregularImages());
}

TEST_F(LenientTest, NeverSwallowsAnImageOfTheRegularTest)
{
    expectCases(swallowingCases());
}

// Look-alike headers: 10 00 00 and a mode in byte 4's low bits, then random bytes, as game data
// holds them by the thousand. Every other field may be anything for the loader; the first
// block's length must still agree with its rectangle, so none of them is an image.
TEST_F(LenientTest, LookAlikeHeadersAreNoImages)
{
    std::mt19937 random(5);
    Bytes file;
    for (int i = 0; i < 20000; ++i) {
        const std::uint8_t mode[] = {0x02, 0x03, 0x08, 0x09};
        const Bytes start = {0x10, 0, 0, std::uint8_t(random()),
                             std::uint8_t(mode[random() % 4] | (random() & 0xF0))};
        file.insert(file.end(), start.begin(), start.end());
        const Bytes rest = timgen::randomBytes(15 + random() % 40, std::uint32_t(random()));
        file.insert(file.end(), rest.begin(), rest.end());
    }
    EXPECT_EQ(scan(file, Recognition::Lenient, kBlockSize), scan(file, Recognition::Regular, kBlockSize));
}

} // namespace
} // namespace rastek::test

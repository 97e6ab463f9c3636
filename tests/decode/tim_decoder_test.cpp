// The decoder against a decoding written out plainly here, pixel by pixel from the rules of the
// format, on real images made by other tools and on generated images of every mode.
#include <gtest/gtest.h>

#include <filesystem>

#include "decode/tim_decoder.hpp"
#include "tests/engine/test_support.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace rastek::decode {
namespace {

namespace fs = std::filesystem;
using timgen::Bytes;
using test::readFile;

// ---- The plain reference: every pixel by the rules, nothing shared with the decoder. ----

unsigned at16(const Bytes& b, std::size_t i) { return b.at(i) | b.at(i + 1) << 8; }

std::vector<std::uint8_t> referenceColour(unsigned c)
{
    if (c == 0) return {0, 0, 0, 0};
    auto eight = [](unsigned v) { return std::uint8_t((v << 3) | (v >> 2)); };
    return {eight(c & 31), eight((c >> 5) & 31), eight((c >> 10) & 31), 255};
}

// RGBA of the image `b` with colour table `table`; `width` is set to its width in pixels.
std::vector<std::uint8_t> referenceDecode(const Bytes& b, unsigned table, unsigned& width)
{
    const unsigned mode = b.at(4) & 15;  // the flag word's low four bits
    const std::size_t l1 = at16(b, 8) | at16(b, 10) << 16;
    std::vector<std::uint8_t> rgba;
    if (mode == 2 || mode == 3) {
        const unsigned w = at16(b, 16), h = at16(b, 18);
        width = mode == 2 ? w : 2 * w / 3;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < width; ++x) {
                std::vector<std::uint8_t> px;
                if (mode == 2) px = referenceColour(at16(b, 20 + 2 * (y * w + x)));
                else {
                    const std::size_t i = 20 + y * 2 * w + 3 * x;
                    px = {b.at(i), b.at(i + 1), b.at(i + 2), 255};
                }
                rgba.insert(rgba.end(), px.begin(), px.end());
            }
        return rgba;
    }
    const unsigned colours = mode == 8 ? 16 : 256;
    const std::size_t block = 8 + l1;
    const unsigned w = at16(b, block + 8), h = at16(b, block + 10);
    width = mode == 8 ? 4 * w : 2 * w;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const std::size_t row = block + 12 + y * 2 * w;
            unsigned index = mode == 9 ? b.at(row + x) : b.at(row + x / 2);
            if (mode == 8) index = x % 2 == 0 ? index & 0x0F : index >> 4;
            const auto px = referenceColour(at16(b, 20 + 2 * (table * colours + index)));
            rgba.insert(rgba.end(), px.begin(), px.end());
        }
    return rgba;
}

void expectMatchesReference(const Bytes& image, unsigned table = 0)
{
    const PictureResult decoded = decodeTim(image, table);
    ASSERT_TRUE(decoded.picture) << decoded.error;
    unsigned width = 0;
    const std::vector<std::uint8_t> expected = referenceDecode(image, table, width);
    EXPECT_EQ(decoded.picture->width, width);
    EXPECT_EQ(decoded.picture->rgba.size(), expected.size());
    EXPECT_TRUE(decoded.picture->rgba == expected);
}

// An image with chosen colours: a mode 2 block, or a mode 8 / 9 colour table and pixel block.
Bytes withColours(std::uint8_t mode, std::uint16_t widthField, std::uint16_t height,
                  std::vector<std::uint16_t> colours, std::uint16_t tables = 1)
{
    Bytes image = timgen::makeTim({mode, widthField, height, tables, true, 5});
    const std::size_t first = 20;
    for (std::size_t i = 0; i < colours.size(); ++i) timgen::putLe16(image, first + 2 * i, colours[i]);
    return image;
}

// ---- Real images and generated ones of every mode. ----

TEST(TimDecoder, RealImagesMatchTheReference)
{
    const fs::path dir = RASTEK_REAL_TIM_DIR;
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no real images at " << dir;
    int decoded = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes image = readFile(entry.path());
        const LayoutResult layout = describeTim(image);
        ASSERT_TRUE(layout.layout) << layout.error;
        for (unsigned table = 0; table < layout.layout->tableCount; ++table)
            expectMatchesReference(image, table);
        if (layout.layout->mode == 2 || layout.layout->mode == 3) expectMatchesReference(image);
        const std::string name = entry.path().filename().string();
        const std::vector<std::string> irregular =
            name == "tiles_256.tim" ? std::vector<std::string>{"flag"}
            : name == "dbugfont.tim" || name == "texture.tim" ? std::vector<std::string>{"pixel length"}
                                                              : std::vector<std::string>{};
        EXPECT_EQ(irregularityNames(layout.irregular), irregular);
        ++decoded;
    }
    EXPECT_EQ(decoded, 9);
}

TEST(TimDecoder, RealImageDimensions)
{
    const fs::path dir = RASTEK_REAL_TIM_DIR;
    if (!fs::is_directory(dir)) GTEST_SKIP();
    struct Case { const char* name; int bits; unsigned width, height, tables; };
    for (const Case& c : {Case{"ball16c.tim", 4, 16, 16, 1}, Case{"bungirl.tim", 8, 128, 128, 1},
                          Case{"bunpattern.tim", 24, 640, 480, 0}, Case{"texture.tim", 8, 128, 128, 1},
                          Case{"lamelotl16c.tim", 4, 192, 256, 1}}) {
        SCOPED_TRACE(c.name);
        const LayoutResult result = describeTim(readFile(dir / c.name));
        ASSERT_TRUE(result.layout) << result.error;
        EXPECT_EQ(result.layout->bitsPerPixel, c.bits);
        EXPECT_EQ(result.layout->width, c.width);
        EXPECT_EQ(result.layout->height, c.height);
        EXPECT_EQ(result.layout->tableCount, c.tables);
    }
}

// A real image whose pixel block's length field is too short decodes from the file that holds
// its pixels, and is cut short when only the bytes its lengths name are there.
TEST(TimDecoder, ShortPixelLengthFieldNeedsThePixelsThemselves)
{
    const fs::path path = fs::path(RASTEK_REAL_TIM_DIR) / "texture.tim";
    if (!fs::exists(path)) GTEST_SKIP();
    const Bytes file = readFile(path);
    EXPECT_TRUE(decodeTim(file).picture);
    const Bytes byItsLengths(file.begin(), file.begin() + 800);
    const PictureResult cut = decodeTim(byItsLengths);
    EXPECT_FALSE(cut.picture);
    EXPECT_EQ(cut.error, "cut short: the image needs 16928 bytes, there are 800");
}

// Irregular headers as real images have them are read as a console's loader reads them: the mode
// from the flag word's low four bits, blocks with padding, the pixel rows whatever the pixel
// block's length says. What disagrees is named.
TEST(TimDecoder, IrregularHeadersAreReadAsALoaderReadsThem)
{
    using namespace timgen;
    const Bytes mode2 = makeTim({2, 5, 4, 1, true, 1});
    const Bytes mode8 = makeTim({8, 8, 8, 1, true, 3});
    const Bytes mode9 = makeTim({9, 4, 4, 1, true, 4});
    const std::size_t paddedPixels = pixelBlockOffset(mode8) + 2;
    struct Case { const char* what; Bytes image; std::vector<std::string> irregular; };
    const Case cases[] = {
        {"regular", mode8, {}},
        {"flag bytes", withFlagWord(mode9, 0x0028F609), {"flag"}},
        {"mode byte's high bits", withFlagWord(mode9, 0x004353D9), {"flag"}},
        {"direct colour flag", withFlagWord(mode2, 0x006FF572), {"flag"}},
        {"padded direct colour", withPadding(mode2, 8, 2), {"pixel length"}},
        {"padded colour table", withPadding(mode8, 8, 2), {"colour table length"}},
        {"short pixel length", withBlockLength(mode8, pixelBlockOffset(mode8), 28), {"pixel length"}},
        {"long pixel length", withBlockLength(mode9, pixelBlockOffset(mode9), 4140), {"pixel length"}},
        {"all at once",
         withFlagWord(withBlockLength(withPadding(mode8, 8, 2), paddedPixels, 28), 0x00100008),
         {"flag", "colour table length", "pixel length"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectMatchesReference(c.image);
        EXPECT_EQ(irregularityNames(describeTim(c.image).irregular), c.irregular);
    }
}

TEST(TimDecoder, GeneratedImagesOfEveryModeMatchTheReference)
{
    const timgen::TimSpec specs[] = {
        {2, 7, 5, 1, true, 1},  {2, 1, 1, 1, true, 2},  {3, 6, 4, 1, true, 3},
        {3, 3, 2, 1, true, 4},  {8, 5, 3, 1, true, 5},  {8, 2, 9, 4, true, 6},
        {9, 3, 7, 1, true, 7},  {9, 8, 2, 3, true, 8},
    };
    for (const timgen::TimSpec& spec : specs) {
        SCOPED_TRACE("mode " + std::to_string(spec.mode) + " " + std::to_string(spec.width) + "x" +
                     std::to_string(spec.height));
        const Bytes image = timgen::makeTim(spec);
        for (unsigned table = 0; table < spec.tables; ++table) expectMatchesReference(image, table);
    }
}

// 4-bit and 8-bit pixels whose colour table the game uploads apart (flag words 0 and 1): a
// grey ramp of 16 or 256 levels, black to white, the left pixel of a byte its low nibble; a
// table given for them that is too short goes on in grey.
TEST(TimDecoder, ImagesWithoutAColourTableAreGreyRamps)
{
    Bytes fourBit = timgen::makeTim({.mode = 0, .width = 1, .height = 2, .x = 100, .y = 300});
    const std::uint8_t indices4[] = {0x10, 0xF2, 0x00, 0x8F};  // pixels 0 1 2 15, 0 0 15 8
    std::copy(std::begin(indices4), std::end(indices4), fourBit.begin() + 20);
    Bytes eightBit = timgen::makeTim({.mode = 1, .width = 1, .height = 1});
    eightBit[20] = 0x80;
    eightBit[21] = 0xFF;

    struct Case { const char* what; Bytes image; int bits; unsigned width; std::vector<unsigned> greys; };
    const Case cases[] = {
        {"4-bit", fourBit, 4, 4, {0, 17, 34, 255, 0, 0, 255, 136}},
        {"8-bit", eightBit, 8, 2, {128, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LayoutResult described = describeTim(c.image);
        ASSERT_TRUE(described.layout) << described.error;
        const TimLayout& layout = *described.layout;
        EXPECT_EQ(layout.mode, c.image[4]);
        EXPECT_EQ(layout.bitsPerPixel, c.bits);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.tableCount, 0u);
        EXPECT_EQ(layout.tableColours, c.bits == 4 ? 16u : 256u);
        EXPECT_FALSE(layout.tables);
        EXPECT_EQ(described.irregular, 0);
        const PictureResult decoded = decodeTim(c.image);
        ASSERT_TRUE(decoded.picture) << decoded.error;
        std::vector<std::uint8_t> expected;
        for (const unsigned grey : c.greys)
            expected.insert(expected.end(), {std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey), 255});
        EXPECT_EQ(decoded.picture->rgba, expected);
    }
    EXPECT_EQ(describeTim(fourBit).layout->pixels, (VramRect{100, 300, 1, 2}));

    std::vector<std::uint8_t> row(8);
    RowDecoder(*describeTim(eightBit).layout, {{1, 2, 3, 4}}).decode(eightBit.data() + 20, row.data());
    EXPECT_EQ(row, (std::vector<std::uint8_t>{128, 128, 128, 255, 255, 255, 255, 255}));
    RowDecoder(*describeTim(eightBit).layout, std::vector<Rgba>(256, {1, 2, 3, 4})).decode(eightBit.data() + 20, row.data());
    EXPECT_EQ(row, (std::vector<std::uint8_t>{1, 2, 3, 4, 1, 2, 3, 4}));

    Bytes padded = timgen::withPadding(fourBit, 8, 2);
    EXPECT_EQ(irregularityNames(describeTim(padded).irregular), std::vector<std::string>{"pixel length"});
    padded[7] = 1;
    EXPECT_EQ(irregularityNames(describeTim(padded).irregular), (std::vector<std::string>{"flag", "pixel length"}));
    Bytes cut = fourBit;
    timgen::putLe32(cut, 8, 12 + 2);
    EXPECT_EQ(describeTim(cut).error, "lengths disagree: the pixel block's length is 14, its 1 x 2 units need 16");
}

// ---- Known colours and pixel order. ----

TEST(TimDecoder, SixteenBitColours)
{
    struct Case { std::uint16_t colour; Rgba rgba; };
    const Case cases[] = {
        {0x0000, {0, 0, 0, 0}},        // the only transparent colour
        {0x8000, {0, 0, 0, 255}},      // black with the semi-transparency bit: opaque
        {0x7FFF, {255, 255, 255, 255}},
        {0xFFFF, {255, 255, 255, 255}},
        {0x001F, {255, 0, 0, 255}},    // red is low
        {0x03E0, {0, 255, 0, 255}},
        {0x7C00, {0, 0, 255, 255}},
        {0x0421, {8, 8, 8, 255}},      // 1 becomes 8
        {0x0010, {132, 0, 0, 255}},    // 16 becomes 128 + 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(colourOf16(c.colour), c.rgba);
        const Bytes image = withColours(2, 1, 1, {c.colour});
        const PictureResult decoded = decodeTim(image);
        ASSERT_TRUE(decoded.picture);
        EXPECT_EQ(Rgba({decoded.picture->rgba[0], decoded.picture->rgba[1],
                        decoded.picture->rgba[2], decoded.picture->rgba[3]}),
                  c.rgba);
    }
}

TEST(TimDecoder, FourBitLeftPixelIsTheLowNibble)
{
    Bytes image = withColours(8, 1, 1, {0x0000, 0x001F, 0x03E0, 0x7C00, 0x8000});
    // One row of 4 pixels: indices 1, 2, 3, 4 in the bytes 0x21 0x43.
    image[8 + 44 + 12] = 0x21;
    image[8 + 44 + 13] = 0x43;
    const PictureResult decoded = decodeTim(image);
    ASSERT_TRUE(decoded.picture) << decoded.error;
    EXPECT_EQ(decoded.picture->width, 4u);
    const std::vector<std::uint8_t> expected = {255, 0, 0,   255, 0, 255, 0, 255,
                                                0,   0, 255, 255, 0, 0,   0, 255};
    EXPECT_EQ(decoded.picture->rgba, expected);
}

TEST(TimDecoder, ColourTableRows)
{
    Bytes image = timgen::makeTim({9, 1, 1, 3, true, 9});
    const std::size_t pixels = 8 + 12 + 3 * 512 + 12;
    image[pixels] = 1;
    image[pixels + 1] = 1;
    timgen::putLe16(image, 20 + 2 * (0 * 256 + 1), 0x001F);
    timgen::putLe16(image, 20 + 2 * (2 * 256 + 1), 0x7C00);
    EXPECT_EQ(describeTim(image).layout->tableCount, 3u);
    EXPECT_EQ(decodeTim(image).picture->rgba[0], 255);  // row 0 by default: red
    const PictureResult third = decodeTim(image, 2);
    ASSERT_TRUE(third.picture);
    EXPECT_EQ(third.picture->rgba[2], 255);  // row 2: blue
    const PictureResult missing = decodeTim(image, 3);
    EXPECT_FALSE(missing.picture);
    EXPECT_EQ(missing.error, "colour table 3 does not exist: the image has 3 tables (0 to 2)");
}

// 4-bit tables packed 256 colours to a row hold 16 tables a row.
TEST(TimDecoder, TablesFollowEachOtherAcrossRows)
{
    Bytes image = timgen::makeTim({8, 1, 1, 16, true, 3});
    timgen::putLe16(image, 16, 256);  // one row of 256 colours instead of 16 rows of 16
    timgen::putLe16(image, 18, 1);
    EXPECT_EQ(describeTim(image).layout->tableCount, 16u);
}

// ---- Whatever is not a whole image gives a reason. ----

TEST(TimDecoder, NotAWholeImage)
{
    const Bytes goodTable = timgen::makeTim({8, 2, 2, 1, true, 1});
    Bytes badTable = goodTable;
    timgen::putLe16(badTable, 18, 2);  // the table says 16 x 2 colours, its length 16
    Bytes badDirect = timgen::makeTim({2, 4, 4, 1, true, 1});
    timgen::putLe16(badDirect, 16, 5);
    Bytes oddWidth = timgen::makeTim({3, 5, 2, 1, true, 1});  // 2 x 5 bytes a row: no whole pixel
    Bytes fewColours = timgen::makeTim({9, 1, 1, 1, true, 1});
    timgen::putLe16(fewColours, 16, 16);
    timgen::putLe16(fewColours, 18, 16);  // 256 colours as 16 x 16: fine
    Bytes tooFew = timgen::makeTim({9, 1, 1, 1, true, 1});
    timgen::putLe32(tooFew, 8, 12 + 32);
    timgen::putLe16(tooFew, 16, 16);  // 16 colours for an 8-bit image
    Bytes emptyPixels = timgen::makeTim({8, 1, 1, 1, true, 1});
    timgen::putLe16(emptyPixels, 8 + 44 + 8, 0);
    Bytes unknownMode = timgen::makeTim({2, 1, 1, 1, true, 1});
    unknownMode[4] = 4;
    Bytes notTim = timgen::makeTim({2, 1, 1, 1, true, 1});
    notTim[0] = 0x11;

    struct Case { const char* what; Bytes bytes; const char* error; };
    const Case cases[] = {
        {"empty", {}, "too short for a TIM image: 0 bytes, a header has 20"},
        {"header cut", Bytes(badDirect.begin(), badDirect.begin() + 19),
         "too short for a TIM image: 19 bytes, a header has 20"},
        {"first byte", notTim, "not a TIM image: the first byte is not 0x10"},
        {"mode", unknownMode, "not a TIM image of a known kind: mode 4 (0, 1, 2, 3, 8 and 9 are known)"},
        {"table lengths", badTable,
         "lengths disagree: the colour table block's length is 44, its 16 x 2 colours need 76"},
        {"direct lengths", badDirect,
         "lengths disagree: the pixel block's length is 44, its 5 x 4 units need 52"},
        {"24-bit width", oddWidth,
         "a 24-bit image's width field (5) does not hold whole pixels: 2 x 5 bytes is no multiple of 3"},
        {"too few colours", tooFew,
         "the colour table holds 16 colours, fewer than the 256 a 8-bit image needs"},
        {"no pixels", emptyPixels, "empty image: the pixel block is 0 x 1 units"},
        {"pixel header cut", Bytes(goodTable.begin(), goodTable.begin() + 60),
         "cut short: the image needs 64 bytes, there are 60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PictureResult decoded = decodeTim(c.bytes);
        EXPECT_FALSE(decoded.picture);
        EXPECT_EQ(decoded.error, c.error);
    }
    EXPECT_TRUE(decodeTim(fewColours).picture);
}

// Every prefix of an image of each mode is cut short, or the image when it is whole; nothing is
// read past the end (the sanitizer build watches).
TEST(TimDecoder, EveryCutOfAnImageIsReported)
{
    for (const std::uint8_t mode : {std::uint8_t(2), std::uint8_t(3), std::uint8_t(8), std::uint8_t(9)}) {
        const Bytes image = timgen::makeTim({mode, 6, 3, 2, true, 4});
        for (std::size_t size = 0; size < image.size(); ++size) {
            SCOPED_TRACE(std::to_string(mode) + " cut at " + std::to_string(size));
            const Bytes cut(image.begin(), image.begin() + std::ptrdiff_t(size));
            const PictureResult decoded = decodeTim(cut);
            EXPECT_FALSE(decoded.picture);
            EXPECT_FALSE(decoded.error.empty());
        }
        EXPECT_TRUE(decodeTim(image).picture);
    }
}

// A 24-bit block of 3 bytes per unit of its width field (the older reading the search also
// accepts) is as many pixels wide as the field says.
TEST(TimDecoder, ThreeBytesPerUnitTrueColour)
{
    const Bytes image = timgen::makeTim({3, 5, 2, 1, false, 6});
    const PictureResult decoded = decodeTim(image);
    ASSERT_TRUE(decoded.picture) << decoded.error;
    EXPECT_EQ(decoded.picture->width, 5u);
    EXPECT_EQ(decoded.picture->rgba[4 * 5 + 0], image[20 + 15]);
}

// Bytes given in pieces of any size give the layout of the whole.
TEST(TimHeaderCapture, PiecesGiveTheWholeLayout)
{
    for (const std::uint8_t mode : {std::uint8_t(2), std::uint8_t(3), std::uint8_t(8), std::uint8_t(9)}) {
        const Bytes image = timgen::makeTim({mode, 6, 3, 2, true, 4});
        const LayoutResult whole = describeTim(image);
        ASSERT_TRUE(whole.layout);
        for (std::size_t piece : {1, 3, 7, 20, 64, 4096}) {
            SCOPED_TRACE(std::to_string(mode) + " in pieces of " + std::to_string(piece));
            TimHeaderCapture capture;
            for (std::size_t at = 0; at < image.size(); at += piece)
                capture.add(image.data() + at, std::min(piece, image.size() - at));
            const LayoutResult pieces = capture.layout();
            ASSERT_TRUE(pieces.layout) << pieces.error;
            EXPECT_EQ(pieces.layout->width, whole.layout->width);
            EXPECT_EQ(pieces.layout->height, whole.layout->height);
            EXPECT_EQ(pieces.layout->pixels.x, whole.layout->pixels.x);
            EXPECT_EQ(pieces.layout->tableCount, whole.layout->tableCount);
        }
        TimHeaderCapture cut;
        cut.add(image.data(), image.size() - 1);
        EXPECT_FALSE(cut.layout().layout);
    }
}

} // namespace
} // namespace rastek::decode

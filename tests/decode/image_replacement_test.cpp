// New image bytes from an edited PNG or TIM: a PNG written from an image and not edited gives its
// bytes back, whichever kind an editor saved it as; edits follow the rules of each mode; what
// can't be converted is refused with a reason.
#include <gtest/gtest.h>

#include "decode/image_replacement.hpp"
#include "decode/png_reader.hpp"
#include "decode/tim_png.hpp"
#include "tests/decode/png_kinds.hpp"
#include "tests/engine/test_support.hpp"
#include "tests/support/temp_directory.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace rastek::decode {
namespace {

namespace fs = std::filesystem;
using test::PngKind;
using timgen::Bytes;
using timgen::putLe16;

// ---- Images with the cases that a conversion could get wrong ----

std::size_t pixelOffsetOf(const Bytes& image)
{
    // The layout is used unchecked, so `image` must have headers that describeTim() accepts.
    return std::size_t(describeTim(image).layout->pixelOffset);
}

// Table `table` of an indexed image gets `colours` from its first entry on.
void setTable(Bytes& image, unsigned table, std::initializer_list<std::uint16_t> colours)
{
    // Byte 4 is the mode: 8 means tables of 16 entries, and anything else is taken as 256. The
    // first table starts at byte 20, after 8 bytes of file header and 12 of block header, so table
    // 1 of a 4-bit image is at 20 + 2 * 1 * 16 = 52.
    const unsigned size = image[4] == 8 ? 16 : 256;
    std::size_t at = 20 + 2 * std::size_t(table) * size;
    // Writes at the current offset and moves on by one 16-bit entry; entries past the end of
    // `colours` keep what they held.
    for (std::uint16_t colour : colours) putLe16(image, std::exchange(at, at + 2), colour);
}

// Colours repeated within a table, 0x0000 twice, 0x8000 black and semi-transparent colours; the
// pixel block's length field shorter than its rows, as real images have it; bytes after the
// rows that belong to no pixel.
Bytes indexedImage(std::uint8_t mode, std::uint16_t widthField, std::uint16_t tables)
{
    Bytes image = timgen::makeTim({mode, widthField, 6, tables, true, mode});
    for (unsigned t = 0; t < tables; ++t)
        setTable(image, t, {0x0000, 0x8000, 0x0000, 0x1234, 0x1234, 0x9234, 0x7FFF, 0xFFFF, 0x1234});
    // The pixel block's 12-byte header, its length field first, lies right before the pixels. The
    // 28 written there stands for 12 + 16 bytes, less than the rows take: a 4-bit image of width
    // field 3 needs 12 + 6 * 6 = 48.
    const std::size_t pixelBlock = pixelOffsetOf(image) - 12;
    timgen::putLe32(image, pixelBlock, 28);
    // A conversion has to carry these bytes over unchanged, since the tests compare whole images.
    const Bytes after = timgen::randomBytes(9, 99);
    image.insert(image.end(), after.begin(), after.end());
    return image;
}

// A 9 x 4 image whose first eight pixels are pairs that differ in bit 15 alone, such as 0x001F and
// 0x801F. A conversion that lost or made up that bit would show in the byte comparison. Without a
// colour table the pixels start at byte 20.
Bytes sixteenBitImage()
{
    Bytes image = timgen::makeTim({2, 9, 4, 1, true, 21});
    const std::uint16_t colours[] = {0x0000, 0x8000, 0x801F, 0x001F, 0xFFFF, 0x7FFF, 0x0421, 0x8421};
    for (std::size_t i = 0; i < std::size(colours); ++i) putLe16(image, 20 + 2 * i, colours[i]);
    return image;
}

// An image with the name that a failing check reports it by.
struct Sample {
    std::string name;
    Bytes bytes;
};

// One image for each way pixels are stored. In the 24-bit ones the width field counts units of 2
// or 3 bytes: 6 units of 2 bytes are 12 bytes, or 4 pixels a row, and 5 units of 3 bytes are 5
// pixels.
std::vector<Sample> generatedImages()
{
    return {
        {"4-bit, 3 tables", indexedImage(8, 3, 3)},
        {"8-bit, 2 tables", indexedImage(9, 5, 2)},
        {"16-bit", sixteenBitImage()},
        {"24-bit, 2 bytes a unit", timgen::makeTim({3, 6, 3, 1, true, 31})},
        {"24-bit, 3 bytes a unit", timgen::makeTim({3, 5, 3, 1, false, 32})},
        {"4-bit, table apart", timgen::makeTim({.mode = 0, .width = 3, .height = 5, .seed = 33})},
        {"8-bit, table apart", timgen::makeTim({.mode = 1, .width = 4, .height = 3, .seed = 34})},
    };
}

// Each entry of the directory is read as an image, in whatever order the file system gives. A
// missing directory yields an empty list, which the count in UneditedPngsGiveTheOriginalBytes then
// reports as a failure.
std::vector<Sample> realImages()
{
    std::vector<Sample> samples;
    const fs::path dir = RASTEK_REAL_TIM_DIR;
    if (!fs::is_directory(dir)) return samples;
    for (const auto& entry : fs::directory_iterator(dir))
        samples.push_back({entry.path().filename().string(), test::readFile(entry.path())});
    return samples;
}

// Gives each test its own scratch directory and the round trip most of them start with: saveAs()
// decodes an image, lets the test paint on the picture and writes it as an editor might, ready for
// replacementFromPng().
class ReplacementTest : public ::testing::Test {
protected:
    test::TempDirectory scratch_{"rastek-replace"};
    fs::path file(const std::string& name) const { return scratch_.path() / name; }

    // The image decoded with `table`, written back as a PNG file of `kind`.
    fs::path saveAs(const Bytes& image, std::uint32_t table, PngKind kind,
                    const std::function<void(Picture&)>& edit = {})
    {
        // These checks are EXPECT and not ASSERT because a fatal assertion can only be used in a
        // function that returns void.
        PictureResult decoded = decodeTim(image, table);
        EXPECT_TRUE(decoded.picture) << decoded.error;
        if (edit) edit(*decoded.picture);
        // The running number gives each picture a file of its own, so a test can hold several
        // paths at once without one overwriting another.
        const fs::path path = file("edited-" + std::to_string(++files_) + ".png");
        EXPECT_TRUE(test::writePngAs(path, decoded.picture->width, decoded.picture->height,
                                     decoded.picture->rgba, kind));
        return path;
    }

private:
    int files_ = 0;
};

// At least 1, so that an image with no colour table is still tried once, with table 0.
std::uint32_t tablesOf(const Bytes& image)
{
    return std::max<std::uint32_t>(1, describeTim(image).layout->tableCount);
}

// The program's own PNG, then the same picture as an editor may save it: RGBA, 16-bit and
// interlaced (every pixel matched by colour), and a palette of its own order.
TEST_F(ReplacementTest, UneditedPngsGiveTheOriginalBytes)
{
    std::vector<Sample> samples = generatedImages();
    for (Sample& real : realImages()) samples.push_back(std::move(real));
    // generatedImages() gives 7, so the test passes only with 7 or more real images beside them.
    ASSERT_GE(samples.size(), 14u);
    for (const Sample& sample : samples) {
        // Every table is tried, as the same indices can be ambiguous in one table and not in
        // another.
        for (std::uint32_t table = 0; table < tablesOf(sample.bytes); ++table) {
            SCOPED_TRACE(sample.name + ", table " + std::to_string(table));
            const LayoutResult layout = describeTim(sample.bytes);
            ASSERT_TRUE(layout.layout) << layout.error;
            const fs::path own = file("own.png");
            // The name is used again for each table of each sample, so the picture of the round
            // before is removed and the status can only be Written for a new file.
            fs::remove(own);
            ASSERT_EQ(writeTimPng(sample.bytes, *layout.layout, table, own.string()).status,
                      PngStatus::Written);
            std::vector<fs::path> pngs = {own};
            // A palette holds at most 256 colours, so that kind is left to images of 8 bits a
            // pixel or fewer.
            for (PngKind kind : {PngKind::Rgba8, PngKind::Rgba16, PngKind::Rgba8Interlaced,
                                 PngKind::Palette8})
                if (kind != PngKind::Palette8 || layout.layout->bitsPerPixel <= 8)
                    pngs.push_back(saveAs(sample.bytes, table, kind));
            for (const fs::path& png : pngs) {
                SCOPED_TRACE(png.filename().string());
                // The second option is off, so the colour table must not be fitted: the bytes can
                // match only if each pixel finds its way back to its own index.
                const Replacement made = replacementFromPng(sample.bytes, png, {table, false});
                ASSERT_EQ(made.error, "");
                EXPECT_TRUE(made.bytes == sample.bytes);
                EXPECT_TRUE(made.warnings.empty());
            }
        }
    }
}

// ---- Edits ----

void setPixel(Picture& picture, std::uint32_t x, std::uint32_t y, const Rgba& colour)
{
    // Four bytes a pixel, row after row: (2, 1) of a picture 8 wide starts at 4 * (1 * 8 + 2) =
    // 40. Nothing checks the range, so x and y must lie inside the picture.
    std::copy(colour.begin(), colour.end(), picture.rgba.begin() + 4 * (y * picture.width + x));
}

// 8-bit pixels (1 byte each) of row 0 of the image's pixels.
std::uint8_t& index8(Bytes& image, std::size_t x)
{
    // The reference points into `image` and is good only until its bytes are resized.
    return image[pixelOffsetOf(image) + x];
}

// Covers the choice among entries that look alike. A pixel whose colour did not change keeps its
// index, even if an earlier entry has the same colour; a changed one takes the entry that matches
// in colour and in transparency.
TEST_F(ReplacementTest, IndexedPixelsTakeTheIndexOfTheirColour)
{
    const Bytes image = indexedImage(9, 4, 2);
    Bytes original = image;
    // Row 0 starts as 3 4 3 4 3 8, all drawn as 0x1234 with table 1. Pixel 5 is on entry 8, so a
    // plain search for the first match would wrongly turn it into 3.
    for (std::size_t x = 0; x < 6; ++x) index8(original, x) = std::uint8_t(x == 5 ? 8 : 3 + x % 2);
    // Table 1 draws entry 3, 4 and 8 alike (0x1234); entry 5 is the same colour, semi-transparent.
    const Rgba same = colourOf16(0x1234);
    const fs::path png = saveAs(original, 1, PngKind::Rgba8, [&](Picture& picture) {
        setPixel(picture, 1, 0, {9, 9, 9, 0});           // transparent: the first 0x0000
        setPixel(picture, 2, 0, colourOf16(0x8000));     // opaque black
        setPixel(picture, 3, 0, {same[0], same[1], same[2], 128});  // partial: entry 5
        setPixel(picture, 4, 0, colourOf16(0x7FFF));     // white: entry 6, not 7 (0xFFFF)
        // The green of 0x1234 is 17 of 31, or 140 of 255. With 2 added it is 142, which still cuts
        // to 17 (142 / 8), so the pixel counts as unedited.
        setPixel(picture, 5, 0, {same[0], std::uint8_t(same[1] + 2), same[2], 255});  // still 0x1234: kept
    });
    // Starting from the original makes the comparison cover everything an edit must leave alone:
    // headers, both tables, the other pixels and the bytes after the rows. Pixels 0 and 5 get no
    // line below because they keep 3 and 8.
    Bytes expected = original;
    index8(expected, 1) = 0;
    index8(expected, 2) = 1;
    index8(expected, 3) = 5;
    index8(expected, 4) = 6;
    const Replacement made = replacementFromPng(original, png, {1, false});
    ASSERT_EQ(made.error, "");
    EXPECT_TRUE(made.bytes == expected);
}

// Two pixels share a byte, the left one in the low half. Painting pixel 1 white (entry 6) turns
// 0x43 into 0x63, and the 3 of pixel 0 must survive although entry 4 has the same colour.
TEST_F(ReplacementTest, FourBitPixelsKeepTheirNeighbourNibble)
{
    Bytes original = indexedImage(8, 2, 1);
    const std::size_t row = pixelOffsetOf(original);
    original[row] = 0x43;  // pixels 0 and 1: entries 3 and 4, both 0x1234
    const fs::path png = saveAs(original, 0, PngKind::Rgba8, [&](Picture& picture) {
        setPixel(picture, 1, 0, colourOf16(0x7FFF));
    });
    Bytes expected = original;
    expected[row] = 0x63;
    const Replacement made = replacementFromPng(original, png, {0, false});
    ASSERT_EQ(made.error, "");
    EXPECT_TRUE(made.bytes == expected);
}

// A palette that is the table's keeps the indices as they are, also between repeated colours.
TEST_F(ReplacementTest, APaletteLikeTheTableGivesItsIndices)
{
    // Entries 3, 4 and 8 of this table are all 0x1234, so colours alone can't tell which of them a
    // pixel means. Only the indices stored in the PNG can.
    const Bytes original = indexedImage(9, 4, 1);
    const LayoutResult layout = describeTim(original);
    const fs::path own = file("own.png");
    ASSERT_EQ(writeTimPng(original, *layout.layout, 0, own.string()).status, PngStatus::Written);
    // Pixel 0 of the file's 8-bit palette image takes entry 8, its colour the same as entry 3.
    PngReadResult read =
        readPngBytes(test::readFile(own), layout.layout->width, layout.layout->height);
    ASSERT_TRUE(read.picture);
    // Changes the index only; the palette stays as it was read, which is what lets the replacement
    // take the indices at their word.
    read.picture->indices[0] = 8;
    const auto& palette = read.picture->palette;
    Bytes expected = original;
    index8(expected, 0) = 8;
    // Written through libpng with the image's own palette, as the program writes it.
    ASSERT_EQ(writePng(file("indices.png").string(), layout.layout->width, layout.layout->height,
                       {PngFormat::Kind::Palette8, palette},
                       [&](std::uint32_t y, std::uint8_t* row) {
                           // The indices lie row after row without gaps, so row y starts at y
                           // times the width.
                           std::copy_n(read.picture->indices.begin() + y * layout.layout->width,
                                       layout.layout->width, row);
                           return true;
                       })
                  .status,
              PngStatus::Written);
    const Replacement made = replacementFromPng(original, file("indices.png"), {0, false});
    ASSERT_EQ(made.error, "");
    EXPECT_TRUE(made.bytes == expected);
}

// Each case edits one pixel and gives the 16-bit value it must become. Red is in the lowest 5
// bits, then green, then blue, with the semi-transparency bit on top: 1, 16 and 30 make 30 * 1024
// + 16 * 32 + 1 = 0x7A01. An untouched colour is recognised by cutting to 5 bits, while a new one
// is rounded: 5 and 250 would cut to 0 and 31 but round to 1 and 30.
TEST_F(ReplacementTest, SixteenBitEdits)
{
    struct Case { std::uint16_t before; Rgba pixel; std::uint16_t after; };
    const Case cases[] = {
        {0x1234, {0, 0, 0, 0}, 0x0000},
        {0x1234, {9, 200, 9, 0}, 0x0000},        // fully transparent, whatever its colour
        {0x1234, {0, 0, 0, 255}, 0x8000},        // opaque black
        {0x1234, {4, 3, 0, 255}, 0x8000},        // rounds to black, still opaque
        {0x1234, {0, 0, 0, 100}, 0x8000},
        {0x1234, {255, 0, 0, 255}, 0x001F},
        {0x1234, {255, 0, 0, 128}, 0x801F},      // partial alpha: semi-transparent
        {0x1234, {5, 132, 250, 255}, 0x7A01},    // rounded: 1, 16, 30
        {0x801F, {255, 0, 0, 255}, 0x801F},      // unchanged: its bit stays
        {0x801F, {252, 3, 2, 255}, 0x801F},      // the same colour once cut to 5 bits
        {0x001F, {255, 0, 0, 200}, 0x801F},
        {0x0000, {0, 0, 0, 0}, 0x0000},
        {0x8000, {0, 0, 0, 255}, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.before << " to " << c.after);
        // A 2 x 1 image without a table: pixel 0 is at byte 20, and pixel 1 is there to show that
        // its neighbour's edit doesn't touch it.
        Bytes original = timgen::makeTim({2, 2, 1, 1, true, 5});
        putLe16(original, 20, c.before);
        const fs::path png = saveAs(original, 0, PngKind::Rgba8,
                                    [&](Picture& picture) { setPixel(picture, 0, 0, c.pixel); });
        Bytes expected = original;
        putLe16(expected, 20, c.after);
        const Replacement made = replacementFromPng(original, png, {0, false});
        ASSERT_EQ(made.error, "");
        EXPECT_TRUE(made.bytes == expected);
    }
}

// 24-bit pixels have no table to match and no rounding, so the three bytes go in as they are.
// Alpha has nowhere to go: the pixel painted with alpha 0 still gets 4 5 6, and the loss is only
// warned about.
TEST_F(ReplacementTest, TwentyFourBitPixelsAreTakenAsTheyAre)
{
    const Bytes original = timgen::makeTim({3, 6, 2, 1, true, 8});
    const fs::path png = saveAs(original, 0, PngKind::Rgba8, [&](Picture& picture) {
        setPixel(picture, 1, 0, {1, 2, 3, 255});
        setPixel(picture, 3, 1, {4, 5, 6, 0});
    });
    Bytes expected = original;
    // A row is 12 bytes, or 4 pixels. Pixel 1 of row 0 is at 20 + 3, and pixel 3 of row 1 at 32 +
    // 9.
    const std::size_t row1 = 20 + 12;  // 6 units of 2 bytes a row
    std::copy_n(Bytes{1, 2, 3}.begin(), 3, expected.begin() + 20 + 3);
    std::copy_n(Bytes{4, 5, 6}.begin(), 3, expected.begin() + row1 + 9);
    const Replacement made = replacementFromPng(original, png, {0, false});
    ASSERT_EQ(made.error, "");
    EXPECT_TRUE(made.bytes == expected);
    EXPECT_EQ(made.warnings, std::vector<std::string>{
                                 "a 24-bit image has no transparency: the alpha of 1 pixel was left out"});
}

// ---- Fitting a colour table ----

// A 4-bit image whose pixels use the entries of `used` in turn, with table 1 of `colours`.
Bytes fourBitUsing(std::vector<std::uint8_t> used, std::initializer_list<std::uint16_t> colours)
{
    // Table 1 is the one under test; table 0 stays as indexedImage() made it, so a change that
    // reached the wrong table would show.
    Bytes image = indexedImage(8, 4, 2);  // 16 x 6 pixels
    setTable(image, 1, colours);
    const std::size_t rows = pixelOffsetOf(image);
    for (std::size_t i = 0; i < 16 * 6; ++i) {
        std::uint8_t& byte = image[rows + i / 2];
        const std::uint8_t index = used[i % used.size()];
        // Odd pixels go in the high half of a byte and even ones in the low half, each leaving the
        // other half as it is. `used` must not be empty, and its values must be below 16.
        byte = i % 2 ? std::uint8_t((byte & 0x0F) | index << 4) : std::uint8_t((byte & 0xF0) | index);
    }
    return image;
}

// Counts over [from, to), so both images must be at least `to` bytes long.
std::size_t differentBytes(const Bytes& a, const Bytes& b, std::size_t from, std::size_t to)
{
    std::size_t count = 0;
    for (std::size_t i = from; i < to; ++i) count += a[i] != b[i];
    return count;
}

// Two new colours meet exactly two free entries. Entries 2 and 8 can be given up because 0 and 3
// hold the same colours. The unused entries 7 and 9 to 15 are not taken, as their colours would be
// lost to other images that share the table.
TEST_F(ReplacementTest, FittedColoursLeaveUnchangedPixelsAlone)
{
    // Entries 2 and 8 repeat others, 7 and 9 to 15 are unused colours of their own.
    const Bytes original =
        fourBitUsing({0, 1, 3, 4, 5, 6}, {0x0000, 0x8000, 0x0000, 0x1234, 0x1234, 0x9234, 0x7FFF,
                                         0x03E0, 0x1234, 0x7C00, 0x7C01, 0x7C02, 0x7C03, 0x7C04,
                                         0x7C05, 0x7C06});
    const Rgba orange{255, 128, 0, 255}, teal{0, 128, 128, 255};
    // The 8 painted pixels are (4, 2) to (11, 2), six orange and two teal. The loops below use the
    // same test to decide what each pixel should look like.
    const auto painted = [](std::uint32_t x, std::uint32_t y) { return y == 2 && x >= 4 && x < 12; };
    const fs::path png = saveAs(original, 1, PngKind::Rgba8, [&](Picture& picture) {
        for (std::uint32_t x = 4; x < 12; ++x) setPixel(picture, x, 2, x < 10 ? orange : teal);
    });
    EXPECT_EQ(replacementFromPng(original, png, {1, false}).error,
              "8 pixels have colours that colour table 1 does not hold, the first at (4, 2): #ff8000");

    // The same picture that was refused above is accepted once fitting is allowed.
    const Replacement made = replacementFromPng(original, png, {1, true});
    ASSERT_EQ(made.error, "");
    EXPECT_EQ(made.warnings, std::vector<std::string>{
                                 "colour table 1 was fitted to the picture: 2 of its colours "
                                 "changed, and so do other images that use it at (0, 1) in video "
                                 "memory"});
    // Only table 1's repeated entries 2 and 8 and the painted pixels' bytes changed.
    ASSERT_EQ(made.bytes.size(), original.size());
    // Table 0 is the 32 bytes from 20 on, so table 1 runs from 52 to 84.
    const std::size_t table1 = 20 + 32, rows = pixelOffsetOf(original);
    EXPECT_EQ(differentBytes(made.bytes, original, 0, table1), 0u);
    std::vector<int> changed;
    for (int i = 0; i < 16; ++i)
        if (readLe16(&made.bytes[table1 + 2 * i]) != readLe16(&original[table1 + 2 * i]))
            changed.push_back(i);
    EXPECT_EQ(changed, std::vector<int>({2, 8}));
    // A row is 8 bytes, so row 2 starts at 16 and pixels 4 to 11 fill its bytes 2 to 5. The two
    // ranges checked here leave out just those four bytes.
    EXPECT_EQ(differentBytes(made.bytes, original, table1 + 32, rows + 2 * 8 + 2), 0u);
    EXPECT_EQ(differentBytes(made.bytes, original, rows + 2 * 8 + 6, made.bytes.size()), 0u);

    const PictureResult before = decodeTim(original, 1), after = decodeTim(made.bytes, 1);
    ASSERT_TRUE(after.picture);
    for (std::uint32_t y = 0; y < 6; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            const auto at = std::size_t(y * 16 + x) * 4;
            const Rgba shown{after.picture->rgba[at], after.picture->rgba[at + 1],
                             after.picture->rgba[at + 2], after.picture->rgba[at + 3]};
            const Rgba wanted = !painted(x, y) ? Rgba{before.picture->rgba[at], before.picture->rgba[at + 1],
                                                      before.picture->rgba[at + 2], before.picture->rgba[at + 3]}
                                : x < 10     ? orange
                                             : teal;
            // A painted colour may be off by 8, about one step of a 5-bit channel (255 / 31). An
            // unpainted pixel must look exactly as before.
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(shown[c], wanted[c], painted(x, y) ? 8 : 0);
        }
}

TEST_F(ReplacementTest, FittingKeepsTransparencyAndSaysWhenTheTableIsFull)
{
    // Every entry in use: new colours take the nearest, and nothing of the table changes.
    const std::vector<std::uint8_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // The 16 entries differ from one another, and each is used by 6 of the 96 pixels. Repainting
    // one pixel therefore frees no entry.
    const Bytes full = fourBitUsing(all, {0x0000, 0x8000, 0x001F, 0x03E0, 0x7C00, 0x7FFF, 0x0010,
                                          0x0200, 0x4000, 0x0210, 0x4010, 0x4200, 0x4210, 0x0011,
                                          0x0220, 0x4400});
    Replacement made = replacementFromPng(full, saveAs(full, 1, PngKind::Rgba8, [](Picture& picture) {
        setPixel(picture, 0, 0, {250, 10, 10, 255});
    }), {1, true});
    ASSERT_EQ(made.error, "");
    EXPECT_EQ(made.warnings, std::vector<std::string>{"colour table 1 has no room for every new "
                                                      "colour: 1 pixel took the nearest colour it has"});
    Bytes expected = full;
    // Pixel (0, 0) is the low half of the first byte. Entry 2, 0x001F, is the nearest to (250, 10,
    // 10), and the high half keeps pixel 1.
    expected[pixelOffsetOf(full)] = std::uint8_t((full[pixelOffsetOf(full)] & 0xF0) | 2);  // red
    EXPECT_TRUE(made.bytes == expected);

    // A table without transparency gains it where the picture became transparent.
    const Bytes opaque = fourBitUsing({1, 3}, {0x7FFF, 0x8000, 0x7FFF, 0x001F});
    // Only entries 1 and 3 are drawn, and 0 and 2 hold the same white, so there is room for a
    // transparent colour.
    made = replacementFromPng(opaque, saveAs(opaque, 1, PngKind::Rgba8, [](Picture& picture) {
        setPixel(picture, 5, 5, {0, 0, 0, 0});
    }), {1, true});
    ASSERT_EQ(made.error, "");
    const PictureResult after = decodeTim(made.bytes, 1);
    ASSERT_TRUE(after.picture);
    // The painted pixel is transparent and its left neighbour is still opaque, so the new entry
    // was not shared with pixels that were there before.
    EXPECT_EQ(after.picture->rgba[(5 * 16 + 5) * 4 + 3], 0);
    EXPECT_EQ(after.picture->rgba[(5 * 16 + 4) * 4 + 3], 255);
}

// ---- Refusals ----

TEST_F(ReplacementTest, RefusesWhatItCannotConvert)
{
    const Bytes indexed = indexedImage(9, 4, 1);
    const Bytes direct = sixteenBitImage();
    Bytes opaqueWhite = indexed;
    // Entry 7 held 0xFFFF, the only semi-transparent white. With it gone, a white pixel of alpha 7
    // has no entry to go to, although opaque white is there twice.
    putLe16(opaqueWhite, 20 + 2 * 7, 0x7FFF);  // white only without the semi-transparency bit
    Bytes halfPixel = timgen::makeTim({3, 4, 2, 1, true, 3});  // 8 bytes a row: 2 pixels and 2 bytes
    struct Case { std::string name; Bytes image; fs::path png; std::uint32_t table; std::string error; };
    const Case cases[] = {
        {"another size", indexed, saveAs(direct, 0, PngKind::Rgba8), 0,
         "another size: the PNG is 9 x 4 pixels, the image 8 x 6"},
        {"colours not in the table", indexed,
         saveAs(indexed, 0, PngKind::Rgba8,
                [](Picture& picture) {
                    setPixel(picture, 3, 2, {255, 128, 0, 255});
                    setPixel(picture, 1, 4, {255, 128, 0, 255});
                    // White is entry 6, so this edit is fine and the message counts 2 pixels, not
                    // 3. The first is named in row order: (3, 2) comes before (1, 4).
                    setPixel(picture, 2, 4, colourOf16(0x7FFF));
                }),
         0, "2 pixels have colours that colour table 0 does not hold, the first at (3, 2): #ff8000"},
        {"a partial alpha the table lacks", opaqueWhite,
         saveAs(opaqueWhite, 0, PngKind::Rgba8,
                [](Picture& picture) { setPixel(picture, 0, 0, {255, 255, 255, 7}); }),
         0, "1 pixel has a colour that colour table 0 does not hold, the first at (0, 0): #ffffff07"},
        {"a table the image lacks", indexed, saveAs(indexed, 0, PngKind::Rgba8), 1,
         "colour table 1 does not exist: the image has 1 table (0)"},
        {"a damaged PNG", direct, file("damaged.png"), 0, "not a PNG file"},
        {"an image that is no picture", halfPixel, saveAs(direct, 0, PngKind::Rgba8), 0,
         "the image is no picture (a 24-bit image's width field (4) does not hold whole pixels: "
         "2 x 4 bytes is no multiple of 3): only an edited TIM can replace it"},
    };
    // The case above holds only the path, so the file has to be there before the loop. 0x89 is the
    // first byte of a PNG signature, but the bytes after it don't go on as one.
    test::writeFile(file("damaged.png"), Bytes(100, 0x89));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal must come with its exact reason and with no bytes, so that a caller can't
        // write half a result.
        const Replacement made = replacementFromPng(c.image, c.png, {c.table, false});
        EXPECT_EQ(made.error, c.error);
        EXPECT_TRUE(made.bytes.empty());
    }
}

// An image whose colour table lies apart is drawn in a grey ramp: each grey of it is its index,
// and no other colour can be put back.
TEST_F(ReplacementTest, PixelsWithoutAColourTableAreTheirGreys)
{
    // Neither image has a table, so the pixels start at byte 20: width field 2 gives 8 pixels a
    // row at 4 bits and 4 at 8 bits.
    const Bytes fourBit = timgen::makeTim({.mode = 0, .width = 2, .height = 2, .seed = 41});
    const Bytes eightBit = timgen::makeTim({.mode = 1, .width = 2, .height = 2, .seed = 42});
    const auto greyEdit = [&](const Bytes& image, std::uint8_t level) {
        const fs::path png = saveAs(image, 0, PngKind::Rgb8, [&](Picture& picture) {
            setPixel(picture, 1, 0, {level, level, level, 255});
        });
        return replacementFromPng(image, png, {0, false});
    };
    // The 16 levels lie 255 / 15 = 17 apart, so 0xBB (187) is 11 * 17. 0xBC, one more, falls
    // between two levels and is refused below.
    const Replacement four = greyEdit(fourBit, 0xBB);  // level 11 of 16
    ASSERT_EQ(four.error, "");
    EXPECT_EQ(four.bytes[20] >> 4, 11);
    EXPECT_TRUE(std::equal(four.bytes.begin() + 21, four.bytes.end(), fourBit.begin() + 21));
    // With 256 levels each grey is its own index, so 0x5A is stored as it is.
    const Replacement eight = greyEdit(eightBit, 0x5A);
    ASSERT_EQ(eight.error, "");
    EXPECT_EQ(eight.bytes[21], 0x5A);

    EXPECT_EQ(greyEdit(fourBit, 0xBC).error,
              "1 pixel of an image without a colour table is no grey of the ramp it is drawn with "
              "(16 levels), the first at (1, 0): #bcbcbc");
    const fs::path coloured = saveAs(eightBit, 0, PngKind::Rgba8, [](Picture& picture) {
        setPixel(picture, 0, 1, {255, 0, 0, 255});
        // Level 9 is in the ramp, but the ramp is opaque, so the transparent pixel is refused as
        // well. Asking for fitting changes nothing here, as there is no table to fit.
        setPixel(picture, 3, 1, {9, 9, 9, 0});
    });
    EXPECT_EQ(replacementFromPng(eightBit, coloured, {0, true}).error,
              "2 pixels of an image without a colour table are no grey of the ramp it is drawn with "
              "(256 levels), the first at (0, 1): #ff0000");
}

// ---- An edited TIM ----

TEST_F(ReplacementTest, AnEditedTimIsTakenWhenItsShapeIsTheImages)
{
    // Pixels and table colours are free to change, and neither brings a warning; what has to agree
    // is the shape that the headers describe.
    const Bytes original = indexedImage(9, 4, 2);
    Bytes edited = original;
    edited[pixelOffsetOf(edited) + 3] ^= 0xFF;
    setTable(edited, 1, {0x7C00});
    Replacement made = replacementFromTim(original, edited);
    ASSERT_EQ(made.error, "");
    EXPECT_TRUE(made.bytes == edited);
    EXPECT_TRUE(made.warnings.empty());

    // An editor that mends the short length field of the pixel block: said, and written.
    timgen::putLe32(edited, pixelOffsetOf(edited) - 12, 12 + 2 * 4 * 6);
    made = replacementFromTim(original, edited);
    ASSERT_EQ(made.error, "");
    EXPECT_TRUE(made.bytes == edited);
    EXPECT_EQ(made.warnings, std::vector<std::string>{
                                 "the TIM's headers differ from the image's at byte " +
                                 std::to_string(pixelOffsetOf(edited) - 12) +
                                 ": they are written as they are"});

    // An image the decoder reads no picture from is compared by its headers.
    const Bytes halfPixel = timgen::makeTim({3, 4, 2, 1, true, 3});
    Bytes repainted = halfPixel;
    // Byte 25 is in the first row of pixels, which start at 20, so the headers stay equal.
    repainted[25] ^= 1;
    made = replacementFromTim(halfPixel, repainted);
    ASSERT_EQ(made.error, "");
    EXPECT_TRUE(made.bytes == repainted);
}

TEST_F(ReplacementTest, AnEditedTimOfAnotherShapeIsRefused)
{
    // Each case breaks one property and leaves those checked before it intact, so that the message
    // names the one meant.
    const Bytes original = indexedImage(8, 4, 2);
    const std::size_t pixelBlock = pixelOffsetOf(original) - 12;
    const auto changed = [&](const std::function<void(Bytes&)>& change) {
        Bytes edited = original;
        change(edited);
        return edited;
    };
    struct Case { std::string name; Bytes image; Bytes tim; std::string error; };
    Bytes oneTable = indexedImage(8, 4, 1);
    // One table fewer makes the image 32 bytes shorter. Padding it to the original's length keeps
    // the length check from refusing it first.
    oneTable.resize(original.size());
    const std::string length = std::to_string(original.size());
    // In the pixel block's header the width is at byte 8 and the height at 10. The rectangle case
    // swaps 4 x 6 for 8 x 3, both 24 units, so the data still fits and only the shape differs.
    const Case cases[] = {
        {"longer", original, changed([](Bytes& b) { b.push_back(0); }),
         "another length: the TIM is " + std::to_string(original.size() + 1) + " bytes, the image " +
             length},
        {"another mode", original, changed([](Bytes& b) { b[4] = 9; }),
         "another mode: the TIM is mode 9 (8-bit), the image mode 8 (4-bit)"},
        // Beyond the 3 bytes of padding that a loader takes.
        {"no whole image", original, changed([](Bytes& b) { b[8] += 4; }),
         "the TIM is no whole image: lengths disagree: the colour table block's length is 80, its "
         "16 x 2 colours need 76"},
        {"another number of tables", original, oneTable,
         "another number of colour tables: the TIM has 1, the image 2"},
        {"another table rectangle", original, changed([](Bytes& b) { putLe16(b, 12, 320); }),
         "another colour table rectangle: the TIM's is (320, 0) 16 x 2, the image's (0, 0) 16 x 2"},
        {"another pixel rectangle", original,
         changed([&](Bytes& b) { putLe16(b, pixelBlock + 10, 3); putLe16(b, pixelBlock + 8, 8); }),
         "another pixel rectangle: the TIM's is (0, 0) 8 x 3, the image's (0, 0) 4 x 6"},
        {"no TIM", original, Bytes(original.size(), 0), "no TIM image: its headers are not all there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Replacement made = replacementFromTim(c.image, c.tim);
        EXPECT_EQ(made.error, c.error);
        EXPECT_TRUE(made.bytes.empty());
    }
}

} // namespace
} // namespace rastek::decode

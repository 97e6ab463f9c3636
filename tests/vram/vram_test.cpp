// The video-memory view without a window: images drawn at their places at their own texel
// resolution, colour tables where they lie, the later on top with a list of what lies over what,
// the places of a search kept in bounds, and the colour tables proposed for an image whose table
// lies apart.
#include <gtest/gtest.h>

#include "tests/engine/test_support.hpp"
#include "tools/discgen/raw_disc.hpp"
#include "tools/timgen/tim_builder.hpp"
#include "vram/colour_tables.hpp"
#include "vram/vram_drawing.hpp"

namespace rastek::vram {
namespace {

using test::Bytes;
using timgen::makeTim;
using timgen::putLe16;

constexpr std::uint16_t kRed = 0x001F, kGreen = 0x03E0, kBlue = 0x7C00, kWhite = 0x7FFF;

// An image with colour tables whose first table begins with `colours`, and `pixels` as the first
// bytes of its pixel block.
Bytes indexedImage(timgen::TimSpec spec, std::initializer_list<std::uint16_t> colours,
                   std::initializer_list<std::uint8_t> pixels)
{
    Bytes image = makeTim(spec);
    std::size_t at = 20;
    for (const std::uint16_t colour : colours) putLe16(image, std::exchange(at, at + 2), colour);
    std::copy(pixels.begin(), pixels.end(), image.begin() + std::ptrdiff_t(timgen::pixelBlockOffset(image) + 12));
    return image;
}

Bytes directImage(timgen::TimSpec spec, std::initializer_list<std::uint16_t> pixels)
{
    Bytes image = makeTim(spec);
    std::size_t at = 20;
    for (const std::uint16_t pixel : pixels) putLe16(image, std::exchange(at, at + 2), pixel);
    return image;
}

class VramTest : public ::testing::Test {
protected:
    // The images as TIM files of a directory, named in order, and their places.
    std::shared_ptr<const ImagePlaces> placesOf(const std::vector<Bytes>& images)
    {
        for (std::size_t i = 0; i < images.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "V%04zu.TIM", i + 1);
            test::writeFile(scratch_.out() / name, images[i]);
        }
        Places found = placesOfDirectory(scratch_.out().string());
        return std::make_shared<const ImagePlaces>(std::move(found.places));
    }

    static decode::Rgba pixel(const VramCanvas& canvas, std::uint32_t x, std::uint32_t y)
    {
        const std::uint8_t* p = canvas.rgba().data() + (std::size_t(y) * kCanvasWidth + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // The canvas pixels from `x` on in row `y`.
    static std::vector<decode::Rgba> run(const VramCanvas& canvas, std::uint32_t x, std::uint32_t y, std::uint32_t count)
    {
        std::vector<decode::Rgba> pixels;
        for (std::uint32_t i = 0; i < count; ++i) pixels.push_back(pixel(canvas, x + i, y));
        return pixels;
    }

    test::ScratchDir scratch_;
};

const decode::Rgba red = decode::colourOf16(kRed), green = decode::colourOf16(kGreen),
                   blue = decode::colourOf16(kBlue), white = decode::colourOf16(kWhite);

// One unit of each depth: four 4-bit texels of a pixel each, two 8-bit texels of two, one 16-bit
// texel of four; a 24-bit texel takes a unit and a half, six pixels. Each at its unit x 4.
TEST_F(VramTest, EachImageAtItsOwnTexelResolution)
{
    const Bytes fourBit = indexedImage({.mode = 8, .width = 1, .height = 1, .x = 10, .y = 5, .clutX = 0, .clutY = 500},
                                       {0, kRed, kGreen, kBlue}, {0x21, 0x13});  // texels 1 2 3 1
    const Bytes eightBit = indexedImage({.mode = 9, .width = 1, .height = 1, .x = 20, .y = 5, .clutY = 501},
                                        {0, kRed, kGreen}, {2, 1});
    const Bytes sixteenBit = directImage({.mode = 2, .width = 1, .height = 1, .x = 30, .y = 5}, {kBlue});
    Bytes trueColour = makeTim({.mode = 3, .width = 3, .height = 1, .x = 40, .y = 5});  // 2 texels
    const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
    std::copy(std::begin(rgb), std::end(rgb), trueColour.begin() + 20);
    VramDrawing drawing(placesOf({fourBit, eightBit, sixteenBit, trueColour}));
    drawing.drawAll();
    EXPECT_TRUE(drawing.problems().empty());
    const VramCanvas& canvas = drawing.canvas();
    EXPECT_EQ(run(canvas, 40, 5, 4), (std::vector<decode::Rgba>{red, green, blue, red}));
    EXPECT_EQ(run(canvas, 80, 5, 4), (std::vector<decode::Rgba>{green, green, red, red}));
    EXPECT_EQ(run(canvas, 120, 5, 4), (std::vector<decode::Rgba>(4, blue)));
    const decode::Rgba first = {1, 2, 3, 255}, second = {4, 5, 6, 255};
    EXPECT_EQ(run(canvas, 160, 5, 12), (std::vector<decode::Rgba>{first, first, first, first, first, first,
                                                                   second, second, second, second, second, second}));
    EXPECT_EQ(pixel(canvas, 39, 5), kUnwritten);
    EXPECT_EQ(pixel(canvas, 172, 5), kUnwritten);
    // The colour tables lie where their blocks say, a colour a unit.
    EXPECT_EQ(run(canvas, 4, 500, 4), (std::vector<decode::Rgba>(4, red)));
    EXPECT_EQ(run(canvas, 8, 501, 4), (std::vector<decode::Rgba>(4, green)));
    EXPECT_EQ(canvas.ownerAt(1, 500), (Owner{0, Part::Tables}));
    EXPECT_EQ(canvas.ownerAt(10, 5), (Owner{0, Part::Pixels}));
    EXPECT_EQ(canvas.ownerAt(41, 5), (Owner{3, Part::Pixels}));
    EXPECT_EQ(canvas.ownerAt(43, 5), std::nullopt);
    EXPECT_TRUE(canvas.coverings().empty());
}

// The later image lies on top; what lies over what is listed once a pair, a colour table block
// too; a unit shows the last image that wrote it.
TEST_F(VramTest, TheLaterImageLiesOnTop)
{
    const Bytes below = directImage({.mode = 2, .width = 8, .height = 8, .x = 100, .y = 100}, {});
    const Bytes over = directImage({.mode = 2, .width = 2, .height = 2, .x = 106, .y = 106}, {kWhite, kWhite, kWhite, kWhite});
    const Bytes table = indexedImage({.mode = 8, .width = 1, .height = 1, .x = 500, .clutX = 100, .clutY = 100}, {kRed}, {});
    const Bytes apart = directImage({.mode = 2, .width = 1, .height = 1, .x = 0}, {kGreen});
    VramDrawing drawing(placesOf({below, over, table, apart}));
    drawing.drawAll();
    const VramCanvas& canvas = drawing.canvas();
    EXPECT_EQ(canvas.ownerAt(107, 107), (Owner{1, Part::Pixels}));
    EXPECT_EQ(pixel(canvas, 4 * 107, 107), white);
    EXPECT_EQ(canvas.ownerAt(100, 100), (Owner{2, Part::Tables}));
    EXPECT_EQ(canvas.ownerAt(107, 101), (Owner{0, Part::Pixels}));
    EXPECT_EQ(canvas.ownerAt(108, 100), (Owner{2, Part::Tables}));
    EXPECT_EQ(canvas.ownerAt(116, 100), std::nullopt);
    EXPECT_EQ(canvas.coverings(), (std::vector<Covering>{{{1, Part::Pixels}, {0, Part::Pixels}},
                                                          {{2, Part::Tables}, {0, Part::Pixels}}}));
}

// Blocks past the edge of the video memory are drawn as far as it goes; hostile rectangles and
// images that are no picture draw nothing and are named.
TEST_F(VramTest, EdgesAndImagesThatAreNoPictures)
{
    const Bytes atTheEdge = directImage({.mode = 2, .width = 4, .height = 3, .x = 1022, .y = 510}, {kRed, kRed, kRed, kRed});
    const Bytes farOff = directImage({.mode = 2, .width = 1, .height = 1, .x = 60000, .y = 60000}, {kRed});
    Bytes cut = makeTim({.mode = 2, .width = 4, .height = 4, .x = 300});
    cut.resize(30);
    VramDrawing drawing(placesOf({atTheEdge, farOff, cut}));
    drawing.drawAll();
    const VramCanvas& canvas = drawing.canvas();
    EXPECT_EQ(run(canvas, 4 * 1022, 510, 8), (std::vector<decode::Rgba>(8, red)));
    EXPECT_EQ(canvas.ownerAt(1023, 511), (Owner{0, Part::Pixels}));
    ASSERT_EQ(drawing.problems().size(), 1u);
    EXPECT_EQ(drawing.problems()[0].name, "V0003.TIM");
    EXPECT_EQ(decode::englishText(drawing.problems()[0].why), "cut short: the image needs 52 bytes, there are 30");
}

// An image whose table lies apart shows in grey until colours are chosen for it; they show where
// its pixels still lie, not under a later image; a file changed since is said so.
TEST_F(VramTest, ColoursChosenForAnImageWhoseTableLiesApart)
{
    Bytes apart = makeTim({.mode = 0, .width = 2, .height = 1, .x = 200, .y = 50});
    apart[20] = 0x10;  // texels 0 1
    const Bytes over = directImage({.mode = 2, .width = 1, .height = 1, .x = 201, .y = 50}, {kWhite});
    const auto places = placesOf({apart, over});
    VramDrawing drawing(places);
    drawing.drawAll();
    const VramCanvas& canvas = drawing.canvas();
    const decode::Rgba black = {0, 0, 0, 255}, grey = {17, 17, 17, 255};
    EXPECT_EQ(run(canvas, 800, 50, 2), (std::vector<decode::Rgba>{black, grey}));
    std::vector<decode::Rgba> colours(16, blue);
    colours[0] = red;
    decode::DecodeReason error;
    ASSERT_TRUE(drawing.setColours(0, colours, error)) << decode::englishText(error);
    EXPECT_EQ(run(canvas, 800, 50, 2), (std::vector<decode::Rgba>{red, blue}));
    EXPECT_EQ(run(canvas, 804, 50, 4), (std::vector<decode::Rgba>(4, white)));
    ASSERT_TRUE(drawing.setColours(0, {}, error));
    EXPECT_EQ(pixel(canvas, 800, 50), black);

    test::writeFile((*places)[0].path, Bytes(10, 0x10));
    EXPECT_FALSE(drawing.setColours(0, colours, error));
    EXPECT_EQ(decode::englishText(error), "the file no longer holds the image");
}

// An image shown in another of its own tables: its pixels in that table's colours; a table the
// file no longer holds, or a file changed since, is said so and the picture stays as it was.
TEST_F(VramTest, AnImageShownInAnotherOfItsOwnTables)
{
    Bytes image = indexedImage({.mode = 8, .width = 1, .height = 1, .tables = 2, .x = 10, .y = 5, .clutY = 500}, {},
                               {0x11, 0x11});  // texels 1 1 1 1
    putLe16(image, 22, kRed);    // colour 1 of table 0
    putLe16(image, 54, kGreen);  // colour 1 of table 1
    const auto places = placesOf({image});
    VramDrawing drawing(places);
    drawing.drawAll();
    const VramCanvas& canvas = drawing.canvas();
    EXPECT_EQ(run(canvas, 40, 5, 4), (std::vector<decode::Rgba>(4, red)));
    decode::DecodeReason error;
    ASSERT_TRUE(drawing.setTable(0, 1, error)) << decode::englishText(error);
    EXPECT_EQ(run(canvas, 40, 5, 4), (std::vector<decode::Rgba>(4, green)));
    EXPECT_FALSE(drawing.setTable(0, 2, error));
    EXPECT_EQ(decode::englishText(error), "the file no longer holds the image");
    EXPECT_EQ(pixel(canvas, 40, 5), green);

    test::writeFile((*places)[0].path, Bytes(10, 0x10));
    EXPECT_FALSE(drawing.setTable(0, 0, error));
    EXPECT_EQ(decode::englishText(error), "the file no longer holds the image");
    EXPECT_EQ(pixel(canvas, 40, 5), green);
}

// The places of a search: found through the engine in a raw disc image, their bytes read back
// through the sectors; at most kMostImages of them, the others counted.
TEST_F(VramTest, PlacesOfASearch)
{
    const Bytes first = makeTim({.mode = 9, .width = 30, .height = 40, .x = 320, .clutY = 480});
    const Bytes second = makeTim({.mode = 0, .width = 4, .height = 4, .x = 512});
    Bytes data = timgen::randomBytes(3000, 1);
    const std::size_t secondAt = data.size() + first.size() + 5;
    timgen::place(data, data.size(), first);
    timgen::place(data, secondAt, second);
    data.resize((data.size() + kSectorUserData - 1) / kSectorUserData * kSectorUserData);
    const discgen::RawDisc disc = discgen::wrapImage(
        data, SectorLayout::Raw2352, [](std::uint32_t) { return discgen::SectorKind::Form1; }, {});
    const std::filesystem::path path = std::filesystem::absolute("disc.bin");
    test::writeFile(path, disc.raw);
    PlacesSink sink;
    test::RecordingHost host;
    std::int32_t total = 0;
    ASSERT_EQ(test::runEngine(host, {.inputPattern = path.string(), .clutless = true}, total, &sink), RunResult::Done);
    const Places found = sink.take();
    ASSERT_EQ(found.places.size(), 2u);
    EXPECT_EQ(found.places[0].name, "disc.bin@" + std::to_string(disc.rawOffset(3000)));
    EXPECT_EQ(found.places[1].tim->pixels, (decode::VramRect{512, 0, 4, 4}));
    EXPECT_EQ(readImageBytes(found.places[0]).bytes, first);
    EXPECT_EQ(readImageBytes(found.places[1]).bytes, second);

    Bytes many;
    const Bytes tiny = makeTim({.mode = 2, .width = 1, .height = 1});
    for (std::size_t i = 0; i < kMostImages + 3; ++i) many.insert(many.end(), tiny.begin(), tiny.end());
    test::writeFile("many.bin", many);
    ASSERT_EQ(test::runEngine(host, {.inputPattern = "many.bin"}, total, &sink), RunResult::Done);
    const Places bounded = sink.take();
    EXPECT_EQ(bounded.places.size(), kMostImages);
    EXPECT_EQ(bounded.leftOut, 3u);
}

// The tables proposed for an image whose table lies apart: those of images of its depth in its
// texture page first, then the others, each group nearest first; only runs that hold as many
// colours as its pixels need; 16-bit images only where they are kept as tables.
TEST_F(VramTest, TablesProposedAtTheExpectedPlaceFirst)
{
    const auto fourBitIn = [](std::uint16_t x, std::uint16_t y, std::uint16_t clutX, std::uint16_t clutY, std::uint16_t tables) {
        return makeTim({.mode = 8, .width = 2, .height = 2, .tables = tables, .x = x, .y = y, .clutX = clutX, .clutY = clutY});
    };
    Bytes wideTables = makeTim({.mode = 8, .width = 2, .height = 2, .tables = 16, .x = 100, .clutX = 0, .clutY = 511});
    putLe16(wideTables, 16, 256);  // 16 tables of 16 colours in one row of 256
    putLe16(wideTables, 18, 1);
    const std::vector<Bytes> images = {
        fourBitIn(900, 300, 900, 490, 1),                                          // 0: another page
        fourBitIn(650, 10, 640, 260, 2),                                           // 1: the page (640, 0)
        makeTim({.mode = 9, .width = 4, .height = 4, .x = 660, .clutX = 0, .clutY = 300}),  // 2: 8-bit in the page
        directImage({.mode = 2, .width = 16, .height = 2, .x = 650, .y = 200}, {}),  // 3: a 16-bit table pair
        directImage({.mode = 2, .width = 20, .height = 2, .x = 0, .y = 0}, {}),      // 4: a picture, no table
        wideTables,                                                                // 5
        makeTim({.mode = 0, .width = 4, .height = 4, .x = 660, .y = 20}),           // 6: the image
    };
    const TableShelf shelf(placesOf(images));
    const decode::TimLayout& image = *shelf.places()[6].tim;
    std::size_t expected = 0;
    const std::vector<ColourTable> proposed = shelf.proposalsFor(image, &expected);
    std::vector<std::string> names;
    for (const ColourTable& table : proposed) names.push_back(shelf.nameOf(table));
    EXPECT_EQ(expected, 2u);
    ASSERT_GE(names.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
              (std::vector<std::string>{"V0002.TIM : 0 (640, 260)", "V0002.TIM : 1 (640, 261)",
                                        "V0004.TIM : 0 (650, 200)", "V0004.TIM : 1 (650, 201)",
                                        "V0001.TIM : 0 (900, 490)", "V0006.TIM : 15 (240, 511)"}));
    EXPECT_EQ(names.size(), 2u + 2u + 1u + 1u + 16u);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.starts_with("V0005"); }), 0);

    const decode::TimLayout eightBit = *decode::describeTim(makeTim({.mode = 1, .width = 4, .height = 4, .x = 660})).layout;
    std::vector<std::string> wide;
    for (const ColourTable& table : shelf.proposalsFor(eightBit)) wide.push_back(shelf.nameOf(table));
    EXPECT_EQ(wide, (std::vector<std::string>{"V0003.TIM : 0 (0, 300)", "V0006.TIM : 0 (0, 511)"}));
    EXPECT_TRUE(shelf.proposalsFor(*shelf.places()[1].tim).empty());

    decode::DecodeReason error;
    const auto colours = shelf.colours(proposed[0], 16, error);
    ASSERT_TRUE(colours) << decode::englishText(error);
    EXPECT_EQ(*colours, decode::tableColours(*shelf.places()[1].tim, images[1], 0));
    EXPECT_FALSE(shelf.colours(proposed[0], 17, error));
}

} // namespace
} // namespace rastek::vram

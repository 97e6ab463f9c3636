#include "image_replacement.hpp"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>

#include "colour_fit.hpp"
#include "png_reader.hpp"
#include "tim_decoder.hpp"
#include "tim_encoder.hpp"

namespace rastek::decode {
namespace {

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

std::string pixels(std::uint64_t count)
{
    return number(count) + (count == 1 ? " pixel" : " pixels");
}

Replacement refused(std::string error)
{
    return {{}, {}, std::move(error)};
}

// ---- An edited TIM ----

// Where an image's blocks lie: what an edited TIM must share with the original.
struct TimShape {
    std::uint8_t mode = 0;
    std::uint32_t tableCount = 0;
    std::optional<VramRect> tables;
    VramRect pixels;
    std::uint64_t pixelOffset = 0;  // where the rows begin
};

// The headers as they stand, for an image the decoder reads no picture from.
std::optional<TimShape> headerShape(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kStartBytes || bytes[0] != 0x10) return std::nullopt;
    TimShape shape;
    shape.mode = bytes[4] & 0x0F;
    shape.pixels = vramRectAt(bytes.data() + 12);
    shape.pixelOffset = kStartBytes;
    if (shape.mode != 8 && shape.mode != 9) return shape;
    shape.tables = shape.pixels;
    shape.tableCount = std::uint32_t(std::uint64_t(shape.tables->width) * shape.tables->height /
                                     (shape.mode == 8 ? 16 : 256));
    const std::uint64_t block = 8 + std::uint64_t(readLe32(bytes.data() + 8));
    if (block + kBlockHeaderBytes > bytes.size()) return std::nullopt;
    shape.pixels = vramRectAt(bytes.data() + block + 4);
    shape.pixelOffset = block + kBlockHeaderBytes;
    return shape;
}

std::optional<TimShape> shapeOf(std::span<const std::uint8_t> bytes, const LayoutResult& described)
{
    if (!described.layout) return headerShape(bytes);
    const TimLayout& layout = *described.layout;
    return TimShape{layout.mode, layout.tableCount, layout.tables, layout.pixels,
                    layout.pixelOffset};
}

std::string modeName(std::uint8_t mode)
{
    const int bits = bitsPerPixelOf(mode);
    return number(mode) + (bits ? " (" + number(bits) + "-bit)" : std::string());
}

std::string rectName(const std::optional<VramRect>& rect)
{
    if (!rect) return "none";
    return "(" + number(rect->x) + ", " + number(rect->y) + ") " + number(rect->width) + " x " +
           number(rect->height);
}

// What differs between the original's shape and the TIM's, besides the mode, or nothing.
std::string difference(const TimShape& image, const TimShape& tim)
{
    if (tim.tableCount != image.tableCount)
        return "another number of colour tables: the TIM has " + number(tim.tableCount) +
               ", the image " + number(image.tableCount);
    if (tim.tables != image.tables)
        return "another colour table rectangle: the TIM's is " + rectName(tim.tables) +
               ", the image's " + rectName(image.tables);
    if (tim.pixels != image.pixels)
        return "another pixel rectangle: the TIM's is " + rectName(tim.pixels) + ", the image's " +
               rectName(image.pixels);
    if (tim.pixelOffset != image.pixelOffset)
        return "the pixels begin elsewhere: at byte " + number(tim.pixelOffset) +
               " of the TIM, at byte " + number(image.pixelOffset) + " of the image";
    return {};
}

// A header byte (of the first 20, or of the pixel block's) that the TIM changed.
std::optional<std::size_t> changedHeaderByte(std::span<const std::uint8_t> original,
                                             std::span<const std::uint8_t> edited,
                                             const TimShape& shape)
{
    const auto firstChange = [&](std::size_t from, std::size_t to) -> std::optional<std::size_t> {
        for (std::size_t i = from; i < to; ++i)
            if (original[i] != edited[i]) return i;
        return std::nullopt;
    };
    if (auto at = firstChange(0, kStartBytes)) return at;
    if (!shape.tables) return std::nullopt;
    const std::size_t block = std::size_t(shape.pixelOffset) - kBlockHeaderBytes;
    return firstChange(block, block + kBlockHeaderBytes);
}

// ---- A PNG ----

// The pixels whose colour a colour table lacks: how many, and the first of them.
struct Unmatched {
    std::uint64_t count = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    Rgba colour{};

    void note(std::uint32_t atX, std::uint32_t atY, const Rgba& pixel)
    {
        if (count++ == 0) {
            x = atX;
            y = atY;
            colour = pixel;
        }
    }
};

std::string colourName(const Rgba& colour)
{
    char text[10];
    if (colour[3] == 255)
        std::snprintf(text, sizeof text, "#%02x%02x%02x", colour[0], colour[1], colour[2]);
    else
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", colour[0], colour[1], colour[2],
                      colour[3]);
    return text;
}

std::string notInTable(const Unmatched& unmatched, std::uint32_t table)
{
    return number(unmatched.count) +
           (unmatched.count == 1 ? " pixel has a colour" : " pixels have colours") +
           " that colour table " + number(table) + " does not hold, the first at (" +
           number(unmatched.x) + ", " + number(unmatched.y) + "): " + colourName(unmatched.colour);
}

Rgba pixelAt(const PngPicture& png, std::size_t i)
{
    return {png.rgba[4 * i], png.rgba[4 * i + 1], png.rgba[4 * i + 2], png.rgba[4 * i + 3]};
}

// True when every colour of the PNG's palette is drawn by the table entry of its index: then
// its indices mean what the image's do, and are taken as they are.
bool paletteDrawsTable(const std::vector<Rgba>& palette, const std::vector<std::uint16_t>& table)
{
    if (palette.empty() || palette.size() > table.size()) return false;
    for (std::size_t i = 0; i < palette.size(); ++i)
        if (!drawnAs(palette[i], table[i])) return false;
    return true;
}

// Where colour table `table` lies in video memory: the tables follow each other in their block.
std::string tablePlace(const TimLayout& layout, std::uint32_t table)
{
    const std::uint64_t first = std::uint64_t(table) * layout.tableColours;
    const VramRect& block = *layout.tables;
    return "(" + number(block.x + first % block.width) + ", " + number(block.y + first / block.width) +
           ")";
}

std::vector<std::string> fitWarnings(const TableFit& fit, const TimLayout& layout,
                                     std::uint32_t table)
{
    std::vector<std::string> warnings;
    const std::string name = "colour table " + number(table);
    if (fit.changedEntries != 0)
        warnings.push_back(name + " was fitted to the picture: " + number(fit.changedEntries) +
                           " of its colours changed, and so do other images that use it at " +
                           tablePlace(layout, table) + " in video memory");
    if (fit.nearestPixels != 0)
        warnings.push_back(name + " has no room for every new colour: " +
                           pixels(fit.nearestPixels) + " took the nearest colour it has");
    return warnings;
}

Replacement indexedReplacement(std::span<const std::uint8_t> original, const TimLayout& layout,
                               const PngPicture& png, const PngReplacementOptions& options)
{
    const std::vector<std::uint16_t> table = tableValues(layout, original, options.clut);
    const std::uint32_t width = layout.width;
    std::vector<std::int16_t> indices(std::size_t(width) * layout.height);
    Unmatched unmatched;
    if (paletteDrawsTable(png.palette, table)) {
        std::copy(png.indices.begin(), png.indices.end(), indices.begin());
    } else {
        const TableLookup lookup(table);
        for (std::uint32_t y = 0; y < layout.height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::size_t i = std::size_t(y) * width + x;
                const Rgba pixel = pixelAt(png, i);
                const int index = lookup.indexOf(pixel, indexAt(layout, original, x, y));
                indices[i] = std::int16_t(index);
                if (index < 0) unmatched.note(x, y, pixel);
            }
    }
    Replacement result{{original.begin(), original.end()}, {}, {}};
    if (unmatched.count != 0) {
        if (!options.fitColours) return refused(notInTable(unmatched, options.clut));
        const TableFit fit = fitTable(table, indices, png.rgba);
        if (!fit.error.empty()) return refused(fit.error);
        setTableValues(layout, result.bytes, options.clut, fit.table);
        result.warnings = fitWarnings(fit, layout, options.clut);
    }
    for (std::uint32_t y = 0; y < layout.height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            setIndexAt(layout, result.bytes, x, y,
                       std::uint8_t(indices[std::size_t(y) * width + x]));
    return result;
}

// An image whose colour table lies apart was drawn with a grey ramp: each pixel's grey level is
// its index. A palette PNG whose palette is the ramp gives its indices as they are; otherwise
// every pixel must be one of the ramp's opaque greys, since no table of the image holds other
// colours (nor could take them).
Replacement clutlessReplacement(std::span<const std::uint8_t> original, const TimLayout& layout,
                                const PngPicture& png)
{
    const std::vector<Rgba> ramp = greyRamp(layout.tableColours);
    const bool rampPalette = !png.palette.empty() && png.palette.size() <= ramp.size() &&
                             std::equal(png.palette.begin(), png.palette.end(), ramp.begin());
    Replacement result{{original.begin(), original.end()}, {}, {}};
    Unmatched unmatched;
    const std::uint32_t step = 255 / (layout.tableColours - 1);
    for (std::uint32_t y = 0; y < layout.height; ++y)
        for (std::uint32_t x = 0; x < layout.width; ++x) {
            const std::size_t i = std::size_t(y) * layout.width + x;
            const Rgba pixel = pixelAt(png, i);
            const bool grey = pixel[0] == pixel[1] && pixel[1] == pixel[2] && pixel[3] == 255 &&
                              pixel[0] % step == 0;
            if (!rampPalette && !grey) {
                unmatched.note(x, y, pixel);
                continue;
            }
            setIndexAt(layout, result.bytes, x, y, std::uint8_t(rampPalette ? png.indices[i] : pixel[0] / step));
        }
    if (unmatched.count != 0)
        return refused(pixels(unmatched.count) + " of an image without a colour table " +
                       (unmatched.count == 1 ? "is" : "are") + " no grey of the ramp it is drawn with (" +
                       number(layout.tableColours) + " levels), the first at (" + number(unmatched.x) +
                       ", " + number(unmatched.y) + "): " + colourName(unmatched.colour));
    return result;
}

// An unchanged pixel keeps its value, semi-transparency bit and all.
Replacement directReplacement16(std::span<const std::uint8_t> original, const TimLayout& layout,
                                const PngPicture& png)
{
    Replacement result{{original.begin(), original.end()}, {}, {}};
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        std::uint8_t* row = result.bytes.data() + layout.pixelOffset + y * layout.rowBytes;
        for (std::uint32_t x = 0; x < layout.width; ++x) {
            const Rgba pixel = pixelAt(png, std::size_t(y) * layout.width + x);
            if (drawnAs(pixel, readLe16(row + 2 * x))) continue;
            const std::uint16_t colour = colour16Of(pixel);
            row[2 * x] = std::uint8_t(colour);
            row[2 * x + 1] = std::uint8_t(colour >> 8);
        }
    }
    return result;
}

Replacement directReplacement24(std::span<const std::uint8_t> original, const TimLayout& layout,
                                const PngPicture& png)
{
    Replacement result{{original.begin(), original.end()}, {}, {}};
    std::uint64_t seeThrough = 0;
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        std::uint8_t* row = result.bytes.data() + layout.pixelOffset + y * layout.rowBytes;
        for (std::uint32_t x = 0; x < layout.width; ++x) {
            const std::uint8_t* pixel = png.rgba.data() + 4 * (std::size_t(y) * layout.width + x);
            std::copy_n(pixel, 3, row + 3 * x);
            seeThrough += pixel[3] != 255;
        }
    }
    if (seeThrough != 0)
        result.warnings.push_back("a 24-bit image has no transparency: the alpha of " +
                                  pixels(seeThrough) + " was left out");
    return result;
}

} // namespace

Replacement replacementFromTim(std::span<const std::uint8_t> original,
                               std::span<const std::uint8_t> edited)
{
    if (edited.size() != original.size())
        return refused("another length: the TIM is " + number(edited.size()) + " bytes, the image " +
                       number(original.size()));
    const LayoutResult before = describeTim(original), after = describeTim(edited);
    const std::optional<TimShape> image = shapeOf(original, before), tim = shapeOf(edited, after);
    if (!image) return refused("the image is no TIM image");
    if (!tim) return refused("no TIM image: its headers are not all there");
    if (tim->mode != image->mode)
        return refused("another mode: the TIM is mode " + modeName(tim->mode) + ", the image mode " +
                       modeName(image->mode));
    if (before.layout && !after.layout) return refused("the TIM is no whole image: " + after.error);
    if (std::string error = difference(*image, *tim); !error.empty()) return refused(error);
    Replacement result{{edited.begin(), edited.end()}, {}, {}};
    if (const auto at = changedHeaderByte(original, edited, *image))
        result.warnings.push_back("the TIM's headers differ from the image's at byte " +
                                  number(*at) + ": they are written as they are");
    return result;
}

Replacement replacementFromPng(std::span<const std::uint8_t> original, const std::string& pngPath,
                               const PngReplacementOptions& options)
{
    const LayoutResult described = describeTim(original);
    if (!described.layout)
        return refused("the image is no picture (" + described.error +
                       "): only an edited TIM can replace it");
    const TimLayout& layout = *described.layout;
    if (std::string error = checkTable(layout, options.clut); !error.empty())
        return refused(std::move(error));
    const PngReadResult read = readPngFile(pngPath, layout.width, layout.height);
    if (!read.picture) return refused(read.error);
    try {
        if (layout.tableCount == 0 && layout.tableColours != 0)
            return clutlessReplacement(original, layout, *read.picture);
        switch (layout.bitsPerPixel) {
        case 4:
        case 8: return indexedReplacement(original, layout, *read.picture, options);
        case 16: return directReplacement16(original, layout, *read.picture);
        default: return directReplacement24(original, layout, *read.picture);
        }
    } catch (const std::bad_alloc&) {
        return refused("not enough memory to convert the PNG");
    }
}

} // namespace rastek::decode

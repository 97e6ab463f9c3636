/*
 * Makes the bytes that replace a TIM image, from an edited TIM or from a PNG. An edited TIM is
 * taken whole if refusalOfTim finds the same length, mode and block positions as in the original.
 * A PNG goes through PngConversion, which hands out the original's bytes in order with the pixel
 * rows redrawn as they are reached. If the colour table lacks some of the PNG's colours and
 * fitting is allowed, the first pass collects them, and a second pass writes the fitted table and
 * the new indices. Callers therefore repeat start and take until isFinal is true.
 */
#include "image_replacement.hpp"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>

#include "colour_fit.hpp"
#include "tim_decoder.hpp"
#include "tim_encoder.hpp"

namespace rastek::decode {
namespace {

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

Replacement refused(const DecodeReason& why)
{
    // A refusal has neither bytes nor warnings, just the text of the error.
    return {{}, {}, englishText(why)};
}

std::vector<std::string> englishTexts(const std::vector<DecodeReason>& reasons)
{
    std::vector<std::string> texts;
    for (const DecodeReason& why : reasons) texts.push_back(englishText(why));
    return texts;
}

// ---- An edited TIM ----

// Where an image's blocks lie: what an edited TIM must share with the original.
struct TimShape {
    // The low four bits of the TIM's flag byte; 8 and 9 are the kinds with a colour table.
    std::uint8_t mode = 0;
    std::uint32_t tableCount = 0;
    std::optional<VramRect> tables;
    VramRect pixels;
    std::uint64_t pixelOffset = 0;  // where the rows begin
};

// Gathers the rectangle byte by byte through byteAt, since it may lie in either of the two
// stretches kept. One byte that was not kept makes the whole rectangle unknown.
std::optional<VramRect> rectAt(const TimHeaderBytes& bytes, std::uint64_t at)
{
    std::array<std::uint8_t, 8> rect{};
    for (std::size_t i = 0; i < rect.size(); ++i) {
        const auto byte = bytes.byteAt(at + i);
        if (!byte) return std::nullopt;
        rect[i] = *byte;
    }
    return vramRectAt(rect.data());
}

// The headers as they stand, for an image the decoder reads no picture from.
std::optional<TimShape> headerShape(const TimHeaderBytes& bytes)
{
    if (bytes.size < kStartBytes || bytes.firstCount < kStartBytes || bytes.first[0] != 0x10) return std::nullopt;
    TimShape shape;
    shape.mode = bytes.first[4] & 0x0F;
    // The first block begins at byte 8 with a 4-byte length, so its rectangle is at byte 12.
    // Without a colour table this block is the pixel block, and the rows follow it directly.
    shape.pixels = vramRectAt(bytes.first.data() + 12);
    shape.pixelOffset = kStartBytes;
    if (shape.mode != 8 && shape.mode != 9) return shape;
    // With a colour table the rectangle just read was the table's. The product is formed in 64
    // bits; a table block of 16 x 2 in mode 8 holds 32 / 16 = 2 tables.
    shape.tables = shape.pixels;
    shape.tableCount = std::uint32_t(std::uint64_t(shape.tables->width) * shape.tables->height /
                                     (shape.mode == 8 ? 16 : 256));
    // The length counts from the block's own start. A single 16-colour table has a length of 12 +
    // 32 = 44, so the pixel block begins at byte 52, its rectangle at 56 and its rows at 64.
    const std::uint64_t block = 8 + std::uint64_t(readLe32(bytes.first.data() + 8));
    if (block + kBlockHeaderBytes > bytes.size) return std::nullopt;
    const auto pixels = rectAt(bytes, block + 4);
    if (!pixels) return std::nullopt;
    shape.pixels = *pixels;
    shape.pixelOffset = block + kBlockHeaderBytes;
    return shape;
}

std::optional<TimShape> shapeOf(const TimHeaderBytes& bytes, const LayoutResult& described)
{
    // Falls back to the bare headers where describeTim gives no layout, so that an image without a
    // picture can still be compared with its replacement.
    if (!described.layout) return headerShape(bytes);
    const TimLayout& layout = *described.layout;
    return TimShape{layout.mode, layout.tableCount, layout.tables, layout.pixels,
                    layout.pixelOffset};
}

// What differs between the original's shape and the TIM's, besides the mode, or nothing.
DecodeReason difference(const TimShape& image, const TimShape& tim)
{
    // The first difference found is the one reported. The offset comes last, as it can differ
    // although both rectangles agree, for instance through another table block length.
    if (tim.tableCount != image.tableCount)
        return {DecodeWhy::OtherTableCount, {number(tim.tableCount), number(image.tableCount)}};
    if (tim.tables != image.tables) return {DecodeWhy::OtherTableRect, {rectText(tim.tables), rectText(image.tables)}};
    if (tim.pixels != image.pixels) return {DecodeWhy::OtherPixelRect, {rectText(tim.pixels), rectText(image.pixels)}};
    if (tim.pixelOffset != image.pixelOffset)
        return {DecodeWhy::PixelsBeginElsewhere, {number(tim.pixelOffset), number(image.pixelOffset)}};
    return {};
}

// A header byte (of the first 20, or of the pixel block's) that the TIM changed.
std::optional<std::uint64_t> changedHeaderByte(const TimHeaderBytes& original, const TimHeaderBytes& edited,
                                               const TimShape& shape)
{
    const auto firstChange = [&](std::uint64_t from, std::uint64_t to) -> std::optional<std::uint64_t> {
        // Compares optionals, so a byte that neither side has counts as equal.
        for (std::uint64_t i = from; i < to; ++i)
            if (original.byteAt(i) != edited.byteAt(i)) return i;
        return std::nullopt;
    };
    if (auto at = firstChange(0, kStartBytes)) return at;
    // Without a colour table the pixel block's header is within the first 20 bytes, which were
    // just compared. With one, the table's colours lie in between and may change without a
    // warning.
    if (!shape.tables) return std::nullopt;
    // Uses the original's offset for both sides, which is valid because difference has already
    // found the two offsets equal.
    const std::uint64_t block = shape.pixelOffset - kBlockHeaderBytes;
    return firstChange(block, block + kBlockHeaderBytes);
}

ImageReader memoryReader(std::span<const std::uint8_t> bytes)
{
    // The span is captured, not the bytes, so the memory must outlive the reader.
    return [bytes](std::uint64_t at, std::uint8_t* to, std::size_t count) {
        // Subtracting instead of adding avoids overflow with a large `count`. The first test keeps
        // the subtraction from wrapping.
        if (at > bytes.size() || count > bytes.size() - at) return false;
        std::copy_n(bytes.begin() + std::ptrdiff_t(at), count, to);
        return true;
    };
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
        // The position and colour are set by the first call; later calls just count. Rows are made
        // from top to bottom, so that is the first such pixel in reading order.
        if (count++ == 0) {
            x = atX;
            y = atY;
            colour = pixel;
        }
    }
};

std::string colourName(const Rgba& colour)
{
    // Room for '#', eight hex digits and the closing zero. An opaque red is "#ff0000"; the same
    // red at alpha 128 is "#ff000080".
    char text[10];
    if (colour[3] == 255)
        std::snprintf(text, sizeof text, "#%02x%02x%02x", colour[0], colour[1], colour[2]);
    else
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", colour[0], colour[1], colour[2],
                      colour[3]);
    return text;
}

DecodeReason notInTable(const Unmatched& unmatched, std::uint32_t table)
{
    return {DecodeWhy::NotInTable,
            {number(unmatched.count), number(table), number(unmatched.x), number(unmatched.y),
             colourName(unmatched.colour)}};
}

// True when every colour of the PNG's palette is drawn by the table entry of its index: then
// its indices mean what the image's do, and are taken as they are.
bool paletteDrawsTable(const std::vector<Rgba>& palette, const std::vector<std::uint16_t>& table)
{
    // An empty palette gives no indices to take over, and a palette longer than the table could
    // hold an index that the table lacks.
    if (palette.empty() || palette.size() > table.size()) return false;
    for (std::size_t i = 0; i < palette.size(); ++i)
        if (!drawnAs(palette[i], table[i])) return false;
    return true;
}

// Where colour table `table` lies in video memory: the tables follow each other in their block.
std::string tablePlace(const TimLayout& layout, std::uint32_t table)
{
    // Counts colours from the block's start. Table 2 of 16 colours, in a block 16 wide at (0,
    // 480), starts at colour 32 and so lies at (0, 482). The image must have a table rectangle.
    const std::uint64_t first = std::uint64_t(table) * layout.tableColours;
    const VramRect& block = *layout.tables;
    return "(" + number(block.x + first % block.width) + ", " + number(block.y + first / block.width) +
           ")";
}

std::vector<DecodeReason> fitWarnings(const TableFit& fit, const TimLayout& layout, std::uint32_t table)
{
    std::vector<DecodeReason> warnings;
    // Both warnings can apply at once: the free entries were filled, and some pixels still found
    // no exact colour.
    if (fit.changedEntries != 0)
        warnings.push_back({DecodeWhy::TableFitted, {number(table), number(fit.changedEntries), tablePlace(layout, table)}});
    if (fit.nearestPixels != 0) warnings.push_back({DecodeWhy::NoRoom, {number(table), number(fit.nearestPixels)}});
    return warnings;
}

Rgba rgbaAt(const std::uint8_t* rgba, std::uint32_t x)
{
    return {rgba[4 * x], rgba[4 * x + 1], rgba[4 * x + 2], rgba[4 * x + 3]};
}

// No header bytes yet of an image of `size` bytes.
TimHeaderBytes headerBytesOf(std::uint64_t size)
{
    TimHeaderBytes bytes;
    bytes.size = size;
    // An image shorter than the buffer has fewer first bytes, and `firstCount` says how many are
    // meaningful.
    bytes.firstCount = std::size_t(std::min<std::uint64_t>(size, bytes.first.size()));
    return bytes;
}

// Where the pixel block's header lies, from the first bytes, as describeTim takes it: no pixel
// block that a layout accepts begins before byte 20. False where there is none to keep.
bool placeBlock(TimHeaderBytes& bytes)
{
    // The block length occupies bytes 8 to 11, so 12 bytes are needed to read it.
    if (bytes.firstCount < 12) return false;
    bytes.blockStart = 8 + std::uint64_t(readLe32(bytes.first.data() + 8));
    if (bytes.blockStart < kStartBytes || bytes.blockStart >= bytes.size) return false;
    // A block header cut off by the image's end is kept as far as it goes.
    bytes.blockCount = std::size_t(std::min<std::uint64_t>(kBlockHeaderBytes, bytes.size - bytes.blockStart));
    return true;
}

} // namespace

TimHeaders TimHeaderBytes::headers() const
{
    // The result is made of views into this object, which must outlive it. describeTim is given at
    // most the first 20 bytes, even when more are kept.
    TimHeaders headers{std::span(first).first(std::min(firstCount, kStartBytes)), {}, size};
    if (blockCount > 0) headers.pixelBlock = std::span(block).first(blockCount);
    return headers;
}

std::optional<std::uint8_t> TimHeaderBytes::byteAt(std::uint64_t at) const
{
    // Two stretches are known: the image's beginning and the pixel block's header. A position
    // outside both gives nothing, which is not the same as a zero byte.
    if (at < firstCount) return first[std::size_t(at)];
    if (at >= blockStart && at - blockStart < blockCount) return block[std::size_t(at - blockStart)];
    return std::nullopt;
}

std::optional<TimHeaderBytes> readTimHeaders(const ImageReader& image, std::uint64_t size)
{
    TimHeaderBytes bytes = headerBytesOf(size);
    if (!image(0, bytes.first.data(), bytes.firstCount)) return std::nullopt;
    // The second read depends on the first, whose bytes tell where the block lies. Without such a
    // block the headers are still returned, and the decoder judges them.
    if (placeBlock(bytes) && !image(bytes.blockStart, bytes.block.data(), bytes.blockCount)) return std::nullopt;
    return bytes;
}

TimHeaderGatherer::TimHeaderGatherer(std::uint64_t size) : bytes_(headerBytesOf(size)) {}

void TimHeaderGatherer::add(const std::uint8_t* data, std::size_t count)
{
    // Pieces must arrive in order and without gaps, as `at_` alone tells where each one belongs.
    // Piece sizes are free: a header may be split over several calls.
    const std::uint64_t from = at_;
    at_ += count;
    for (std::uint64_t i = from; i < bytes_.firstCount && i < at_; ++i) bytes_.first[std::size_t(i)] = data[i - from];
    // `firstCount` is set from the image's size at the start, so `at_` must show that bytes 8 to
    // 11 have really arrived. No block byte is missed by waiting, since a block accepted here
    // begins at byte 20 or later.
    if (at_ < 12 || !placeBlock(bytes_)) return;
    const std::uint64_t end = bytes_.blockStart + bytes_.blockCount;
    // Copies the overlap of this piece with the block header. With the header at 52 to 63 and a
    // piece covering 40 to 59, bytes 52 to 59 are stored now and the rest by the next call.
    for (std::uint64_t i = std::max(from, bytes_.blockStart); i < std::min(at_, end); ++i)
        bytes_.block[std::size_t(i - bytes_.blockStart)] = data[i - from];
}

std::optional<DecodeReason> refusalOfTim(const TimHeaderBytes& original, const TimHeaderBytes& edited,
                                         std::vector<DecodeReason>& warnings)
{
    const LayoutResult before = describeTim(original.headers()), after = describeTim(edited.headers());
    const std::optional<TimShape> image = shapeOf(original, before), tim = shapeOf(edited, after);
    if (!image) return DecodeReason{DecodeWhy::ImageNotTim, {}};
    if (!tim) return DecodeReason{DecodeWhy::TimHeadersMissing, {}};
    // The mode is compared before wholeness and shape, as another mode would make those differ too
    // and hide the real cause.
    if (tim->mode != image->mode) return DecodeReason{DecodeWhy::OtherMode, {number(tim->mode), number(image->mode)}};
    // An edited TIM must be whole only if the original was; a damaged original may be replaced by
    // one damaged alike.
    if (before.layout && !after.layout) return DecodeReason{DecodeWhy::TimNotWhole, {}, {after.why}};
    if (DecodeReason why = difference(*image, *tim); !why.empty()) return why;
    // Reached only when the shapes agree, so what is left is a header byte that moves nothing: a
    // warning, not a refusal.
    if (const auto at = changedHeaderByte(original, edited, *image))
        warnings.push_back({DecodeWhy::HeadersDiffer, {number(*at)}});
    return std::nullopt;
}

// ---- A PNG converted a row at a time ----

struct PngConversion::State {
    State(ImageReader reader, std::uint64_t imageLength, std::string pngPath, PngReplacementOptions chosen,
          std::size_t mostBandBytes)
        : original(std::move(reader)), length(imageLength), path(std::move(pngPath)), options(chosen),
          bandBytes(mostBandBytes)
    {
    }

    ImageReader original;
    std::uint64_t length;
    std::string path;
    PngReplacementOptions options;
    std::size_t bandBytes;
    std::string error;
    DecodeReason why;
    std::vector<DecodeReason> warnings;

    TimLayout layout;
    // The end of the last row, which can come before `length`; bytes from here on are copied from
    // the original.
    std::uint64_t rowsEnd = 0;
    std::vector<std::uint16_t> table;  // of an image with colour tables: the one the PNG shows
    std::optional<TableLookup> lookup;
    // When set, the PNG's indices are taken without looking at colours, so no pixel can be
    // unmatched.
    bool paletteIsTable = false;
    bool paletteIsRamp = false;  // of an image whose table lies apart: the grey ramp it is drawn with
    // Fitted at the end of the first pass that found colours the table lacks.
    std::vector<std::uint16_t> fitted;
    std::optional<TableLookup> fittedLookup;
    std::vector<DecodeReason> fitNotes;
    // True once a pass has made its last row with the table that the result will hold.
    bool final = false;

    // The pass.
    std::unique_ptr<PngRows> rows;
    std::uint64_t at = 0;
    std::int64_t rowMade = -1;  // the row in `out`
    std::vector<std::uint8_t> in, out;
    Unmatched unmatched;
    // Table entries that matched pixels use, and that a fit must therefore leave alone.
    std::vector<bool> used;
    std::vector<std::uint8_t> lacking;
    std::uint64_t lackingPixels = 0;
    std::uint64_t seeThrough = 0;

    bool fail(DecodeReason reason)
    {
        // Keeps the first reason, so a later failure does not replace the cause. The result is
        // false in either case, which lets callers write `return fail(...)`.
        if (!error.empty()) return false;
        error = englishText(reason);
        why = std::move(reason);
        return false;
    }

    // A colour is 2 bytes, so table 3 of 16 colours begins 96 bytes into the table data.
    std::uint64_t tableStart() const { return layout.tableOffset + 2 * std::uint64_t(options.clut) * layout.tableColours; }

    // 4-bit or 8-bit pixels whose colour table the game uploads apart: drawn with a grey ramp,
    // each pixel's grey level is its index.
    bool clutless() const { return layout.tableCount == 0 && layout.tableColours != 0; }

    bool prepare()
    {
        const std::optional<TimHeaderBytes> headers = readTimHeaders(original, length);
        if (!headers) return fail({DecodeWhy::ImageUnreadable, {}});
        const LayoutResult described = describeTim(headers->headers());
        if (!described.layout) return fail({DecodeWhy::ImageNoPicture, {}, {described.why}});
        layout = *described.layout;
        // Checked before tableStart is used, which would otherwise point outside the table data.
        if (DecodeReason missing = checkTable(layout, options.clut); !missing.empty()) return fail(std::move(missing));
        rowsEnd = layout.pixelOffset + layout.rowBytes * layout.height;
        // Just indexed images that carry their own table need it read; for the rest `table` stays
        // empty, and begin relies on that.
        if (!clutless() && (layout.bitsPerPixel == 4 || layout.bitsPerPixel == 8)) {
            std::vector<std::uint8_t> colours(2 * std::size_t(layout.tableColours));
            if (!original(tableStart(), colours.data(), colours.size())) return fail({DecodeWhy::ImageUnreadable, {}});
            table.resize(layout.tableColours);
            for (std::size_t i = 0; i < table.size(); ++i) table[i] = readLe16(colours.data() + 2 * i);
            lookup.emplace(table);
        }
        return true;
    }

    bool begin()
    {
        // Also stops here if prepare failed, since its error is kept. Each pass opens the PNG
        // afresh, because rows can be read only forwards.
        if (!error.empty()) return false;
        rows = std::make_unique<PngRows>(path, layout.width, layout.height, bandBytes);
        if (!rows->error().empty()) return fail(rows->why());
        if (!table.empty()) paletteIsTable = paletteDrawsTable(rows->palette(), table);
        if (clutless()) {
            const std::vector<Rgba>& palette = rows->palette();
            const std::vector<Rgba> ramp = greyRamp(layout.tableColours);
            // A shorter palette will do if its colours are the ramp's first ones, as an index then
            // still equals its grey level.
            paletteIsRamp = !palette.empty() && palette.size() <= ramp.size() &&
                            std::equal(palette.begin(), palette.end(), ramp.begin());
        }
        // The state of the pass is reset here, but not `fitted`, `fittedLookup` and `fitNotes`:
        // they carry the first pass's fit into the second.
        at = 0;
        rowMade = -1;
        in.resize(layout.rowBytes);
        out.resize(layout.rowBytes);
        unmatched = {};
        used.assign(table.size(), false);
        lacking.clear();
        lackingPixels = 0;
        seeThrough = 0;
        final = false;
        return true;
    }

    // A pixel of an image with colour tables: the index it takes.
    int indexOf(const Rgba& pixel, int preferred, std::uint32_t x, std::uint32_t y)
    {
        // Looks in the original table in both passes, so a pixel matched in the first pass gets
        // the same index in the second. The index it had is preferred, which matters when two
        // entries draw the same colour.
        const int index = lookup->indexOf(pixel, preferred);
        if (index >= 0) {
            if (!fittedLookup) used[std::size_t(index)] = true;
            return index;
        }
        // The second pass ends here for a missing colour, so `unmatched` stays empty and
        // finishRows accepts the pass.
        if (fittedLookup) return fittedEntry(*fittedLookup, fitted, pixel);
        unmatched.note(x, y, pixel);
        // Counting goes on past the limit so that the message can name the total, but storing
        // stops, which bounds the memory.
        if (options.fitColours && ++lackingPixels <= kMostColoursToFit) lacking.insert(lacking.end(), pixel.begin(), pixel.end());
        // A placeholder: after a missing colour, finishRows either fails or asks for another pass.
        return 0;
    }

    // A pixel of an image whose table lies apart: its grey level, or (a colour no grey of the
    // ramp) the index it had, noted as one that can't be put back.
    int greyIndexOf(const Rgba& pixel, int had, std::uint32_t x, std::uint32_t y)
    {
        // With 16 levels the step is 255 / 15 = 17: grey 51 is index 3, while grey 50 is no level.
        // With 256 levels the step is 1 and each opaque grey is its own index.
        const std::uint32_t step = 255 / (layout.tableColours - 1);
        if (pixel[0] == pixel[1] && pixel[1] == pixel[2] && pixel[3] == 255 && pixel[0] % step == 0)
            return pixel[0] / int(step);
        unmatched.note(x, y, pixel);
        return had;
    }

    bool makeRow(std::uint32_t y)
    {
        if (!original(layout.pixelOffset + y * layout.rowBytes, in.data(), in.size()))
            return fail({DecodeWhy::ImageUnreadable, {}});
        const std::uint8_t *rgba = nullptr, *indices = nullptr;
        // The PNG reader gives the next row whatever `y` is, so rows must be made once each and in
        // order; take sees to that.
        if (!rows->next(rgba, indices)) return fail(rows->why());
        // Starts from the original row, so bytes or bits that belong to no pixel, such as padding
        // at the row's end, stay as they were.
        out = in;
        const std::uint32_t width = layout.width;
        switch (layout.bitsPerPixel) {
        case 4:
        case 8:
            for (std::uint32_t x = 0; x < width; ++x) {
                const int had = indexInRow(in.data(), layout.bitsPerPixel, x);
                const int index = paletteIsTable || paletteIsRamp ? indices[x]
                                  : clutless()                    ? greyIndexOf(rgbaAt(rgba, x), had, x, y)
                                                                  : indexOf(rgbaAt(rgba, x), had, x, y);
                setIndexInRow(out.data(), layout.bitsPerPixel, x, std::uint8_t(index));
            }
            break;
        case 16:
            // An unchanged pixel keeps its value, semi-transparency bit and all.
            for (std::uint32_t x = 0; x < width; ++x) {
                const Rgba pixel = rgbaAt(rgba, x);
                if (drawnAs(pixel, readLe16(in.data() + 2 * x))) continue;
                // The value is stored low byte first, as TIM files hold it.
                const std::uint16_t colour = colour16Of(pixel);
                out[2 * x] = std::uint8_t(colour);
                out[2 * x + 1] = std::uint8_t(colour >> 8);
            }
            break;
        default:
            for (std::uint32_t x = 0; x < width; ++x) {
                // Takes red, green and blue and drops the alpha, counting the pixels that were not
                // opaque for the warning.
                std::copy_n(rgba + 4 * x, 3, out.data() + 3 * x);
                seeThrough += rgba[4 * x + 3] != 255;
            }
            break;
        }
        rowMade = y;
        // The last row also closes the pass, so a colour that can't be placed makes this very row
        // fail.
        return y + 1 < layout.height || finishRows();
    }

    // Every row of the pass is made: what its colours ask for.
    bool finishRows()
    {
        final = true;
        // Starts again from the fit's notes, so warnings of an earlier pass are not repeated.
        warnings = fitNotes;
        if (seeThrough != 0) warnings.push_back({DecodeWhy::AlphaLeftOut, {number(seeThrough)}});
        if (unmatched.count == 0) return true;
        // Without a table in the image there is nothing to fit, so this comes before the test of
        // `fitColours`.
        if (clutless())
            return fail({DecodeWhy::NotGreyOfRamp,
                         {number(unmatched.count), number(layout.tableColours), number(unmatched.x),
                          number(unmatched.y), colourName(unmatched.colour)}});
        if (!options.fitColours) return fail(notInTable(unmatched, options.clut));
        // Beyond the limit `lacking` holds just a part of the pixels, and a fit to it would ignore
        // the others.
        if (lackingPixels > kMostColoursToFit)
            return fail({DecodeWhy::TooManyToFit, {number(lackingPixels), number(options.clut), number(kMostColoursToFit)}});
        TableFit fit = fitTableTo(table, used, lacking);
        if (!fit.why.empty()) return fail(fit.why);
        lacking = {};
        fitted = std::move(fit.table);
        fittedLookup.emplace(fitted);
        fitNotes = fitWarnings(fit, layout, options.clut);
        warnings = fitNotes;
        final = false;  // this pass had the old table
        return true;
    }

    // Bytes of the original from `at` on, the fitted table in its place.
    bool originalBytes(std::uint8_t* bytes, std::size_t count)
    {
        if (!original(at, bytes, count)) return fail({DecodeWhy::ImageUnreadable, {}});
        if (fitted.empty()) return true;
        const std::uint64_t from = tableStart(), to = from + 2 * fitted.size();
        // Overlays the part of the table that falls within the bytes asked for. The request may
        // begin in the middle of a colour: an even distance from the table's start is the low
        // byte, an odd one the high byte.
        for (std::uint64_t i = std::max(at, from); i < std::min(at + count, to); ++i) {
            const std::uint16_t colour = fitted[std::size_t((i - from) / 2)];
            bytes[i - at] = std::uint8_t((i - from) % 2 ? colour >> 8 : colour);
        }
        return true;
    }

    bool take(std::uint8_t* bytes, std::size_t count)
    {
        if (!error.empty()) return false;
        // The min keeps the subtraction from wrapping. A request that is too long is refused
        // whole, before a byte is written.
        if (count > length - std::min(at, length)) return fail({DecodeWhy::MoreBytesAsked, {}});
        while (count > 0) {
            std::size_t n = 0;
            // Outside the rows, bytes are copied up to the next border: the first row, or the
            // image's end. The loop then goes on with the other kind of bytes.
            if (at < layout.pixelOffset || at >= rowsEnd) {
                const std::uint64_t end = at < layout.pixelOffset ? layout.pixelOffset : length;
                n = std::size_t(std::min<std::uint64_t>(count, end - at));
                if (!originalBytes(bytes, n)) return false;
            } else {
                const std::uint64_t y = (at - layout.pixelOffset) / layout.rowBytes;
                // A row is kept in `out` until another is needed, so a call may end inside a row
                // and the next one continue there. As `at` only moves forward within a pass, rows
                // are asked for in order.
                if (std::int64_t(y) != rowMade && !makeRow(std::uint32_t(y))) return false;
                // With rows of 32 bytes starting at byte 64, byte 100 is in row 1 at offset 4, so
                // at most 28 bytes come from this row.
                const std::uint64_t inRow = (at - layout.pixelOffset) % layout.rowBytes;
                n = std::size_t(std::min<std::uint64_t>(count, layout.rowBytes - inRow));
                std::copy_n(out.begin() + std::ptrdiff_t(inRow), n, bytes);
            }
            at += n;
            bytes += n;
            count -= n;
        }
        return true;
    }
};

PngConversion::PngConversion(ImageReader original, std::uint64_t length, std::string pngPath,
                             PngReplacementOptions options, std::size_t bandBytes)
    : state_(std::make_unique<State>(std::move(original), length, std::move(pngPath), options, bandBytes))
{
    // The result is not needed: a failure stays in the state, and start and take then return
    // false.
    state_->prepare();
}

// Defined here because State, which unique_ptr must destroy, is complete only in this file.
PngConversion::~PngConversion() = default;

bool PngConversion::start()
{
    return state_->begin();
}

bool PngConversion::take(std::uint8_t* bytes, std::size_t count)
{
    return state_->take(bytes, count);
}

bool PngConversion::isFinal() const
{
    // False after a pass that ended in a fit: its bytes hold the old table and must be made again.
    return state_->final;
}

void PngConversion::finish()
{
    // Lets go of the PNG reader while errors and warnings stay readable. Another pass needs start
    // first, which opens a new reader.
    state_->rows.reset();
}

const std::string& PngConversion::error() const
{
    return state_->error;
}

const DecodeReason& PngConversion::why() const
{
    return state_->why;
}

const std::vector<DecodeReason>& PngConversion::warnings() const
{
    return state_->warnings;
}

Replacement replacementFromTim(std::span<const std::uint8_t> original,
                               std::span<const std::uint8_t> edited)
{
    // The lengths must agree first, as the new bytes take the place of the old ones exactly.
    if (edited.size() != original.size())
        return refused({DecodeWhy::OtherLength, {number(edited.size()), number(original.size())}});
    const auto before = readTimHeaders(memoryReader(original), original.size());
    const auto after = readTimHeaders(memoryReader(edited), edited.size());
    std::vector<DecodeReason> warnings;
    // Both optionals hold a value: readTimHeaders asks for ranges inside the image, which
    // memoryReader does not refuse.
    if (auto refusal = refusalOfTim(*before, *after, warnings)) return refused(*refusal);
    return {{edited.begin(), edited.end()}, englishTexts(warnings), {}};
}

Replacement replacementFromPng(std::span<const std::uint8_t> original, const std::string& pngPath,
                               const PngReplacementOptions& options)
{
    try {
        PngConversion conversion(memoryReader(original), original.size(), pngPath, options);
        Replacement result{std::vector<std::uint8_t>(original.size()), {}, {}};
        // Runs once, or twice when a table was fitted. The second pass overwrites the same buffer
        // from its beginning.
        do {
            if (!conversion.start() || !conversion.take(result.bytes.data(), result.bytes.size()))
                return refused(conversion.why());
        } while (!conversion.isFinal());
        result.warnings = englishTexts(conversion.warnings());
        return result;
    } catch (const std::bad_alloc&) {
        return refused({DecodeWhy::NoMemoryToConvert, {}});
    }
}

} // namespace rastek::decode

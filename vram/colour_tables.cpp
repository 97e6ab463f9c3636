/*
 * Finds colour tables in a set of TIM images and ranks them for an image that has none. tablesOf
 * turns one layout into table positions without touching pixel data; a TableShelf gathers these
 * once, when it is made, and proposalsFor filters and sorts a copy for each request. Colours are
 * read only when asked for, through tableColoursIn, which checks that the run fits the bytes. A
 * table names its image by index into the shelf's places, so it has meaning only with the shelf it
 * came from; tableOfFile does without a shelf and reads one file directly.
 */
#include "colour_tables.hpp"

#include <algorithm>
#include <tuple>
#include <unordered_set>

namespace rastek::vram {
namespace {

constexpr std::uint32_t kPageWidth = 64;
constexpr std::uint32_t kPageHeight = 256;
constexpr std::uint32_t kMostTableRows = 16;

// How a 16-bit image kept as a colour table looks: one table a row, 16 or 256 colours wide.
bool keptAsTables(const decode::TimLayout& layout)
{
    return layout.bitsPerPixel == 16 && (layout.pixels.width == 16 || layout.pixels.width == 256) &&
           layout.pixels.height <= kMostTableRows;
}

// How far the point lies from the rectangle, in units, along one axis.
std::uint64_t gap(std::uint32_t at, std::uint32_t start, std::uint32_t size)
{
    // Inside the rectangle the gap is 0. With start 320 and size 64 the last unit is 383, so 390
    // is 7 away. A size of 0 counts as 1, which keeps `last` from falling before `start`.
    if (at < start) return start - at;
    const std::uint32_t last = start + std::max<std::uint32_t>(size, 1) - 1;
    return at > last ? at - last : 0;
}

std::uint64_t squaredDistance(const ColourTable& table, const decode::VramRect& rect)
{
    // Squares order the same as the distances themselves, so no root is needed.
    const std::uint64_t dx = gap(table.x, rect.x, rect.width);
    const std::uint64_t dy = gap(table.y, rect.y, rect.height);
    return dx * dx + dy * dy;
}

} // namespace

std::uint32_t texturePageOf(std::uint32_t x, std::uint32_t y)
{
    // Pages are numbered along a row, then row by row: x 130, y 20 lies in page 2.
    return (y / kPageHeight) * (kVramWidth / kPageWidth) + x / kPageWidth;
}

std::uint32_t coloursNeeded(const decode::TimLayout& layout)
{
    // An image with tables of its own gives 0 whatever its depth, and so gets no proposals.
    return layout.tableCount == 0 ? layout.tableColours : 0;
}

std::vector<ColourTable> tablesOf(std::uint32_t image, const decode::TimLayout& layout, bool directRows)
{
    std::vector<ColourTable> tables;
    // The width divides below, so a block of width 0 yields no tables.
    if (layout.tables && layout.tables->width != 0) {
        const decode::VramRect& block = *layout.tables;
        for (std::uint32_t t = 0; t < layout.tableCount; ++t) {
            // Tables follow each other through the block in reading order. With 16 colours a table
            // in a block 32 wide, table 3 starts at colour 48: x + 16, y + 1, 96 bytes in, with 16
            // colours left in its row. Table 2 starts that row and has 32, more than its own 16.
            const std::uint64_t first = std::uint64_t(t) * layout.tableColours;
            tables.push_back({image, t, std::uint16_t(block.x + first % block.width),
                              std::uint16_t(block.y + first / block.width),
                              std::uint32_t(block.width - first % block.width),
                              layout.tableOffset + 2 * first});
        }
    }
    if (directRows && layout.bitsPerPixel == 16)
        for (std::uint32_t r = 0; r < layout.height; ++r)
            tables.push_back({image, r, layout.pixels.x, std::uint16_t(layout.pixels.y + r),
                              layout.pixels.width, layout.pixelOffset + r * layout.rowBytes});
    return tables;
}

TableShelf::TableShelf(std::shared_ptr<const ImagePlaces> places) : places_(std::move(places))
{
    // Places without a TIM layout are skipped but keep their number, as table.image indexes the
    // full list.
    for (std::uint32_t i = 0; i < places_->size(); ++i) {
        const std::optional<decode::TimLayout>& tim = (*places_)[i].tim;
        if (!tim) continue;
        for (const ColourTable& table : tablesOf(i, *tim, keptAsTables(*tim))) {
            // The loop goes on past the limit so that leftOut_ counts every table not listed;
            // those of the earlier places are kept.
            if (tables_.size() == kMostTables) {
                ++leftOut_;
                continue;
            }
            tables_.push_back(table);
        }
    }
}

std::vector<ColourTable> TableShelf::proposalsFor(const decode::TimLayout& image, std::size_t* atExpectedPlace) const
{
    const std::uint32_t needed = coloursNeeded(image);
    std::vector<ColourTable> proposals;
    // This return leaves `atExpectedPlace` as the caller set it.
    if (needed == 0) return proposals;
    // The images with tables of their own that share the image's depth and texture page.
    const std::uint32_t page = texturePageOf(image.pixels.x, image.pixels.y);
    std::unordered_set<std::uint32_t> inPage;
    for (std::uint32_t i = 0; i < places_->size(); ++i) {
        const std::optional<decode::TimLayout>& tim = (*places_)[i].tim;
        // What counts is where the other image's pixels lie, not its table: images drawn from one
        // page are likely to share tables.
        if (tim && tim->tableCount > 0 && tim->bitsPerPixel == image.bitsPerPixel &&
            texturePageOf(tim->pixels.x, tim->pixels.y) == page)
            inPage.insert(i);
    }
    for (const ColourTable& table : tables_)
        if (table.colours >= needed) proposals.push_back(table);
    const auto key = [&](const ColourTable& table) {
        // False sorts before true, hence the negation: a table of an image in the page at squared
        // distance 900 comes before another at 4. Image and row settle ties, so the order is the
        // same each time.
        return std::tuple(!inPage.contains(table.image), squaredDistance(table, image.pixels), table.image, table.row);
    };
    std::stable_sort(proposals.begin(), proposals.end(),
                     [&](const ColourTable& a, const ColourTable& b) { return key(a) < key(b); });
    if (atExpectedPlace)
        *atExpectedPlace = std::size_t(std::count_if(proposals.begin(), proposals.end(),
                                                     [&](const ColourTable& table) { return inPage.contains(table.image); }));
    return proposals;
}

std::string TableShelf::nameOf(const ColourTable& table) const
{
    return (*places_)[table.image].name + " : " + std::to_string(table.row) + " (" + std::to_string(table.x) +
           ", " + std::to_string(table.y) + ")";
}

std::optional<std::vector<decode::Rgba>> TableShelf::colours(const ColourTable& table, std::uint32_t count,
                                                             decode::DecodeReason& error) const
{
    // The image is read anew on each call; the shelf keeps positions, not bytes.
    const ImageBytes read = readImageBytes((*places_)[table.image]);
    if (!read.error.empty()) {
        error = read.error;
        return std::nullopt;
    }
    std::optional<std::vector<decode::Rgba>> colours = tableColoursIn(read.bytes, table, count);
    // The read itself worked here, so either `count` is more than the run holds or the bytes end
    // before it does.
    if (!colours) error = {decode::DecodeWhy::TableNotWhole};
    return colours;
}

std::optional<std::vector<decode::Rgba>> tableOfFile(const std::string& path, std::uint32_t row,
                                                     decode::DecodeReason& error)
{
    const ImagePlace place = placeOfTimFile(path, path);
    if (!place.tim) {
        error = place.error;
        return std::nullopt;
    }
    // All rows of a 16-bit image are offered, even of one too large for a shelf to list. The image
    // number 0 is a filler, as there is no list of places.
    const std::vector<ColourTable> tables = tablesOf(0, *place.tim, true);
    if (tables.empty()) {
        error = {decode::DecodeWhy::NoTableOfItsOwn, {std::to_string(place.tim->bitsPerPixel)}};
        return std::nullopt;
    }
    // `row` indexes the list from 0, so with 4 tables row 4 is refused.
    if (row >= tables.size()) {
        error = {decode::DecodeWhy::NoSuchTable, {std::to_string(row), std::to_string(tables.size())}};
        return std::nullopt;
    }
    const ImageBytes read = readImageBytes(place);
    // A row of a 16-bit image may be wider than any table: of 320 colours the first 256 are taken,
    // of 16 all 16.
    std::optional<std::vector<decode::Rgba>> colours =
        read.error.empty() ? tableColoursIn(read.bytes, tables[row], std::min<std::uint32_t>(tables[row].colours, 256))
                           : std::nullopt;
    // A failed read keeps its own reason.
    if (!colours) error = read.error.empty() ? decode::DecodeReason(decode::DecodeWhy::TableNotWhole) : read.error;
    return colours;
}

std::optional<std::vector<decode::Rgba>> tableColoursIn(const std::vector<std::uint8_t>& bytes,
                                                        const ColourTable& table, std::uint32_t count)
{
    // The sum is done in 64 bits so that it can't wrap for a large count. A run may end exactly at
    // the last byte: 16 colours at offset 20 need 52 bytes.
    if (count > table.colours || table.offset + 2 * std::uint64_t(count) > bytes.size()) return std::nullopt;
    std::vector<decode::Rgba> colours(count);
    for (std::uint32_t i = 0; i < count; ++i)
        colours[i] = decode::colourOf16(readLe16(bytes.data() + table.offset + 2 * i));
    return colours;
}

} // namespace rastek::vram

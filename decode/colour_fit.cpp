/*
 * Refits a colour table to pixels whose colours it lacks, without touching the entries that other
 * pixels use. fitTableTo collects the free entries, has newColours ask libimagequant for colours
 * to put there, and then counts the pixels that still have no exact match. fittedEntry later picks
 * the index for each such pixel, with nearestEntry as the fallback. No state is kept between
 * calls: the caller holds the fitted table and the lookup built from it.
 */
#include "colour_fit.hpp"

#include <algorithm>
#include <libimagequant.h>
#include <limits>
#include <memory>
#include <new>

#include "tim_decoder.hpp"
#include "tim_encoder.hpp"

namespace rastek::decode {
namespace {

constexpr int kMostColours = 256;

Rgba pixelAt(std::span<const std::uint8_t> rgba, std::size_t i)
{
    // `i` counts pixels, not bytes: pixel 3 begins at byte 12.
    return {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
}

// The entries no pixel uses, those whose colour another entry repeats first (often the
// padding of a table), each group in index order.
std::vector<std::size_t> freeEntries(std::span<const std::uint16_t> table,
                                     const std::vector<bool>& used)
{
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!used[i]) free.push_back(i);
    // With the table {5, 7, 5} and no entry used, the order becomes 0, 2, 1: the two 5s come
    // first, then the 7. Losing a repeated colour costs the table least.
    std::stable_partition(free.begin(), free.end(), [&](std::size_t i) {
        return std::count(table.begin(), table.end(), table[i]) > 1;
    });
    return free;
}

// The colours the used entries draw, each once.
std::vector<Rgba> keptColours(std::span<const std::uint16_t> table, const std::vector<bool>& used)
{
    std::vector<Rgba> colours;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Rgba colour = colourOf16(table[i]);
        // Colours are compared as drawn, not as 16-bit values, so two values that draw the same
        // colour reserve one place in the palette.
        if (used[i] && std::find(colours.begin(), colours.end(), colour) == colours.end())
            colours.push_back(colour);
    }
    return colours;
}

// One deleter serves the three handle types, the overload following from the pointer. unique_ptr
// does not call it for null.
struct LiqRelease {
    void operator()(liq_attr* attributes) const { liq_attr_destroy(attributes); }
    void operator()(liq_image* image) const { liq_image_destroy(image); }
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};
using Attributes = std::unique_ptr<liq_attr, LiqRelease>;
using Image = std::unique_ptr<liq_image, LiqRelease>;
using Result = std::unique_ptr<liq_result, LiqRelease>;

// libimagequant's palette for the pixels that lack a colour, with the kept colours reserved in
// it: the 16-bit colours it adds, at most `room` of them.
std::vector<std::uint16_t> newColours(const std::vector<Rgba>& kept,
                                      std::span<const std::uint8_t> lacking, std::size_t room,
                                      DecodeReason& why)
{
    const Attributes attributes(liq_attr_create());
    if (!attributes) throw std::bad_alloc();
    // libimagequant takes from 2 to 256 colours. The reserved ones count towards the limit: 10
    // kept and 6 free entries ask for 16.
    const int most = int(std::clamp<std::size_t>(kept.size() + room, 2, kMostColours));
    liq_set_max_colors(attributes.get(), most);
    liq_set_min_posterization(attributes.get(), 3);  // a table holds 5 bits a colour
    // The pixels are passed as an image one row high. libimagequant reads `lacking` in place, so
    // its memory must last until the quantizing is done, and there must be at least one pixel.
    const Image image(liq_image_create_rgba(attributes.get(), lacking.data(),
                                            int(lacking.size() / 4), 1, 0));
    if (!image) throw std::bad_alloc();
    for (const Rgba& colour : kept)
        liq_image_add_fixed_color(image.get(), {colour[0], colour[1], colour[2], colour[3]});
    liq_result* quantized = nullptr;
    if (liq_image_quantize(image.get(), attributes.get(), &quantized) != LIQ_OK) {
        why = {DecodeWhy::FitFailed, {}};
        return {};
    }
    const Result result(quantized);
    // The palette belongs to the result, so it is read while `result` is alive.
    const liq_palette* palette = liq_get_palette(quantized);
    std::vector<std::uint16_t> colours;
    // The limit of `room` still matters after the clamp above, whose floor of 2 can ask for more
    // colours than there are free entries.
    for (unsigned i = 0; i < palette->count && colours.size() < room; ++i) {
        const liq_color& c = palette->entries[i];
        const Rgba colour{c.r, c.g, c.b, c.a};
        const std::uint16_t value = colour16Of(colour);
        // The palette returns the reserved colours too; they already have an entry. Two new
        // colours can also round to the same 16-bit value, which is then added once.
        const bool known = std::any_of(kept.begin(), kept.end(), [&](const Rgba& k) {
            return drawnAs(k, value);
        });
        if (!known && std::find(colours.begin(), colours.end(), value) == colours.end())
            colours.push_back(value);
    }
    return colours;
}

// The entry whose colour is nearest the pixel's: one of the same transparency first.
int nearestEntry(std::span<const std::uint16_t> table, const Rgba& pixel)
{
    const auto square = [](int d) { return std::int64_t(d) * d; };
    int best = 0;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Rgba colour = colourOf16(table[i]);
        const bool sameTransparency = (table[i] == 0) == (pixel[3] == 0);
        // The penalty, 4 x 255 x 255 = 260100, exceeds the largest possible colour distance, 3 x
        // 255 x 255 = 195075. An entry of the other transparency therefore wins only if there is
        // none of the same.
        const std::int64_t distance = (sameTransparency ? 0 : 4 * square(255)) +
                                      square(pixel[0] - colour[0]) + square(pixel[1] - colour[1]) +
                                      square(pixel[2] - colour[2]);
        // The strict comparison gives a tie to the lowest index.
        if (distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

TableFit fitTableTo(std::span<const std::uint16_t> table, const std::vector<bool>& used,
                    std::span<const std::uint8_t> lacking)
{
    // Starts as a copy of the table. If no entry is free it stays so, and the count below covers
    // the pixels that must take a near colour.
    TableFit fit{{table.begin(), table.end()}, 0, 0, {}};
    const std::vector<std::size_t> free = freeEntries(table, used);
    if (!free.empty()) {
        const std::vector<std::uint16_t> colours =
            newColours(keptColours(table, used), lacking, free.size(), fit.why);
        if (!fit.why.empty()) return fit;
        // newColours returns at most free.size() colours, so `free[k]` exists. Free entries beyond
        // them keep their old colour.
        for (std::size_t k = 0; k < colours.size(); ++k) {
            fit.changedEntries += fit.table[free[k]] != colours[k];
            fit.table[free[k]] = colours[k];
        }
    }
    const TableLookup lookup(fit.table);
    // Counts pixels, not colours: a missing colour on 50 pixels adds 50. The -1 means that no
    // index is preferred.
    for (std::size_t i = 0; i < lacking.size() / 4; ++i) fit.nearestPixels += lookup.indexOf(pixelAt(lacking, i), -1) < 0;
    return fit;
}

int fittedEntry(const TableLookup& fitted, std::span<const std::uint16_t> table, const Rgba& pixel)
{
    // The result is a usable index even when the colour is missing, since nearestEntry does not
    // report failure.
    const int index = fitted.indexOf(pixel, -1);
    return index >= 0 ? index : nearestEntry(table, pixel);
}

} // namespace rastek::decode

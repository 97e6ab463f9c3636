/*
 * Paints image blocks into an RGBA canvas and records in owners_, unit by unit, who painted last.
 * draw and redraw both go through write, which clips the block, asks the caller for its rows and
 * updates pixels and owners together, so the two must stay in step. The owners a draw replaces are
 * gathered on the way and become coverings at its end.
 */
#include "vram_canvas.hpp"

#include <algorithm>
#include <cstring>

namespace rastek::vram {
namespace {

std::uint32_t encoded(Owner owner)
{
    // Image 0 gives 2 for its pixels and 3 for its tables, image 1 gives 4 and 5, so 0 stays free
    // for units nobody wrote.
    return (owner.image + 1) * 2 + std::uint32_t(owner.part);
}

Owner decoded(std::uint32_t value)
{
    // Undoes encoded: 5 gives image 5 / 2 - 1 = 1 and part 1, Tables. The value must not be 0, or
    // the image number would wrap.
    return {value / 2 - 1, Part(value % 2)};
}

// Owners seen in a block are gathered unsorted; a block over many small images sorts them now
// and then, so that the list stays as small as the number of images it covers.
constexpr std::size_t kOwnersBeforeSorting = 4096;

void sortUnique(std::vector<std::uint32_t>& values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

} // namespace

VramCanvas::VramCanvas()
    : rgba_(std::size_t(kCanvasWidth) * kCanvasHeight * 4), owners_(std::size_t(kVramWidth) * kVramHeight, 0)
{
    for (std::size_t i = 0; i < rgba_.size(); i += 4) std::memcpy(rgba_.data() + i, kUnwritten.data(), 4);
}

void VramCanvas::draw(Owner owner, const decode::VramRect& rect, const CanvasRows& rows)
{
    write(owner, rect, rows, false);
}

void VramCanvas::redraw(Owner owner, const decode::VramRect& rect, const CanvasRows& rows)
{
    write(owner, rect, rows, true);
}

void VramCanvas::write(Owner owner, const decode::VramRect& rect, const CanvasRows& rows, bool onlyOwn)
{
    // Also keeps the unsigned subtractions below from wrapping.
    if (rect.x >= kVramWidth || rect.y >= kVramHeight) return;
    const std::uint32_t width = std::min<std::uint32_t>(rect.width, kVramWidth - rect.x);
    const std::uint32_t height = std::min<std::uint32_t>(rect.height, kVramHeight - rect.y);
    const std::uint32_t self = encoded(owner);
    std::vector<std::uint32_t> covered;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* source = rows(y);
        if (!source) break;
        // owners_ counts units and rgba_ bytes: a block at x 640, row 2 starts at unit 2 * 1024 +
        // 640 = 2688 and at byte (2 * 4096 + 2560) * 4 = 43008.
        const std::size_t unitRow = std::size_t(rect.y + y) * kVramWidth + rect.x;
        std::uint8_t* target = rgba_.data() + (std::size_t(rect.y + y) * kCanvasWidth + std::size_t(rect.x) * kUnitPixels) * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t& unit = owners_[unitRow + x];
            // A redraw touches only units this owner still holds, so it neither hides later images
            // nor notes a covering.
            if (onlyOwn && unit != self) continue;
            // Comparing with the last entry drops runs of one owner cheaply; the repeats that
            // remain go in sortUnique.
            if (unit != 0 && unit != self && (covered.empty() || covered.back() != unit)) {
                covered.push_back(unit);
                if (covered.size() >= kOwnersBeforeSorting) sortUnique(covered);
            }
            unit = self;
            std::memcpy(target + std::size_t(x) * kUnitPixels * 4, source + std::size_t(x) * kUnitPixels * 4, kUnitPixels * 4);
        }
    }
    // Reached after a missing row too, so what the rows already drawn covered is still noted.
    if (!covered.empty()) noteCovered(owner, covered);
}

void VramCanvas::noteCovered(Owner upper, std::vector<std::uint32_t>& lower)
{
    sortUnique(lower);
    // Each block is drawn once: a pair is never noted twice.
    for (const std::uint32_t value : lower) {
        if (coverings_.size() == kMostCoverings) {
            ++coveringsLeftOut_;
            continue;
        }
        coverings_.push_back({upper, decoded(value)});
    }
}

std::optional<Owner> VramCanvas::ownerAt(std::uint32_t x, std::uint32_t row) const
{
    if (x >= kVramWidth || row >= kVramHeight) return std::nullopt;
    const std::uint32_t value = owners_[std::size_t(row) * kVramWidth + x];
    if (value == 0) return std::nullopt;
    return decoded(value);
}

void stretchTexels(const std::uint8_t* texels, std::uint32_t count, std::uint32_t units, std::uint8_t* canvasRow)
{
    const std::uint64_t pixels = std::uint64_t(units) * kUnitPixels;
    for (std::uint64_t p = 0; p < pixels; ++p) {
        // Two texels over one unit fill its four pixels as 0, 0, 1, 1; two texels over three units
        // take six pixels each.
        const std::uint64_t texel = count == 0 ? 0 : p * count / pixels;
        std::memcpy(canvasRow + 4 * p, texels + 4 * std::min<std::uint64_t>(texel, count ? count - 1 : 0), 4);
    }
}

} // namespace rastek::vram

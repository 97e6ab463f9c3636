/*
 * Draws the listed images onto the canvas and repaints single ones in other colours. drawAll and
 * setColours go through drawImage, which reads an image's bytes afresh and looks up its colours in
 * chosen_; setTable reads the bytes itself, because it needs them to find the table as well. All
 * end in drawImageBytes, which gives the canvas row functions that decode one row at a time into
 * shared buffers.
 */
#include "vram_drawing.hpp"

#include <cstring>

namespace rastek::vram {
namespace {

// The canvas rows of an image's colour table block: each colour one unit, four pixels.
CanvasRows tableRows(std::span<const std::uint8_t> bytes, const decode::TimLayout& layout,
                     std::vector<std::uint8_t>& row)
{
    const decode::VramRect block = *layout.tables;
    row.resize(std::size_t(block.width) * kUnitPixels * 4);
    // The function keeps a reference to row and a view of the bytes, so both must outlive the draw
    // call. Each call overwrites the row returned before.
    return [bytes, &row, block, start = layout.tableOffset](std::uint32_t y) -> const std::uint8_t* {
        const std::uint64_t at = start + 2 * std::uint64_t(y) * block.width;
        // A colour takes two bytes, so a row of 16 needs 32; a row that runs past the bytes ends
        // the block instead of being read.
        if (at + 2 * std::uint64_t(block.width) > bytes.size()) return nullptr;
        for (std::uint32_t x = 0; x < block.width; ++x) {
            const decode::Rgba colour = decode::colourOf16(readLe16(bytes.data() + at + 2 * x));
            for (std::uint32_t p = 0; p < kUnitPixels; ++p)
                std::memcpy(row.data() + (std::size_t(x) * kUnitPixels + p) * 4, colour.data(), 4);
        }
        return row.data();
    };
}

// The canvas rows of an image's pixel block, each texel as wide as it is in video memory.
CanvasRows pixelRows(std::span<const std::uint8_t> bytes, const decode::TimLayout& layout,
                     const decode::RowDecoder& decoder, std::vector<std::uint8_t>& texels,
                     std::vector<std::uint8_t>& row)
{
    texels.resize(std::size_t(layout.width) * 4);
    row.resize(std::size_t(layout.pixels.width) * kUnitPixels * 4);
    // layout, decoder and both buffers are held by reference and must live until drawing is done;
    // units is copied.
    return [bytes, &layout, &decoder, &texels, &row, units = layout.pixels.width](std::uint32_t y) -> const std::uint8_t* {
        const std::uint64_t at = layout.pixelOffset + std::uint64_t(y) * layout.rowBytes;
        if (at + layout.rowBytes > bytes.size()) return nullptr;
        decoder.decode(bytes.data() + at, texels.data());
        // decode yields one RGBA pixel a texel, while the canvas wants four pixels a unit, hence
        // the second buffer.
        stretchTexels(texels.data(), layout.width, units, row.data());
        return row.data();
    };
}

} // namespace

std::string partSuffix(Part part)
{
    return part == Part::Tables ? " (CLUT)" : "";
}

VramDrawing::VramDrawing(std::shared_ptr<const ImagePlaces> places) : places_(std::move(places)) {}

void VramDrawing::drawAll(const std::function<bool(std::size_t)>& drawn)
{
    for (std::uint32_t i = 0; i < places_->size(); ++i) {
        const ImagePlace& place = (*places_)[i];
        // Starts from the reason found with the headers, so a place without a layout is listed as
        // a problem without being read again.
        decode::DecodeReason error = place.error;
        if (place.tim) drawImage(i, false, error);
        if (!error.empty()) problems_.push_back({place.name, std::move(error)});
        // The count takes in images that could not be drawn, so it follows the position in the
        // list.
        if (drawn && !drawn(i + 1)) return;
    }
}

bool VramDrawing::setColours(std::uint32_t image, std::vector<decode::Rgba> colours, decode::DecodeReason& error)
{
    if (image >= places_->size() || !(*places_)[image].tim) return false;
    // Stored before drawing, since drawImage takes its colours from chosen_; with the entry erased
    // it passes null and the default colours return.
    if (colours.empty()) chosen_.erase(image);
    else chosen_[image] = std::move(colours);
    return drawImage(image, true, error);
}

bool VramDrawing::setTable(std::uint32_t image, std::uint32_t table, decode::DecodeReason& error)
{
    if (image >= places_->size() || !(*places_)[image].tim) return false;
    const ImageBytes read = readImageBytes((*places_)[image]);
    const decode::LayoutResult described = decode::describeTim(read.bytes);
    // The bytes are described anew, so the table number is checked against what the file holds
    // now, before any colours are taken from it.
    if (!read.error.empty() || !described.layout || table >= described.layout->tableCount) {
        error = read.error.empty() ? decode::DecodeReason(decode::DecodeWhy::NoLongerHeld) : read.error;
        return false;
    }
    // Kept in chosen_ so that a later drawImage of this image uses the same table.
    std::vector<decode::Rgba>& colours = chosen_[image] = decode::tableColours(*described.layout, read.bytes, table);
    error = drawImageBytes(canvas_, image, read.bytes, &colours, true);
    return error.empty();
}

bool VramDrawing::drawImage(std::uint32_t image, bool again, decode::DecodeReason& error)
{
    const ImageBytes read = readImageBytes((*places_)[image]);
    if (!read.error.empty()) {
        error = read.error;
        return false;
    }
    const auto chosen = chosen_.find(image);
    // The pointer leads into chosen_, which must not lose this entry during the call.
    error = drawImageBytes(canvas_, image, read.bytes, chosen == chosen_.end() ? nullptr : &chosen->second, again);
    return error.empty();
}

// The layout is read from the bytes at hand, which hold every table and row it names: the file
// may have changed since its headers were read.
decode::DecodeReason drawImageBytes(VramCanvas& canvas, std::uint32_t index, std::span<const std::uint8_t> bytes,
                           const std::vector<decode::Rgba>* colours, bool again)
{
    const decode::LayoutResult described = decode::describeTim(bytes);
    if (!described.layout) return described.why;
    const decode::TimLayout& layout = *described.layout;
    // Declared ahead of the row functions that refer to them. Both blocks can share row because
    // the table block is fully drawn before pixelRows resizes it.
    std::vector<std::uint8_t> row, texels;
    // The table goes first, so where an image's two blocks overlap its pixels lie on top, and that
    // is noted as a covering, the parts being separate owners. Other colours for the pixels leave
    // the table block as it is, so a repaint skips it.
    if (layout.tables && !again) canvas.draw({index, Part::Tables}, *layout.tables, tableRows(bytes, layout, row));
    const decode::RowDecoder decoder(layout, colours ? *colours : decode::tableColours(layout, bytes, 0));
    const CanvasRows rows = pixelRows(bytes, layout, decoder, texels, row);
    if (again) canvas.redraw({index, Part::Pixels}, layout.pixels, rows);
    else canvas.draw({index, Part::Pixels}, layout.pixels, rows);
    return {};
}

} // namespace rastek::vram

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image_places.hpp"
#include "vram_canvas.hpp"

namespace rastek::vram {

// The images of a directory or of a searched file drawn where they go in video memory, in their
// order (the later on top), each with its own colour table block drawn where it lies and its
// pixels in its first table; an image whose table lies apart in grey until colours are chosen
// for it. Each image's bytes are read when it is drawn and dropped after.
class VramDrawing {
public:
    explicit VramDrawing(std::shared_ptr<const ImagePlaces> places);

    // Draws every image; `drawn(count)` after each, false to stop there.
    void drawAll(const std::function<bool(std::size_t)>& drawn = {});
    // Shows the pixels of `image` with `colours` (nothing: its own first table, or grey where its
    // table lies apart); false, with the reason in `error`, when its bytes can't be read again.
    bool setColours(std::uint32_t image, std::vector<decode::Rgba> colours, decode::DecodeReason& error);
    // Shows the pixels of `image` in its own table `table`, its bytes read once for both; false,
    // with the reason in `error`, when they can't be read again or no longer hold that table.
    bool setTable(std::uint32_t image, std::uint32_t table, decode::DecodeReason& error);

    const ImagePlaces& places() const { return *places_; }
    const VramCanvas& canvas() const { return canvas_; }
    // An image that could not be drawn, and why.
    struct Problem {
        std::string name;
        decode::DecodeReason why;
    };
    const std::vector<Problem>& problems() const { return problems_; }

private:
    // Draws the image's blocks; `again` draws its pixels where they still show.
    bool drawImage(std::uint32_t image, bool again, decode::DecodeReason& error);

    std::shared_ptr<const ImagePlaces> places_;
    VramCanvas canvas_;
    std::map<std::uint32_t, std::vector<decode::Rgba>> chosen_;
    std::vector<Problem> problems_;
};

// Draws the image whose bytes are `bytes` as image `index` of the canvas: its colour table block
// where it lies, then its pixels in `colours` (null: its first table, or grey where its table lies
// apart); with `again`, its pixels only, where they still show. Returns why nothing was drawn
// (the bytes are no picture), or an empty reason.
decode::DecodeReason drawImageBytes(VramCanvas& canvas, std::uint32_t index, std::span<const std::uint8_t> bytes,
                           const std::vector<decode::Rgba>* colours, bool again);

// What a part is called in a list of what lies over what: nothing for pixels, " (CLUT)" for a
// colour table block.
std::string partSuffix(Part part);

} // namespace rastek::vram

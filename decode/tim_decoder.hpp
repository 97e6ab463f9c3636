#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode_reason.hpp"
#include "engine/lenient_header.hpp"
#include "engine/tim_header.hpp"

namespace rastek::decode {

// Where a block lies in the video memory: its corner, its width in 16-bit units and its height.
struct VramRect {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    bool operator==(const VramRect&) const = default;
};

// A block header's rectangle: the 8 bytes after its length field.
VramRect vramRectAt(const std::uint8_t* p);
// A block's place as the reasons name it: "(x, y) width x height"; "" for none.
std::string rectText(const std::optional<VramRect>& rect);

// What a TIM image holds and where its pixels and colours lie in its bytes.
struct TimLayout {
    // 0 (4-bit) and 1 (8-bit) without a colour table, 2 (15-bit), 3 (24-bit), 8 (4-bit, tables),
    // 9 (8-bit, tables)
    std::uint8_t mode = 0;
    int bitsPerPixel = 0;         // 4, 8, 16 or 24
    std::uint32_t width = 0;      // in pixels
    std::uint32_t height = 0;
    std::uint32_t tableCount = 0;    // colour tables; 0 for direct colour and modes 0 and 1
    // Colours a table holds: 16 or 256, also for modes 0 and 1 (4-bit and 8-bit pixels whose
    // table lies apart); 0 for direct colour.
    std::uint32_t tableColours = 0;
    VramRect pixels;                 // the pixel block's place in video memory
    std::optional<VramRect> tables;  // the colour table block's
    std::uint64_t tableOffset = 0;   // of the first colour
    std::uint64_t pixelOffset = 0;   // of the first row
    std::uint64_t rowBytes = 0;
};

// A layout, or a clear reason why the bytes are not a whole image; and, whenever the header is
// there, the fields of it that disagree with the image. Images are read as a console's loader
// reads them: the mode from the flag word's low four bits, the pixel rows from the pixel block's
// rectangle, a block with up to 3 bytes of padding after its data.
struct LayoutResult {
    std::optional<TimLayout> layout;
    std::string error;
    Irregularities irregular = 0;
    DecodeReason why;  // the error as a kind with its values
};

// The names of the irregular fields, in a fixed order: "flag", "colour table length",
// "pixel length".
std::vector<std::string> irregularityNames(Irregularities irregular);

// The bytes a layout is read from: the first 20 bytes of the image and, for the modes with
// colour tables, the 12-byte header of the pixel block, which begins at 8 + the colour table
// block's length. `size` is how many bytes of the image there are in all.
struct TimHeaders {
    std::span<const std::uint8_t> start;
    std::span<const std::uint8_t> pixelBlock;
    std::uint64_t size = 0;
};

inline constexpr std::size_t kStartBytes = kTimHeaderSize;
inline constexpr std::size_t kBlockHeaderBytes = kBlockHeaderSize;

// Bits a pixel of mode 0 (4), 1 (8), 2 (16), 3 (24), 8 (4) and 9 (8); 0 for any other mode.
int bitsPerPixelOf(std::uint8_t mode);

// Reads the layout from its headers. Nothing beyond the spans given is read.
LayoutResult describeTim(const TimHeaders& headers);
// The same for an image whose bytes are all in memory.
LayoutResult describeTim(std::span<const std::uint8_t> bytes);

// Gathers the header bytes of an image whose bytes arrive in pieces, in order, so that its
// layout can be read without keeping the image.
class TimHeaderCapture {
public:
    void add(const std::uint8_t* data, std::size_t count);
    LayoutResult layout() const;

private:
    std::optional<std::uint64_t> pixelBlockStart() const;

    std::array<std::uint8_t, kStartBytes> start_{};
    std::array<std::uint8_t, kBlockHeaderBytes> pixelBlock_{};
    std::uint64_t size_ = 0;
};

// One pixel's colour: red, green, blue, alpha.
using Rgba = std::array<std::uint8_t, 4>;

// A 16-bit colour: red in the low 5 bits, then green, then blue; the top bit (semi-transparency)
// plays no part. 0x0000 is fully transparent, every other colour opaque.
Rgba colourOf16(std::uint16_t colour);

// Where the colours of table `table` (at most the last one) of an image with colour tables begin
// in its bytes; a table takes 2 x layout.tableColours bytes.
std::uint64_t tableOffsetOf(const TimLayout& layout, std::uint32_t table);
// The colours of one table, from its bytes.
std::vector<Rgba> coloursOf(const TimLayout& layout, const std::uint8_t* table);
// The colours of table `table` (at most the last one) of an image with colour tables; a grey
// ramp for an image whose table lies apart; none for direct colour.
std::vector<Rgba> tableColours(const TimLayout& layout, std::span<const std::uint8_t> bytes,
                               std::uint32_t table);
// `colours` opaque greys from black to white: how pixels whose table lies apart are shown
// until one is chosen.
std::vector<Rgba> greyRamp(std::uint32_t colours);
// `palette` made as long as the pixels' indices need (16 or 256 colours; none for direct
// colour): cut, or gone on in grey.
std::vector<Rgba> fittedPalette(const TimLayout& layout, std::vector<Rgba> palette);

// Decodes rows of an image, whichever way its bytes are had: from memory or read a few rows at
// a time from its file.
class RowDecoder {
public:
    // `palette`: the colours of the table to show (none for direct colour); a table shorter than
    // the pixels' indices need goes on in grey.
    RowDecoder(const TimLayout& layout, std::vector<Rgba> palette);

    // Writes the row whose layout.rowBytes pixel bytes are `source` as the layout's width x 4
    // bytes of red, green, blue, alpha to `rgba`.
    void decode(const std::uint8_t* source, std::uint8_t* rgba) const;

private:
    const TimLayout& layout_;
    std::vector<Rgba> palette_;
};

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width x height x 4 bytes, row by row
};

struct PictureResult {
    std::optional<Picture> picture;
    std::optional<TimLayout> layout;
    std::string error;
    DecodeReason why;  // the error as a kind with its values
};

// Decodes a whole image with colour table `table` (ignored for direct colour).
PictureResult decodeTim(std::span<const std::uint8_t> bytes, std::uint32_t table = 0);

// The reason for a colour table that the image doesn't have; empty when it has it.
DecodeReason checkTable(const TimLayout& layout, std::uint32_t table);

} // namespace rastek::decode

/*
 * Turns an RGBA picture into a PNG of a chosen colour type, depth and interlacing, and builds raw
 * PNG pieces by hand. writePngAs looks up the format, packs the rows in memory with putSample,
 * collecting a palette on the way if needed, and only then opens the file and hands the rows to
 * libpng. A picture with too many colours is thus refused before the path is touched. The byte
 * builders bypass libpng's writer: pngHeader goes through pngChunk, and deflated supplies
 * compressed data that can be put in a chunk.
 */
#include "png_kinds.hpp"

#include <array>
#include <cstdio>
#include <map>
#include <png.h>
#include <zlib.h>

namespace rastek::test {
namespace {

struct Format {
    int colourType;
    int depth;
    int interlace = PNG_INTERLACE_NONE;
};

Format formatOf(PngKind kind)
{
    switch (kind) {
    case PngKind::Rgba8: return {PNG_COLOR_TYPE_RGBA, 8};
    case PngKind::Rgb8: return {PNG_COLOR_TYPE_RGB, 8};
    case PngKind::Rgba16: return {PNG_COLOR_TYPE_RGBA, 16};
    case PngKind::Rgb16Interlaced: return {PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_ADAM7};
    case PngKind::Rgba8Interlaced: return {PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_ADAM7};
    case PngKind::Grey8: return {PNG_COLOR_TYPE_GRAY, 8};
    case PngKind::GreyAlpha16: return {PNG_COLOR_TYPE_GRAY_ALPHA, 16};
    case PngKind::Grey2: return {PNG_COLOR_TYPE_GRAY, 2};
    // Same format as Grey8; the tRNS chunk that sets it apart is added in writePngAs.
    case PngKind::GreyTrns8: return {PNG_COLOR_TYPE_GRAY, 8};
    case PngKind::Palette8: return {PNG_COLOR_TYPE_PALETTE, 8};
    // Leaves the switch for the return below, which gives the function a result on every path.
    case PngKind::Palette4: break;
    }
    return {PNG_COLOR_TYPE_PALETTE, 4};
}

// One sample of `depth` bits, written big-endian into a row of whole bytes.
void putSample(std::vector<std::uint8_t>& row, std::size_t index, int depth, unsigned value)
{
    if (depth == 16) {
        row[2 * index] = std::uint8_t(value >> 8);
        row[2 * index + 1] = std::uint8_t(value);
        return;
    }
    if (depth == 8) {
        row[index] = std::uint8_t(value);
        return;
    }
    const std::size_t perByte = std::size_t(8 / depth);
    // The leftmost sample takes the highest bits. At depth 2, index 1 is shifted by 8 - 2 * 2 = 4,
    // and index 4 goes to the next byte, shifted by 6.
    const int shift = 8 - depth * int(index % perByte + 1);
    // ORed in, so the row must start zeroed, each index be written once and the value fit in
    // `depth` bits.
    row[index / perByte] = std::uint8_t(row[index / perByte] | value << shift);
}

} // namespace

std::string nameOf(PngKind kind)
{
    // Indexed by the enum's value, so the order must stay that of PngKind.
    const char* names[] = {"rgba8", "rgb8", "rgba16", "rgb16-interlaced", "rgba8-interlaced",
                           "grey8", "grey-alpha16", "grey2", "grey-trns8", "palette8", "palette4"};
    return names[int(kind)];
}

bool writePngAs(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                const std::vector<std::uint8_t>& rgba, PngKind kind)
{
    const Format format = formatOf(kind);
    const bool palette = format.colourType == PNG_COLOR_TYPE_PALETTE;
    std::map<std::array<std::uint8_t, 4>, unsigned> colourIndex;
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    std::vector<std::vector<std::uint8_t>> rows(height);
    const int channels = format.colourType == PNG_COLOR_TYPE_RGBA         ? 4
                         : format.colourType == PNG_COLOR_TYPE_RGB        ? 3
                         : format.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                          : 1;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rounded up to whole bytes: 5 pixels of Grey2 are 10 bits and take 2 bytes.
        rows[y].assign((std::size_t(width) * channels * format.depth + 7) / 8, 0);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = rgba.data() + 4 * (std::size_t(y) * width + x);
            if (palette) {
                const std::array<std::uint8_t, 4> colour{p[0], p[1], p[2], p[3]};
                // A new colour gets the next free index, which is also its position in colours and
                // alphas; a known one keeps its index. Alpha is part of the key, so one RGB value
                // with two alphas takes two entries.
                auto [it, added] = colourIndex.emplace(colour, unsigned(colours.size()));
                if (added) {
                    colours.push_back({p[0], p[1], p[2]});
                    alphas.push_back(p[3]);
                }
                // At most 16 colours at depth 4 and 256 at depth 8. Checked before putSample, so
                // the index always fits in its bits.
                if (colours.size() > (1u << format.depth)) return false;
                putSample(rows[y], x, format.depth, it->second);
                continue;
            }
            const std::uint8_t channelsOf[4] = {p[0], p[1], p[2], p[3]};
            const std::uint8_t grey[2] = {p[0], p[3]};
            for (int c = 0; c < channels; ++c) {
                const unsigned value = channels >= 3 ? channelsOf[c] : grey[c];
                // Multiplying by 257 repeats the byte, so 255 becomes 65535 and the full range is
                // kept. Grey2 keeps the top bits: 200 >> 6 is 3.
                const unsigned sample = format.depth == 16 ? value * 257
                                        : format.depth == 8 ? value
                                                            : value >> (8 - format.depth);
                putSample(rows[y], std::size_t(x) * channels + c, format.depth, sample);
            }
        }
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in a libpng call below jumps back here, where the structures and the file are
    // released. The partly written file stays on disk.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, format.depth, format.colourType, format.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    if (kind == PngKind::GreyTrns8) {
        // Zeroed, so grey 0 is the transparent one: pixels with red 0 read back as transparent
        // whatever their alpha was in `rgba`.
        png_color_16 transparentGrey{};
        png_set_tRNS(png, info, nullptr, 0, &transparentGrey);
    }
    // Writes the chunks that come before the pixels, so the palette and tRNS have to be set by
    // now.
    png_write_info(png, info);
    std::vector<png_bytep> rowPointers;
    for (auto& row : rows) rowPointers.push_back(row.data());
    // Takes full rows for the interlaced kinds too and makes the Adam7 passes itself.
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered bytes, so a write error may only show here.
    return std::fclose(file) == 0;
}

std::vector<std::uint8_t> pngChunk(const char* name, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> chunk;
    const auto put32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(std::uint8_t(v >> shift));
    };
    put32(std::uint32_t(data.size()));
    // Takes exactly four characters, so `name` must have at least that many.
    chunk.insert(chunk.end(), name, name + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the name and data but not the length, hence the offset of 4. An IHDR with 13
    // data bytes has its CRC taken over 17.
    put32(std::uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4))));
    return chunk;
}

// Returns the signature and the IHDR chunk, 8 + 25 = 33 bytes. The values are not checked, so a
// header can declare any size, depth or colour type.
std::vector<std::uint8_t> pngHeader(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                                    std::uint8_t colourType)
{
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(std::uint8_t(v >> shift));
    // The zeros are the compression method, the filter method and no interlacing.
    ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
    const auto chunk = pngChunk("IHDR", ihdr);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return bytes;
}

std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& bytes)
{
    // `size` goes in as the buffer's capacity, the worst case for this input, and comes out as the
    // length really written, to which the vector is then cut.
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<std::uint8_t> out(size);
    compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 9);
    out.resize(size);
    return out;
}

} // namespace rastek::test

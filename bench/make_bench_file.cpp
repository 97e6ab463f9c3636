// Writes a large file of mixed content for the search benchmark and lists, on standard output,
// the images in it as OFFSET<TAB>LENGTH<TAB>MODE, the columns that `rastek --list` prints after
// the path. The same size and kind give the same file on every run. KIND is `mixed` (the
// default), `random` (random bytes alone), `lookalike` (what the lenient test could take for a
// header: tables of small 16-bit numbers, 10 00 00 with mode bits followed by garbage),
// `clutless-lookalike` (what the test of images without a colour table could: 10 00 00 00 and
// flag word 0 or 1 followed by garbage, number tables, empty or random rectangles) or `huge` (one
// 8-bit image whose pixels, mixed content, are SIZE_MIB MiB: 65,536 pixels wide).
//
//   make-bench-file OUTPUT [SIZE_MIB [KIND]]

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mixed_content.hpp"

namespace {

constexpr std::uint32_t kSeed = 20261216;

bool writeAll(std::FILE* out, const rastek::bench::Bytes& bytes, std::size_t count)
{
    return std::fwrite(bytes.data(), 1, count, out) == count;
}

// Fills `out` with exactly `size` bytes; the last piece is cut to fit and, if it was an
// image, replaced with random bytes so that no image is left incomplete.
bool writeMixedContent(std::FILE* out, std::uint64_t size, rastek::bench::ContentKind kind)
{
    rastek::bench::MixedContent content(kSeed, kind);
    std::uint64_t written = 0;
    while (written < size) {
        rastek::bench::Segment segment = content.next();
        const std::uint64_t room = size - written;
        if (segment.bytes.size() > room) {
            segment.bytes = rastek::timgen::randomBytes(std::size_t(room), kSeed);
            segment.imageMode.reset();
        }
        if (segment.imageMode)
            std::printf("%" PRIu64 "\t%zu\t%u\n", written, segment.bytes.size(),
                        unsigned(*segment.imageMode));
        if (!writeAll(out, segment.bytes, segment.bytes.size())) return false;
        written += segment.bytes.size();
    }
    return true;
}

// One 8-bit image of `size` bytes of pixels (a multiple of 64 KiB, at most 4095 MiB): 32,768
// units of two pixels a row, a 256-colour table, mixed content for pixels.
bool writeHugeImage(std::FILE* out, std::uint64_t size)
{
    constexpr std::uint16_t kWidth = 32768;
    const auto height = std::uint16_t(size / (2 * kWidth));
    rastek::bench::Bytes header = rastek::timgen::makeTim({9, 4, 1, 1, true, kSeed});
    const std::size_t pixelBlock = rastek::timgen::pixelBlockOffset(header);
    header.resize(pixelBlock + 12);
    rastek::timgen::putLe32(header, pixelBlock, std::uint32_t(12 + size));
    rastek::timgen::putLe16(header, pixelBlock + 8, kWidth);
    rastek::timgen::putLe16(header, pixelBlock + 10, height);
    std::printf("0\t%" PRIu64 "\t9\n", header.size() + size);
    if (!writeAll(out, header, header.size())) return false;
    rastek::bench::MixedContent content(kSeed, rastek::bench::ContentKind::Mixed);
    for (std::uint64_t written = 0; written < size;) {
        const rastek::bench::Bytes piece = content.next().bytes;
        const std::size_t count = std::size_t(std::min<std::uint64_t>(piece.size(), size - written));
        if (!writeAll(out, piece, count)) return false;
        written += count;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    using rastek::bench::ContentKind;
    const std::string kindName = argc >= 4 ? argv[3] : "mixed";
    const bool huge = kindName == "huge";
    const ContentKind kind = kindName == "random"               ? ContentKind::Random
                             : kindName == "lookalike"          ? ContentKind::LookAlikes
                             : kindName == "clutless-lookalike" ? ContentKind::ClutlessLookAlikes
                                                                : ContentKind::Mixed;
    if (argc < 2 || argc > 4 || (kind == ContentKind::Mixed && kindName != "mixed" && !huge)) {
        std::fprintf(stderr, "usage: make-bench-file OUTPUT [SIZE_MIB [mixed|random|lookalike|"
                             "clutless-lookalike|huge]]   (default 1024 mixed)\n");
        return 2;
    }
    const std::uint64_t sizeMiB = argc >= 3 ? std::strtoull(argv[2], nullptr, 10) : 1024;
    if (sizeMiB == 0 || (huge && sizeMiB > 4095)) {
        std::fprintf(stderr, "make-bench-file: the size must be a whole number of MiB, at least 1 "
                             "(at most 4095 for one image)\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "make-bench-file: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const bool written = huge ? writeHugeImage(out, sizeMiB << 20) : writeMixedContent(out, sizeMiB << 20, kind);
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make-bench-file: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}

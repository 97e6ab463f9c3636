// Writes the bundled sample file: TIM images of every accepted mode among filler bytes that
// look like images, some of them awkwardly placed. The output is the same on every run and
// every machine (a fixed sequence of seeds into std::mt19937), so the committed file can be
// checked against a fresh one.

#include <cstdio>
#include <fstream>
#include <string>

#include "sample_file.hpp"

namespace {

using namespace rastek::timgen;
using rastek::sample::SampleFile;

// A copy of `image` with `value` at `index`.
Bytes changed(Bytes image, std::size_t index, std::uint8_t value)
{
    image[index] = value;
    return image;
}

// A copy of `image` with the 32-bit length at `at` replaced.
Bytes withLength(Bytes image, std::size_t at, std::uint32_t length)
{
    putLe32(image, at, length);
    return image;
}

// The 20 header bytes of the mode 2 or 3 `image` made over for `width` x `height`, with no
// pixels after them.
Bytes directHeader(const Bytes& image, std::uint16_t width, std::uint16_t height)
{
    Bytes header(image.begin(), image.begin() + 20);
    putLe32(header, 8, 2 * std::uint32_t(width) * height + 12);
    putLe16(header, 16, width);
    putLe16(header, 18, height);
    return header;
}

// Bytes that begin like an image, 10 00 00, but are none, whatever the switches.
void addRejectedHeaders(SampleFile& file)
{
    const Bytes direct = makeTim({.mode = 2, .width = 16, .height = 16, .seed = 101});
    const Bytes indexed8 = makeTim({.mode = 8, .width = 8, .height = 4, .seed = 102});
    const Bytes indexed9 = makeTim({.mode = 9, .width = 8, .height = 8, .seed = 103});
    const Bytes trueColour = makeTim({.mode = 3, .width = 10, .height = 10, .seed = 104});
    const std::size_t indexed8Length2At = 8 + 44;
    const std::size_t indexed9Length2At = 8 + 524;

    file.addRejected(withLength(direct, 8, 525), "mode 2, L1 one too long");
    file.addRejected(withLength(direct, 8, 523), "mode 2, L1 one too short");
    file.addRejected(withLength(trueColour, 8, 4 * 10 * 10 + 12), "mode 3, L1 = 4 x W x H + 12");
    for (const int mode : {0, 1, 4, 10, 11})
        file.addRejected(changed(direct, 4, std::uint8_t(mode)), "a mode byte that is no image");
    file.addRejected(changed(direct, 5, 1), "flag word byte 5 set");
    file.addRejected(changed(direct, 6, 1), "flag word byte 6 set");
    file.addRejected(withLength(indexed8, indexed8Length2At, 12 + 64 - 2),
                     "mode 8, L2 not a multiple of 4");
    file.addRejected(withLength(indexed9, indexed9Length2At, 12 + 128 + 1), "mode 9, odd L2");
    file.addRejected(withLength(indexed9, indexed9Length2At, 0x7ffffff0),
                     "mode 9, L2 reaches past the end of the file");
    file.addRejected(directHeader(direct, 1000, 1000),
                     "mode 2, L1 reaches past the end of the file");
    file.addRejected(directHeader(direct, 0, 16), "mode 2, width 0: a total of 20");
}

// The outer image's pixel block holds a whole image of its own, which is not counted.
void addNestedImages(SampleFile& file)
{
    Bytes outer = makeTim({.mode = 9, .width = 64, .height = 64, .seed = 201});
    const Bytes inner = makeTim({.mode = 2, .width = 8, .height = 8, .seed = 202});
    place(outer, 1000, inner);
    file.addImage(outer, "holds a whole mode 2 image at +1000, which is not counted");
}

SampleFile buildSample()
{
    SampleFile file;
    file.addImage(makeTim({.mode = 2, .width = 32, .height = 24, .seed = 1}), "at offset 0");
    file.addImage(makeTim({.mode = 9, .width = 40, .height = 32, .seed = 2}),
                  "right after the first, no gap");
    file.addRandom(3000);
    file.addFalseStarts(24);
    file.addSmallNumberTable(512);
    file.addZeros(2048);
    file.makeSizeOdd();
    file.addImage(makeTim({.mode = 3, .width = 48, .height = 32, .seed = 3}),
                  "24-bit, L1 = 2 x W x H + 12, at an odd offset");
    file.addRandom(1501);
    file.addImage(makeTim({.mode = 8, .width = 32, .height = 64, .tables = 4, .seed = 4}),
                  "four colour tables");
    file.addRandom(700);
    addRejectedHeaders(file);
    file.addZeros(4096);
    file.addSwitchImage(changed(makeTim({.mode = 2, .width = 20, .height = 10, .seed = 5}), 7, 1),
                        "--no-flag-check", "flag word top byte set");
    file.addRandom(900);
    file.addSwitchImage(changed(makeTim({.mode = 2, .width = 10, .height = 20, .seed = 6}), 1, 1),
                        "--no-version-check", "version byte 1");
    file.addRandom(1200);
    addNestedImages(file);
    file.addSmallNumberTable(1024);
    file.addImage(makeTim({.mode = 3, .width = 30, .height = 20, .realTrueColour = false,
                           .seed = 7}),
                  "24-bit, L1 = 3 x W x H + 12");
    file.addFalseStarts(16);
    file.addRandom(2500);
    file.addImage(makeTim({.mode = 2, .width = 64, .height = 64, .seed = 8}), "");
    file.addZeros(1000);
    file.addFalseStarts(8);
    file.addImage(makeTim({.mode = 8, .width = 16, .height = 16, .seed = 9}),
                  "ends exactly at the end of the file");
    return file;
}

bool writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample OUTPUT\n");
        return 2;
    }
    const SampleFile sample = buildSample();
    if (!writeFile(argv[1], sample.bytes())) {
        std::fprintf(stderr, "make-sample: %s: cannot write the file\n", argv[1]);
        return 1;
    }
    sample.printContents(stdout);
    return 0;
}

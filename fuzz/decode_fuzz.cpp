// Fuzz target: the TIM decoder on any bytes. The first byte chooses the colour table and the
// size of the pieces in which the header capture gets the bytes; the rest is the image. Every
// input gives a reason or pixels, never a read past its end (the sanitizers watch), and the
// layout and the irregular fields read from pieces equal those read from the whole. The image is
// drawn on the video memory's canvas too, wherever its blocks claim to lie, and again in a
// palette shorter than its pixels need.
#include <cstdio>
#include <cstdlib>

#include "decode/tim_decoder.hpp"
#include "vram/vram_drawing.hpp"

namespace {

void check(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "decode fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rastek::decode;
    if (size == 0) return 0;
    const std::uint32_t table = data[0] & 3;
    const std::size_t piece = 1 + (data[0] >> 2);
    const std::span<const std::uint8_t> image(data + 1, size - 1);

    const PictureResult decoded = decodeTim(image, table);
    check(decoded.picture.has_value() != !decoded.error.empty(), "a picture and a reason, or neither");
    if (decoded.picture)
        check(decoded.picture->rgba.size() ==
                  std::size_t(decoded.picture->width) * decoded.picture->height * 4,
              "pixels of another size than the picture's");

    TimHeaderCapture capture;
    for (std::size_t at = 0; at < image.size(); at += piece)
        capture.add(image.data() + at, std::min(piece, image.size() - at));
    const LayoutResult whole = describeTim(image), pieces = capture.layout();
    check(whole.error == pieces.error, "pieces and whole disagree on the reason");
    check(whole.irregular == pieces.irregular, "pieces and whole disagree on what is irregular");
    if (whole.layout)
        check(pieces.layout && pieces.layout->width == whole.layout->width &&
                  pieces.layout->height == whole.layout->height &&
                  pieces.layout->pixelOffset == whole.layout->pixelOffset,
              "pieces and whole disagree on the layout");

    static rastek::vram::VramCanvas canvas;
    const rastek::decode::DecodeReason drawn = rastek::vram::drawImageBytes(canvas, 0, image, nullptr, false);
    check(drawn.empty() == whole.layout.has_value(), "drawn where the decoder finds no picture, or the other way");
    const std::vector<Rgba> shortTable(3, Rgba{1, 2, 3, 4});
    rastek::vram::drawImageBytes(canvas, 1, image, &shortTable, table == 1);
    return 0;
}

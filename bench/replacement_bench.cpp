// An edited PNG turned back into image bytes, on images as large as the video memory
// (1024 x 512 16-bit units) of each mode: the program's own PNG (a palette of the table for the
// indexed modes) and the same picture as an editor's RGBA, matched pixel by pixel. Then a table
// fitted to 1,000 new colours, and the PNG reader on a decompression bomb: 1 GiB of zeros in the
// compressed stream after the last row, which it must not inflate.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include "decode/image_replacement.hpp"
#include "decode/png_reader.hpp"
#include "decode/tim_png.hpp"
#include "tests/decode/png_kinds.hpp"
#include "tests/support/temp_directory.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace {

using namespace rastek;
using timgen::Bytes;

const test::TempDirectory& scratch()
{
    static const test::TempDirectory directory("rastek-replacement-bench");
    return directory;
}

Bytes wholeVideoMemory(std::uint8_t mode)
{
    // A 24-bit row of 1024 units holds no whole pixels; 1023 units are 682 of them.
    return timgen::makeTim({mode, std::uint16_t(mode == 3 ? 1023 : 1024), 512, 1, true, 1});
}

std::string ownPng(const Bytes& tim, const std::string& name)
{
    const std::string path = (scratch().path() / name).string();
    decode::writeTimPng(tim, *decode::describeTim(tim).layout, 0, path);
    return path;
}

std::string editorsPng(const Bytes& tim, const std::string& name)
{
    const decode::PictureResult decoded = decode::decodeTim(tim);
    const std::string path = (scratch().path() / name).string();
    test::writePngAs(path, decoded.picture->width, decoded.picture->height, decoded.picture->rgba,
                     test::PngKind::Rgba8);
    return path;
}

void convert(benchmark::State& state, const Bytes& tim, const std::string& png, bool fit)
{
    for (auto _ : state) {
        decode::Replacement made = decode::replacementFromPng(tim, png, {0, fit});
        if (!made.error.empty()) state.SkipWithError(made.error.c_str());
        benchmark::DoNotOptimize(made.bytes.data());
    }
    const auto layout = decode::describeTim(tim).layout;
    state.SetLabel(std::to_string(layout->width) + " x " + std::to_string(layout->height));
}

void unedited(benchmark::State& state)
{
    const auto mode = std::uint8_t(state.range(0));
    const Bytes tim = wholeVideoMemory(mode);
    convert(state, tim, ownPng(tim, "own-" + std::to_string(mode) + ".png"), false);
}

void uneditedRgba(benchmark::State& state)
{
    const auto mode = std::uint8_t(state.range(0));
    const Bytes tim = wholeVideoMemory(mode);
    convert(state, tim, editorsPng(tim, "rgba-" + std::to_string(mode) + ".png"), false);
}

// An 8-bit image of 512 x 256 pixels using 200 of its 256 entries, 1,000 pixels repainted with
// colours of their own.
void fitColours(benchmark::State& state)
{
    Bytes tim = timgen::makeTim({9, 256, 256, 1, true, 3});
    const std::size_t rows = 8 + 12 + 512 + 12;
    for (std::size_t i = rows; i < tim.size(); ++i) tim[i] = std::uint8_t(tim[i] % 200);
    decode::PictureResult decoded = decode::decodeTim(tim);
    Bytes& rgba = decoded.picture->rgba;
    for (std::size_t i = 0; i < 1000; ++i) {
        rgba[4 * i * 37] = std::uint8_t(i);
        rgba[4 * i * 37 + 1] = std::uint8_t(i * 7);
        rgba[4 * i * 37 + 3] = 255;
    }
    const std::string path = (scratch().path() / "fit.png").string();
    test::writePngAs(path, decoded.picture->width, decoded.picture->height, rgba, test::PngKind::Rgba8);
    convert(state, tim, path, true);
}

// 4 x 4 RGBA rows, then 1 GiB of zeros: 1 MiB of them compressed once and repeated, each piece
// ending on a full flush, so that the stream is valid without compressing a gibibyte.
Bytes bombPng()
{
    Bytes rows;
    for (int y = 0; y < 4; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), 16, 0x7F);
    }
    const Bytes zeros(1 << 20, 0);
    z_stream stream{};
    deflateInit(&stream, 9);
    Bytes out(1 << 20);
    const auto deflatePiece = [&](const Bytes& in, int flush) {
        Bytes piece;
        stream.next_in = const_cast<Bytef*>(in.data());
        stream.avail_in = uInt(in.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            piece.insert(piece.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
        return piece;
    };
    Bytes compressed = deflatePiece(rows, Z_FULL_FLUSH);
    const Bytes zeroPiece = deflatePiece(zeros, Z_FULL_FLUSH);
    uLong adler = adler32(adler32(0, nullptr, 0), rows.data(), uInt(rows.size()));
    const uLong zerosAdler = adler32(adler32(0, nullptr, 0), zeros.data(), uInt(zeros.size()));
    for (int i = 0; i < 1024; ++i) {
        compressed.insert(compressed.end(), zeroPiece.begin(), zeroPiece.end());
        adler = adler32_combine(adler, zerosAdler, z_off_t(zeros.size()));
    }
    compressed.insert(compressed.end(), {0x03, 0x00});  // an empty final block
    for (int shift = 24; shift >= 0; shift -= 8) compressed.push_back(std::uint8_t(adler >> shift));
    deflateEnd(&stream);
    Bytes png = test::pngHeader(4, 4, 8, 6);
    for (const Bytes& chunk : {test::pngChunk("IDAT", compressed), test::pngChunk("IEND", {})})
        png.insert(png.end(), chunk.begin(), chunk.end());
    return png;
}

void readBomb(benchmark::State& state)
{
    const Bytes png = bombPng();
    for (auto _ : state) {
        decode::PngReadResult read = decode::readPngBytes(png, 4, 4);
        if (!read.picture) state.SkipWithError(read.error.c_str());
        benchmark::DoNotOptimize(read.picture->rgba.data());
    }
    state.SetLabel(std::to_string(png.size()) + " bytes inflating to 1 GiB");
}

} // namespace

BENCHMARK(unedited)->Arg(2)->Arg(3)->Arg(8)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(uneditedRgba)->Arg(2)->Arg(8)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(fitColours)->Unit(benchmark::kMillisecond);
BENCHMARK(readBomb)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

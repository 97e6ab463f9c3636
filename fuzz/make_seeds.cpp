// Writes the seed corpus of the fuzz targets: the real samples and generated files, each behind
// three bytes that pick the options, patterns with names for the wildcard matcher, PNG files
// of every kind for the PNG reader, and small discs packed as PBP and ECM files (the CHD seeds
// are chdman's own: fuzz/make_chd_seeds.sh).
// Usage: rastek_make_fuzz_seeds CORPUS_DIR REAL_TIM_DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/extract_flags.hpp"
#include "tests/decode/png_kinds.hpp"
#include "tools/discgen/raw_sector.hpp"
#include "tools/ecmgen/ecm_encoder.hpp"
#include "tools/pbpgen/pbp_encoder.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace fs = std::filesystem;
using rastek::timgen::Bytes;
using rastek::timgen::makeTim;

namespace {

void save(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The three option bytes: mask, block size (255: the program's), ceiling.
Bytes withOptions(std::uint8_t flags, std::uint8_t block, std::uint8_t ceiling, const Bytes& file)
{
    Bytes bytes(3 + file.size());
    bytes[0] = flags;
    bytes[1] = block;
    bytes[2] = ceiling;
    std::copy(file.begin(), file.end(), bytes.begin() + 3);
    return bytes;
}

Bytes smallIntegers(std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; i += 4) bytes[i] = std::uint8_t(i % 20);
    return bytes;
}

void writeScanSeeds(const fs::path& dir, const fs::path& realDir)
{
    fs::create_directories(dir);
    int n = 0;
    const auto seed = [&](const std::string& what, const Bytes& bytes) {
        save(dir / ("seed-" + std::to_string(++n) + "-" + what), bytes);
    };
    if (fs::is_directory(realDir)) {
        std::vector<fs::path> samples(fs::directory_iterator(realDir), {});
        std::sort(samples.begin(), samples.end());
        for (const fs::path& path : samples) {
            std::ifstream in(path, std::ios::binary);
            Bytes sample(std::istreambuf_iterator<char>(in), {});
            sample.resize(std::min<std::size_t>(sample.size(), 32768));  // the largest are cut
            seed(path.filename().string(), withOptions(0, 255, 0, sample));
            Bytes embedded = smallIntegers(37);
            embedded.insert(embedded.end(), sample.begin(), sample.end());
            seed("embedded-" + path.filename().string(), withOptions(0, 40, 0, embedded));
        }
    }
    const std::uint8_t modes[] = {2, 3, 8, 9};
    for (std::uint8_t i = 0; i < 4; ++i) {
        const Bytes image = makeTim({.mode = modes[i], .width = 6, .height = 3, .seed = i});
        for (std::uint8_t lead = 0; lead < 4; ++lead) {
            Bytes file(lead, 0x10);
            rastek::timgen::place(file, file.size(), image);
            rastek::timgen::place(file, file.size(), image);  // back to back
            file.resize(file.size() - lead);                   // the second cut short by `lead`
            seed("mode" + std::to_string(modes[i]), withOptions(std::uint8_t(lead * 2), lead, 5, file));
        }
    }
    using namespace rastek;
    Bytes loose = makeTim({.mode = 9, .width = 4, .height = 4, .seed = 7});
    loose[1] = 1;  // a version byte that only OPTUCV lets through
    loose[7] = 3;  // a flag top byte that only OPTUCF lets through
    seed("loosened", withOptions(OPTUCV | OPTUCF, 0, 0, loose));
    Bytes nested = makeTim({.mode = 2, .width = 30, .height = 2, .seed = 8});
    rastek::timgen::place(nested, 40, makeTim({.mode = 8, .width = 4, .height = 2, .seed = 9}));
    seed("nested", withOptions(OPTS, 1, 0, nested));
    seed("ceiling", withOptions(OPTSS, 255, 30, makeTim({.mode = 2, .width = 60, .height = 2})));
    // Files framed as disc images of raw sectors (bits 0 and 5 of the mask byte), one with Form 2
    // sectors among the data (bit 7: before each data sector whose first byte is odd); an image
    // runs across a sector edge.
    Bytes disc = smallIntegers(9000);
    rastek::timgen::place(disc, 2040, makeTim({.mode = 9, .width = 40, .height = 30, .seed = 10}));
    disc[3 * 2048] = 1;
    const std::pair<const char*, std::uint8_t> framings[] = {
        {"2352", 1}, {"2448", 32}, {"2336", 33}, {"2352-form2", 129}};
    for (const auto& [layout, bits] : framings)
        seed(std::string("sectors-") + layout, withOptions(bits, 60, 0, disc));
    // The lenient test (the low bit of the ceiling byte): the irregular real samples, and
    // generated images with flag bits beside the mode, padding and a short pixel length, one of
    // them in raw sectors.
    if (fs::is_directory(realDir)) {
        for (const char* name : {"tiles_256.tim", "dbugfont.tim", "texture.tim"}) {
            std::ifstream in(realDir / name, std::ios::binary);
            Bytes sample = smallIntegers(21);
            sample.insert(sample.end(), std::istreambuf_iterator<char>(in), {});
            seed(std::string("lenient-") + name, withOptions(0, 50, 1, sample));
        }
    }
    using namespace rastek::timgen;
    const Bytes indexed = makeTim({.mode = 8, .width = 6, .height = 5, .seed = 11});
    Bytes irregular = smallIntegers(40);
    place(irregular, 5, withFlagWord(makeTim({.mode = 9, .width = 3, .height = 2, .seed = 12}), 0x004353D9));
    place(irregular, irregular.size(), withPadding(makeTim({.mode = 2, .width = 3, .height = 3, .seed = 13}), 8, 2));
    place(irregular, irregular.size(), withBlockLength(indexed, pixelBlockOffset(indexed), 28));
    seed("lenient-irregular", withOptions(OPTUCF, 30, 3, irregular));
    seed("lenient-irregular-2352", withOptions(1, 255, 3, irregular));
    // Images without a colour table (the second bit of the ceiling byte): both depths among
    // number tables, one at the edge of the video memory, and a look-alike whose rectangle would
    // swallow a regular image; also with the lenient test and in raw sectors.
    Bytes clutless = smallIntegers(30);
    place(clutless, clutless.size(), makeTim({.mode = 0, .width = 5, .height = 3, .seed = 14, .x = 1019, .y = 509}));
    place(clutless, clutless.size(), smallIntegers(16));
    place(clutless, clutless.size(), makeTim({.mode = 1, .width = 4, .height = 6, .seed = 15, .x = 512}));
    Bytes swallowing = makeTim({.mode = 0, .width = 40, .height = 3, .seed = 16});
    place(swallowing, 60, makeTim({.mode = 2, .width = 3, .height = 2, .seed = 17}));
    place(clutless, clutless.size(), swallowing);
    seed("clutless", withOptions(0, 40, 2, clutless));
    seed("clutless-lenient", withOptions(OPTUCF, 255, 3, clutless));
    seed("clutless-2352", withOptions(1, 255, 2, clutless));
}

void writeWildcardSeeds(const fs::path& dir)
{
    fs::create_directories(dir);
    const std::string pairs[] = {
        std::string("*.*\0ABC", 7),        std::string("*.BIN\0game.bin", 14),
        std::string("A?.TIM\0AB.TIM", 13), std::string("?\0\xE6\x97\xA5", 5),
        std::string("*a*b*\0xaxxbx", 12),  std::string("\xE6\x97\xA5*\0\xE6\x97\xA5.bin", 12),
        std::string("*.\0name.", 8),       std::string("**?*\0", 5),
    };
    int n = 0;
    for (const std::string& pair : pairs)
        save(dir / ("seed-" + std::to_string(++n)), Bytes(pair.begin(), pair.end()));
}

// A small picture as every kind of PNG, behind its width and height.
void writePngSeeds(const fs::path& dir)
{
    fs::create_directories(dir);
    const std::uint32_t width = 5, height = 3;
    Bytes rgba = rastek::timgen::randomBytes(width * height * 4, 11);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        if (i % 4 != 3) rgba[i] &= 0xC0;  // few colours, for the palette kinds
    for (int k = 0; k <= int(rastek::test::PngKind::Palette4); ++k) {
        const auto kind = rastek::test::PngKind(k);
        const fs::path png = dir / "seed.png";
        if (!rastek::test::writePngAs(png, width, height, rgba, kind)) continue;
        std::ifstream in(png, std::ios::binary);
        Bytes seed = {std::uint8_t(width), std::uint8_t(height)};
        seed.insert(seed.end(), std::istreambuf_iterator<char>(in), {});
        save(dir / ("seed-" + rastek::test::nameOf(kind)), seed);
        fs::remove(png);
    }
}

// A small raw disc: Mode 1 or Mode 2 sectors (every fifth of those Form 2), an image in the
// fourth, and a tail of audio.
Bytes smallDisc(bool mode1)
{
    using rastek::discgen::SectorKind;
    Bytes raw;
    for (std::uint32_t lsn = 0; lsn < 40; ++lsn) {
        const SectorKind kind = mode1 ? SectorKind::Mode1 : lsn % 5 == 4 ? SectorKind::Form2 : SectorKind::Form1;
        Bytes payload = rastek::timgen::quietFiller(rastek::discgen::payloadSize(kind), lsn);
        if (lsn == 3) rastek::timgen::place(payload, 100, makeTim({.mode = 2, .width = 8, .height = 8}));
        rastek::discgen::appendSector(raw, rastek::SectorLayout::Raw2352, kind, lsn, payload);
    }
    for (std::uint32_t lsn = 40; lsn < 44; ++lsn)
        rastek::discgen::appendSector(raw, rastek::SectorLayout::Raw2352, SectorKind::Audio, lsn,
                                      rastek::timgen::randomBytes(rastek::discgen::kRawSector, lsn));
    return raw;
}

void writeContainerSeeds(const fs::path& corpus)
{
    fs::create_directories(corpus / "pbp");
    fs::create_directories(corpus / "ecm");
    const Bytes mode2 = smallDisc(false), mode1 = smallDisc(true);
    save(corpus / "pbp" / "seed-one-disc", rastek::pbpgen::encodePbp({{mode2}}, {.storedEvery = 2}));
    save(corpus / "pbp" / "seed-two-discs", rastek::pbpgen::encodePbp({{mode2, "SLUS00001"}, {mode1, "SLUS00002"}}));
    save(corpus / "ecm" / "seed-mode2", rastek::ecmgen::encodeEcm(mode2));
    save(corpus / "ecm" / "seed-mode1", rastek::ecmgen::encodeEcm(mode1));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR REAL_TIM_DIR\n", argv[0]);
        return 2;
    }
    writeScanSeeds(fs::path(argv[1]) / "scan", argv[2]);
    writeWildcardSeeds(fs::path(argv[1]) / "wildcard");
    writePngSeeds(fs::path(argv[1]) / "png");
    writeContainerSeeds(argv[1]);
    return 0;
}

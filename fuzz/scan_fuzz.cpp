// Fuzz target: the scan of a byte buffer, checked against the whole-file reference search.
// Byte 0 of the input selects the option mask, byte 1 the block size, byte 2 the size ceiling
// (its low bit turns the lenient test on, the next one images without a colour table); the rest
// is the file. Bits 0 and 5 of byte 0, which the mask leaves alone, frame the file as a
// disc image of raw sectors (2,352, 2,448 or 2,336 bytes a sector), bit 7 adds Form 2 sectors
// among them; the scan of the framed file must then find what the reference search finds in its
// data, at the raw offsets. The file lives in memory (memfd) and is read through the engine's
// real file layer.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

#include "engine/input_scanner.hpp"
#include "sources/open_container.hpp"
#include "tests/engine/test_support.hpp"
#include "tests/support/reference_search.hpp"
#include "tools/discgen/raw_disc.hpp"

namespace {

using namespace rastek;
using namespace rastek::test;

constexpr ExtractFlags kSearchFlags = OPTS | OPTUCV | OPTUCI | OPTUCF | OPTSS;
constexpr std::size_t kLeadSectors = 2;  // enough whole sectors for the layout to be recognised

[[noreturn]] void fail(const char* what, std::uint64_t offset)
{
    std::fprintf(stderr, "scan differs from the reference search: %s at %llu\n", what,
                 static_cast<unsigned long long>(offset));
    std::abort();
}

SectorLayout framingOf(std::uint8_t control)
{
    switch ((control & 1) | (control & 32 ? 2 : 0)) {
    case 1: return SectorLayout::Raw2352;
    case 2: return SectorLayout::Raw2448;
    case 3: return SectorLayout::Raw2336;
    default: return SectorLayout::Plain;
    }
}

// The file as the data of a raw disc: two sectors of zeros, then the file 2,048 bytes a sector,
// each sector whose first byte is odd preceded by a Form 2 sector when `form2` is set. The last
// sector is cut where the file ends, except in 2,336-byte sectors, which are recognised only in
// whole. The scan never checks EDC and ECC, so they are left zero: computing them would cost
// far more than the scan.
discgen::RawDisc frame(const Bytes& file, SectorLayout layout, bool form2)
{
    Bytes image(kLeadSectors * kSectorUserData, 0);
    std::vector<bool> isForm2(kLeadSectors, false);
    for (std::size_t at = 0; at < file.size(); at += kSectorUserData) {
        if (form2 && (file[at] & 1)) {
            image.resize(image.size() + kSectorUserData);
            isForm2.push_back(true);
        }
        const std::size_t n = std::min(kSectorUserData, file.size() - at);
        image.insert(image.end(), file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + n));
        image.resize(image.size() + (kSectorUserData - n));
        isForm2.push_back(false);
    }
    const auto kindOf = [&](std::uint32_t lsn) {
        return isForm2[lsn] ? discgen::SectorKind::Form2 : discgen::SectorKind::Form1;
    };
    const auto audio = [](std::uint32_t lsn, std::size_t size) {
        Bytes payload(size, 0);
        for (std::size_t i = 0; i < size; i += 3) payload[i] = std::uint8_t(i % 5 == 0 ? 0x10 : lsn);
        return payload;
    };
    discgen::RawDisc disc = discgen::wrapImage(image, layout, kindOf, audio, discgen::ErrorCodes::Zero);
    const std::size_t tail = file.size() % kSectorUserData;
    if (tail == 0 || layout == SectorLayout::Raw2336) return disc;
    return disc.cutAt(disc.dataSectorAt.back() + tail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    static const int memory = ::memfd_create("scan-input", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(memory);

    const ExtractFlags flags = data[0] & kSearchFlags;
    const SectorLayout layout = framingOf(data[0]);
    const std::size_t blockSize = data[1] == 255 ? kBlockSize : kTimHeaderSize + data[1];
    const std::uint64_t skipBytes = 22 + std::uint64_t(data[2] >> 2) * 16;
    const Recognition recognition = data[2] & 1 ? Recognition::Lenient : Recognition::Regular;
    const bool clutless = (data[2] & 2) != 0;
    const Bytes input(data + 3, data + size);
    const discgen::RawDisc disc =
        layout == SectorLayout::Plain ? discgen::RawDisc{input, input, {}} : frame(input, layout, data[0] & 128);
    // A file that begins as a CHD, PBP or ECM is searched as the disc it holds, which the
    // reference search knows nothing of: the containers' own targets fuzz those.
    if (sources::recognizeContainer(std::span(disc.raw).first(std::min(disc.raw.size(), sources::kContainerMagicBytes))))
        return 0;
    if (::ftruncate(memory, 0) != 0 ||
        ::pwrite(memory, disc.raw.data(), disc.raw.size(), 0) != ssize_t(disc.raw.size()))
        std::abort();

    RecordingHost host;
    RecordingSink sink;
    const SectorReading reading = layout == SectorLayout::Plain ? SectorReading::Off : SectorReading::Auto;
    const ScanSettings settings{flags, skipBytes, {}, reading, recognition, clutless, {}};
    // The buffers of each block size are kept from run to run, as the program keeps its own
    // from file to file: what a run leaves in them must not change the next one's images.
    static std::array<std::unique_ptr<ScanMemory>, 256> memories;
    std::unique_ptr<ScanMemory>& buffers = memories[data[1]];
    if (!buffers) buffers = std::make_unique<ScanMemory>(blockSize);
    InputScanner scanner(host, posixFileLayer(), sink, buffers->buffers(), settings);
    if (scanner.ScanInputFile(path, path, false) != ScanOutcome::Done) fail("outcome", 0);

    const ImageSpans expected = referenceSearch(disc.data, flags, skipBytes, recognition, clutless);
    if (sink.images.size() != expected.size()) fail("number of images", sink.images.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Found& found = sink.images[i];
        const std::uint64_t offset = layout == SectorLayout::Plain ? expected[i].first : disc.rawOffset(expected[i].first);
        if (found.offset != offset || found.length != expected[i].second) fail("image", found.offset);
        if (found.bytes != slice(disc.data, expected[i].first, expected[i].second)) fail("bytes", found.offset);
    }
    return 0;
}

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "test_support.hpp"
#include "tests/support/reference_search.hpp"

namespace rastek::test {
namespace {

using timgen::makeTim;

// Makes adversarial files: images of every mode (those without a colour table too), cut short,
// overlapping, with loosened header
// bytes and lengths that just miss, with the irregular headers of real images (flag bits beside
// the mode, padded lengths, pixel lengths too short or too long), in filler of random bytes or
// dense small integers.
class FileMaker {
public:
    explicit FileMaker(std::uint32_t seed) : random_(seed) {}

    std::uint32_t below(std::uint32_t n) { return std::uint32_t(random_() % n); }

    Bytes image()
    {
        static const std::uint8_t modes[] = {2, 3, 8, 9, 0, 1};
        timgen::TimSpec shape;
        shape.mode = modes[below(6)];
        // Images without a colour table somewhere in video memory, now and then past its edge.
        shape.x = std::uint16_t(below(4) == 0 ? 1020 + below(8) : below(1000));
        shape.y = std::uint16_t(below(4) == 0 ? 508 + below(8) : below(500));
        shape.width = std::uint16_t(1 + below(12));
        shape.height = std::uint16_t(1 + below(6));
        if (shape.mode == 8 && shape.width * shape.height % 2) ++shape.width;
        shape.tables = std::uint16_t(1 + below(2));
        shape.realTrueColour = below(2) == 0;
        shape.seed = std::uint32_t(random_());
        Bytes bytes = makeTim(shape);
        switch (below(12)) {
        case 0: bytes[1 + below(3)] = std::uint8_t(1 + below(3)); break;  // version or id byte
        case 1: bytes[7] = std::uint8_t(1 + below(255)); break;           // flag top byte
        case 2: bytes[8] = std::uint8_t(bytes[8] + 1); break;              // L1 one off
        case 3: bytes.resize(below(std::uint32_t(bytes.size()))); break;  // cut short
        case 4: bytes[4 + below(3)] |= std::uint8_t(0x10 << below(4)); break;  // flag bits
        case 5: bytes = timgen::withPadding(bytes, 8, below(5)); break;    // first length padded
        case 6: changeSecondLength(bytes); break;
        default: break;
        }
        return bytes;
    }

    // The pixel block's length of an image with colour tables: too short, too long, or padded.
    void changeSecondLength(Bytes& bytes)
    {
        if (bytes[4] != 8 && bytes[4] != 9) return;
        const std::size_t at = timgen::pixelBlockOffset(bytes);
        const std::uint32_t length = readLe32(bytes.data() + at);
        switch (below(3)) {
        case 0: timgen::putLe32(bytes, at, below(length)); break;
        case 1: timgen::putLe32(bytes, at, length + 4 + below(40)); break;
        default: bytes = timgen::withPadding(bytes, at, 1 + below(3)); break;
        }
    }

    Bytes filler(std::size_t count)
    {
        Bytes bytes(count);
        const auto kind = below(3);
        for (std::size_t i = 0; i < count; ++i) {
            if (kind == 0) bytes[i] = std::uint8_t(random_());
            // Little-endian 32-bit small numbers: 10 00 00 00 again and again.
            else if (kind == 1) bytes[i] = i % 4 == 0 ? std::uint8_t(below(20)) : 0;
            else bytes[i] = below(3) == 0 ? 0x10 : 0;
        }
        return bytes;
    }

    Bytes file()
    {
        Bytes bytes = filler(below(40));
        const auto pieces = 1 + below(8);
        for (std::uint32_t i = 0; i < pieces; ++i) {
            const Bytes piece = image();
            // Now and then an image overwrites the end of the one before.
            std::size_t at = bytes.size();
            if (below(4) == 0 && at > 0) at -= below(std::uint32_t(std::min<std::size_t>(at, 60)));
            timgen::place(bytes, at, piece);
            const Bytes gap = filler(below(3) == 0 ? 0 : below(50));
            bytes.insert(bytes.end(), gap.begin(), gap.end());
        }
        return bytes;
    }

    ExtractFlags flags()
    {
        static const ExtractFlags bits[] = {OPTS, OPTUCV, OPTUCI, OPTUCF, OPTSS};
        ExtractFlags flags = 0;
        for (const ExtractFlags bit : bits)
            if (below(3) == 0) flags |= bit;
        return flags;
    }

    std::size_t blockSize()
    {
        return below(10) == 0 ? kBlockSize : 20 + below(120);
    }

private:
    std::mt19937 random_;
};

// With the lenient test or images without a colour table, every image of the regular test is
// found at its offset, whole: as long as before, or longer where the lenient test finds more of it.
void expectRegularImagesKept(const ImageSpans& regular, const ImageSpans& lenient)
{
    for (const auto& image : regular) {
        const auto kept = std::find_if(lenient.begin(), lenient.end(), [&](const auto& found) {
            return found.first == image.first && found.second >= image.second;
        });
        EXPECT_NE(kept, lenient.end()) << "the image at " << image.first << " of " << image.second << " bytes";
    }
}

TEST(Differential, EngineFindsWhatTheWholeFileSearchFinds)
{
    ScratchDir scratch;
    std::size_t imagesFound = 0;
    for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
        FileMaker maker(seed);
        const Bytes file = maker.file();
        const ExtractFlags flags = maker.flags();
        const std::size_t blockSize = maker.blockSize();
        // A ceiling near the size of an image makes the boundary cases likely.
        const std::uint64_t skipBytes = 20 + maker.below(600);
        const Recognition recognition = maker.below(2) ? Recognition::Lenient : Recognition::Regular;
        const bool clutless = maker.below(2) == 0;
        writeFile("f.bin", file);

        RecordingHost host;
        RecordingSink sink;
        std::int32_t total = 0;
        ASSERT_EQ(runEngine(host, {.inputPattern = "f.bin", .flags = flags, .skipBytes = skipBytes,
                                   .blockSize = blockSize, .recognition = recognition,
                                   .clutless = clutless},
                            total, &sink),
                  RunResult::Done);

        ImageSpans found;
        for (const Found& image : sink.images) {
            found.emplace_back(image.offset, image.length);
            ASSERT_EQ(image.bytes, slice(file, image.offset, image.length))
                << "seed " << seed << ": bytes of the image at " << image.offset;
        }
        ASSERT_EQ(found, referenceSearch(file, flags, skipBytes, recognition, clutless))
            << "seed " << seed << ", " << file.size() << " bytes, block " << blockSize
            << ", flags " << int(flags) << ", ceiling " << skipBytes << ", lenient "
            << (recognition == Recognition::Lenient) << ", clutless " << clutless;
        if (recognition == Recognition::Lenient || clutless)
            expectRegularImagesKept(referenceSearch(file, flags, skipBytes), found);
        imagesFound += found.size();
    }
    EXPECT_GT(imagesFound, 2000u) << "the files hold too few images to compare much";
}

} // namespace
} // namespace rastek::test

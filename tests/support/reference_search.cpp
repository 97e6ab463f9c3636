/*
 * Finds TIM images in a whole file by testing one position after another, with nothing remembered
 * between positions. The search asks the regular test first, then, where they are wanted, the
 * lenient test and the test for images without a colour table, and moves past the image it takes
 * or on by one byte. The tests give a length, with 0 for no image, and check that the fields they
 * read lie in the file before they read them. Offsets and lengths are 64-bit, so sums and products
 * of the header's fields can't wrap.
 */
#include "reference_search.hpp"

namespace rastek::test {
namespace {

std::uint64_t le16(const Bytes& f, std::uint64_t at)
{
    return std::uint64_t(f[at]) | std::uint64_t(f[at + 1]) << 8;
}

std::uint64_t le32(const Bytes& f, std::uint64_t at)
{
    return le16(f, at) | le16(f, at + 2) << 16;
}

// Reads three bytes unchecked: callers first make sure that 20 bytes remain at `a`. The first byte
// has no option that relaxes it.
bool identifierPasses(const Bytes& f, std::uint64_t a, ExtractFlags flags)
{
    if (f[a] != 0x10) return false;
    if (f[a + 1] != 0 && !(flags & OPTUCV)) return false;
    return f[a + 2] == 0 || (flags & OPTUCI);
}

// The regular test up to the second length: the image's length for direct colour, 1 for the
// modes with colour tables whose second length lies in the file, else 0.
std::uint64_t regularHeaderAt(const Bytes& f, std::uint64_t a, ExtractFlags flags,
                              std::uint64_t skipBytes)
{
    const std::uint64_t s = f.size();
    if (a + 20 > s || !identifierPasses(f, a, flags)) return 0;
    if (f[a + 5] != 0 || f[a + 6] != 0) return 0;
    if (f[a + 7] != 0 && !(flags & OPTUCF)) return 0;
    const int mode = f[a + 4];
    const std::uint64_t l1 = le32(f, a + 8);
    if (mode == 2 || mode == 3) {
        // Width and height count 16-bit units. An 8 by 8 image in mode 2 has 64 units and a length
        // of 140, 12 of them the block's own header.
        const std::uint64_t units = le16(f, a + 16) * le16(f, a + 18);
        const bool matches = mode == 2 ? l1 == 2 * units + 12
                                       : l1 == 3 * units + 12 || l1 == 2 * units + 12;
        // The length leaves out the 8 bytes before the block, so that image takes 148 bytes. An
        // empty rectangle gives 20 and is refused; a single unit gives 22 and passes.
        const std::uint64_t total = l1 + 8;
        if (!matches || total <= 21) return 0;
        if ((flags & OPTSS) && total >= skipBytes) return 0;
        return a + total <= s ? total : 0;
    }
    if (mode == 8 || mode == 9) {
        const std::uint64_t table = mode == 9 ? 512 : 32;
        // The block must hold one or more whole tables. The size is compared first, so that the
        // subtraction can't go below zero.
        if (l1 < 12 + table || (l1 - 12) % table != 0) return 0;
        return a + l1 + 12 <= s ? 1 : 0;
    }
    return 0;
}

// A length field taken as it stands: the rectangle's bytes plus at most 3 bytes of padding, or
// for a 24-bit block 3 bytes a unit.
bool lengthCovers(int mode, std::uint64_t length, std::uint64_t width, std::uint64_t height)
{
    // For 8 by 8 units the lengths 140 to 143 pass, and in mode 3 also 204, which is 12 + 3 * 64.
    const std::uint64_t needed = 12 + 2 * width * height;
    return (length >= needed && length <= needed + 3) ||
           (mode == 3 && length == 12 + 3 * width * height);
}

} // namespace

std::uint64_t referenceImageAt(const Bytes& f, std::uint64_t a, ExtractFlags flags,
                               std::uint64_t skipBytes)
{
    const std::uint64_t header = regularHeaderAt(f, a, flags, skipBytes);
    if (header == 0) return 0;
    const int mode = f[a + 4];
    if (mode == 2 || mode == 3) return header;
    const std::uint64_t l1 = le32(f, a + 8);
    // The header test has made sure that these four bytes lie in the file. The second block's
    // width and height play no part in the regular test.
    const std::uint64_t l2 = le32(f, a + 8 + l1);
    if (l2 % (mode == 9 ? 2 : 4) != 0) return 0;
    const std::uint64_t total = l1 + l2 + 8;
    if (total <= 33) return 0;
    if ((flags & OPTSS) && total >= skipBytes) return 0;
    return a + total <= f.size() ? total : 0;
}

std::uint64_t referenceLenientImageAt(const Bytes& f, std::uint64_t a, ExtractFlags flags,
                                      std::uint64_t skipBytes)
{
    const std::uint64_t s = f.size();
    if (a + 20 > s || !identifierPasses(f, a, flags)) return 0;
    // Only the low four bits choose the mode, so 0x18 counts as 8; the rest of the flag word is
    // not looked at, unlike in the regular test.
    const int mode = f[a + 4] & 15;
    if (mode != 2 && mode != 3 && mode != 8 && mode != 9) return 0;
    const std::uint64_t l1 = le32(f, a + 8);
    const std::uint64_t w = le16(f, a + 16);
    const std::uint64_t h = le16(f, a + 18);
    if (w == 0 || h == 0 || !lengthCovers(mode, l1, w, h)) return 0;
    std::uint64_t total = 8 + l1;
    if (mode == 8 || mode == 9) {
        // The first block must hold at least one full table, 16 or 256 colours of a unit each.
        if (w * h < (mode == 8 ? 16u : 256u)) return 0;
        if (a + 8 + l1 + 12 > s) return 0;
        const std::uint64_t l2 = le32(f, a + 8 + l1);
        const std::uint64_t w2 = le16(f, a + 8 + l1 + 8);
        const std::uint64_t h2 = le16(f, a + 8 + l1 + 10);
        if (w2 == 0 || h2 == 0) return 0;
        // A second length that doesn't fit its rectangle is replaced by one worked out from it: 4
        // by 2 units give 28 bytes, whatever the field says.
        total += lengthCovers(mode, l2, w2, h2) ? l2 : 12 + 2 * w2 * h2;
    }
    if ((flags & OPTSS) && total >= skipBytes) return 0;
    return a + total <= s ? total : 0;
}

std::uint64_t referenceClutlessImageAt(const Bytes& f, std::uint64_t a, ExtractFlags flags,
                                       std::uint64_t skipBytes, bool lenient)
{
    const std::uint64_t s = f.size();
    if (a + 20 > s || !identifierPasses(f, a, flags) || f[a + 3] != 0) return 0;
    if (f[a + 4] > 1 || f[a + 5] != 0 || f[a + 6] != 0) return 0;
    if (f[a + 7] != 0 && !(flags & OPTUCF)) return 0;
    const std::uint64_t l1 = le32(f, a + 8);
    const std::uint64_t x = le16(f, a + 12), y = le16(f, a + 14);
    const std::uint64_t w = le16(f, a + 16), h = le16(f, a + 18);
    const std::uint64_t needed = 12 + 2 * w * h;
    if (lenient ? l1 < needed || l1 > needed + 3 : l1 != needed) return 0;
    // The rectangle must lie in a video memory of 1,024 by 512 units: x 1020 with width 4 just
    // fits, x 1021 doesn't.
    if (w == 0 || h == 0 || x + w > 1024 || y + h > 512) return 0;
    const std::uint64_t total = 8 + l1;
    if ((flags & OPTSS) && total >= skipBytes) return 0;
    return a + total <= s ? total : 0;
}

ImageSpans referenceSearch(const Bytes& f, ExtractFlags flags, std::uint64_t skipBytes,
                           Recognition recognition, bool clutless)
{
    // Asks for the header alone, so a table-mode header counts even if its second length would
    // fail the full test. `to` is excluded.
    const auto noRegularHeaderIn = [&](std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t q = from; q < to; ++q)
            if (regularHeaderAt(f, q, flags, skipBytes) != 0) return false;
        return true;
    };
    ImageSpans found;
    if (f.size() <= 21) return found;
    for (std::uint64_t a = (flags & OPTS) ? 3 : 0; a < f.size();) {
        std::uint64_t length = referenceImageAt(f, a, flags, skipBytes);
        if (recognition == Recognition::Lenient) {
            const std::uint64_t lenient = referenceLenientImageAt(f, a, flags, skipBytes);
            // If the regular test found 100 bytes and the lenient one 120, only the last 20
            // positions are tested; if it found none, testing starts one byte on.
            if (lenient > length && noRegularHeaderIn(a + (length > 0 ? length : 1), a + lenient))
                length = lenient;
        }
        if (clutless && length == 0) {
            const std::uint64_t image =
                referenceClutlessImageAt(f, a, flags, skipBytes, recognition == Recognition::Lenient);
            if (image > 0 && noRegularHeaderIn(a + 1, a + image)) length = image;
        }
        if (length == 0) {
            ++a;
            continue;
        }
        found.emplace_back(a, length);
        // Going on at the image's end keeps the spans apart and in file order.
        a += length;
    }
    return found;
}

} // namespace rastek::test

#include "reference_search.hpp"

namespace rastek::test {

std::uint64_t referenceImageAt(const Bytes& f, std::uint64_t a, ExtractFlags flags,
                               std::uint64_t skipBytes)
{
    const std::uint64_t s = f.size();
    if (a + 20 > s) return 0;
    const auto le16 = [&](std::uint64_t at) { return std::uint64_t(f[at]) | std::uint64_t(f[at + 1]) << 8; };
    const auto le32 = [&](std::uint64_t at) { return le16(at) | le16(at + 2) << 16; };
    if (f[a] != 0x10) return 0;
    if (f[a + 1] != 0 && !(flags & OPTUCV)) return 0;
    if (f[a + 2] != 0 && !(flags & OPTUCI)) return 0;
    if (f[a + 5] != 0 || f[a + 6] != 0) return 0;
    if (f[a + 7] != 0 && !(flags & OPTUCF)) return 0;
    const int mode = f[a + 4];
    const std::uint64_t l1 = le32(a + 8);
    std::uint64_t total = 0;
    if (mode == 2 || mode == 3) {
        const std::uint64_t units = le16(a + 16) * le16(a + 18);
        const bool matches = mode == 2 ? l1 == 2 * units + 12
                                       : l1 == 3 * units + 12 || l1 == 2 * units + 12;
        if (!matches) return 0;
        total = l1 + 8;
        if (total <= 21) return 0;
    } else if (mode == 8 || mode == 9) {
        const std::uint64_t table = mode == 9 ? 512 : 32;
        if (l1 < 12 + table || (l1 - 12) % table != 0) return 0;
        if (a + l1 + 12 > s) return 0;
        const std::uint64_t l2 = le32(a + 8 + l1);
        if (l2 % (mode == 9 ? 2 : 4) != 0) return 0;
        total = l1 + l2 + 8;
        if (total <= 33) return 0;
    } else {
        return 0;
    }
    if ((flags & OPTSS) && total >= skipBytes) return 0;
    if (a + total > s) return 0;
    return total;
}

ImageSpans referenceSearch(const Bytes& f, ExtractFlags flags, std::uint64_t skipBytes)
{
    ImageSpans found;
    if (f.size() <= 21) return found;
    for (std::uint64_t a = (flags & OPTS) ? 3 : 0; a < f.size();) {
        const std::uint64_t length = referenceImageAt(f, a, flags, skipBytes);
        if (length == 0) {
            ++a;
            continue;
        }
        found.emplace_back(a, length);
        a += length;
    }
    return found;
}

} // namespace rastek::test

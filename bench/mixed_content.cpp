/*
 * Builds a stream of bytes piece by piece from pseudo-random draws: next() goes by the stream's
 * kind to one of the choosers, which pick among the runs, tables, false headers and images made
 * further down. Every draw advances the one generator_, so a draw added or dropped anywhere
 * changes all content after it. Only image() fills in the segment's mode; the other pieces leave
 * it empty, which is how a consumer tells a real image from bytes that merely resemble one.
 */
#include "mixed_content.hpp"

namespace rastek::bench {

Segment MixedContent::next()
{
    switch (kind_) {
    case ContentKind::Random: return {randomRun(), std::nullopt};
    case ContentKind::LookAlikes: return nextLookAlike();
    case ContentKind::ClutlessLookAlikes: return nextClutlessLookAlike();
    default: return nextMixed();
    }
}

Segment MixedContent::nextLookAlike()
{
    return {below(2) == 0 ? smallNumberTable16() : falseStarts(true), std::nullopt};
}

Segment MixedContent::nextClutlessLookAlike()
{
    // The eight bytes of a header: 10 00 00 00, then a flag word of 0 or 1. Only what follows
    // them, chosen below, differs from case to case.
    Bytes bytes = {0x10, 0, 0, 0, std::uint8_t(below(2)), 0, 0, 0};
    Bytes rest;
    switch (below(5)) {
    case 0: rest = timgen::randomBytes(between(12, 200), draw()); break;
    case 1: rest = smallNumberTable16(); break;
    case 2: rest = smallNumberTable(); break;
    case 3: {  // a length of 12 and a rectangle of small numbers: empty
        rest = Bytes(12, 0);
        timgen::putLe32(rest, 0, 12);
        for (std::size_t at = 4; at < 12; at += 2) timgen::putLe16(rest, at, std::uint16_t(below(2) ? 0 : below(32)));
        break;
    }
    default: {  // a length that fits its rectangle, whose fields are random
        rest = Bytes(12, 0);
        const std::uint16_t width = std::uint16_t(1 + below(2048)), height = std::uint16_t(1 + below(2048));
        // With a width of 100 and a height of 50 the length is 12 + 2 x 5000 = 10012. The largest,
        // 12 + 2 x 2048 x 2048 = 8388620, still fits 32 bits. At most 64 bytes follow here, so the
        // block usually reaches into the next segments.
        timgen::putLe32(rest, 0, 12 + 2 * std::uint32_t(width) * height);
        timgen::putLe16(rest, 4, std::uint16_t(draw()));
        timgen::putLe16(rest, 6, std::uint16_t(draw()));
        timgen::putLe16(rest, 8, width);
        timgen::putLe16(rest, 10, height);
        const Bytes garbage = timgen::randomBytes(between(1, 64), draw());
        rest.insert(rest.end(), garbage.begin(), garbage.end());
        break;
    }
    }
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return {std::move(bytes), std::nullopt};
}

Segment MixedContent::nextMixed()
{
    // Shares of the segments; images are a tenth of them, a few percent of the bytes.
    const std::uint32_t pick = below(100);
    if (pick < 35) return {randomRun(), std::nullopt};
    if (pick < 65) return {smallNumberTable(), std::nullopt};
    if (pick < 80) return {zeroRun(), std::nullopt};
    if (pick < 90) return {falseStarts(), std::nullopt};
    return image();
}

Bytes MixedContent::randomRun()
{
    return timgen::randomBytes(between(256, 64 * 1024), draw());
}

Bytes MixedContent::zeroRun()
{
    return Bytes(between(64, 32 * 1024), 0);
}

Bytes MixedContent::smallNumberTable()
{
    const std::size_t entries = between(64, 16 * 1024);
    Bytes table(4 * entries);
    for (std::size_t i = 0; i < entries; ++i) timgen::putLe32(table, 4 * i, below(32));
    return table;
}

Bytes MixedContent::smallNumberTable16()
{
    const std::size_t entries = between(64, 16 * 1024);
    Bytes table(2 * entries);
    // An entry of 16 followed by one of 0 reads 10 00 00 00, and the two entries after them stand
    // where the flag word would be.
    for (std::size_t i = 0; i < entries; ++i) timgen::putLe16(table, 2 * i, std::uint16_t(below(32)));
    return table;
}

// 10 00 00 followed by garbage; with `lenientModes`, the garbage begins with a byte and a mode
// byte whose low four bits are 2, 3, 8 or 9.
Bytes MixedContent::falseStarts(bool lenientModes)
{
    static constexpr std::uint8_t kModes[] = {2, 3, 8, 9};
    Bytes bytes;
    // Each round adds 4 to 203 bytes, or 6 to 205 with the mode byte: three fixed bytes, two
    // optional ones, and 1 to 200 of garbage.
    for (std::uint32_t count = between(1, 64); count > 0; --count) {
        timgen::place(bytes, bytes.size(), {0x10, 0, 0});
        if (lenientModes)
            timgen::place(bytes, bytes.size(),
                          {std::uint8_t(draw()), std::uint8_t(kModes[below(4)] | (draw() & 0xF0))});
        timgen::place(bytes, bytes.size(), timgen::randomBytes(between(1, 200), draw()));
    }
    return bytes;
}

Segment MixedContent::image()
{
    static constexpr std::uint8_t kModes[] = {2, 3, 8, 9};
    timgen::TimSpec spec;
    spec.mode = kModes[below(4)];
    spec.width = std::uint16_t(2 * between(2, 48));  // even, so a mode 8 pixel block is whole words
    spec.height = std::uint16_t(between(4, 96));
    spec.tables = std::uint16_t(between(1, 4));
    spec.realTrueColour = below(2) == 0;
    spec.seed = draw();
    return {timgen::makeTim(spec), spec.mode};
}

} // namespace rastek::bench

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "engine/tim_header.hpp"

namespace rastek {
namespace {

struct Poke {
    int at;
    std::uint8_t value;
};

// One header and the file around it. Unless `fileSize` is given, the file ends exactly where the
// image as its lengths define it ends, moved by `sizeDelta`.
struct HeaderCase {
    const char* name;
    std::uint8_t mode;
    std::uint32_t length1;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t length2 = 0;  // modes 8 and 9: the pixel block's length
    std::uint64_t total = 0;    // the expected image length; 0 when no image begins here
    ExtractFlags flags = 0;
    std::uint64_t skipBytes = 0;
    std::vector<Poke> pokes = {};
    std::int64_t sizeDelta = 0;
    std::optional<std::uint64_t> fileSize = std::nullopt;
    std::uint64_t offset = 5;
};

bool isIndexed(std::uint8_t mode)
{
    return mode == 8 || mode == 9;
}

std::uint64_t fileSizeOf(const HeaderCase& c)
{
    if (c.fileSize) return *c.fileSize;
    std::uint64_t end = c.offset + std::uint64_t(c.length1) + 8;
    if (isIndexed(c.mode)) end += c.length2;
    return std::uint64_t(std::int64_t(end) + c.sizeDelta);
}

std::array<std::uint8_t, 20> headerOf(const HeaderCase& c)
{
    std::array<std::uint8_t, 20> h{0x10, 0, 0, 0, c.mode};
    for (int i = 0; i < 4; ++i) h[std::size_t(8 + i)] = std::uint8_t(c.length1 >> (8 * i));
    h[16] = std::uint8_t(c.width);
    h[17] = std::uint8_t(c.width >> 8);
    h[18] = std::uint8_t(c.height);
    h[19] = std::uint8_t(c.height >> 8);
    for (const Poke& poke : c.pokes) h[std::size_t(poke.at)] = poke.value;
    return h;
}

void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class TimHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(TimHeaderTest, JudgesHeaderAndLengths)
{
    const HeaderCase& c = GetParam();
    const auto header = headerOf(c);
    const std::uint64_t size = fileSizeOf(c);
    std::vector<std::uint64_t> l2Reads;
    const auto readL2 = [&](std::uint64_t position) -> std::optional<std::uint32_t> {
        l2Reads.push_back(position);
        return c.length2;
    };
    const auto image = TestTimHeader(header.data(), c.offset, size, readL2, c.flags, c.skipBytes);

    if (c.total == 0) {
        EXPECT_FALSE(image) << "accepted with length " << image->length;
    } else {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->length, c.total);
        EXPECT_EQ(image->mode, c.mode);
    }
    // L2 is read only where it lies: right after the colour table block, inside the file.
    for (const std::uint64_t position : l2Reads) {
        EXPECT_EQ(position, c.offset + 8 + c.length1);
        EXPECT_LE(position + 4, size);
    }
}

constexpr ExtractFlags kAllHeaderSwitches = OPTUCV | OPTUCI | OPTUCF;

const HeaderCase kHeaderCases[] = {
    // 15-bit direct colour: L1 = 2 x W x H + 12.
    {.name = "Mode2_16x16", .mode = 2, .length1 = 524, .width = 16, .height = 16, .total = 532},
    {.name = "Mode2_L1OneShort", .mode = 2, .length1 = 523, .width = 16, .height = 16},
    {.name = "Mode2_L1OneLong", .mode = 2, .length1 = 525, .width = 16, .height = 16},
    {.name = "Mode2_1x1IsSmallest", .mode = 2, .length1 = 14, .width = 1, .height = 1, .total = 22},
    {.name = "Mode2_WidthZero", .mode = 2, .length1 = 12, .width = 0, .height = 16},
    {.name = "Mode2_HeightZero", .mode = 2, .length1 = 12, .width = 16, .height = 0},
    {.name = "Mode2_L1BelowBlockHeader", .mode = 2, .length1 = 4, .width = 0, .height = 0},
    // 24-bit direct colour: real images count the width in 16-bit units (2 x W x H + 12);
    // 3 x W x H + 12 is accepted as well.
    {.name = "Mode3_ThreeBytesAUnit", .mode = 3, .length1 = 312, .width = 10, .height = 10, .total = 320},
    {.name = "Mode3_RealTrueColour", .mode = 3, .length1 = 212, .width = 10, .height = 10, .total = 220},
    {.name = "Mode3_L1Between", .mode = 3, .length1 = 213, .width = 10, .height = 10},
    {.name = "Mode3_L1OneShort", .mode = 3, .length1 = 311, .width = 10, .height = 10},
    {.name = "Mode3_WidthZero", .mode = 3, .length1 = 12, .width = 0, .height = 10},
    // 4-bit indexed: whole tables of 16 colours (L1 = 12 + 32k, at least 44), L2 a multiple of 4.
    {.name = "Mode8_Smallest", .mode = 8, .length1 = 44, .length2 = 44, .total = 96},
    {.name = "Mode8_L2NotMultipleOf4", .mode = 8, .length1 = 44, .length2 = 42},
    {.name = "Mode8_TwoTables", .mode = 8, .length1 = 76, .length2 = 140, .total = 224},
    {.name = "Mode8_L1NotWholeTables", .mode = 8, .length1 = 60, .length2 = 44},
    {.name = "Mode8_L1OneShort", .mode = 8, .length1 = 43, .length2 = 44},
    {.name = "Mode8_L1NoTable", .mode = 8, .length1 = 12, .length2 = 44},
    // 8-bit indexed: whole tables of 256 colours (L1 = 12 + 512k, at least 524), L2 even.
    {.name = "Mode9_OneTable", .mode = 9, .length1 = 524, .length2 = 14, .total = 546},
    {.name = "Mode9_TwoTables", .mode = 9, .length1 = 1036, .length2 = 1000, .total = 2044},
    {.name = "Mode9_L1OneShort", .mode = 9, .length1 = 523, .length2 = 14},
    {.name = "Mode9_L1NotWholeTables", .mode = 9, .length1 = 536, .length2 = 14},
    {.name = "Mode9_OddL2", .mode = 9, .length1 = 524, .length2 = 13},
    // Mode bytes that are no image, whatever the lengths.
    {.name = "Mode0", .mode = 0, .length1 = 524, .width = 16, .height = 16},
    {.name = "Mode1", .mode = 1, .length1 = 524, .width = 16, .height = 16},
    {.name = "Mode4", .mode = 4, .length1 = 524, .width = 16, .height = 16},
    {.name = "Mode10", .mode = 10, .length1 = 524, .width = 16, .height = 16},
    {.name = "Mode11", .mode = 11, .length1 = 44, .length2 = 44},
    {.name = "Mode0x12", .mode = 0x12, .length1 = 524, .width = 16, .height = 16},
    // Header bytes and the switches that drop their tests.
    {.name = "Byte0Not0x10", .mode = 2, .length1 = 14, .width = 1, .height = 1, .pokes = {{0, 0x11}}},
    {.name = "Version1", .mode = 2, .length1 = 14, .width = 1, .height = 1, .pokes = {{1, 1}}},
    {.name = "Version1WithOptucv", .mode = 2, .length1 = 14, .width = 1, .height = 1, .total = 22, .flags = OPTUCV, .pokes = {{1, 1}}},
    {.name = "Byte2Set", .mode = 2, .length1 = 14, .width = 1, .height = 1, .pokes = {{2, 7}}},
    {.name = "Byte2SetWithOptuci", .mode = 2, .length1 = 14, .width = 1, .height = 1, .total = 22, .flags = OPTUCI, .pokes = {{2, 7}}},
    {.name = "Byte3NeverMatters", .mode = 2, .length1 = 14, .width = 1, .height = 1, .total = 22, .pokes = {{3, 0xFF}}},
    {.name = "Byte5AlwaysRejects", .mode = 2, .length1 = 14, .width = 1, .height = 1, .flags = kAllHeaderSwitches, .pokes = {{5, 1}}},
    {.name = "Byte6AlwaysRejects", .mode = 9, .length1 = 524, .length2 = 14, .flags = kAllHeaderSwitches, .pokes = {{6, 0x80}}},
    {.name = "Byte7Set", .mode = 2, .length1 = 14, .width = 1, .height = 1, .pokes = {{7, 2}}},
    {.name = "Byte7SetWithOptucf", .mode = 8, .length1 = 44, .length2 = 44, .total = 96, .flags = OPTUCF, .pokes = {{7, 2}}},
    {.name = "SwitchesDontLoosenOthers", .mode = 2, .length1 = 14, .width = 1, .height = 1, .flags = OPTUCV | OPTUCF, .pokes = {{2, 1}}},
    // The size ceiling: a total that reaches it is rejected; without OPTSS it is ignored.
    {.name = "CeilingReached", .mode = 2, .length1 = 9992, .width = 4990, .height = 1, .flags = OPTSS, .skipBytes = 10000},
    {.name = "CeilingNotReached", .mode = 2, .length1 = 9992, .width = 4990, .height = 1, .total = 10000, .flags = OPTSS, .skipBytes = 10001},
    {.name = "CeilingIgnoredWithoutOptss", .mode = 2, .length1 = 9992, .width = 4990, .height = 1, .total = 10000, .skipBytes = 10},
    {.name = "CeilingCountsL2", .mode = 9, .length1 = 524, .length2 = 100, .flags = OPTSS, .skipBytes = 632},
    // The file's end.
    {.name = "DirectEndsAtFileEnd", .mode = 2, .length1 = 524, .width = 16, .height = 16, .total = 532, .sizeDelta = 0},
    {.name = "DirectOneBytePastEnd", .mode = 2, .length1 = 524, .width = 16, .height = 16, .sizeDelta = -1},
    {.name = "IndexedOneBytePastEnd", .mode = 8, .length1 = 44, .length2 = 44, .sizeDelta = -1},
    // L2 would lie one byte past the end of the file: rejected before it is read.
    {.name = "IndexedL2PastEnd", .mode = 8, .length1 = 44, .length2 = 44, .fileSize = 5 + 56 - 1},
    // Lengths whose sums or products overflow 32 bits point past the end, however they wrap.
    {.name = "Mode2ProductWraps", .mode = 2, .length1 = 65546, .width = 65535, .height = 32769, .fileSize = 1 << 20},
    {.name = "Mode3TripleProductWraps", .mode = 3, .length1 = 140, .width = 64816, .height = 22088, .fileSize = 1 << 20},
    {.name = "Mode3DoubleProductWraps", .mode = 3, .length1 = 65546, .width = 65535, .height = 32769, .fileSize = 1 << 20},
    {.name = "Mode8L2Wraps", .mode = 8, .length1 = 44, .length2 = 0xFFFFFFFC, .fileSize = 4096},
    {.name = "Mode9L2Wraps", .mode = 9, .length1 = 524, .length2 = 0xFFFFFFFE, .fileSize = 4096},
    {.name = "Mode8L1Wraps", .mode = 8, .length1 = 0xFFFFFFEC, .length2 = 44, .fileSize = 4096, .offset = 100},
    {.name = "Mode2EndWraps", .mode = 2, .length1 = 4294705182, .width = 65535, .height = 32767, .fileSize = 1 << 20, .offset = 300000},
    // Offsets beyond 4 GiB are searched like any other.
    {.name = "OffsetBeyond4GiB", .mode = 2, .length1 = 524, .width = 16, .height = 16, .total = 532, .offset = 5ull << 30},
    {.name = "IndexedOffsetBeyond4GiB", .mode = 9, .length1 = 524, .length2 = 14, .total = 546, .offset = 5ull << 30},
};

INSTANTIATE_TEST_SUITE_P(Cases, TimHeaderTest, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(TimHeader, RejectsWhenL2CannotBeRead)
{
    const auto header = headerOf({.name = "", .mode = 9, .length1 = 524});
    const auto unreadable = [](std::uint64_t) { return std::optional<std::uint32_t>(); };
    EXPECT_FALSE(TestTimHeader(header.data(), 0, 4096, unreadable, 0, 0));
}

TEST(TimHeader, DirectModesNeverReadL2)
{
    const auto header = headerOf({.name = "", .mode = 2, .length1 = 14, .width = 1, .height = 1});
    bool read = false;
    const auto readL2 = [&](std::uint64_t) {
        read = true;
        return std::optional<std::uint32_t>(0);
    };
    EXPECT_TRUE(TestTimHeader(header.data(), 0, 22, readL2, 0, 0));
    EXPECT_FALSE(read);
}

struct QuickCase {
    std::array<std::uint8_t, 3> bytes;
    std::size_t available;
    ExtractFlags flags;
    bool passes;
};

TEST(TimHeader, QuickTestLooksAtAvailableBytesOnly)
{
    const QuickCase cases[] = {
        {{0x10, 0, 0}, 3, 0, true},
        {{0x11, 0, 0}, 3, kAllHeaderSwitches, false},
        {{0x10, 1, 0}, 3, 0, false},
        {{0x10, 1, 0}, 3, OPTUCV, true},
        {{0x10, 0, 1}, 3, 0, false},
        {{0x10, 0, 1}, 3, OPTUCI, true},
        {{0x10, 0, 1}, 3, OPTUCF, false},
        {{0x10, 0, 1}, 2, 0, true},  // byte 2 lies past the block: judged later
        {{0x10, 1, 1}, 1, 0, true},
        {{0x10, 1, 1}, 2, 0, false},
    };
    for (const QuickCase& c : cases)
        EXPECT_EQ(passesQuickTest(c.bytes.data(), c.available, c.flags), c.passes)
            << int(c.bytes[0]) << ' ' << int(c.bytes[1]) << ' ' << int(c.bytes[2])
            << " available " << c.available << " flags " << int(c.flags);
}

} // namespace
} // namespace rastek

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/candidate_search.hpp"

namespace rastek {
namespace {

using Search = std::size_t (*)(const std::uint8_t*, std::size_t, std::size_t, ExtractFlags,
                               Recognition, bool);

// Bytes drawn mostly from {0x10, 0, 1} and mode bytes with other bits beside the mode's, so
// that candidates and near misses are dense.
std::vector<std::uint8_t> denseBytes(std::size_t count, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes) {
        const auto pick = generator() % 9;
        byte = pick < 3 ? 0x10 : pick < 6 ? 0 : pick == 6 ? 1 : pick == 7 ? std::uint8_t(0xD9) : std::uint8_t(generator());
    }
    return bytes;
}

// Every candidate the search finds from every start, one after the other.
std::vector<std::size_t> allCandidates(Search search, const std::vector<std::uint8_t>& bytes,
                                       std::size_t from, std::size_t size, ExtractFlags flags,
                                       Recognition recognition, bool clutless)
{
    std::vector<std::size_t> found;
    for (std::size_t p = from; (p = search(bytes.data(), p, size, flags, recognition, clutless)) < size; ++p)
        found.push_back(p);
    return found;
}

void expectSameAsSimple(Search search, const char* name)
{
    const ExtractFlags flagSets[] = {0, OPTUCV, OPTUCI, OPTUCV | OPTUCI};
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        // Sparse buffers too: long stretches without candidates exercise the vector loop.
        auto bytes = denseBytes(40 + seed * 7, seed);
        if (seed % 4 == 0)
            for (std::size_t i = 0; i < bytes.size(); ++i)
                if (i % 61 != 0) bytes[i] = 0x20;
        for (const ExtractFlags flags : flagSets)
            for (const Recognition recognition : {Recognition::Regular, Recognition::Lenient})
                for (const bool clutless : {false, true})
                    for (std::size_t size = bytes.size() - 40; size <= bytes.size(); size += 3)
                        for (std::size_t from = 0; from < 37 && from <= size; from += 5)
                            ASSERT_EQ(allCandidates(search, bytes, from, size, flags, recognition, clutless),
                                      allCandidates(findCandidateSimple, bytes, from, size, flags, recognition, clutless))
                                << name << " seed " << seed << " size " << size << " from " << from
                                << " flags " << int(flags) << " lenient " << (recognition == Recognition::Lenient)
                                << " clutless " << clutless;
    }
}

TEST(CandidateSearch, DispatchedSearchMatchesByteLoop)
{
    expectSameAsSimple(findCandidate, "findCandidate");
}

#if defined(__x86_64__)
TEST(CandidateSearch, Sse2SearchMatchesByteLoop)
{
    expectSameAsSimple(findCandidateSse2, "findCandidateSse2");
}
#endif

TEST(CandidateSearch, ByteLoopFindsCandidatesAtTheVeryEnd)
{
    // 0x10 on the last byte, and 0x10 00 on the last two: judged on the bytes that remain.
    constexpr Recognition regular = Recognition::Regular;
    std::vector<std::uint8_t> bytes(70, 0x20);
    bytes[69] = 0x10;
    EXPECT_EQ(findCandidateSimple(bytes.data(), 0, 70, 0, regular, false), 69u);
    EXPECT_EQ(findCandidate(bytes.data(), 0, 70, 0, regular, false), 69u);
    bytes[68] = 0x10;
    bytes[69] = 0;
    EXPECT_EQ(findCandidate(bytes.data(), 0, 70, 0, regular, false), 68u);
    EXPECT_EQ(findCandidate(bytes.data(), 0, 68, 0, regular, false), 68u);  // nothing before the end
}

// The lenient test's candidates: the mode in byte 4's low four bits, whatever the other flag
// bits; the regular search passes them over.
TEST(CandidateSearch, LenientSearchTakesFlagBitsBesideTheMode)
{
    struct Case {
        std::uint8_t flag[4];
        bool lenient;
        bool regular;
    };
    const Case cases[] = {
        {{0x09, 0xF6, 0x28, 0x00}, true, false}, {{0xD9, 0x53, 0x43, 0x00}, true, false},
        {{0x72, 0xF5, 0x6F, 0x00}, true, false}, {{0x03, 0x00, 0x00, 0x00}, true, true},
        {{0x04, 0x00, 0x00, 0x00}, false, false}, {{0xF1, 0x00, 0x00, 0x00}, false, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(200, 0x20);
        const std::uint8_t header[] = {0x10, 0, 0, 0, c.flag[0], c.flag[1], c.flag[2], c.flag[3]};
        std::copy(std::begin(header), std::end(header), bytes.begin() + 90);
        for (const Search search : {findCandidate, findCandidateSimple}) {
            EXPECT_EQ(search(bytes.data(), 0, 200, 0, Recognition::Lenient, false), c.lenient ? 90u : 200u)
                << int(c.flag[0]);
            EXPECT_EQ(search(bytes.data(), 0, 200, 0, Recognition::Regular, false), c.regular ? 90u : 200u)
                << int(c.flag[0]);
        }
    }
}

// Images without a colour table: flag word 0 or 1, in either recognition, only with the switch;
// flag bits beside them make no candidate, also for the lenient search.
TEST(CandidateSearch, ClutlessSearchTakesFlagWordsZeroAndOne)
{
    struct Case {
        std::uint8_t flag[4];
        bool clutless;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, true}, {{0x01, 0x00, 0x00, 0x00}, true},
        {{0x00, 0x00, 0x00, 0x07}, true},  // byte 7 is the full test's (and its switch's)
        {{0x10, 0x00, 0x00, 0x00}, false}, {{0x00, 0x01, 0x00, 0x00}, false},
        {{0x01, 0x00, 0x01, 0x00}, false}, {{0x04, 0x00, 0x00, 0x00}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(200, 0x20);
        const std::uint8_t header[] = {0x10, 0, 0, 0, c.flag[0], c.flag[1], c.flag[2], c.flag[3]};
        std::copy(std::begin(header), std::end(header), bytes.begin() + 90);
        for (const Search search : {findCandidate, findCandidateSimple})
            for (const Recognition recognition : {Recognition::Regular, Recognition::Lenient}) {
                EXPECT_EQ(search(bytes.data(), 0, 200, 0, recognition, true), c.clutless ? 90u : 200u)
                    << int(c.flag[0]) << ' ' << int(c.flag[1]) << ' ' << int(c.flag[2]);
                EXPECT_EQ(search(bytes.data(), 0, 200, 0, recognition, false), 200u) << int(c.flag[0]);
            }
    }
}

} // namespace
} // namespace rastek

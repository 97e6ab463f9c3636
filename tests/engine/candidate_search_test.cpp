#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/candidate_search.hpp"

namespace rastek {
namespace {

using Search = std::size_t (*)(const std::uint8_t*, std::size_t, std::size_t, ExtractFlags);

// Bytes drawn mostly from {0x10, 0, 1}, so that candidates and near misses are dense.
std::vector<std::uint8_t> denseBytes(std::size_t count, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes) {
        const auto pick = generator() % 8;
        byte = pick < 3 ? 0x10 : pick < 6 ? 0 : pick == 6 ? 1 : std::uint8_t(generator());
    }
    return bytes;
}

// Every candidate the search finds from every start, one after the other.
std::vector<std::size_t> allCandidates(Search search, const std::vector<std::uint8_t>& bytes,
                                       std::size_t from, std::size_t size, ExtractFlags flags)
{
    std::vector<std::size_t> found;
    for (std::size_t p = from; (p = search(bytes.data(), p, size, flags)) < size; ++p)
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
            for (std::size_t size = bytes.size() - 40; size <= bytes.size(); size += 3)
                for (std::size_t from = 0; from < 37 && from <= size; from += 5)
                    ASSERT_EQ(allCandidates(search, bytes, from, size, flags),
                              allCandidates(findCandidateSimple, bytes, from, size, flags))
                        << name << " seed " << seed << " size " << size << " from " << from
                        << " flags " << int(flags);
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
    std::vector<std::uint8_t> bytes(70, 0x20);
    bytes[69] = 0x10;
    EXPECT_EQ(findCandidateSimple(bytes.data(), 0, 70, 0), 69u);
    EXPECT_EQ(findCandidate(bytes.data(), 0, 70, 0), 69u);
    bytes[68] = 0x10;
    bytes[69] = 0;
    EXPECT_EQ(findCandidate(bytes.data(), 0, 70, 0), 68u);
    EXPECT_EQ(findCandidate(bytes.data(), 0, 68, 0), 68u);  // nothing before the end
}

} // namespace
} // namespace rastek

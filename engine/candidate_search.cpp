#include "candidate_search.hpp"

#include "tim_header.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#define RASTEK_HAVE_X86_VECTORS 1
#endif

namespace rastek {

std::size_t findCandidateSimple(const std::uint8_t* block, std::size_t from, std::size_t size,
                                ExtractFlags flags)
{
    for (std::size_t p = from; p < size; ++p)
        if (passesQuickTest(block + p, size - p, flags)) return p;
    return size;
}

#ifdef RASTEK_HAVE_X86_VECTORS
namespace {

// Why vectors and not memchr: ordinary game data holds a 0x10 byte every few hundred bytes
// (every few bytes in tables of small numbers), and a memchr call per 0x10 costs more than the
// search itself. Testing the three quick-test bytes for 32 positions at once leaves only real
// candidates, which are rare, to the scalar code. Bytes 1 and 2 are compared with zero unless
// their switch drops the test; a dropped test compares with itself and always matches.
// Each step reads up to position p + 33, so the loop stops 34 bytes before the end and the tail
// goes to the scalar search, which also handles a candidate whose bytes 1 and 2 lie past the end.
__attribute__((target("avx2"))) std::size_t findCandidateAvx2(const std::uint8_t* block,
                                                               std::size_t from, std::size_t size,
                                                               ExtractFlags flags)
{
    const __m256i marker = _mm256_set1_epi8(0x10);
    const __m256i zero = _mm256_setzero_si256();
    const bool testVersion = !(flags & OPTUCV);
    const bool testId = !(flags & OPTUCI);
    std::size_t p = from;
    for (; p + 34 <= size; p += 32) {
        const auto* at = reinterpret_cast<const __m256i*>(block + p);
        __m256i hit = _mm256_cmpeq_epi8(_mm256_loadu_si256(at), marker);
        if (testVersion)
            hit = _mm256_and_si256(
                hit, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                           block + p + 1)),
                                       zero));
        if (testId)
            hit = _mm256_and_si256(
                hit, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                           block + p + 2)),
                                       zero));
        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hit));
        if (mask != 0) return p + std::size_t(__builtin_ctz(mask));
    }
    return findCandidateSimple(block, p, size, flags);
}

} // namespace

std::size_t findCandidateSse2(const std::uint8_t* block, std::size_t from, std::size_t size,
                              ExtractFlags flags)
{
    const __m128i marker = _mm_set1_epi8(0x10);
    const __m128i zero = _mm_setzero_si128();
    const bool testVersion = !(flags & OPTUCV);
    const bool testId = !(flags & OPTUCI);
    std::size_t p = from;
    for (; p + 18 <= size; p += 16) {
        __m128i hit = _mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + p)), marker);
        if (testVersion)
            hit = _mm_and_si128(hit, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                        block + p + 1)),
                                                    zero));
        if (testId)
            hit = _mm_and_si128(hit, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                        block + p + 2)),
                                                    zero));
        const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
        if (mask != 0) return p + std::size_t(__builtin_ctz(mask));
    }
    return findCandidateSimple(block, p, size, flags);
}

namespace {

using SearchFunction = std::size_t (*)(const std::uint8_t*, std::size_t, std::size_t,
                                       ExtractFlags);

SearchFunction chooseSearch()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? findCandidateAvx2 : findCandidateSse2;
}

} // namespace

std::size_t findCandidate(const std::uint8_t* block, std::size_t from, std::size_t size,
                          ExtractFlags flags)
{
    static const SearchFunction search = chooseSearch();
    return search(block, from, size, flags);
}

#else

std::size_t findCandidate(const std::uint8_t* block, std::size_t from, std::size_t size,
                          ExtractFlags flags)
{
    return findCandidateSimple(block, from, size, flags);
}

#endif

} // namespace rastek

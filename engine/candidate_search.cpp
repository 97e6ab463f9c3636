#include "candidate_search.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace rastek {

std::size_t findCandidateSimple(const std::uint8_t* block, std::size_t from, std::size_t size,
                                ExtractFlags flags, Recognition recognition, bool clutless)
{
    for (std::size_t p = from; p < size; ++p)
        if (isCandidate(block + p, size - p, flags, recognition, clutless)) return p;
    return size;
}

#if defined(__x86_64__)
namespace {

// Why vectors and not memchr: ordinary game data holds a 0x10 byte every few hundred bytes
// (every few bytes in tables of small numbers), and a memchr call per 0x10 costs more than the
// search itself. Most 32-byte stretches hold no 0x10 at all, so the loop first looks only for
// the marker, 64 bytes a step; where one is present, bytes 1, 2, 4, 5 and 6 of the 32
// positions are tested at once, which leaves only positions that nearly always begin an image,
// rare in real data, to the scalar header test (bytes 4 to 6 alone cut the candidates of number
// tables about sevenfold). Bytes 1 and 2 are compared with zero unless their switch drops the
// test; the lenient test masks byte 4 down to the mode's four bits and leaves bytes 5 and 6
// alone. Images without a colour table add mode 0 and 1 (byte 4 masked to 0) with bytes 5 and 6
// zero; without them the search is the same code as before. A position's test reads up to 6 bytes past it, so the vector loops stop that far before
// the end and the tail goes to the scalar search, which judges the bytes that remain.
constexpr std::size_t kLastByteRead = 6;

__attribute__((target("avx2"), always_inline)) inline __m256i load32(const std::uint8_t* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

constexpr Recognition recognitionOf(bool lenient)
{
    return lenient ? Recognition::Lenient : Recognition::Regular;
}

// Byte 4 masked down to 2 or 8: the mode's bits, or with the lenient test its low four.
constexpr char modeMask(bool lenient)
{
    return char(lenient ? 0x0E : 0xFE);
}

// Where bytes 5 and 6 of the 32 positions at `at` are both zero.
__attribute__((target("avx2"), always_inline)) inline __m256i flagBytesZero(const std::uint8_t* at)
{
    return _mm256_cmpeq_epi8(_mm256_or_si256(load32(at + 5), load32(at + 6)), _mm256_setzero_si256());
}

// One bit per position of the 32 at `at` that is a candidate, given where its byte 0 is 0x10.
template <bool Lenient, bool Clutless>
__attribute__((target("avx2"), always_inline)) inline std::uint32_t
candidateMask32(const std::uint8_t* at, __m256i markerHit, bool testVersion, bool testId)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i hit = markerHit;
    if (testVersion) hit = _mm256_and_si256(hit, _mm256_cmpeq_epi8(load32(at + 1), zero));
    if (testId) hit = _mm256_and_si256(hit, _mm256_cmpeq_epi8(load32(at + 2), zero));
    const __m256i modeByte = load32(at + 4);
    const __m256i mode = _mm256_and_si256(modeByte, _mm256_set1_epi8(modeMask(Lenient)));
    __m256i kind = _mm256_or_si256(_mm256_cmpeq_epi8(mode, _mm256_set1_epi8(2)),
                                   _mm256_cmpeq_epi8(mode, _mm256_set1_epi8(8)));
    if constexpr (Lenient) {
        if constexpr (Clutless) {
            const __m256i clutlessMode =
                _mm256_cmpeq_epi8(_mm256_and_si256(modeByte, _mm256_set1_epi8(char(0xFE))), zero);
            kind = _mm256_or_si256(kind, _mm256_and_si256(clutlessMode, flagBytesZero(at)));
        }
    } else {
        if constexpr (Clutless) kind = _mm256_or_si256(kind, _mm256_cmpeq_epi8(mode, zero));
        kind = _mm256_and_si256(kind, flagBytesZero(at));
    }
    hit = _mm256_and_si256(hit, kind);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hit));
}

template <bool Lenient, bool Clutless>
__attribute__((target("avx2"))) std::size_t findCandidateAvx2(const std::uint8_t* block,
                                                               std::size_t from, std::size_t size,
                                                               ExtractFlags flags)
{
    const __m256i marker = _mm256_set1_epi8(0x10);
    const bool testVersion = !(flags & OPTUCV);
    const bool testId = !(flags & OPTUCI);
    std::size_t p = from;
    for (; p + 64 + kLastByteRead <= size; p += 64) {
        const __m256i low = _mm256_cmpeq_epi8(load32(block + p), marker);
        const __m256i high = _mm256_cmpeq_epi8(load32(block + p + 32), marker);
        const __m256i any = _mm256_or_si256(low, high);
        if (_mm256_testz_si256(any, any)) continue;
        if (const auto mask = candidateMask32<Lenient, Clutless>(block + p, low, testVersion, testId))
            return p + std::size_t(__builtin_ctz(mask));
        if (const auto mask = candidateMask32<Lenient, Clutless>(block + p + 32, high, testVersion, testId))
            return p + 32 + std::size_t(__builtin_ctz(mask));
    }
    for (; p + 32 + kLastByteRead <= size; p += 32) {
        const __m256i hit = _mm256_cmpeq_epi8(load32(block + p), marker);
        if (const auto mask = candidateMask32<Lenient, Clutless>(block + p, hit, testVersion, testId))
            return p + std::size_t(__builtin_ctz(mask));
    }
    return findCandidateSimple(block, p, size, flags, recognitionOf(Lenient), Clutless);
}

template <bool Lenient, bool Clutless>
std::size_t findCandidateSse2Of(const std::uint8_t* block, std::size_t from, std::size_t size,
                                ExtractFlags flags)
{
    const auto load = [&](std::size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + at));
    };
    const __m128i marker = _mm_set1_epi8(0x10);
    const __m128i zero = _mm_setzero_si128();
    const __m128i mask = _mm_set1_epi8(modeMask(Lenient));
    const __m128i mode2 = _mm_set1_epi8(2);
    const __m128i mode8 = _mm_set1_epi8(8);
    const bool testVersion = !(flags & OPTUCV);
    const bool testId = !(flags & OPTUCI);
    std::size_t p = from;
    for (; p + 16 + kLastByteRead <= size; p += 16) {
        __m128i hit = _mm_cmpeq_epi8(load(p), marker);
        if (testVersion) hit = _mm_and_si128(hit, _mm_cmpeq_epi8(load(p + 1), zero));
        if (testId) hit = _mm_and_si128(hit, _mm_cmpeq_epi8(load(p + 2), zero));
        const __m128i modeByte = load(p + 4);
        const __m128i mode = _mm_and_si128(modeByte, mask);
        __m128i kind = _mm_or_si128(_mm_cmpeq_epi8(mode, mode2), _mm_cmpeq_epi8(mode, mode8));
        const __m128i flagBytesZero = _mm_cmpeq_epi8(_mm_or_si128(load(p + 5), load(p + 6)), zero);
        if constexpr (Lenient) {
            if constexpr (Clutless) {
                const __m128i clutlessMode =
                    _mm_cmpeq_epi8(_mm_and_si128(modeByte, _mm_set1_epi8(char(0xFE))), zero);
                kind = _mm_or_si128(kind, _mm_and_si128(clutlessMode, flagBytesZero));
            }
        } else {
            if constexpr (Clutless) kind = _mm_or_si128(kind, _mm_cmpeq_epi8(mode, zero));
            kind = _mm_and_si128(kind, flagBytesZero);
        }
        hit = _mm_and_si128(hit, kind);
        const auto found = static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
        if (found != 0) return p + std::size_t(__builtin_ctz(found));
    }
    return findCandidateSimple(block, p, size, flags, recognitionOf(Lenient), Clutless);
}

} // namespace

namespace {

// The search of one kind: AVX2, or SSE2 on processors without it.
template <bool Lenient, bool Clutless>
CandidateSearch searchOf(bool avx2)
{
    return avx2 ? findCandidateAvx2<Lenient, Clutless> : findCandidateSse2Of<Lenient, Clutless>;
}

CandidateSearch searchFor(bool avx2, Recognition recognition, bool clutless)
{
    if (recognition == Recognition::Lenient)
        return clutless ? searchOf<true, true>(avx2) : searchOf<true, false>(avx2);
    return clutless ? searchOf<false, true>(avx2) : searchOf<false, false>(avx2);
}

} // namespace

std::size_t findCandidateSse2(const std::uint8_t* block, std::size_t from, std::size_t size,
                              ExtractFlags flags, Recognition recognition, bool clutless)
{
    return searchFor(false, recognition, clutless)(block, from, size, flags);
}

CandidateSearch candidateSearchFor(Recognition recognition, bool clutless)
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return searchFor(avx2, recognition, clutless);
}

#else

namespace {

template <bool Lenient, bool Clutless>
std::size_t findCandidateScalar(const std::uint8_t* block, std::size_t from, std::size_t size,
                                ExtractFlags flags)
{
    return findCandidateSimple(block, from, size, flags,
                               Lenient ? Recognition::Lenient : Recognition::Regular, Clutless);
}

} // namespace

CandidateSearch candidateSearchFor(Recognition recognition, bool clutless)
{
    if (recognition == Recognition::Lenient)
        return clutless ? findCandidateScalar<true, true> : findCandidateScalar<true, false>;
    return clutless ? findCandidateScalar<false, true> : findCandidateScalar<false, false>;
}

#endif

std::size_t findCandidate(const std::uint8_t* block, std::size_t from, std::size_t size,
                          ExtractFlags flags, Recognition recognition, bool clutless)
{
    return candidateSearchFor(recognition, clutless)(block, from, size, flags);
}

} // namespace rastek

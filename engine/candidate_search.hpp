#pragma once

#include <cstddef>
#include <cstdint>

#include "clutless_header.hpp"
#include "extract_flags.hpp"
#include "lenient_header.hpp"
#include "tim_header.hpp"

namespace rastek {

// A position worth the full header test: it passes the quick test, and where bytes 4 to 6 lie
// in the block they hold what every image holds there whatever the switches (mode 2, 3, 8 or 9,
// then two zero bytes). The lenient test looks only at the mode's four bits of byte 4. With
// `clutless`, mode 0 or 1 and two zero bytes make a candidate too. Positions that fail the
// second half would fail the full test anyway.
inline bool isCandidate(const std::uint8_t* p, std::size_t available, ExtractFlags flags,
                        Recognition recognition, bool clutless)
{
    if (!passesQuickTest(p, available, flags)) return false;
    if (available < 7) return true;
    if (clutless && mayBeClutless(p)) return true;
    if (recognition == Recognition::Lenient) return loaderMode(p[4]) != 0;
    const int mode = p[4] & 0xFE;  // 2 or 3, 8 or 9
    return (mode == 2 || mode == 8) && p[5] == 0 && p[6] == 0;
}

// The first candidate position in [from, size) of `block`, or `size` when there is none.
std::size_t findCandidate(const std::uint8_t* block, std::size_t from, std::size_t size,
                          ExtractFlags flags, Recognition recognition, bool clutless);

// The same search for one recognition, with or without images without a colour table, chosen
// once: the scanner's loop calls it directly.
using CandidateSearch = std::size_t (*)(const std::uint8_t* block, std::size_t from,
                                        std::size_t size, ExtractFlags flags);
CandidateSearch candidateSearchFor(Recognition recognition, bool clutless = false);

// The same search, one byte at a time; the reference for tests.
std::size_t findCandidateSimple(const std::uint8_t* block, std::size_t from, std::size_t size,
                                ExtractFlags flags, Recognition recognition, bool clutless);

#if defined(__x86_64__)
// The 16-byte path taken on processors without AVX2; named so that tests run it everywhere.
std::size_t findCandidateSse2(const std::uint8_t* block, std::size_t from, std::size_t size,
                              ExtractFlags flags, Recognition recognition, bool clutless);
#endif

} // namespace rastek

#pragma once

#include <cstddef>
#include <cstdint>

#include "extract_flags.hpp"

namespace rastek {

// The first position in [from, size) of `block` whose bytes pass the TIM quick test, or `size`
// when there is none. Positions near the end are judged on the bytes that remain.
std::size_t findCandidate(const std::uint8_t* block, std::size_t from, std::size_t size,
                          ExtractFlags flags);

// The same search, one byte at a time; the reference for tests.
std::size_t findCandidateSimple(const std::uint8_t* block, std::size_t from, std::size_t size,
                                ExtractFlags flags);

#if defined(__x86_64__)
// The 16-byte path taken on processors without AVX2; named so that tests run it everywhere.
std::size_t findCandidateSse2(const std::uint8_t* block, std::size_t from, std::size_t size,
                              ExtractFlags flags);
#endif

} // namespace rastek

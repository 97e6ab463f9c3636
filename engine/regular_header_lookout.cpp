/*
 * Scans a file for the next position whose header could pass the regular test, remembering the
 * stretch already found clear, so that a later question resumes where the last scan stopped.
 */
#include "regular_header_lookout.hpp"

#include <algorithm>

#include "candidate_search.hpp"
#include "tim_header.hpp"

namespace rastek {

void RegularHeaderLookout::forget()
{
    clearFrom_ = clearUntil_ = 0;
    found_ = false;
}

bool RegularHeaderLookout::findsIn(DataSource& data, std::uint64_t from, std::uint64_t to,
                                   ExtractFlags flags, std::uint64_t skipBytes)
{
    // `from` equal to clearUntil_ keeps the state: a position found at 500 still answers for 500,
    // but 501 starts afresh.
    if (from < clearFrom_ || from > clearUntil_) {
        clearFrom_ = clearUntil_ = from;
        found_ = false;
    }
    // `to` is exclusive: a position found at 500 answers false for `to` 500 and true for 501.
    if (found_) return clearUntil_ < to;
    return lookAhead(data, to, flags, skipBytes);
}

bool RegularHeaderLookout::lookAhead(DataSource& data, std::uint64_t to, ExtractFlags flags,
                                     std::uint64_t skipBytes)
{
    constexpr std::size_t kTail = kTimHeaderSize - 1;  // the header bytes after the last position
    const CandidateSearch findCandidate = candidateSearchFor(Recognition::Regular);
    while (clearUntil_ < to) {
        const std::uint64_t start = clearUntil_;
        // Successive reads overlap by kTail bytes, so a header across their border is tested
        // whole. The buffer must exceed kTail, or the loop would not advance.
        const auto positions = std::size_t(std::min<std::uint64_t>(to - start, buffer_.size() - kTail));
        const ssize_t got = data.read(buffer_.data(), positions + kTail, start);
        // A failed read counts as no bytes, which leaves the rest up to `to` marked clear.
        const std::size_t count = got > 0 ? std::size_t(got) : 0;
        const std::uint8_t* bytes = buffer_.data();
        for (std::size_t p = findCandidate(bytes, 0, count, flags);
             p < positions && p + kTimHeaderSize <= count; p = findCandidate(bytes, p + 1, count, flags)) {
            const auto reach = regularTestReach(bytes + p, start + p, data.sizeLimit(), flags, skipBytes);
            if (reach && data.holds(*reach)) {
                clearUntil_ = start + p;
                found_ = true;
                return true;
            }
        }
        // Where the data ends short of a header, no later position holds one either.
        clearUntil_ = count < positions + kTail ? to : start + positions;
    }
    return false;
}

} // namespace rastek

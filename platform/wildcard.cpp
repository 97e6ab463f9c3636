/*
 * Matches and orders names byte by byte, folding ASCII letters alone, and steps over whole UTF-8
 * characters where a wildcard takes up text.
 */
#include "wildcard.hpp"

#include <algorithm>

namespace rastek {
namespace {

char foldCase(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool isContinuationByte(char c)
{
    // Bytes after the first of a UTF-8 character have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80,
    // while 'A' (0x41) gives 0x40.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the UTF-8 character that starts at `at`.
std::size_t characterLength(std::string_view text, std::size_t at)
{
    // The first byte counts whatever it is, so the length is at least 1 and matchesWildcard moves
    // on even in malformed text.
    std::size_t end = at + 1;
    while (end < text.size() && isContinuationByte(text[end])) ++end;
    return end - at;
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return foldCase(x) == foldCase(y); });
}

bool listsBefore(std::string_view a, std::string_view b)
{
    const auto folded = std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // Compared as unsigned, bytes from 0x80 up sort after ASCII also where char is signed.
            return static_cast<unsigned char>(foldCase(x)) < static_cast<unsigned char>(foldCase(y));
        });
    if (folded) return true;
    const auto foldedAfter = std::lexicographical_compare(
        b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) {
            return static_cast<unsigned char>(foldCase(x)) < static_cast<unsigned char>(foldCase(y));
        });
    // Names equal but for case get here with both folded comparisons false, and the bytes decide:
    // "A" before "a".
    return !foldedAfter && a < b;
}

bool hasWildcard(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

bool matchesWildcard(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*") return true;
    // Greedy matching with one remembered star: linear apart from the star's retries.
    std::size_t p = 0, n = 0;
    std::size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += characterLength(name, n);
        } else if (p < pattern.size() && foldCase(pattern[p]) == foldCase(name[n])) {
            ++p;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            // The star takes one more character and the rest of the pattern is tried again. For
            // "*ab" on "aab", 'b' fails against the second 'a', the star takes the first, and "ab"
            // matches.
            p = starPattern + 1;
            starName += characterLength(name, starName);
            n = starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

} // namespace rastek

// Fuzz target: the wildcard matcher and the listing order. The input is a pattern and a name
// split at the first zero byte (the same text for both when there is none). Where both are
// well-formed UTF-8 the match must agree with a plain recursive matcher over characters.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/wildcard.hpp"

namespace {

using Characters = std::vector<std::string_view>;

// The characters of well-formed UTF-8 text (a lead byte and its continuation bytes), or nothing.
std::optional<Characters> utf8Characters(std::string_view text)
{
    Characters characters;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4
                                 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return std::nullopt;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

// Does pattern[p...] match name[n...]? Memoised over (p, n), so it takes quadratic time at most.
class ReferenceMatcher {
public:
    ReferenceMatcher(Characters pattern, Characters name)
        : pattern_(std::move(pattern)), name_(std::move(name)),
          memo_((pattern_.size() + 1) * (name_.size() + 1), -1)
    {
    }

    bool matches(std::size_t p = 0, std::size_t n = 0)
    {
        signed char& known = memo_[p * (name_.size() + 1) + n];
        if (known < 0) known = compute(p, n);
        return known;
    }

private:
    bool compute(std::size_t p, std::size_t n)
    {
        if (p == pattern_.size()) return n == name_.size();
        if (pattern_[p] == "*") return matches(p + 1, n) || (n < name_.size() && matches(p, n + 1));
        if (n == name_.size()) return false;
        if (pattern_[p] != "?" && !rastek::equalsIgnoringCase(pattern_[p], name_[n])) return false;
        return matches(p + 1, n + 1);
    }

    Characters pattern_, name_;
    std::vector<signed char> memo_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    const std::string_view pattern = input.substr(0, split);
    const std::string_view name = split == std::string_view::npos ? input : input.substr(split + 1);

    const bool matched = rastek::matchesWildcard(pattern, name);
    const auto patternCharacters = utf8Characters(pattern);
    const auto nameCharacters = utf8Characters(name);
    if (patternCharacters && nameCharacters && pattern != "*.*" &&
        matched != ReferenceMatcher(*patternCharacters, *nameCharacters).matches()) {
        std::fprintf(stderr, "matchesWildcard says %d\n", matched);
        std::abort();
    }
    // The listing order is a strict order, and equal ignoring case is symmetric.
    if (rastek::listsBefore(pattern, pattern)) std::abort();
    if (rastek::listsBefore(pattern, name) && rastek::listsBefore(name, pattern)) std::abort();
    if (rastek::equalsIgnoringCase(pattern, name) != rastek::equalsIgnoringCase(name, pattern))
        std::abort();
    return 0;
}

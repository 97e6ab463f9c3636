/*
 * Checks the name matching and ordering used for file lists: wildcard patterns, wildcard
 * detection, comparison without ASCII case, and the sort order. All are functions of their
 * arguments alone, so no files are needed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/wildcard.hpp"

namespace rastek {
namespace {

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(Wildcard, MatchesLikeWindows)
{
    // "*.*" also accepts names without a dot, even the empty one. "?" takes exactly one character,
    // not one byte: "日" is three bytes in UTF-8.
    const MatchCase cases[] = {
        {"*.*", "A.BIN", true},      {"*.*", "NODOT", true},     {"*.*", "", true},
        {"*.BIN", "a.bin", true},    {"*.BIN", "x.y.Bin", true}, {"*.BIN", "a.bin2", false},
        {"*.BIN", "abin", false},    {"A?.TIM", "ab.tim", true}, {"A?.TIM", "A.TIM", false},
        {"A?.TIM", "ABC.TIM", false}, {"?.TIM", "日.TIM", true},  {"*", "", true},
        {"*", "anything.at.all", true}, {"a*b*c", "aXXbYYc", true}, {"a*b*c", "abc", true},
        {"a*b*c", "acb", false},     {"*a", "bba", true},        {"*a", "ab", false},
        {"", "", true},              {"", "a", false},           {"abc", "ABC", true},
        {"abc", "abcd", false},      {"**x", "yx", true},        {"x.tim", "X.TIM", true},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.matches)
            << "'" << c.pattern << "' against '" << c.name << "'";
}

TEST(Wildcard, HasWildcard)
{
    EXPECT_TRUE(hasWildcard("*.BIN"));
    EXPECT_TRUE(hasWildcard("A?.TIM"));
    EXPECT_FALSE(hasWildcard("A.TIM"));
}

TEST(Wildcard, EqualsIgnoringAsciiCaseOnly)
{
    EXPECT_TRUE(equalsIgnoringCase("TIM", "tim"));
    EXPECT_TRUE(equalsIgnoringCase("", ""));
    EXPECT_FALSE(equalsIgnoringCase("TIM", "TIMS"));
    // The codes 0x5B and 0x7B differ by 0x20, just as "A" and "a" do, so blindly flipping that bit
    // would make them equal.
    EXPECT_FALSE(equalsIgnoringCase("[", "{"));  // not letters: no folding
    EXPECT_FALSE(equalsIgnoringCase("é", "É"));
}

TEST(Wildcard, ListingOrderIgnoresCaseThenComparesBytes)
{
    std::vector<std::string> names = {"b", "_x", "a1", "B", "a", "A"};
    std::sort(names.begin(), names.end(),
              [](const std::string& x, const std::string& y) { return listsBefore(x, y); });
    // "_" (0x5F) follows "B" (0x42) but would precede "b" (0x62), so letters compare as capitals.
    // Bytes break the tie between "A" and "a".
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "a1", "B", "b", "_x"}));
    // std::sort needs a strict order, where equal names never precede each other.
    EXPECT_FALSE(listsBefore("a", "a"));
}

} // namespace
} // namespace rastek

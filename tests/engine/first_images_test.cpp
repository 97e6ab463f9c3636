// The first images of a run by digest, as `--unique` keeps them: every image found again with
// its path, offset and name however the tables grew; texts of any length kept whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/first_images.hpp"

namespace rastek {
namespace {

// A digest of 32 bytes whose first 16 hold `number` (at byte `at`) and `tail` after them.
std::string digestOf(std::uint64_t number, std::size_t at = 0, char tail = 0)
{
    std::string digest(32, tail);
    std::fill(digest.begin(), digest.begin() + 16, '\0');
    std::memcpy(digest.data() + at, &number, sizeof number);
    return digest;
}

TEST(FirstImages, TheFirstImageOfADigestIsKeptAndFound)
{
    FirstImages firsts;
    EXPECT_FALSE(firsts.find(digestOf(1)));
    EXPECT_FALSE(firsts.findOrAdd(digestOf(1), {"a.bin", 20, "X0000001.TIM"}));
    EXPECT_FALSE(firsts.findOrAdd(digestOf(0), {"a.bin", 0, {}}));  // a digest of zeros too

    const auto copy = firsts.findOrAdd(digestOf(1), {"b.bin", 7, "X0000002.TIM"});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->path, "a.bin");
    EXPECT_EQ(copy->offset, 20u);
    EXPECT_EQ(copy->name, "X0000001.TIM");
    const auto zeros = firsts.find(digestOf(0));
    ASSERT_TRUE(zeros);
    EXPECT_EQ(zeros->name, "");
    // Only the first 16 bytes of a digest count.
    EXPECT_TRUE(firsts.find(digestOf(1, 0, 'z')));
    EXPECT_EQ(firsts.size(), 2u);
}

// Digests that differ in any part of their first 16 bytes, over many growths of the tables;
// the images of one file share its path.
TEST(FirstImages, ManyImagesAreAllFoundAgain)
{
    constexpr std::uint64_t kCount = 200'000;
    for (const std::size_t at : {0u, 3u, 8u}) {
        SCOPED_TRACE(at);
        FirstImages firsts;
        for (std::uint64_t i = 0; i < kCount; ++i) {
            const std::string path = "file" + std::to_string(i / 1000) + ".bin";
            ASSERT_FALSE(firsts.findOrAdd(digestOf(i, at), {path, i * 28, "N" + std::to_string(i)}));
        }
        EXPECT_EQ(firsts.size(), kCount);
        for (std::uint64_t i = 0; i < kCount; i += 7) {
            const auto first = firsts.findOrAdd(digestOf(i, at), {"other", 1, "other"});
            ASSERT_TRUE(first) << i;
            EXPECT_EQ(first->path, "file" + std::to_string(i / 1000) + ".bin");
            EXPECT_EQ(first->offset, i * 28);
            EXPECT_EQ(first->name, "N" + std::to_string(i));
        }
        EXPECT_EQ(firsts.size(), kCount);
        EXPECT_FALSE(firsts.find(digestOf(kCount, at)));
    }
}

TEST(TextStore, TextsOfAnyLengthComeBackWhole)
{
    TextStore texts;
    std::vector<std::pair<TextStore::Ref, std::string>> kept;
    for (const std::size_t length : {0u, 1u, 100u, 65'535u, 65'536u, 200'000u, 12u, 70'000u, 5u}) {
        std::string text(length, 'a');
        for (std::size_t i = 0; i < length; ++i) text[i] = char('a' + i % 26);
        kept.emplace_back(texts.add(text), text);
    }
    for (int i = 0; i < 20'000; ++i) kept.emplace_back(texts.add("SAVE" + std::to_string(i)), "SAVE" + std::to_string(i));
    for (const auto& [ref, text] : kept) {
        EXPECT_NE(ref, TextStore::kNone);
        ASSERT_EQ(texts.at(ref), text);
    }
}

} // namespace
} // namespace rastek

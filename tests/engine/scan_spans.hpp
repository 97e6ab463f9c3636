#pragma once

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "tests/support/reference_search.hpp"

namespace rastek::test {

// Quiet filler before the image of a file made by inFiller.
inline constexpr std::size_t kLead = 37;

// `image` at kLead in quiet filler, followed by `trail` more bytes of it.
inline Bytes inFiller(const Bytes& image, std::size_t trail = 41)
{
    Bytes file = timgen::quietFiller(kLead, 7);
    file.insert(file.end(), image.begin(), image.end());
    const Bytes after = timgen::quietFiller(trail, 8);
    file.insert(file.end(), after.begin(), after.end());
    return file;
}

// One image of `length` bytes at kLead.
inline ImageSpans at37(std::uint64_t length)
{
    return {{kLead, length}};
}

// `file` written as "input.bin" in the current directory and searched by `call` (its input
// pattern is that file's): the offset and length of each image found, whose bytes must be the
// file's. `tally`, when given, gets what the search counted.
inline ImageSpans scanForSpans(const Bytes& file, EngineCall call, SearchTally* tally = nullptr)
{
    writeFile("input.bin", file);
    RecordingHost host;
    RecordingSink sink;
    std::int32_t total = 0;
    call.inputPattern = "input.bin";
    EXPECT_EQ(runEngine(host, call, total, &sink, posixFileLayer(), tally), RunResult::Done);
    ImageSpans found;
    for (const Found& image : sink.images) {
        EXPECT_EQ(image.bytes, slice(file, image.offset, image.length)) << "at " << image.offset;
        found.emplace_back(image.offset, image.length);
    }
    return found;
}

} // namespace rastek::test

#pragma once

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "tests/support/reference_search.hpp"

namespace rastek::test {

// `file` written as "input.bin" in the current directory and searched by `call` (its input
// pattern is that file's): the offset and length of each image found, whose bytes must be the
// file's.
inline ImageSpans scanForSpans(const Bytes& file, EngineCall call)
{
    writeFile("input.bin", file);
    RecordingHost host;
    RecordingSink sink;
    std::int32_t total = 0;
    call.inputPattern = "input.bin";
    EXPECT_EQ(runEngine(host, call, total, &sink), RunResult::Done);
    ImageSpans found;
    for (const Found& image : sink.images) {
        EXPECT_EQ(image.bytes, slice(file, image.offset, image.length)) << "at " << image.offset;
        found.emplace_back(image.offset, image.length);
    }
    return found;
}

} // namespace rastek::test

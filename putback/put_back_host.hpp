#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rastek::putback {

// A source that a put-back is about to write, and what names it.
struct SourceToWrite {
    std::string path;                  // its links resolved
    std::vector<std::string> records;  // the records whose lines name it
    bool namedByInput = false;         // one of the request's files is the source itself
};

// What a put-back or an undo asks of the program that runs it: progress, letting pending events
// through, and Cancel. It runs on the caller's thread and calls these between images, between
// pieces of a large image (at most a few MiB apart) and between sectors only. Cancel is heeded
// until the source's first byte is written; from there on the writing goes to its end, which is
// short.
class PutBackHost {
public:
    enum class Phase { Checking, Writing };

    virtual ~PutBackHost() = default;
    // `done` of `total` bytes: of the images read and checked, then of the sectors written.
    virtual void showProgress(Phase /*phase*/, std::uint64_t /*done*/, std::uint64_t /*total*/) {}
    virtual void processEvents() {}
    virtual bool cancelRequested() { return false; }
    // Every check passed: these sources are written next (or settled, where an earlier put-back
    // was cut short), before anything else is.
    virtual void willWrite(const std::vector<SourceToWrite>& /*sources*/) {}
};

} // namespace rastek::putback

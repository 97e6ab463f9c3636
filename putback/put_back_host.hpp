#pragma once

#include <cstdint>

namespace rastek::putback {

// What a put-back or an undo asks of the program that runs it: progress, letting pending events
// through, and Cancel. It runs on the caller's thread and calls these between images and
// between sectors only. Cancel is heeded until the source's first byte is written; from there on
// the writing goes to its end, which is short.
class PutBackHost {
public:
    enum class Phase { Checking, Writing };

    virtual ~PutBackHost() = default;
    // `done` of `total` bytes: of the images read and checked, then of the sectors written.
    virtual void showProgress(Phase /*phase*/, std::uint64_t /*done*/, std::uint64_t /*total*/) {}
    virtual void processEvents() {}
    virtual bool cancelRequested() { return false; }
};

} // namespace rastek::putback

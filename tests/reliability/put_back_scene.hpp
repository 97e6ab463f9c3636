#pragma once

// A put-back to break: a raw disc image and a plain file, their images taken out with the record
// by the real program and every one edited; what the sources hold before and after a put-back
// that runs through; and the undo files beside them.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/timgen/tim_builder.hpp"

namespace rastek::test {

class PutBackScene {
public:
    // What both sources hold, and their undo files (empty: none).
    struct State {
        timgen::Bytes disc, game, discUndo, gameUndo;
        bool sourcesEqual(const State& other) const { return disc == other.disc && game == other.game; }
    };

    // Builds the scene in `root` (an empty directory), with `gameImages` images of 4 KiB in the
    // plain file, one every 6,000 bytes.
    PutBackScene(std::filesystem::path root, int gameImages);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path output() const { return root_ / "out"; }
    std::string discPath() const { return (root_ / "disc.bin").string(); }
    std::string gamePath() const { return (root_ / "game.bin").string(); }

    State now() const;
    void restore(const State& state) const;
    const State& original() const { return original_; }
    // The sources after a put-back of every image that ran through.
    const State& expected() const { return expected_; }

private:
    std::filesystem::path root_;
    State original_;
    State expected_;
};

} // namespace rastek::test

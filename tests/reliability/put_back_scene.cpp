/*
 * Builds two source files, extracts their images with the real program, edits those images, and
 * runs one put-back in-process to learn what the sources should become. Snapshots taken before and
 * after that run are held whole in memory, and restoring one rewrites the sources and their undo
 * files, so a test can start over any number of times.
 */
#include "put_back_scene.hpp"

#include <stdexcept>

#include "putback/put_back.hpp"
#include "test_support.hpp"
#include "tests/cli/process_runner.hpp"
#include "tests/support/pictures.hpp"
#include "tests/support/test_disc.hpp"

namespace fs = std::filesystem;

namespace rastek::test {
namespace {

Bytes readIfThere(const fs::path& path)
{
    return fs::exists(path) ? readFile(path) : Bytes();
}

// Counterpart of readIfThere: empty bytes stand for no file, so a stale undo file is deleted
// rather than left empty. Removing a path that does not exist is no error.
void writeOrRemove(const fs::path& path, const Bytes& bytes)
{
    if (bytes.empty()) fs::remove(path);
    else writeFile(path, bytes);
}

// Every 97th byte of each image's pixels changed: every sector of every image is rewritten.
void editEveryImage(const fs::path& out)
{
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() != ".TIM") continue;
        Bytes bytes = readFile(entry.path());
        editPixels(bytes, 97, 0xA5);
        writeFile(entry.path(), bytes);
    }
}

} // namespace

PutBackScene::PutBackScene(fs::path root, int gameImages) : root_(std::move(root))
{
    fs::create_directories(root_);
    const TestDisc disc;
    writeFile(discPath(), disc.raw(SectorLayout::Raw2352).raw);
    // With 400 images this is 2,401,000 bytes; the last image starts at 2,395,000, leaving it a
    // full 6,000 bytes.
    Bytes game = timgen::quietFiller(std::size_t(gameImages) * 6'000 + 1000, 9);
    for (int i = 0; i < gameImages; ++i)
        timgen::place(game, 1000 + std::size_t(i) * 6'000,
                      timgen::makeTim({.mode = 9, .width = 64, .height = 64, .tables = 1, .seed = 90 + std::uint32_t(i)}));
    writeFile(gamePath(), game);
    fs::create_directory(output());
    const auto extracted = runProcess(RASTEK_BINARY, {"-q", "--record", "-o", "out", "disc.bin", "game.bin"},
                                      root_.string());
    if (extracted.exitCode != 0) throw std::runtime_error("extraction failed: " + extracted.err);
    editEveryImage(output());
    // Must come before the put-back below, which writes into the sources.
    original_ = now();

    putback::PutBackHost host;
    const auto result = putback::putBack({{output().string()}, false, false, false}, host);
    if (result.status != putback::PutBackStatus::Done) throw std::runtime_error("the put-back failed");
    expected_ = now();
    // Only the sources and undo files go back; the edited images stay in the output, ready for a
    // test's own put-back.
    restore(original_);
}

PutBackScene::State PutBackScene::now() const
{
    return {readFile(discPath()), readFile(gamePath()), readIfThere(discPath() + ".rastek-undo"),
            readIfThere(gamePath() + ".rastek-undo")};
}

void PutBackScene::restore(const State& state) const
{
    writeFile(discPath(), state.disc);
    writeFile(gamePath(), state.game);
    writeOrRemove(discPath() + ".rastek-undo", state.discUndo);
    writeOrRemove(gamePath() + ".rastek-undo", state.gameUndo);
}

} // namespace rastek::test

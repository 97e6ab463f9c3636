#pragma once

// The put-back's tests with the real program: a small plain file of three images, taken out with
// the record, edited through their TIM and PNG files, put back.

#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <unistd.h>

#include "decode/tim_decoder.hpp"
#include "decode/tim_png.hpp"
#include "tests/cli/cli_fixture.hpp"
#include "tests/support/pictures.hpp"

namespace rastek::test {

using Json = nlohmann::json;

inline const Bytes kFirst = timgen::makeTim({2, 40, 30, 1, true, 31});
inline const Bytes kSecond = timgen::makeTim({9, 64, 40, 1, true, 32});
inline const Bytes kThird = timgen::makeTim({8, 32, 16, 2, true, 33});

// Three images between filler: a plain file of 20 KiB.
inline Bytes gameFile()
{
    Bytes file = timgen::quietFiller(20 * 1024, 30);
    timgen::place(file, 100, kFirst);
    timgen::place(file, 4000, kSecond);
    timgen::place(file, 12000, kThird);
    return file;
}

inline bool isThere(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

class PutBackTest : public CliTest {
protected:
    // Takes the images of `source` out into `out` with the record switched on, each with its PNG.
    void extract(const std::string& source, const std::string& out = "out")
    {
        fs::create_directories(dir_ / out);
        const auto result = rastek({"-q", "--record", "--png", "-o", out, source});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }

    std::vector<Json> record(const std::string& out = "out")
    {
        std::vector<Json> lines;
        std::ifstream file(dir_ / out / "rastek-record.jsonl");
        for (std::string line; std::getline(file, line);) lines.push_back(Json::parse(line));
        return lines;
    }

    // The TIM file of the image whose first byte lies at `offset` of its source.
    fs::path timAt(std::uint64_t offset, const std::string& out = "out")
    {
        for (const Json& line : record(out))
            if (line["offset"] == offset) return fs::path(out) / line["file"].get<std::string>();
        ADD_FAILURE() << "no image at offset " << offset;
        return {};
    }

    ProcessResult putBack(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "--put-back");
        return rastek(arguments);
    }

    // XORs every `step`-th byte of the image's pixels in its TIM file with 0x5A; returns where in
    // the image the changed bytes lie.
    std::vector<std::size_t> editPixels(const fs::path& tim, std::size_t step)
    {
        Bytes bytes = readFile(tim);
        const std::vector<std::size_t> changed = test::editPixels(bytes, step, 0x5A);
        writeFile(tim, bytes);
        return changed;
    }

    // The same edit made through the image's PNG file instead: the edited pixels written as the
    // PNG, the TIM file left as it was.
    std::vector<std::size_t> editThroughPng(const fs::path& tim, std::size_t step)
    {
        Bytes bytes = readFile(tim);
        const std::vector<std::size_t> changed = test::editPixels(bytes, step, 0x5A);
        writePngOf(bytes, pngOf(tim));
        return changed;
    }

    fs::path pngOf(const fs::path& tim) { return fs::path(tim).replace_extension(".PNG"); }

    // Writes the picture of a TIM image (its first colour table) as the PNG file `png`.
    void writePngOf(const Bytes& tim, const fs::path& png)
    {
        fs::remove(dir_ / png);
        const auto layout = decode::describeTim(tim).layout;
        ASSERT_TRUE(layout);
        ASSERT_EQ(decode::writeTimPng(tim, *layout, 0, (dir_ / png).string()).status, decode::PngStatus::Written);
    }

    // Writes a PNG file of `width` x `height` pixels, all of one colour.
    void writeFlatPng(const fs::path& png, std::uint32_t width, std::uint32_t height, decode::Rgba colour)
    {
        fs::remove(dir_ / png);
        const auto row = [&](std::uint32_t, std::uint8_t* pixels) {
            for (std::uint32_t x = 0; x < width; ++x) std::copy(colour.begin(), colour.end(), pixels + 4 * x);
            return true;
        };
        ASSERT_EQ(decode::writePng((dir_ / png).string(), width, height, {}, row).status, decode::PngStatus::Written);
    }

    bool hasUndoFile(const std::string& source) { return isThere(dir_ / (source + ".rastek-undo")); }

    // game.bin's images taken out, the one at 100 edited, and game.bin locked as another run
    // would lock it: the descriptor that holds the lock, or -1.
    int editedAndLocked()
    {
        writeFile("game.bin", gameFile());
        extract("game.bin");
        editPixels(timAt(100), 10);
        const int fd = ::open((dir_ / "game.bin").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
};

} // namespace rastek::test

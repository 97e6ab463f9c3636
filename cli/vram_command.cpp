/*
 * Draws the images of one TIM file, of a directory's TIM files or of a search's finds into a
 * single picture of video memory, and writes it as a PNG. drawVram turns its input into a list of
 * places, moves that list into a VramDrawing and passes the finished canvas to writeCanvas. Blocks
 * that lie over others go to standard output as tab-separated lines, while problems and the
 * summary go to standard error, so the lines can be piped on their own.
 */
#include "vram_command.hpp"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "decode/png_file.hpp"
#include "engine/engine_run.hpp"
#include "terminal_host.hpp"
#include "vram/vram_drawing.hpp"

namespace rastek::cli {
namespace {

namespace fs = std::filesystem;

bool isTimName(const std::string& name)
{
    // The size must exceed 4, so a bare ".TIM" does not count. Clearing bit 0x20 turns 't' (0x74)
    // into 'T' (0x54), which makes the match ignore case.
    return name.size() > 4 && (name[name.size() - 4] == '.') &&
           std::equal(name.end() - 3, name.end(), "TIM", [](char a, char b) { return (a & ~0x20) == b; });
}

// The images a search of `file` finds, or the search's status when it ends otherwise.
std::optional<vram::Places> searchedPlaces(const CliOptions& options, const std::string& file, int& status)
{
    installInterruptHandler();
    TerminalHost host(options.quiet, false, {});
    vram::PlacesSink sink;
    Engine engine(host);
    applySearchOptions(options, engine);
    engine.useImageSink(sink);
    std::int32_t total = 0;
    const RunResult result = engine.rastekpr(file, {}, {}, total, options.flags, options.skipBytes, 1, {});
    host.clearProgress();
    // An empty optional tells the caller that `status` was set. A search that ended normally
    // returns what the sink holds, even if that is no image.
    if (result != RunResult::Done) {
        status = int(result);
        return std::nullopt;
    }
    return sink.take();
}

const char* partName(vram::Part part)
{
    return part == vram::Part::Tables ? "clut" : "pixels";
}

int writeCanvas(const vram::VramCanvas& canvas, const std::string& path)
{
    const decode::PngOutcome outcome = decode::writePng(
        path, vram::kCanvasWidth, vram::kCanvasHeight, {decode::PngFormat::Kind::RgbAlpha, {}},
        [&](std::uint32_t row, std::uint8_t* pixels) {
            // A canvas pixel is four bytes, so with a width of 4096 row 2 begins at byte 2 x 4096
            // x 4 = 32768.
            const std::size_t bytes = std::size_t(vram::kCanvasWidth) * 4;
            std::copy_n(canvas.rgba().data() + row * bytes, bytes, pixels);
            return true;
        });
    if (outcome.status == decode::PngStatus::Written) return 0;
    std::cerr << "rastek: " << path << ": " << decode::describe(outcome) << '\n';
    // A failed write has a status of its own; the other outcomes, an existing file among them,
    // share the one for a file that could not be created.
    return int(outcome.status == decode::PngStatus::CannotWrite ? RunResult::CannotWrite : RunResult::CannotCreate);
}

} // namespace

int drawVram(const CliOptions& options)
{
    const std::string& input = options.inputs.front();
    std::error_code error;
    const fs::file_status kind = fs::status(input, error);
    if (error || !fs::exists(kind)) {
        std::cerr << "rastek: " << input << ": no such file or directory\n";
        return kUsageError;
    }
    const std::string absolute = fs::absolute(input).lexically_normal().string();
    vram::Places places;
    if (fs::is_directory(kind)) {
        places = vram::placesOfDirectory(absolute);
    } else if (isTimName(input)) {
        places.places.push_back(vram::placeOfTimFile(absolute, fs::path(input).filename().string()));
    } else {
        int status = 0;
        std::optional<vram::Places> found = searchedPlaces(options, absolute, status);
        if (!found) return status;
        places = std::move(*found);
    }
    // Taken before the move below, which leaves the vector's size unspecified. `leftOut` is a
    // separate member, so it can still be read at the end.
    const std::size_t count = places.places.size();
    vram::VramDrawing drawing(std::make_shared<const vram::ImagePlaces>(std::move(places.places)));
    drawing.drawAll();
    for (const vram::VramDrawing::Problem& problem : drawing.problems())
        std::cerr << "rastek: " << problem.name << ": " << decode::englishText(problem.why) << " (not drawn)\n";
    // `outputDirectory` holds the picture's own path here. Writing comes before the listing, so a
    // failed write prints no covering lines.
    if (const int status = writeCanvas(drawing.canvas(), options.outputDirectory); status != 0) return status;
    const vram::ImagePlaces& shown = drawing.places();
    for (const vram::Covering& covering : drawing.canvas().coverings())
        std::printf("%s\t%s\t%s\t%s\n", shown[covering.upper.image].name.c_str(), partName(covering.upper.part),
                    shown[covering.lower.image].name.c_str(), partName(covering.lower.part));
    // Quiet drops the summary and the notes after it; the problems and the covering lines are out
    // by now.
    if (options.quiet) return 0;
    const vram::VramCanvas& canvas = drawing.canvas();
    const std::size_t drawn = count - drawing.problems().size();
    // The list may leave coverings out, so the total adds them: 100 listed and 20 left out make
    // 120.
    const std::uint64_t over = canvas.coverings().size() + canvas.coveringsLeftOut();
    std::cerr << "rastek: " << drawn << (drawn == 1 ? " image" : " images") << " drawn into "
              << options.outputDirectory << " (" << vram::kCanvasWidth << " x " << vram::kCanvasHeight << " pixels, "
              << vram::kUnitPixels << " a 16-bit unit); " << over
              << (over == 1 ? " block lies over another\n" : " blocks lie over others\n");
    if (places.leftOut > 0)
        std::cerr << "rastek: " << places.leftOut << " images more left out: a view holds " << vram::kMostImages << '\n';
    if (canvas.coveringsLeftOut() > 0)
        std::cerr << "rastek: " << canvas.coveringsLeftOut() << " more blocks over others not listed\n";
    return 0;
}

} // namespace rastek::cli

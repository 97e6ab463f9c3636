/*
 * Converts TIM images to PNG files and returns the highest exit status met. Each input is expanded
 * to a list of files; for each file the header and the chosen table are checked first, then one
 * PNG is written for each table asked for. A file that is no image, or a PNG that can't be
 * created, is reported and the run goes on, while a failed write ends the whole run.
 */
#include "to_png.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "decode/tim_file.hpp"
#include "decode/tim_png.hpp"
#include "engine/extract_flags.hpp"
#include "platform/dir_listing.hpp"

namespace rastek::cli {
namespace {

constexpr int kNotAnImage = 1;
constexpr int kCannotCreate = int(RunResult::CannotCreate);
constexpr int kCannotWrite = int(RunResult::CannotWrite);

std::string pngPathFor(const std::string& file, const ToPngOptions& options,
                       const std::string& suffix)
{
    if (!options.outputDirectory) return decode::pngNameFor(file, suffix);
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    const std::string name = file.substr(file.rfind('/') + 1);
    // Joined without a separator, so outputDirectory has to end with its slash.
    return *options.outputDirectory + decode::pngNameFor(name, suffix);
}

void report(const std::string& path, const std::string& reason)
{
    std::cerr << "rastek: " << path << ": " << reason << '\n';
}

// Converts one file; returns its exit status. The headers decide before the pixels are read (a
// large file that is no image costs a few bytes), and the pixels are read a few rows at a time.
int convertFile(const std::string& file, const ToPngOptions& options, int& written)
{
    decode::TimFile tim(file);
    if (tim.openError()) {
        report(file, std::string("can't read it: ") + std::strerror(tim.openError()));
        return kNotAnImage;
    }
    const decode::LayoutResult& described = tim.layout();
    if (!described.layout) {
        report(file, described.error);
        return kNotAnImage;
    }
    const decode::TimLayout& layout = *described.layout;
    std::uint32_t first = options.table, last = options.table;
    // Three tables give the range 0 to 2. An image without tables must not come in here, since 0 -
    // 1 would wrap to a huge unsigned number; it goes through the check of the single table
    // instead.
    if (options.allTables && layout.tableCount > 0) {
        first = 0;
        last = layout.tableCount - 1;
    } else if (const std::string error = decode::englishText(decode::checkTable(layout, options.table)); !error.empty()) {
        report(file, error);
        return kNotAnImage;
    }
    // An image without tables still needs one pass of the loop, for its only PNG.
    if (layout.tableCount == 0) first = last = 0;
    int status = 0;
    for (std::uint32_t table = first; table <= last; ++table) {
        // With all tables, the suffixes "-c0", "-c1" and so on keep the PNGs of one image from
        // overwriting each other.
        const std::string suffix =
            options.allTables && layout.tableCount > 0 ? "-c" + std::to_string(table) : "";
        const std::string png = pngPathFor(file, options, suffix);
        const decode::PngOutcome outcome = decode::writeTimPng(tim, table, options.tableApart, png);
        if (outcome.status == decode::PngStatus::Written) {
            ++written;
            continue;
        }
        if (outcome.status == decode::PngStatus::CannotRead) {
            report(file, decode::describe(outcome));
            // The other tables would need the same unreadable file, so the rest are given up; PNGs
            // already written stay counted.
            return kNotAnImage;
        }
        report(png, decode::describe(outcome));
        if (outcome.status == decode::PngStatus::CannotWrite) return kCannotWrite;
        // Only this PNG failed, so the loop goes on to the next table and the status is kept for
        // the end.
        status = kCannotCreate;
    }
    return status;
}

// The files an INPUT names: itself, or for a directory its TIM files in listing order (none
// said so).
std::vector<std::string> filesOf(const std::string& input, int& status)
{
    std::error_code error;
    // The error_code form doesn't throw: a path that is missing or can't be examined counts as no
    // directory, and convertFile then reports it.
    if (!std::filesystem::is_directory(input, error)) return {input};
    const std::string prefix = input.back() == '/' ? input : input + '/';
    std::vector<std::string> files;
    for (const std::string& name : listFiles(input, "*.TIM")) files.push_back(prefix + name);
    if (files.empty()) {
        report(input, "no TIM file in it");
        status = std::max(status, kNotAnImage);
    }
    return files;
}

} // namespace

int convertToPng(const ToPngOptions& options)
{
    int status = 0;
    int written = 0;
    for (const std::string& input : options.files) {
        for (const std::string& file : filesOf(input, status)) {
            const int fileStatus = convertFile(file, options, written);
            status = std::max(status, fileStatus);
            if (fileStatus == kCannotWrite) break;
        }
        // The break above leaves only the inner loop; this one ends the run. It relies on
        // kCannotWrite being no lower than the other statuses, as std::max would otherwise hide
        // it.
        if (status == kCannotWrite) break;
    }
    if (!options.quiet)
        std::cerr << "rastek: " << written << (written == 1 ? " PNG file" : " PNG files")
                  << " written\n";
    return status;
}

} // namespace rastek::cli

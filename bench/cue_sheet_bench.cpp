// Cue sheets at the bounds the program accepts: how long the largest sheets take to read, and
// how long a name that is missing takes to be sought in a large folder (every FILE line of a
// hostile sheet may cost one listing of the sheet's folder).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "sources/cue_files.hpp"
#include "sources/cue_sheet.hpp"

namespace {

using rastek::kMaxCueSheetBytes;

// `head`, then `line` as often as the largest sheet holds it.
std::string filledWith(const std::string& head, const std::string& line)
{
    std::string text = head;
    while (text.size() + line.size() <= kMaxCueSheetBytes) text += line;
    return text;
}

// 1 MiB of sheet: short remark lines, one long line, 99 FILE lines of long unquoted names, and
// INDEX lines (a track may have any number of them).
std::string sheet(int kind)
{
    switch (kind) {
    case 0: return filledWith("FILE a.bin BINARY\n", "REM x\n");
    case 1: return "FILE a.bin BINARY\nREM " + std::string(kMaxCueSheetBytes - 30, 'x') + "\n";
    case 2: {
        const std::string name(kMaxCueSheetBytes / 99 - 40, 'n');
        std::string text;
        for (int i = 0; i < 99; ++i) text += "FILE " + name + " x BINARY\n TRACK 01 MODE2/2352\n";
        return text;
    }
    default: return filledWith("FILE a.bin BINARY\n TRACK 01 MODE2/2352\n", "  INDEX 01 00:00:00\n");
    }
}

void readLargestSheet(benchmark::State& state)
{
    const std::string text = sheet(int(state.range(0)));
    for (auto _ : state) {
        const rastek::CueParse parsed = rastek::parseCueSheet(text);
        std::size_t regions = 0;
        if (parsed.sheet)
            for (const auto& file : parsed.sheet->files) regions += rastek::dataRegions(file).size();
        benchmark::DoNotOptimize(regions);
    }
    static const char* const kKinds[] = {"remark lines", "one long line", "99 long names", "INDEX lines"};
    state.SetLabel(kKinds[state.range(0)]);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// A name missing in a folder of `state.range(0)` files: sought as written, then in any case.
void seekMissingName(benchmark::State& state)
{
    char pattern[] = "/tmp/rastek-cue-bench-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    for (std::int64_t i = 0; i < state.range(0); ++i)
        std::fclose(std::fopen((folder / ("Track " + std::to_string(i) + ".bin")).c_str(), "w"));
    for (auto _ : state) benchmark::DoNotOptimize(rastek::findCueFile(folder, "missing.bin"));
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(readLargestSheet)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(seekMissingName)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

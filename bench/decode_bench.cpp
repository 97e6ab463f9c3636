// The decoder on the largest images the video memory holds (1024 x 512 16-bit units): how long
// the preview window takes to have the picture of one.
#include <benchmark/benchmark.h>

#include "decode/tim_decoder.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace {

void decodeWholeVideoMemory(benchmark::State& state)
{
    const auto mode = std::uint8_t(state.range(0));
    // A 24-bit row of 1024 units holds no whole pixels; 1023 units are 682 of them.
    const auto width = std::uint16_t(mode == 3 ? 1023 : 1024);
    const rastek::timgen::Bytes tim = rastek::timgen::makeTim({mode, width, 512, 1, true, 1});
    for (auto _ : state) {
        rastek::decode::PictureResult result = rastek::decode::decodeTim(tim);
        benchmark::DoNotOptimize(result.picture->rgba.data());
    }
    state.SetLabel(std::to_string(rastek::decode::describeTim(tim).layout->width) + " x 512");
}

} // namespace

BENCHMARK(decodeWholeVideoMemory)->Arg(2)->Arg(3)->Arg(8)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

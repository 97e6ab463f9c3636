// The candidate search over one block of mixed content: the vectorised search the scanner uses,
// the byte-by-byte reference, a memchr pass that stops at every 0x10 byte, and the search with
// the header test of every candidate, which is the scanner's work on a block without images.

#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/candidate_search.hpp"
#include "engine/input_scanner.hpp"
#include "engine/tim_header.hpp"
#include "mixed_content.hpp"

namespace {

using rastek::bench::Bytes;

const Bytes& mixedBlock()
{
    static const Bytes block = [] {
        rastek::bench::MixedContent content(7);
        Bytes bytes;
        while (bytes.size() < rastek::kBlockSize) {
            const Bytes piece = content.next().bytes;
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
        bytes.resize(rastek::kBlockSize);
        return bytes;
    }();
    return block;
}

using SearchFunction = std::size_t (*)(const std::uint8_t*, std::size_t, std::size_t,
                                       rastek::ExtractFlags, rastek::Recognition, bool);

// Visits every candidate of the block, as the scanner does when no image is accepted.
void visitCandidates(benchmark::State& state, SearchFunction search,
                     rastek::Recognition recognition = rastek::Recognition::Regular,
                     bool clutless = false)
{
    const Bytes& block = mixedBlock();
    std::size_t candidates = 0;
    for (auto _ : state) {
        candidates = 0;
        for (std::size_t p = 0;
             (p = search(block.data(), p, block.size(), 0, recognition, clutless)) < block.size(); ++p)
            ++candidates;
        benchmark::DoNotOptimize(candidates);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(block.size()));
    state.counters["candidates"] = double(candidates);
}

void BM_findCandidate(benchmark::State& state)
{
    visitCandidates(state, rastek::findCandidate);
}

// The lenient test's candidates: byte 4's mode bits alone, bytes 5 and 6 not looked at.
void BM_findCandidateLenient(benchmark::State& state)
{
    visitCandidates(state, rastek::findCandidate, rastek::Recognition::Lenient);
}

// With images without a colour table: mode 0 and 1 as well.
void BM_findCandidateClutless(benchmark::State& state)
{
    visitCandidates(state, rastek::findCandidate, rastek::Recognition::Regular, true);
}

void BM_findCandidateSimple(benchmark::State& state)
{
    visitCandidates(state, rastek::findCandidateSimple);
}

#if defined(__x86_64__)
void BM_findCandidateSse2(benchmark::State& state)
{
    visitCandidates(state, rastek::findCandidateSse2);
}
BENCHMARK(BM_findCandidateSse2);
#endif

void BM_memchr(benchmark::State& state)
{
    const Bytes& block = mixedBlock();
    const std::uint8_t* const end = block.data() + block.size();
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const std::uint8_t* p = block.data();
             (p = static_cast<const std::uint8_t*>(std::memchr(p, 0x10, std::size_t(end - p))));
             ++p)
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(block.size()));
    state.counters["hits"] = double(hits);
}

void BM_findCandidateAndJudge(benchmark::State& state)
{
    const Bytes& block = mixedBlock();
    const std::size_t lastHeader = block.size() - rastek::kTimHeaderSize;
    std::size_t judged = 0;
    for (auto _ : state) {
        judged = 0;
        for (std::size_t p = 0;
             (p = rastek::findCandidate(block.data(), p, block.size(), 0,
                                        rastek::Recognition::Regular, false)) <= lastHeader;
             ++p) {
            const auto verdict = rastek::judgeTimHeader(block.data() + p, p, block.size(), 0);
            benchmark::DoNotOptimize(verdict);
            ++judged;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(block.size()));
    state.counters["judged"] = double(judged);
}

} // namespace

BENCHMARK(BM_findCandidate);
BENCHMARK(BM_findCandidateLenient);
BENCHMARK(BM_findCandidateClutless);
BENCHMARK(BM_findCandidateAndJudge);
BENCHMARK(BM_findCandidateSimple);
BENCHMARK(BM_memchr);

BENCHMARK_MAIN();

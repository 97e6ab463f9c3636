// Counts what each rule of the test of images without a colour table turns away in a file: at
// every position the search with --without-clut would judge (those inside an image found are
// passed over, as the search passes them over), the first rule that fails, and for headers that
// pass them all, whether the image would hold a position where the regular test could find one.
// Positions whose bytes 4 to 6 are not a flag word of 0 or 1 are not counted.
//
//   clutless-rules [--lenient] FILE...

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/candidate_search.hpp"
#include "engine/clutless_header.hpp"
#include "engine/tim_header.hpp"

namespace {

using namespace rastek;

struct Tally {
    std::uint64_t candidates = 0;       // 10 00 00 and a flag word of 0 or 1 in bytes 4 to 6
    std::uint64_t secondIdByte = 0;     // byte 3 is not zero
    std::uint64_t otherHeaderBytes = 0; // byte 7 (no switch in this count)
    std::uint64_t length = 0;
    std::uint64_t empty = 0;
    std::uint64_t outsideVram = 0;
    std::uint64_t pastTheEnd = 0;
    std::uint64_t holdsRegularHeader = 0;
    std::uint64_t taken = 0;
    std::uint64_t regularImages = 0;
};

// Whether a position in (offset, end) could begin an image by the regular test.
bool holdsRegularHeader(const std::uint8_t* data, std::uint64_t size, std::uint64_t offset, std::uint64_t end)
{
    const CandidateSearch find = candidateSearchFor(Recognition::Regular);
    const std::size_t limit = std::size_t(std::min(end, size));
    for (std::size_t q = find(data, std::size_t(offset + 1), limit, 0); q < limit && q + kTimHeaderSize <= size;
         q = find(data, q + 1, limit, 0)) {
        const auto reach = regularTestReach(data + q, q, size, 0, 0);
        if (reach && *reach <= size) return true;
    }
    return false;
}

void count(const std::uint8_t* data, std::uint64_t size, Recognition recognition, Tally& tally)
{
    const CandidateSearch find = candidateSearchFor(Recognition::Regular, true);
    const auto readL2 = [&](std::uint64_t at) -> std::optional<std::uint32_t> {
        if (at + 4 > size) return std::nullopt;
        return readLe32(data + at);
    };
    std::uint64_t p = 0;
    while ((p = find(data, std::size_t(p), std::size_t(size), 0)) + kTimHeaderSize <= size) {
        const std::uint8_t* h = data + p;
        if (const auto image = TestTimHeader(h, p, size, readL2, 0, 0)) {
            ++tally.regularImages;
            p += image->length;
            continue;
        }
        if (!mayBeClutless(h)) {
            ++p;
            continue;
        }
        ++tally.candidates;
        const ClutlessVerdict verdict = judgeClutlessHeader(h, p, size, 0, 0, recognition);
        switch (verdict.rule) {
        case ClutlessRule::HeaderBytes: ++(h[3] != 0 ? tally.secondIdByte : tally.otherHeaderBytes); break;
        case ClutlessRule::Length: ++tally.length; break;
        case ClutlessRule::EmptyRectangle: ++tally.empty; break;
        case ClutlessRule::OutsideVram: ++tally.outsideVram; break;
        case ClutlessRule::SizeCeiling: break;
        case ClutlessRule::PastTheEnd: ++tally.pastTheEnd; break;
        case ClutlessRule::Taken:
            if (holdsRegularHeader(data, size, p, p + verdict.length)) {
                ++tally.holdsRegularHeader;
                break;
            }
            ++tally.taken;
            p += verdict.length;
            continue;
        }
        ++p;
    }
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    Recognition recognition = Recognition::Regular;
    if (argc > 1 && std::strcmp(argv[1], "--lenient") == 0) {
        recognition = Recognition::Lenient;
        ++first;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: clutless-rules [--lenient] FILE...\n");
        return 2;
    }
    std::printf("file\tcandidates\tbyte 3\tbyte 7\tlength\tempty\toutside VRAM\tpast the end\tholds a regular header\ttaken\t(regular images)\n");
    for (int i = first; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            std::fprintf(stderr, "clutless-rules: %s: %s\n", argv[i], std::strerror(errno));
            return 1;
        }
        const auto size = std::uint64_t(info.st_size);
        void* mapped = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
        if (mapped == MAP_FAILED) {
            std::fprintf(stderr, "clutless-rules: %s: %s\n", argv[i], std::strerror(errno));
            return 1;
        }
        Tally tally;
        if (size >= kTimHeaderSize) count(static_cast<const std::uint8_t*>(mapped), size, recognition, tally);
        std::printf("%s\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64
                    "\t%" PRIu64 "\t%" PRIu64 "\t(%" PRIu64 ")\n",
                    argv[i], tally.candidates, tally.secondIdByte, tally.otherHeaderBytes, tally.length,
                    tally.empty, tally.outsideVram, tally.pastTheEnd, tally.holdsRegularHeader, tally.taken,
                    tally.regularImages);
        if (mapped) ::munmap(mapped, size);
        ::close(fd);
    }
    return 0;
}

#pragma once

#include <string>
#include <vector>

namespace rastek::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit by itself
    std::string out;
    std::string err;
    long peakMemoryKiB = 0;  // the program's largest resident set, when measured
};

// Runs `program` with `arguments` in `directory`, feeding `input` to its standard input, and
// waits for it. A `fileSizeLimit` above 0 caps the size of every file it writes (SIGXFSZ
// ignored, so a write past the cap fails as on a full disk). `measurePeakMemory` reads the
// program's high-water mark of resident memory as it exits (the rusage of a child would count
// the memory of this process too, which the child held between fork and exec).
// Under AddressSanitizer a figure would be the sanitizer's, and its leak check can't run in a
// traced process: memory is measured in ordinary builds only.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCanMeasureMemory = false;
#elif defined(__has_feature)
inline constexpr bool kCanMeasureMemory = !__has_feature(address_sanitizer);
#else
inline constexpr bool kCanMeasureMemory = true;
#endif

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory, const std::string& input = {},
                         long fileSizeLimit = 0, bool measurePeakMemory = false);

// Starts `program` in `directory` with standard output and error thrown away; returns its pid.
int startProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& directory);
int waitForExit(int pid);

} // namespace rastek::test

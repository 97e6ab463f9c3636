#pragma once

#include <string>
#include <vector>

namespace rastek::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit by itself
    std::string out;
    std::string err;
    long peakMemoryKiB = 0;  // the largest resident set the process had
};

// Runs `program` with `arguments` in `directory`, feeding `input` to its standard input, and
// waits for it. A `fileSizeLimit` above 0 caps the size of every file it writes (SIGXFSZ
// ignored, so a write past the cap fails as on a full disk).
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory, const std::string& input = {},
                         long fileSizeLimit = 0);

// Starts `program` in `directory` with standard output and error thrown away; returns its pid.
int startProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& directory);
// Waits for process `pid`; its exit status, or -1 when it did not exit by itself.
int waitForExit(int pid, long* peakMemoryKiB = nullptr);

} // namespace rastek::test

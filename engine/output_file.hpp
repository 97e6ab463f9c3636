#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_layer.hpp"

namespace rastek {

// One output image that appears under its name only when it is complete. Its bytes go to an
// unnamed file in the output directory that is linked to its name at the end; where the file
// system has no unnamed files, to a hidden temporary file ".rastek-PID-N.part" that is renamed
// (or linked, where renaming can't refuse to replace).
// Neither the link nor the rename replaces anything, so a name taken meanwhile stays as it is.
// A killed process leaves nothing of an unnamed file and a recognisable temporary file, which
// the next run removes (removeDeadLeftovers).
class OutputFile {
public:
    enum class Publish { Done, NameTaken, Failed };

    // `directory` is empty or ends in '/'.
    OutputFile(FileLayer& files, std::string directory);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return fd_ >= 0 || !temporaryPath_.empty(); }
    // Starts a new file; false (errno) when none can be made.
    bool create();
    bool write(const std::uint8_t* data, std::size_t count);
    // Gives the complete file the name `path`. NameTaken keeps the file for another name;
    // Failed (errno) keeps it for discard().
    Publish publish(const std::string& path);
    // Drops the file, leaving nothing of it.
    void discard();

private:
    bool createTemporary();
    bool giveTemporaryName(const std::string& path);

    FileLayer& files_;
    std::string directory_;
    bool unnamedSupported_ = true;
    int fd_ = -1;
    std::string temporaryPath_;  // empty for an unnamed file
    std::uint64_t temporaryCount_ = 0;
};

// The name ".rastek-PID-N.part" of temporary file `number` of process `pid`, which
// removeDeadLeftovers knows as one.
std::string temporaryName(long pid, std::uint64_t number);

// Removes the temporary files that processes no longer alive left in `directory`.
void removeDeadLeftovers(FileLayer& files, const std::string& directory);

} // namespace rastek

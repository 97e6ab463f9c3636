#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/file_layer.hpp"

namespace rastek::sources {

// The records of an ECM file: after the magic `ECM\0`, records of a type and a count of items,
// up to an end mark, then the EDC of the whole decoded stream. Type 0 items are literal bytes;
// types 1 to 3 are sectors stored without what can be computed again from the rest.
enum class EcmType : std::uint8_t {
    Literal = 0,  // one byte, as it is
    Mode1 = 1,    // 3 address bytes and 2,048 data bytes: a whole 2,352-byte Mode 1 sector
    Form1 = 2,    // 4 subheader bytes and 2,048 data bytes: 2,336 bytes of Mode 2 Form 1
    Form2 = 3,    // 4 subheader bytes and 2,324 data bytes: 2,336 bytes of Mode 2 Form 2
};

inline constexpr std::uint32_t kEcmStoredBytes[4] = {1, 2051, 2052, 2328};
inline constexpr std::uint32_t kEcmDecodedBytes[4] = {1, 2352, 2336, 2336};
inline constexpr std::uint64_t kEcmMagicBytes = 4;

struct EcmRecord {
    EcmType type;
    std::uint64_t count;      // items, at least 1
    std::uint64_t dataStart;  // where its first item's stored bytes begin in the file
};

// Reads a file from front to back through a buffer of its own.
class FileCursor {
public:
    FileCursor(FileLayer& files, int fd, std::uint64_t fileSize, std::size_t bufferBytes);

    std::uint64_t position() const { return position_; }
    std::uint64_t fileSize() const { return fileSize_; }
    // Moves to `offset` (at most the file's end).
    void seek(std::uint64_t offset) { position_ = offset; }
    // False at the file's end or where it can't be read (failed() tells which).
    bool next(std::uint8_t& byte);
    bool read(std::uint8_t* buffer, std::size_t count);
    bool failed() const { return failed_; }

private:
    bool fill();

    FileLayer& files_;
    int fd_;
    std::uint64_t fileSize_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t bufferStart_ = 0;
    std::size_t bufferBytes_ = 0;
    std::uint64_t position_ = 0;
    bool failed_ = false;
};

// The record whose header is at the cursor, the cursor left at its first item's bytes; nothing at
// the end mark; or why the header can't be: a count beyond 32 bits, items that run past the file's
// end, a file that ends or can't be read. Counts near 2^32 cost no more than others.
std::variant<EcmRecord, std::nullopt_t, std::string> readEcmRecord(FileCursor& cursor);

// Rebuilds one sector item of `type` (not Literal) from its stored bytes into `out`
// (kEcmDecodedBytes of them): sync, address and mode, subheaders, EDC and ECC.
void rebuildEcmSector(EcmType type, const std::uint8_t* stored, std::uint8_t* out);

} // namespace rastek::sources

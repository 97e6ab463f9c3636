#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_layer.hpp"
#include "tim_decoder.hpp"

namespace rastek::decode {

// A TIM file read a piece at a time: its headers first, then the colours of one table, then its
// pixel rows a few at a time, so that an image of any size costs at most a few hundred KiB. The
// file stays open, so every piece comes from the same file even when its name is given to
// another meanwhile.
class TimFile {
public:
    explicit TimFile(const std::string& path, FileLayer& files = posixFileLayer());
    ~TimFile();
    TimFile(const TimFile&) = delete;
    TimFile& operator=(const TimFile&) = delete;

    // errno when the file can't be opened or its headers read; 0 otherwise.
    int openError() const { return openError_; }
    // The layout read from the headers and the file's size.
    const LayoutResult& layout() const { return layout_; }

    // The colours of table `table` (at most the last one); a grey ramp where the table lies apart,
    // none for direct colour, and none when they can't be read (readError() says why).
    std::optional<std::vector<Rgba>> tableColours(std::uint32_t table);
    // The layout.rowBytes pixel bytes of row `row`, or nullptr when they can't be read. Rows asked
    // for in order are each read once.
    const std::uint8_t* row(std::uint32_t row);
    // Why the last piece could not be read: an errno, or 0 when the file ended before it (it was
    // cut short after its headers were read).
    int readError() const { return readError_; }

private:
    bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count);

    FileLayer& files_;
    int fd_ = -1;
    int openError_ = 0;
    int readError_ = 0;
    LayoutResult layout_;
    std::vector<std::uint8_t> rows_;  // rows firstRow_ to firstRow_ + rowCount_ - 1
    std::uint32_t firstRow_ = 0;
    std::uint32_t rowCount_ = 0;
};

} // namespace rastek::decode

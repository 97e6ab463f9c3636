#pragma once

#include "platform/file_layer.hpp"
#include "undo_file.hpp"

namespace rastek::putback {

// A source seen through its undo file. Old: as it was before the put-backs the file holds, every
// region's old bytes in their place, the oldest entry's last. NewOfLast: as it is once the last
// put-back is finished, its regions' new bytes in their place. Reads of other files, and every
// other call, go to the layer beneath.
class UndoOverlay final : public FileLayer {
public:
    enum class Shows { Old, NewOfLast };

    UndoOverlay(FileLayer& files, UndoFile& undo, int sourceFd, Shows shows)
        : files_(files), undo_(undo), sourceFd_(sourceFd), shows_(shows)
    {
    }

    ssize_t readAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) override;
    std::int64_t sizeOf(int fd) override { return files_.sizeOf(fd); }

private:
    bool overlay(const UndoEntry& entry, std::uint8_t* buffer, std::uint64_t offset, std::size_t count);

    FileLayer& files_;
    UndoFile& undo_;
    int sourceFd_;
    Shows shows_;
};

} // namespace rastek::putback

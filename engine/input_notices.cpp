/*
 * Builds one-line messages, each led by the path it concerns, and returns them as strings without
 * showing or keeping anything.
 */
#include "input_notices.hpp"

#include <cstring>

namespace rastek {

std::string unreadableNotice(const std::string& path, const UnreadableStretch& stretch)
{
    // Only a count of 1 takes the singular; std::strerror may reuse its buffer, so its text is
    // copied here at once.
    return path + ": " + std::to_string(stretch.fileBytes) + (stretch.fileBytes == 1 ? " byte" : " bytes") +
           " at " + std::to_string(stretch.fileOffset) + " can't be read (" + std::strerror(stretch.error) +
           "); the search went on after them";
}

std::string unreadImageNotice(const std::string& path, std::uint64_t imageOffset,
                              std::uint64_t imageLength, std::uint64_t errorOffset, int error)
{
    // Both offsets count from the file's start: 10485760 is 5760 bytes into an image at 10480000.
    return path + ": the image at " + std::to_string(imageOffset) + " (" + std::to_string(imageLength) +
           " bytes) can't be read whole (" + std::strerror(error) + " at " + std::to_string(errorOffset) +
           "); left out";
}

std::string vanishedDirectoryNotice(const std::string& directory)
{
    // The reason is fixed text, so no error number is needed.
    return directory + ": not searched: the directory vanished during the walk";
}

} // namespace rastek

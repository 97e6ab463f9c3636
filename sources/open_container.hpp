#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "disc_container.hpp"
#include "platform/file_layer.hpp"

namespace rastek::sources {

// The bytes at a file's start that tell its container.
inline constexpr std::size_t kContainerMagicBytes = 8;

// The container a file is by its first bytes (`MComprHD`, `\0PBP`, `ECM\0`), whatever its name;
// nothing for any other file, which is read as the file it is.
std::optional<ContainerKind> recognizeContainer(std::span<const std::uint8_t> head);

// The container that the file open as `fd` is by its first bytes (those of its first `size`
// that there are); nothing when it is none or can't be read.
std::optional<ContainerKind> containerKindOf(FileLayer& files, int fd, std::uint64_t size = kContainerMagicBytes);

// Whether the regular file at `path` is a container by its first bytes; false when it can't be read.
bool isContainerFile(FileLayer& files, const std::string& path);

// Opens the file open as `fd` (`fileSize` bytes) as a container of `kind`: its discs, or why it
// can't be read. The file must stay open while its discs live.
OpenedContainer openContainer(FileLayer& files, int fd, std::uint64_t fileSize, ContainerKind kind,
                              const ContainerOptions& options);

} // namespace rastek::sources

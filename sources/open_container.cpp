/*
 * Tells a container by the first bytes of a file and passes the file on to the opener for its
 * kind. Recognising reads at most eight bytes and keeps nothing, so the caller hands the kind it
 * got back to openContainer.
 */
#include "open_container.hpp"

#include <algorithm>
#include <cstring>

#include "chd_disc.hpp"
#include "sources/data_source.hpp"
#include "ecm_disc.hpp"
#include "pbp_disc.hpp"

namespace rastek::sources {

const char* containerName(ContainerKind kind)
{
    switch (kind) {
    case ContainerKind::Chd: return "chd";
    case ContainerKind::Pbp: return "pbp";
    case ContainerKind::Ecm: return "ecm";
    }
    return "";
}

std::optional<ContainerKind> recognizeContainer(std::span<const std::uint8_t> head)
{
    // The size is passed along because two of the magics hold a zero byte, where string functions
    // would stop.
    const auto startsWith = [&](const char* magic, std::size_t size) {
        return head.size() >= size && std::memcmp(head.data(), magic, size) == 0;
    };
    if (startsWith("MComprHD", 8)) return ContainerKind::Chd;
    if (startsWith("\0PBP", 4)) return ContainerKind::Pbp;
    if (startsWith("ECM\0", 4)) return ContainerKind::Ecm;
    return std::nullopt;
}

std::optional<ContainerKind> containerKindOf(FileLayer& files, int fd, std::uint64_t size)
{
    std::uint8_t head[kContainerMagicBytes];
    // A file shorter than eight bytes can still match one of the four-byte magics.
    const ssize_t got = readFully(files, fd, head, std::size_t(std::min<std::uint64_t>(size, sizeof head)), 0);
    if (got <= 0) return std::nullopt;
    return recognizeContainer(std::span(head, std::size_t(got)));
}

bool isContainerFile(FileLayer& files, const std::string& path)
{
    const int fd = files.openForReading(path.c_str());
    if (fd < 0) return false;
    const bool container = containerKindOf(files, fd).has_value();
    // Closed whatever was found: the descriptor serves this check alone.
    files.close(fd);
    return container;
}

OpenedContainer openContainer(FileLayer& files, int fd, std::uint64_t fileSize, ContainerKind kind,
                              const ContainerOptions& options)
{
    // The descriptor stays the caller's; none of it is closed here.
    switch (kind) {
    case ContainerKind::Chd: return openChd(files, fd, fileSize, options);
    case ContainerKind::Pbp: return openPbp(files, fd, fileSize, options);
    case ContainerKind::Ecm: return openEcm(files, fd, fileSize, options);
    }
    return {};
}

} // namespace rastek::sources

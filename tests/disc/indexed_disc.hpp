#pragma once

// A disc image written to a file and its file system read, as a listing reads it: names of the
// image file's bytes shown as "PATH@OFFSET", or "(none)".

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "disc/disc_file_index.hpp"
#include "tools/discgen/iso_layout.hpp"

namespace rastek::test {

class IndexedDisc {
public:
    IndexedDisc(const std::filesystem::path& file, const discgen::Bytes& bytes, SectorLayout layout,
                const disc::IsoTreeLimits& limits = {},
                const std::function<bool()>& cancelled = [] { return false; })
    {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        sectors_ = disc::DiscSectors::open(file.string(), layout, bytes.size());
        if (sectors_) index_ = disc::DiscFileIndex::read(*sectors_, cancelled, limits);
    }

    std::string nameAt(std::uint64_t fileOffset) const
    {
        const auto discByte = sectors_ ? sectors_->discByteAt(fileOffset) : std::nullopt;
        const auto location = discByte ? index_->locate(*discByte) : std::nullopt;
        return location ? location->path + "@" + std::to_string(location->offset) : "(none)";
    }
    bool empty() const { return !index_ || index_->empty(); }
    bool cancelled() const { return index_ && index_->cancelled(); }
    std::vector<std::string> notices() const { return index_ ? index_->notices() : std::vector<std::string>{}; }

private:
    std::optional<disc::DiscSectors> sectors_;
    std::optional<disc::DiscFileIndex> index_;
};

} // namespace rastek::test

#include "written_images.hpp"

namespace rastek {

const std::string* WrittenImages::firstOf(const std::string& digest) const
{
    const std::optional<std::uint64_t> index = table_.find(digest);
    return index ? &names_[std::size_t(*index)] : nullptr;
}

void WrittenImages::remember(const std::string& digest, const std::string& name)
{
    if (!table_.findOrAdd(digest, names_.size())) names_.push_back(name);
}

} // namespace rastek

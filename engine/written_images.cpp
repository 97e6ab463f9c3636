#include "written_images.hpp"

namespace rastek {

const std::string* WrittenImages::firstOf(const std::string& digest) const
{
    const auto found = firstNames_.find(digest);
    return found == firstNames_.end() ? nullptr : &found->second;
}

void WrittenImages::remember(const std::string& digest, const std::string& name)
{
    firstNames_.emplace(digest, name);
}

} // namespace rastek

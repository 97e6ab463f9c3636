/*
 * Files a written image under its digest, the current prefix before its path.
 */
#include "written_images.hpp"

namespace rastek {

void WrittenImages::remember(const std::string& digest, const FoundImage& image, const std::string& name)
{
    firsts_.findOrAdd(digest, {prefix_ + image.path, image.offset, name});
}

} // namespace rastek

#include "text_store.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace rastek {

TextStore::Ref TextStore::add(std::string_view text)
{
    const std::size_t size = text.size() + 1;
    if (used_ + size > kChunkSize) {
        // The last chunk number stays free, so that no reference equals kNone.
        if (chunks_.size() + 1 >= (std::size_t(1) << (32 - kOffsetBits))) throw std::bad_alloc();
        const std::size_t chunkSize = std::max(size, kChunkSize);
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(chunkSize));
        bytes_ += chunkSize;
        used_ = 0;
    }
    char* place = chunks_.back().get() + used_;
    std::memcpy(place, text.data(), text.size());
    place[text.size()] = '\0';
    const Ref ref = Ref((chunks_.size() - 1) << kOffsetBits | used_);
    // A chunk of its own for a long text is full at once.
    used_ = size > kChunkSize ? kChunkSize : used_ + size;
    return ref;
}

std::string_view TextStore::at(Ref ref) const
{
    return chunks_[ref >> kOffsetBits].get() + (ref & (kChunkSize - 1));
}

} // namespace rastek

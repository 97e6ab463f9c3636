#pragma once

#include <string>

#include "image_sink.hpp"

namespace rastek {

// What to tell the user of an image read through damaged sectors (`image.damage` is set), for
// the file shown as `path`: which sectors, where the image lies, and that it may hold damaged
// bytes. "game.bin: sector 20 has a damaged header; the image at 40000 was read through it and
// may hold damaged bytes"
std::string damageNotice(const std::string& path, const FoundImage& image);

} // namespace rastek

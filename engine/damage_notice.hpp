#pragma once

#include <string>

#include "image_sink.hpp"

namespace rastek {

// What to tell the user of an image read through damaged sectors (`image.damage` is set), for
// the file shown as `path`: which sectors, where the image lies, and that it may hold damaged
// bytes. "game.bin: sector 20 has a damaged header; the image at 40000 was read through it and
// may hold damaged bytes"
std::string damageNotice(const std::string& path, const FoundImage& image);

// What to tell the user of the sectors of a compressed disc image whose blocks failed their
// checks, for the disc shown as `path`: "game.chd: sectors 1200, 1201 and 6 more are damaged in
// the compressed file and read as zeros; the search went on after them"
std::string containerDamageNotice(const std::string& path, const SectorDamage& damage);

} // namespace rastek

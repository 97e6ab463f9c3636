#include "damage_notice.hpp"

namespace rastek {

// Names the sectors, so that the user can look at them (or read the disc again).
std::string damageNotice(const std::string& path, const FoundImage& image)
{
    const SectorDamage& damage = *image.damage;
    std::string sectors;
    for (const std::uint64_t sector : damage.first)
        sectors += (sectors.empty() ? "" : ", ") + std::to_string(sector);
    if (damage.count > damage.first.size())
        sectors += " and " + std::to_string(damage.count - damage.first.size()) + " more";
    const bool one = damage.count == 1;
    return path + ": " + (one ? "sector " : "sectors ") + sectors + (one ? " has" : " have") +
           " a damaged header; the image at " + std::to_string(image.offset) + " was read through " +
           (one ? "it" : "them") + " and may hold damaged bytes";
}

} // namespace rastek

/*
 * Builds the message texts that tell the user which sectors were damaged; both notices share one
 * list builder and choose singular or plural by the total count, so that noun, verb and pronoun
 * agree.
 */
#include "damage_notice.hpp"

namespace rastek {
namespace {

// Names the sectors, so that the user can look at them (or read the disc again).
std::string sectorList(const SectorDamage& damage)
{
    std::string sectors;
    for (const std::uint64_t sector : damage.first)
        sectors += (sectors.empty() ? "" : ", ") + std::to_string(sector);
    // `first` may hold fewer sectors than `count` tells: 2 listed of 8 gives "and 6 more". The
    // test also keeps the unsigned subtraction from wrapping.
    if (damage.count > damage.first.size())
        sectors += " and " + std::to_string(damage.count - damage.first.size()) + " more";
    // Goes by the total, not the list's length: one listed of five still reads "sectors 7 and 4
    // more".
    return (damage.count == 1 ? "sector " : "sectors ") + sectors;
}

} // namespace

std::string damageNotice(const std::string& path, const FoundImage& image)
{
    const SectorDamage& damage = *image.damage;
    const bool one = damage.count == 1;
    const std::string what = damage.zeroed ? (one ? " is damaged in the compressed file" : " are damaged in the compressed file")
                                           : (one ? " has a damaged header" : " have a damaged header");
    return path + ": " + sectorList(damage) + what + "; the image at " + std::to_string(image.offset) +
           " was read through " + (one ? "it" : "them") + " and may hold damaged bytes";
}

std::string containerDamageNotice(const std::string& path, const SectorDamage& damage)
{
    const bool one = damage.count == 1;
    return path + ": " + sectorList(damage) + (one ? " is" : " are") +
           " damaged in the compressed file and read as zeros; the search went on after " + (one ? "it" : "them");
}

} // namespace rastek

#include "chain_tree.hpp"

namespace rastek::discgen {
namespace {

// "A00001;1" takes a directory record of 42 bytes; the files sort before the next directory of
// the chain, so that finding that directory by name means reading all of them.
constexpr std::size_t kFileRecord = 42;

// `number` in decimal, `width` digits at least.
std::string padded(std::size_t number, std::size_t width)
{
    const std::string digits = std::to_string(number);
    return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

// A short directory name: 0-9 and A-Z, one to three characters.
std::string shortName(int number)
{
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string name;
    do {
        name += kDigits[number % 36];
        number /= 36;
    } while (number > 0);
    return {name.rbegin(), name.rend()};
}

} // namespace

ChainTree chainTree(int chainDirectories, std::size_t chainDirectoryBytes, int leafDirectories,
                    std::uint64_t imageSize)
{
    ChainTree tree;
    std::string chain;
    std::vector<std::string> chainPaths;
    for (int d = 0; d < chainDirectories; ++d) {
        chain += (chain.empty() ? "C" : "/C") + padded(std::size_t(d), 2);
        chainPaths.push_back(chain);
    }
    const std::string lastLeaf = chain + "/" + shortName(leafDirectories - 1);
    tree.files.push_back({lastLeaf + "/IMAGE.TIM", imageSize});
    tree.imageIsoPath = "/" + lastLeaf + "/IMAGE.TIM;1";
    for (const std::string& dir : chainPaths) {
        for (std::size_t f = 1; f <= chainDirectoryBytes / kFileRecord; ++f)
            tree.files.push_back({dir + "/A" + padded(f, 5), 0});
    }
    for (int leaf = 0; leaf + 1 < leafDirectories; ++leaf)
        tree.emptyDirectories.push_back(chain + "/" + shortName(leaf));
    return tree;
}

} // namespace rastek::discgen

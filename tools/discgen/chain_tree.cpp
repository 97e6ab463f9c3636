#include "chain_tree.hpp"

#include <cstdio>

namespace rastek::discgen {
namespace {

// "A00001;1" takes a directory record of 42 bytes; the files sort before the next directory of
// the chain, so that finding that directory by name means reading all of them.
constexpr std::size_t kFileRecord = 42;

// A short directory name: 0-9 and A-Z, one to three characters.
std::string shortName(int number)
{
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string name;
    do {
        name.insert(name.begin(), kDigits[number % 36]);
        number /= 36;
    } while (number > 0);
    return name;
}

} // namespace

ChainTree chainTree(int chainDirectories, std::size_t chainDirectoryBytes, int leafDirectories,
                    std::uint64_t imageSize)
{
    ChainTree tree;
    std::string chain;
    std::vector<std::string> chainPaths;
    for (int d = 0; d < chainDirectories; ++d) {
        char name[8];
        std::snprintf(name, sizeof name, "C%02d", d);
        chain += (chain.empty() ? "" : "/") + std::string(name);
        chainPaths.push_back(chain);
    }
    const std::string lastLeaf = chain + "/" + shortName(leafDirectories - 1);
    tree.files.push_back({lastLeaf + "/IMAGE.TIM", imageSize});
    tree.imageIsoPath = "/" + lastLeaf + "/IMAGE.TIM;1";
    for (const std::string& dir : chainPaths) {
        for (std::size_t f = 1; f <= chainDirectoryBytes / kFileRecord; ++f) {
            char name[16];
            std::snprintf(name, sizeof name, "/A%05zu", f);
            tree.files.push_back({dir + name, 0});
        }
    }
    for (int leaf = 0; leaf + 1 < leafDirectories; ++leaf)
        tree.emptyDirectories.push_back(chain + "/" + shortName(leaf));
    return tree;
}

} // namespace rastek::discgen

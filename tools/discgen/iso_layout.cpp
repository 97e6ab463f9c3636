/*
 * Lays out an ISO 9660 file system from paths and sizes alone. The constructor works in passes: it
 * builds the directory tree, fixes the order of the directories, sizes them, gives every directory
 * and file its first sector, and only then writes the records, path tables and descriptors, since
 * these name sectors that must already be known. image() joins that metadata with the callers'
 * file contents. The setRecord functions patch single fields of a finished image at the `recordAt`
 * offsets noted during writing, and move nothing else.
 */
#include "iso_layout.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace rastek::discgen {
namespace {

constexpr std::uint32_t kBlock = 2048;
constexpr std::uint32_t kPrimaryDescriptor = 16;
constexpr std::uint32_t kPathTableL = 18;
constexpr std::uint8_t kDirectoryFlag = 0x02;

void putLe16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

void putBe16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
}

void putLe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

void putBe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

// Both byte orders, little-endian first, as ISO 9660 stores most numbers.
void putBoth16(Bytes& b, std::size_t at, std::uint16_t v)
{
    putLe16(b, at, v);
    putBe16(b, at + 2, v);
}

void putBoth32(Bytes& b, std::size_t at, std::uint32_t v)
{
    putLe32(b, at, v);
    putBe32(b, at + 4, v);
}

void putText(Bytes& b, std::size_t at, std::size_t width, const std::string& text)
{
    for (std::size_t i = 0; i < width; ++i) b[at + i] = i < text.size() ? std::uint8_t(text[i]) : ' ';
}

// Directories refer to each other by index into one vector, because that vector grows while the
// tree is built and pointers into it would dangle. The root is index 0 and its own parent.
struct Directory {
    std::string name;
    int parent = 0;
    std::vector<int> subdirectories;
    std::vector<std::size_t> files;
    std::string isoPath;
    std::uint32_t lsn = 0;
    std::uint32_t size = 0;
    std::size_t recordAt = 0;
};

// One entry of a directory listing. `index` points into the directories if `directory` is set,
// otherwise into the file specs and, equally, `files_`.
struct Child {
    std::string identifier;
    bool directory;
    std::size_t index;
};

std::size_t recordLength(std::size_t identifier)
{
    // 33 fixed bytes and the identifier, rounded up to an even length: 1 character gives 34 and 8
    // characters give 42.
    return (33 + identifier + 1) / 2 * 2;
}

// Where the next record of `length` bytes goes: records never cross a sector.
std::size_t placeRecord(std::size_t at, std::size_t length)
{
    // At 2,030 a record of 42 bytes would end past 2,048, so it moves to 2,048 and the 18 bytes
    // before it stay zero. A record that ends exactly on the edge stays.
    return at % kBlock + length > kBlock ? at + (kBlock - at % kBlock) : at;
}

// Writes one directory record and returns the position after it. Fields it doesn't set rely on the
// buffer being zero already, and the caller must have applied placeRecord.
std::size_t writeRecord(Bytes& b, std::size_t at, std::uint32_t lsn, std::uint32_t size,
                        bool directory, const std::string& identifier)
{
    const std::size_t length = recordLength(identifier.size());
    // The length is stored in one byte, so an identifier can have at most 221 characters.
    b[at] = std::uint8_t(length);
    putBoth32(b, at + 2, lsn);
    putBoth32(b, at + 10, size);
    const std::uint8_t date[7] = {99, 1, 1, 0, 0, 0, 0};  // 1999-01-01, UTC
    std::memcpy(&b[at + 18], date, sizeof date);
    b[at + 25] = directory ? kDirectoryFlag : 0;
    putBoth16(b, at + 28, 1);
    b[at + 32] = std::uint8_t(identifier.size());
    std::memcpy(&b[at + 33], identifier.data(), identifier.size());
    return at + length;
}

} // namespace

IsoLayout::IsoLayout(const std::vector<IsoFileSpec>& specs,
                     const std::vector<std::string>& emptyDirectories)
{
    std::vector<Directory> dirs{{"", 0, {}, {}, "/", 0, 0, 0}};
    std::map<std::string, int> byPath{{"", 0}};
    // The directory that holds the last component of `path`, made with those above it.
    const auto parentOf = [&](const std::string& path) {
        int parent = 0;
        std::string prefix;
        // Only components followed by a slash are visited, so "DATA/CHARA.BIN" makes DATA and
        // leaves the file name alone.
        for (std::size_t start = 0, slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
            const std::string name = path.substr(start, slash - start);
            prefix += "/" + name;
            // For a known prefix emplace changes nothing and returns the existing index, so files
            // that share a directory don't create it twice.
            auto [it, added] = byPath.emplace(prefix, int(dirs.size()));
            if (added) {
                dirs.push_back({name, parent, {}, {}, prefix, 0, 0, 0});
                dirs[std::size_t(parent)].subdirectories.push_back(it->second);
            }
            parent = it->second;
        }
        return parent;
    };
    for (std::size_t f = 0; f < specs.size(); ++f) dirs[std::size_t(parentOf(specs[f].path))].files.push_back(f);
    // The added slash makes the last component count as a directory too; the returned index isn't
    // needed.
    for (const std::string& dir : emptyDirectories) parentOf(dir + "/");

    // Lists a directory's children sorted by identifier, with the version included for files. The
    // sizing and writing passes both call it, and they must see the same order or the records
    // would not fit the size worked out for them.
    const auto childrenOf = [&](const Directory& dir) {
        std::vector<Child> children;
        for (int d : dir.subdirectories) children.push_back({dirs[std::size_t(d)].name, true, std::size_t(d)});
        for (std::size_t f : dir.files) {
            const std::string& path = specs[f].path;
            children.push_back({path.substr(path.rfind('/') + 1) + ";1", false, f});
        }
        std::sort(children.begin(), children.end(),
                  [](const Child& a, const Child& b) { return a.identifier < b.identifier; });
        return children;
    };

    // Level by level: the order of the directories and of the path table.
    std::vector<int> order{0};
    // `order` grows while it is walked and so serves as a queue: a directory's children are
    // appended behind all the directories already waiting.
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (const Child& child : childrenOf(dirs[std::size_t(order[i])]))
            if (child.directory) order.push_back(int(child.index));
    }
    // Path table entries: 8 bytes, the name, padded to an even length.
    std::size_t tableSize = 0;
    // The root has no name here but takes one byte in the table, hence the minimum of 1. Root and
    // DATA together need 10 + 12 = 22 bytes.
    for (std::size_t i = 0; i < order.size(); ++i)
        tableSize += (8 + std::max<std::size_t>(1, dirs[std::size_t(order[i])].name.size()) + 1) / 2 * 2;
    const auto tableSectors = std::uint32_t(std::max<std::size_t>(1, (tableSize + kBlock - 1) / kBlock));
    const std::uint32_t pathTableM = kPathTableL + tableSectors;

    // With tables of one sector each, they lie in sectors 18 and 19 and the root directory begins
    // at 20.
    std::uint32_t lsn = pathTableM + tableSectors;
    for (int d : order) {
        // Each directory begins with records for itself and its parent, 34 bytes each. This loop
        // must place records just as the writing loop below does.
        std::size_t at = 2 * recordLength(1);
        for (const Child& child : childrenOf(dirs[std::size_t(d)]))
            at = placeRecord(at, recordLength(child.identifier.size())) + recordLength(child.identifier.size());
        dirs[std::size_t(d)].lsn = lsn;
        // Directory sizes are whole sectors: 68 bytes and two records of 44 make 156, stored as
        // 2,048.
        dirs[std::size_t(d)].size = std::uint32_t((at + kBlock - 1) / kBlock * kBlock);
        lsn += dirs[std::size_t(d)].size / kBlock;
    }
    // `lsn` is now the first sector after the directories, so the metadata ends where the files
    // begin. The zero fill supplies all padding and unset fields.
    metadata_.assign(std::size_t(lsn) * kBlock, 0);
    for (const IsoFileSpec& spec : specs) {
        if (spec.size > 0xFFFFFFFFull) throw std::invalid_argument("file too large for one extent");
        files_.push_back({"/" + spec.path + ";1", lsn, std::uint32_t(spec.size), 0});
        // 60 bytes take one sector and 2,049 take two. An empty file takes none, so the file after
        // it gets the same first sector.
        lsn += std::uint32_t((spec.size + kBlock - 1) / kBlock);
    }
    sectorCount_ = lsn;

    // Directory records.
    for (int d : order) {
        Directory& dir = dirs[std::size_t(d)];
        // For the root this is the root itself, so its parent record points back to it.
        const Directory& parent = dirs[std::size_t(dir.parent)];
        std::size_t at = std::size_t(dir.lsn) * kBlock;
        at = writeRecord(metadata_, at, dir.lsn, dir.size, true, std::string(1, '\0'));
        at = writeRecord(metadata_, at, parent.lsn, parent.size, true, std::string(1, '\1'));
        for (const Child& child : childrenOf(dir)) {
            at = placeRecord(at, recordLength(child.identifier.size()));
            if (child.directory) {
                Directory& sub = dirs[child.index];
                // Noted while the parent's records are written, as that is where a directory's
                // record lies. The root is no one's child and keeps 0.
                sub.recordAt = at;
                at = writeRecord(metadata_, at, sub.lsn, sub.size, true, child.identifier);
            } else {
                IsoEntry& file = files_[child.index];
                file.recordAt = at;
                at = writeRecord(metadata_, at, file.lsn, file.size, false, child.identifier);
            }
        }
    }
    for (int d : order) {
        const Directory& dir = dirs[std::size_t(d)];
        directories_.push_back({dir.isoPath, dir.lsn, dir.size, dir.recordAt});
    }

    // Path tables, in both byte orders.
    for (std::size_t i = 0, tableAt = 0; i < order.size(); ++i) {
        const Directory& dir = dirs[std::size_t(order[i])];
        const std::string name = i == 0 ? std::string(1, '\0') : dir.name;
        // Parents are numbered from 1 by their place in `order`, not by their index in `dirs`,
        // which follows the order in which paths first appeared. The root names itself, as number
        // 1.
        const auto parentNumber = std::uint16_t(
            std::find(order.begin(), order.end(), dir.parent) - order.begin() + 1);
        // The two tables have the same entries at the same offsets and differ only in the byte
        // order of their numbers.
        const std::size_t l = kPathTableL * kBlock + tableAt, m = pathTableM * kBlock + tableAt;
        metadata_[l] = metadata_[m] = std::uint8_t(name.size());
        putLe32(metadata_, l + 2, dir.lsn);
        putBe32(metadata_, m + 2, dir.lsn);
        putLe16(metadata_, l + 6, parentNumber);
        putBe16(metadata_, m + 6, parentNumber);
        std::memcpy(&metadata_[l + 8], name.data(), name.size());
        std::memcpy(&metadata_[m + 8], name.data(), name.size());
        tableAt += (8 + name.size() + 1) / 2 * 2;
    }

    // The primary volume descriptor and the terminator.
    const std::size_t pvd = kPrimaryDescriptor * kBlock;
    metadata_[pvd] = 1;
    std::memcpy(&metadata_[pvd + 1], "CD001", 5);
    metadata_[pvd + 6] = 1;
    putText(metadata_, pvd + 8, 32, "PLAYSTATION");
    putText(metadata_, pvd + 40, 32, "RASTEK_TEST");
    // Counts the file sectors too, not just the metadata.
    putBoth32(metadata_, pvd + 80, sectorCount_);
    putBoth16(metadata_, pvd + 120, 1);
    putBoth16(metadata_, pvd + 124, 1);
    putBoth16(metadata_, pvd + 128, std::uint16_t(kBlock));
    putBoth32(metadata_, pvd + 132, std::uint32_t(tableSize));
    putLe32(metadata_, pvd + 140, kPathTableL);
    putBe32(metadata_, pvd + 148, pathTableM);
    // This copy of the root's record takes 34 bytes, from 156 to 189, and so ends right before the
    // text fields at 190.
    writeRecord(metadata_, pvd + 156, dirs[0].lsn, dirs[0].size, true, std::string(1, '\0'));
    for (std::size_t at : {190u, 318u, 446u, 574u}) putText(metadata_, pvd + at, 128, "");
    for (std::size_t at : {702u, 739u, 776u}) putText(metadata_, pvd + at, 37, "");
    // The fields are 17 bytes apart: 16 digits, then an offset from UTC that stays 0.
    for (std::size_t at : {813u, 830u, 847u, 864u}) putText(metadata_, pvd + at, 16, "1999010100000000");
    metadata_[pvd + 881] = 1;
    // Marks the volume as CD-ROM XA, the format that has Form 1 and Form 2 sectors.
    std::memcpy(&metadata_[pvd + 1024], "CD-XA001", 8);
    const std::size_t end = (kPrimaryDescriptor + 1) * kBlock;
    metadata_[end] = 255;
    std::memcpy(&metadata_[end + 1], "CD001", 5);
    metadata_[end + 6] = 1;
}

Bytes IsoLayout::image(const std::vector<Bytes>& contents) const
{
    Bytes image(std::size_t(sectorCount_) * kBlock, 0);
    std::copy(metadata_.begin(), metadata_.end(), image.begin());
    // Files without contents stay zero and surplus contents are ignored. Contents are copied
    // whole, so none may be longer than the size its file was laid out with.
    for (std::size_t i = 0; i < files_.size() && i < contents.size(); ++i)
        std::copy(contents[i].begin(), contents[i].end(),
                  image.begin() + std::ptrdiff_t(std::size_t(files_[i].lsn) * kBlock));
    return image;
}

// The offsets match writeRecord's. Only the record changes, so it can be made to name sectors
// outside the image or inside another file.
void setRecordExtent(Bytes& image, std::size_t recordAt, std::uint32_t lsn, std::uint32_t size)
{
    putBoth32(image, recordAt + 2, lsn);
    putBoth32(image, recordAt + 10, size);
}

// Replaces the whole flag byte, so a directory stays one only if `flags` includes 0x02.
void setRecordFlags(Bytes& image, std::size_t recordAt, std::uint8_t flags)
{
    image[recordAt + 25] = flags;
}

void setRecordName(Bytes& image, std::size_t recordAt, const std::string& identifier)
{
    // A longer identifier would run into the next record. Records aren't sorted again, and a
    // directory's path table entries keep the old name.
    if (identifier.size() != image[recordAt + 32]) throw std::invalid_argument("identifier length");
    std::memcpy(&image[recordAt + 33], identifier.data(), identifier.size());
}

} // namespace rastek::discgen

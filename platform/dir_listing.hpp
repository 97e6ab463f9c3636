#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rastek {

// Directory listings as the engine and the file lists see them: sorted (listsBefore), names
// beginning with '.' left out.

// The ordinary files of `directory` whose names match `pattern`. Symbolic links to files count
// as files; directories, devices, FIFOs and sockets do not. A pattern without wildcards names
// one file, which is listed also when its name begins with '.'.
std::vector<std::string> listFiles(const std::string& directory, const std::string& pattern);

// The subdirectories of `directory` whose names match `pattern`. Symbolic links to directories
// are left out, so that a walk never loops.
std::vector<std::string> listSubdirectories(const std::string& directory,
                                            const std::string& pattern);

// The subdirectories of one directory that a walk steps through, as the directory is each time
// it is asked: the sorted listing is kept and taken again whenever the directory may have
// changed since (another inode, link count, size, modification or change time), and every time
// while the listing was taken within `settling` of the directory's last change, which a change
// in the same tick of the file system's clock would not show. A listing that took longer than
// `kCostlyNanoseconds` is taken again at most once in ten times what it took, so that a large
// directory that keeps changing (the search writing its images into it) costs the walk at most
// a tenth more, not a listing at every step up.
class SubdirectoryListing {
public:
    static constexpr std::int64_t kSettlingNanoseconds = 2'000'000'000;  // FAT's 2-second ticks
    static constexpr std::int64_t kCostlyNanoseconds = 1'000'000;

    SubdirectoryListing(std::string directory, std::string pattern,
                        std::int64_t settlingNanoseconds = kSettlingNanoseconds);

    // The first subdirectory in listing order that lists after `after` (the first of all when
    // `after` is null); nothing when there is none or the directory can't be read.
    std::optional<std::string> nextAfter(const std::string* after);

private:
    struct Signature {
        std::uint64_t device = 0, inode = 0, links = 0, size = 0;
        std::int64_t modified = 0, changed = 0;  // nanoseconds
        bool operator==(const Signature&) const = default;
    };
    static std::optional<Signature> signatureOf(const std::string& directory);
    bool mayHaveChanged() const;

    std::string directory_;
    std::string pattern_;
    std::int64_t settling_;
    std::vector<std::string> names_;
    std::optional<Signature> listed_;  // the directory's when it was listed
    bool settled_ = false;  // listed long enough after the directory's last change
    std::int64_t listedAt_ = 0, listingCost_ = 0;  // monotonic nanoseconds
};

} // namespace rastek

#pragma once

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace rastek::test {

// Bad sectors in one file, put there by the library rastek_bad_sectors_preload: while this
// lives, reads of `file` in [begin, end) fail with EIO in every process the library is loaded
// into (LD_PRELOAD). With `library`, the programs this process starts load it too.
class BadSectors {
public:
    BadSectors(const std::string& file, std::uint64_t begin, std::uint64_t end, const std::string& library = {})
        : forChildren_(!library.empty())
    {
        ::setenv("RASTEK_BAD_FILE", file.c_str(), 1);
        ::setenv("RASTEK_BAD_STRETCH", (std::to_string(begin) + "-" + std::to_string(end)).c_str(), 1);
        if (forChildren_) ::setenv("LD_PRELOAD", library.c_str(), 1);
    }
    ~BadSectors()
    {
        ::unsetenv("RASTEK_BAD_FILE");
        ::unsetenv("RASTEK_BAD_STRETCH");
        if (forChildren_) ::unsetenv("LD_PRELOAD");
    }
    BadSectors(const BadSectors&) = delete;
    BadSectors& operator=(const BadSectors&) = delete;

    // Whether the library is loaded into this process.
    static bool loaded() { return ::dlsym(RTLD_DEFAULT, "rastek_bad_sectors_loaded") != nullptr; }

private:
    bool forChildren_;
};

} // namespace rastek::test

#pragma once

#include <cstdint>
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

} // namespace rastek

#pragma once

#include <string>
#include <string_view>

namespace rastek {

// Windows wildcard matching: '*' any run of characters, '?' exactly one, letters compared
// without regard to case, and "*.*" matches every name, one without a dot as well.
bool matchesWildcard(std::string_view pattern, std::string_view name);

bool hasWildcard(std::string_view text);

// Compares ASCII letters without regard to case; every other byte must be equal.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Listing order: by name without regard to case, ties by bytes.
bool listsBefore(std::string_view a, std::string_view b);

} // namespace rastek

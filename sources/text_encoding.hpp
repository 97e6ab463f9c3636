#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rastek {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isValidUtf8(std::string_view text);

// `text` converted from `encoding` (an iconv name: "CP932", "CP1252", "UTF-16LE") to UTF-8, or
// nothing when it holds a sequence that encoding does not have.
std::optional<std::string> toUtf8(std::string_view text, const char* encoding);

} // namespace rastek

#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace rastek::putback {

// Names in JSON are bytes: a path or file name that is not valid UTF-8 comes with each byte that
// is no part of a valid character replaced by U+FFFD, and with its exact bytes in hexadecimal
// under KEY_hex. The listing and the record write names so; the record reads them back exactly.
void setName(nlohmann::ordered_json& record, const std::string& key, const std::string& name);

// The exact bytes of the name under `key` (from KEY_hex where there is one); nothing when the
// field is missing or holds no name.
std::optional<std::string> nameOf(const nlohmann::ordered_json& record, const std::string& key);

// The bytes that hexadecimal digits stand for; nothing when they are not pairs of digits.
std::optional<std::string> bytesOfHex(const std::string& hex);

} // namespace rastek::putback

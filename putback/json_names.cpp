/*
 * Writes and reads names in JSON objects, using a second, hexadecimal key for names that are not
 * valid UTF-8.
 */
#include "json_names.hpp"

#include "decode/sha256_digest.hpp"

namespace rastek::putback {
namespace {

using Json = nlohmann::ordered_json;

bool isValidUtf8(const std::string& text)
{
    // The library checks UTF-8 while it dumps a string and by default throws type_error on a bad
    // byte, so a trial dump serves as the test.
    try {
        (void)Json(text).dump();
        return true;
    } catch (const Json::type_error&) {
        return false;
    }
}

} // namespace

std::optional<std::string> bytesOfHex(const std::string& hex)
{
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "4a" gives 4 << 4 | 10 = 74, the letter 'J'.
        bytes += char(high << 4 | low);
    }
    return bytes;
}

void setName(Json& record, const std::string& key, const std::string& name)
{
    record[key] = name;
    // Erasing matters when a key is set again: nameOf prefers the hexadecimal field, and one left
    // from an earlier name would win.
    if (!isValidUtf8(name)) record[key + "_hex"] = decode::toHex(name);
    else record.erase(key + "_hex");
}

std::optional<std::string> nameOf(const Json& record, const std::string& key)
{
    // A hexadecimal field that is there decides alone. When it is malformed the result is nothing,
    // not the text with replaced bytes.
    if (const auto hex = record.find(key + "_hex"); hex != record.end())
        return hex->is_string() ? bytesOfHex(hex->get<std::string>()) : std::nullopt;
    const auto value = record.find(key);
    if (value == record.end() || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

} // namespace rastek::putback

#include "cue_files.hpp"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "platform/wildcard.hpp"
#include "text_encoding.hpp"

namespace rastek {
namespace {

// A name as it is sought: UTF-8 text, in which a backslash is a separator and letters match in
// any case, or bytes of no known encoding, which match only as they are.
struct NameForm {
    std::string text;
    bool decoded;
};

// The name itself, and where it is no UTF-8 its text in the code pages of Windows rips.
std::vector<NameForm> nameForms(const std::string& name)
{
    if (isValidUtf8(name)) return {{name, true}};
    std::vector<NameForm> forms;
    for (const char* encoding : {"CP932", "CP1252"})
        if (auto text = toUtf8(name, encoding)) forms.push_back({std::move(*text), true});
    // In Shift-JIS bytes a backslash may be the second byte of a character, not a separator.
    forms.push_back({name, false});
    return forms;
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct NameParts {
    std::vector<std::string> parts;
    bool lastPartOnly = false;
};

NameParts splitName(const NameForm& form)
{
    const auto isSeparator = [&](char c) { return c == '/' || (form.decoded && c == '\\'); };
    std::string text = form.text;
    bool absolute = !text.empty() && isSeparator(text.front());
    if (form.decoded && text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':') {
        text.erase(0, 2);  // a drive: C:\game.bin, or C:game.bin
        absolute = true;
    }
    NameParts name;
    bool climbs = false;
    std::string part;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isSeparator(text[i])) {
            part += text[i];
            continue;
        }
        if (part == "..") climbs = true;
        if (!part.empty() && part != ".") name.parts.push_back(part);
        part.clear();
    }
    name.lastPartOnly = absolute || climbs;
    if (name.lastPartOnly && !name.parts.empty()) name.parts.erase(name.parts.begin(), name.parts.end() - 1);
    if (!name.parts.empty() && name.parts.back() == "..") name.parts.clear();
    return name;
}

// The entry of `directory` named `name`, a directory or anything else as `directoryWanted` says:
// the name as written, else the first in listing order that differs from it only in the case
// of ASCII letters (when `anyCase`).
std::optional<std::string> findEntry(const std::string& directory, const std::string& name,
                                     bool directoryWanted, bool anyCase)
{
    const auto fits = [&](const std::string& entry) {
        struct stat info {};
        return ::stat((directory + '/' + entry).c_str(), &info) == 0 &&
               S_ISDIR(info.st_mode) == directoryWanted;
    };
    if (fits(name)) return name;
    if (!anyCase) return std::nullopt;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) return std::nullopt;
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (equalsIgnoringCase(entry->d_name, name) && fits(entry->d_name)) matches.emplace_back(entry->d_name);
    }
    if (matches.empty()) return std::nullopt;
    return *std::min_element(matches.begin(), matches.end(),
                             [](const std::string& a, const std::string& b) { return listsBefore(a, b); });
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string path;
    for (const auto& part : parts) path += (path.empty() ? "" : "/") + part;
    return path;
}

// The parts found one folder after the other from `folder`; empty when one is missing.
std::string findParts(const std::string& folder, const std::vector<std::string>& parts, bool anyCase)
{
    std::string directory = folder;
    std::vector<std::string> found;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const auto entry = findEntry(directory, parts[i], !last, anyCase);
        if (!entry) return {};
        found.push_back(*entry);
        directory += '/' + *entry;
    }
    return joined(found);
}

} // namespace

CueFileName findCueFile(const std::string& sheetFolder, const std::string& name)
{
    CueFileName result;
    const std::vector<NameForm> forms = nameForms(name);
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const NameParts parts = splitName(forms[i]);
        if (i == 0) {
            result.sought = joined(parts.parts);
            result.lastPartOnly = parts.lastPartOnly;
        }
        if (parts.parts.empty()) continue;
        result.found = findParts(sheetFolder, parts.parts, forms[i].decoded);
        if (!result.found.empty()) return result;
    }
    return result;
}

} // namespace rastek

// Fuzz target: the settings file. The input is the file's content. Loading it and reading it by
// the program's rules must not fail; what a save of it writes must load back to the same save
// (blank lines aside); and the input's lines, stored as a list, must read back as written (each
// cut at a line break or NUL, the list ending at an "Error" line), whatever else the file holds.
#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/settings_rules.hpp"
#include "platform/qt/ini_file.hpp"

namespace {

const QString kListSection = QStringLiteral("SkipExt");

void readByTheProgramsRules(const rastek::IniFile& file)
{
    readHistoryList(file, QStringLiteral("HomeDir"), QStringLiteral("/"), 10, {});
    readLines(file, kListSection, {});
    file.readInteger(QStringLiteral("Options"), QStringLiteral("OPTU"), 1);
    file.readInteger(QStringLiteral("Position"), QStringLiteral("Top"), 0);
}

std::unique_ptr<rastek::IniFile> loadedFrom(const QByteArray& bytes)
{
    // Only loaded and saved in memory, never on disk.
    auto file = std::make_unique<rastek::IniFile>(QStringLiteral("fuzz.ini"));
    file->loadBytes(bytes);
    return file;
}

qsizetype firstLineBreakOrNul(const QString& text)
{
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'\n' && text[end] != u'\r' && text[end] != u'\0')
        ++end;
    return end;
}

// The lines as they should read back: each up to its first line break or NUL, the list up to
// the first "Error" line, the default for an empty list.
QStringList expectedLines(const QStringList& written, const QStringList& defaultLines)
{
    QStringList lines;
    for (const QString& line : written) {
        const QString cut = line.left(firstLineBreakOrNul(line));
        if (cut == kNothingStored) break;
        lines.append(cut);
    }
    return lines.isEmpty() ? defaultLines : lines;
}

// A comment before the first section gains blank lines at the first save; nothing else may
// change.
QByteArray withoutBlankLines(const QByteArray& text)
{
    QByteArrayList lines = text.split('\n');
    lines.removeAll(QByteArray());
    return lines.join('\n');
}

void failWith(const char* what, const QByteArray& a, const QByteArray& b)
{
    std::fprintf(stderr, "%s\n--- first\n", what);
    std::fwrite(a.constData(), 1, std::size_t(a.size()), stderr);
    std::fprintf(stderr, "\n--- second\n");
    std::fwrite(b.constData(), 1, std::size_t(b.size()), stderr);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto file = loadedFrom(input);
    readByTheProgramsRules(*file);

    const QByteArray saved = file->contents();
    const QByteArray savedAgain = loadedFrom(saved)->contents();
    if (withoutBlankLines(savedAgain) != withoutBlankLines(saved))
        failWith("a save does not load back as saved", saved, savedAgain);

    const QStringList written = textLines(QString::fromUtf8(input));
    writeLines(*file, kListSection, written);
    const QStringList defaultLines{QStringLiteral("default")};
    const QStringList read = readLines(*loadedFrom(file->contents()), kListSection, defaultLines);
    if (read != expectedLines(written, defaultLines))
        failWith("lines do not read back as written", written.join(u'\n').toUtf8(),
                 read.join(u'\n').toUtf8());
    return 0;
}

#include "ini_file.hpp"

// The one translation unit that compiles SimpleIni; no code-page conversion, the text is UTF-8.
#define SI_IMPLEMENTATION
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <string_view>

namespace rastek {
namespace {

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > IniFile::kMaxFileSize) return {};
    return file.readAll();
}

// The text of the file as UTF-8.
std::string toUtf8Text(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder shiftJis("Shift_JIS");
        text = shiftJis.decode(bytes);
    }
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text.toStdString();
}

// Is `line` a section line that the library cannot take whole? It skips a "[" line without "]"
// but gives its broken name, line break and all, to the keys that follow; and it saves the
// section of a "[ ]" line without a header, so comments above that line are dropped by the next
// load. Either way a save would write lines that read back differently.
bool isUnusableSectionLine(std::string_view line)
{
    const std::size_t open = line.find_first_not_of(" \t");
    if (open == line.npos || line[open] != '[') return false;
    const std::size_t close = line.find(']', open);
    return close == line.npos ||
           line.substr(open + 1, close - open - 1).find_first_not_of(" \t") == line.npos;
}

// The text without unusable section lines, so the keys after one stay in the section before it.
std::string withoutUnusableSectionLines(const std::string& text)
{
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const std::string_view line(text.data() + start, end - start);
        if (!isUnusableSectionLine(line)) kept += line;
        if (end < text.size()) kept += text[end];
        start = end + 1;
    }
    return kept;
}

bool hasQuotesAround(const QString& text)
{
    return text.size() >= 2 && text.front() == u'"' && text.back() == u'"';
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// The text stored for a value. A line ends at a line break and the library ends a value at a NUL,
// so the value is cut at the first of them; otherwise a value would spill into lines of its own.
// The reader trims blanks around a value and takes off one pair of double quotes, so a value
// with blanks at either end or quotes at both ends is stored in one more pair of quotes.
QString storedForm(const QString& value)
{
    qsizetype end = 0;
    while (end < value.size() && value[end] != u'\n' && value[end] != u'\r' && value[end] != u'\0')
        ++end;
    const QString text = value.left(end);
    const bool quoted = !text.isEmpty() &&
                        (isBlank(text.front()) || isBlank(text.back()) || hasQuotesAround(text));
    return quoted ? u'"' + text + u'"' : text;
}

QString valueOf(const QString& stored)
{
    return hasQuotesAround(stored) ? stored.mid(1, stored.size() - 2) : stored;
}

} // namespace

IniWriteError::IniWriteError(const QString& path)
    : std::runtime_error(QStringLiteral("%1 に書き込めません").arg(path).toStdString())
{
}

struct IniFile::Store {
    CSimpleIniA ini;  // sections and keys without regard to case

    Store()
    {
        ini.SetSpaces(false);
        ini.SetQuotes(false);  // quoting is done here, see storedForm
        ini.SetMultiLine(false);
    }
};

IniFile::IniFile(QString path) : path_(std::move(path)), store_(std::make_unique<Store>()) {}

IniFile::~IniFile() = default;

void IniFile::load() { loadBytes(readWholeFile(path_)); }

void IniFile::loadBytes(const QByteArray& bytes)
{
    store_ = std::make_unique<Store>();
    store_->ini.LoadData(withoutUnusableSectionLines(toUtf8Text(bytes)));
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& fallback) const
{
    const char* value = store_->ini.GetValue(section.toUtf8().constData(),
                                             key.toUtf8().constData(), nullptr);
    if (!value) return fallback;
    // QString::fromUtf8 would drop a U+FEFF at the start of the value.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return valueOf(utf8.decode(QByteArrayView(value)));
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const
{
    bool ok = false;
    const int value = readString(section, key, QString()).trimmed().toInt(&ok, 10);
    return ok ? value : fallback;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    store_->ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(),
                         storedForm(value).toUtf8().constData());
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    store_->ini.Delete(section.toUtf8().constData(), key.toUtf8().constData());
}

void IniFile::save(ReplaceSteps& steps) const
{
    // A read-only settings file stays as it is, although the rename could replace it.
    if (QFile::exists(path_) && !QFileInfo(path_).isWritable()) throw IniWriteError(path_);
    const QByteArray text = contents();
    const std::string_view content(text.constData(), std::size_t(text.size()));
    if (!replaceFileWhole(QFile::encodeName(path_).toStdString(), content, steps))
        throw IniWriteError(path_);
}

QByteArray IniFile::contents() const
{
    std::string text;
    if (store_->ini.Save(text) < 0) throw IniWriteError(path_);
    // A key before the first section may begin with U+FEFF; at the start of the file it would be
    // read back as a byte order mark and lose it.
    if (text.starts_with("\xEF\xBB\xBF")) text.insert(text.begin(), '\n');
    return QByteArray::fromStdString(text);
}

} // namespace rastek

/*
 * Keeps the TIM files of one directory as the rows of a Qt list model. Entries live in one map by
 * id, while the list of all files and the list of rows hold ids alone, so an id must leave both
 * before its entry is erased. A reading of the directory, a new order and a new filter take the
 * same path: the wanted rows are worked out from all entries, then the shown rows are changed step
 * by step until they match. Facts and disc files arrive later and are written into the entries by
 * id or name.
 */
#include "thumbnail_model.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <sys/stat.h>
#include <tuple>

#include "app/tform1.hpp"
#include "output/preview_window.hpp"
#include "platform/wildcard.hpp"

namespace {

// Files whose facts are not known yet, or that hold no picture, come after the others.
constexpr std::uint64_t kLast = UINT64_MAX;

// The width is widened before the multiplication, so that the product is formed in 64 bits.
std::uint64_t pixelsOf(const SheetEntry& entry)
{
    if (!entry.facts || !entry.facts->layout) return kLast;
    return std::uint64_t(entry.facts->layout->width) * entry.facts->layout->height;
}

std::uint64_t widthOf(const SheetEntry& entry)
{
    return entry.facts && entry.facts->layout ? entry.facts->layout->width : kLast;
}

// 0 stands for an unknown depth: it matches no depth filter, and before() turns it into the
// largest value.
int bitsOf(const SheetEntry& entry)
{
    return entry.facts && entry.facts->layout ? entry.facts->layout->bitsPerPixel : 0;
}

} // namespace

QString entryDescription(const SheetEntry& entry)
{
    QStringList parts{entry.name};
    if (entry.facts && entry.facts->layout) {
        const rastek::decode::TimLayout& layout = *entry.facts->layout;
        parts << QStringLiteral("%1 × %2").arg(layout.width).arg(layout.height) << modeText(layout);
    }
    if (!entry.discFile.isEmpty()) parts << entry.discFile;
    if (entry.facts && !entry.facts->error.isEmpty())
        parts << QStringLiteral("この画像は表示できません : %1").arg(entry.facts->error);
    return parts.join(QStringLiteral("  "));
}

ThumbnailModel::ThumbnailModel(QObject* parent) : QAbstractListModel(parent) {}

// The order, the filter and the id counter outlast the reset. As ids go on counting, a late result
// for a file of the former directory finds no entry here.
void ThumbnailModel::setDirectory(const QString& directory)
{
    beginResetModel();
    directory_ = directory;
    entries_.clear();
    byName_.clear();
    all_.clear();
    shown_.clear();
    rowOf_.clear();
    discFiles_.clear();
    endResetModel();
}

// Regular files only (symbolic links to them too): a FIFO named like an image is never opened.
// The names are listed first and only TIM files looked at, so that a directory of many files
// costs little more than its listing.
std::vector<std::uint64_t> ThumbnailModel::refresh()
{
    std::vector<std::uint64_t> gone;
    // When the directory can't be found, the entries and rows stay as they were and nothing is
    // reported as gone.
    if (!QFileInfo(directory_).isDir()) return gone;
    QHash<QString, std::uint64_t> seen;
    std::vector<std::uint64_t> all;
    const QDir dir(directory_);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort)) {
        struct stat info {};
        // stat follows symbolic links, so the type tested is the target's. A file that vanished
        // since the listing fails here and is passed over.
        if (!TForm1::isTimFileName(name) || ::stat(QFile::encodeName(dir.filePath(name)).constData(), &info) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        const qint64 size = info.st_size;
        // Seconds and nanoseconds in one number: 2 s and 5 ns give 2,000,000,005. A rewrite within
        // the same second still shows where the file system keeps finer times.
        const qint64 modified = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        if (const auto known = byName_.constFind(name); known != byName_.constEnd()) {
            const SheetEntry& entry = entries_.at(*known);
            if (entry.size == size && entry.modified == modified) {
                all.push_back(entry.id);
                seen.insert(name, entry.id);
                continue;
            }
            // Only the old id goes. The name enters `seen` under its new id below, so the search
            // for vanished names doesn't report the file twice.
            gone.push_back(entry.id);
        }
        SheetEntry entry;
        entry.id = nextId_++;
        entry.name = name;
        entry.sortName = name.toStdString();
        entry.size = size;
        entry.modified = modified;
        entry.discFile = discFiles_.value(name);
        all.push_back(entry.id);
        seen.insert(name, entry.id);
        entries_.emplace(entry.id, std::move(entry));
    }
    for (auto known = byName_.cbegin(); known != byName_.cend(); ++known)
        if (!seen.contains(known.key())) gone.push_back(*known);
    byName_ = std::move(seen);
    all_ = std::move(all);
    // all_ must be set by now, since arranged() reads it. The old entries are erased only
    // afterwards: while rows are being removed, shown_ still holds their ids, and entryAt() throws
    // for an id without an entry.
    showInOrder(arranged());
    for (const std::uint64_t id : gone) entries_.erase(id);
    return gone;
}

void ThumbnailModel::setOrder(SheetOrder order)
{
    order_ = order;
    arrange();
}

void ThumbnailModel::setFilter(DepthFilter filter)
{
    filter_ = filter;
    arrange();
}

void ThumbnailModel::arrange()
{
    showInOrder(arranged());
}

void ThumbnailModel::setFacts(const std::vector<ThumbnailLoader::Result>& results)
{
    // Results for files that have changed or gone since are dropped. A filtered-out file keeps its
    // facts but has no row to signal. Rows aren't sorted again here; that waits for arrange().
    for (const ThumbnailLoader::Result& result : results) {
        const auto entry = entries_.find(result.id);
        if (entry == entries_.end()) continue;
        entry->second.facts = result.facts;
        if (const int row = rowOf(result.id); row >= 0) emit dataChanged(index(row), index(row));
    }
}

void ThumbnailModel::setDiscFiles(const QHash<QString, QString>& byName)
{
    // Kept whole, so that files found by a later refresh() get their disc file too. An entry the
    // new table doesn't name falls back to an empty one.
    discFiles_ = byName;
    for (auto& [id, entry] : entries_) {
        QString discFile = discFiles_.value(entry.name);
        if (discFile == entry.discFile) continue;
        entry.discFile = std::move(discFile);
        if (const int row = rowOf(id); row >= 0) emit dataChanged(index(row), index(row));
    }
    if (order_ == SheetOrder::DiscFile) arrange();
}

const SheetEntry* ThumbnailModel::entryOf(std::uint64_t id) const
{
    // The pointer holds until refresh() erases the entry or setDirectory() clears them all; adding
    // other entries doesn't move it.
    const auto entry = entries_.find(id);
    return entry == entries_.end() ? nullptr : &entry->second;
}

QString ThumbnailModel::pathOf(const SheetEntry& entry) const
{
    return QDir(directory_).filePath(entry.name);
}

int ThumbnailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SheetEntry& entry = entryAt(index.row());
    switch (role) {
    case Qt::DisplayRole: return entry.name;
    case Qt::ToolTipRole: return entryDescription(entry);
    default: return {};
    }
}

std::vector<std::uint64_t> ThumbnailModel::arranged() const
{
    std::vector<std::uint64_t> ids;
    ids.reserve(all_.size());
    for (const std::uint64_t id : all_)
        if (passes(entries_.at(id))) ids.push_back(id);
    std::sort(ids.begin(), ids.end(),
              [this](std::uint64_t a, std::uint64_t b) { return before(entries_.at(a), entries_.at(b)); });
    return ids;
}

// A file whose facts are not known yet shows under every depth only.
bool ThumbnailModel::passes(const SheetEntry& entry) const
{
    switch (filter_) {
    case DepthFilter::All: return true;
    case DepthFilter::Bits4: return bitsOf(entry) == 4;
    case DepthFilter::Bits8: return bitsOf(entry) == 8;
    case DepthFilter::Bits16: return bitsOf(entry) == 16;
    case DepthFilter::Bits24: return bitsOf(entry) == 24;
    case DepthFilter::NoPicture: return entry.facts && !entry.facts->error.isEmpty();
    }
    return true;
}

// Every order ends in the file list's order of names.
bool ThumbnailModel::before(const SheetEntry& a, const SheetEntry& b) const
{
    switch (order_) {
    case SheetOrder::Name: break;
    case SheetOrder::Size: {
        // Equal areas are told apart by width: 320 × 240 and 240 × 320 both have 76,800 pixels,
        // and the one 240 wide comes first.
        const auto keyA = std::make_tuple(pixelsOf(a), widthOf(a)), keyB = std::make_tuple(pixelsOf(b), widthOf(b));
        if (keyA != keyB) return keyA < keyB;
        break;
    }
    case SheetOrder::Depth: {
        const int bitsA = bitsOf(a) ? bitsOf(a) : INT_MAX, bitsB = bitsOf(b) ? bitsOf(b) : INT_MAX;
        if (bitsA != bitsB) return bitsA < bitsB;
        break;
    }
    case SheetOrder::DiscFile:
        // When just one of the two has a disc file, that one comes first. Two without any compare
        // as equal and go on to the names.
        if (a.discFile.isEmpty() != b.discFile.isEmpty()) return b.discFile.isEmpty();
        if (const int order = a.discFile.compare(b.discFile, Qt::CaseInsensitive); order != 0) return order < 0;
        break;
    }
    return rastek::listsBefore(a.sortName, b.sortName);
}

// Rows go, move and come in as the views' own changes, so that every view keeps its selection,
// current row and place with the files they stand for. (The views read rows alone meanwhile;
// the rows of the ids are noted at the end.)
void ThumbnailModel::showInOrder(const std::vector<std::uint64_t>& wanted)
{
    // The sequence matters: after the first two steps the rows are exactly the wanted ones already
    // present, in their wanted order, so a position in `wanted` is also the row to insert at.
    removeRowsNotIn(wanted);
    moveRowsInto(wanted);
    insertNewRows(wanted);
    noteRows();
}

void ThumbnailModel::removeRowsNotIn(const std::vector<std::uint64_t>& wanted)
{
    const QSet<std::uint64_t> keep(wanted.begin(), wanted.end());
    // From the bottom up, so that a removal doesn't shift the rows still to be tested. With A B C
    // D shown and A and D kept, `last` stops at 2, `row` at 0, and rows 1 to 2 go in one change.
    for (int row = int(shown_.size()) - 1; row >= 0;) {
        if (keep.contains(shown_[std::size_t(row)])) {
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && !keep.contains(shown_[std::size_t(row)])) --row;
        beginRemoveRows({}, row + 1, last);
        shown_.erase(shown_.begin() + row + 1, shown_.begin() + last + 1);
        endRemoveRows();
    }
}

// The rows that stay, in their new order.
void ThumbnailModel::moveRowsInto(const std::vector<std::uint64_t>& wanted)
{
    const QSet<std::uint64_t> present(shown_.begin(), shown_.end());
    std::vector<std::uint64_t> staying;
    staying.reserve(shown_.size());
    for (const std::uint64_t id : wanted)
        if (present.contains(id)) staying.push_back(id);
    if (staying == shown_) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Asked for only after the signal, as its receivers may make persistent indexes in answer to
    // it.
    const QModelIndexList from = persistentIndexList();
    // The old order gives the id behind each old row, and the rows noted next give its new place.
    // From 5 7 9 to 9 5 7, an index at row 1 stands for id 7 and moves to row 2.
    const std::vector<std::uint64_t> before = std::exchange(shown_, std::move(staying));
    noteRows();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) to << this->index(rowOf(before[std::size_t(index.row())]));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ThumbnailModel::insertNewRows(const std::vector<std::uint64_t>& wanted)
{
    const QSet<std::uint64_t> present(shown_.begin(), shown_.end());
    for (std::size_t at = 0; at < wanted.size();) {
        if (present.contains(wanted[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < wanted.size() && !present.contains(wanted[end])) ++end;
        // Qt counts the last row in, hence the 1 taken off. With A D shown and A B C D wanted,
        // `at` is 1 and `end` 3, so rows 1 to 2 come in.
        beginInsertRows({}, int(at), int(end) - 1);
        shown_.insert(shown_.begin() + std::ptrdiff_t(at), wanted.begin() + std::ptrdiff_t(at),
                      wanted.begin() + std::ptrdiff_t(end));
        endInsertRows();
        at = end;
    }
}

// Ids hidden by the filter are left out, which is why rowOf() gives -1 for them.
void ThumbnailModel::noteRows()
{
    rowOf_.clear();
    rowOf_.reserve(qsizetype(shown_.size()));
    for (std::size_t row = 0; row < shown_.size(); ++row) rowOf_.insert(shown_[row], int(row));
}

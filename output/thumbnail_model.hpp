#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "output/thumbnail_loader.hpp"

// A TIM file of the sheet's directory and what is known of it. A file that changes on the disk
// gets a new id, so that nothing read of the old one is taken for it.
struct SheetEntry {
    std::uint64_t id = 0;
    QString name;
    std::string sortName;  // UTF-8, as the file list sorts names
    qint64 size = 0;
    qint64 modified = 0;  // nanoseconds
    std::optional<ImageFacts> facts;
    QString discFile;  // from the directory's record; empty where it names none
};

// The orders and depth filters of the sheet, as its boxes list them.
enum class SheetOrder { Name, Size, Depth, DiscFile };
enum class DepthFilter { All, Bits4, Bits8, Bits16, Bits24, NoPicture };

// The TIM files of one directory, in the order and under the filter chosen. The rows follow the
// disk: a reading of the directory brings new files in and takes removed ones out, and a new
// order moves the rows; the views' selection and current row stay with their files.
class ThumbnailModel : public QAbstractListModel {
public:
    explicit ThumbnailModel(QObject* parent = nullptr);

    // Shows nothing of `directory` until it is read (refresh).
    void setDirectory(const QString& directory);
    const QString& directory() const { return directory_; }
    // Reads the directory again. Returns the ids of the files that changed or are gone.
    std::vector<std::uint64_t> refresh();

    void setOrder(SheetOrder order);
    void setFilter(DepthFilter filter);
    // Whether the order or the filter depends on facts of the files.
    bool needsFacts() const { return order_ != SheetOrder::Name || filter_ != DepthFilter::All; }
    // Puts the rows in the order and under the filter again, after facts came in.
    void arrange();

    void setFacts(const std::vector<ThumbnailLoader::Result>& results);
    // The disc files of the record, by TIM file name.
    void setDiscFiles(const QHash<QString, QString>& byName);

    const SheetEntry& entryAt(int row) const { return entries_.at(shown_.at(std::size_t(row))); }
    const SheetEntry* entryOf(std::uint64_t id) const;
    int rowOf(std::uint64_t id) const { return rowOf_.value(id, -1); }
    QString pathOf(const SheetEntry& entry) const;
    // Every file, shown or not, in the order the directory was read.
    const std::vector<std::uint64_t>& allIds() const { return all_; }
    std::size_t fileCount() const { return all_.size(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<std::uint64_t> arranged() const;
    bool passes(const SheetEntry& entry) const;
    bool before(const SheetEntry& a, const SheetEntry& b) const;
    void showInOrder(const std::vector<std::uint64_t>& wanted);
    void removeRowsNotIn(const std::vector<std::uint64_t>& wanted);
    void moveRowsInto(const std::vector<std::uint64_t>& wanted);
    void insertNewRows(const std::vector<std::uint64_t>& wanted);
    void noteRows();

    QString directory_;
    std::unordered_map<std::uint64_t, SheetEntry> entries_;
    QHash<QString, std::uint64_t> byName_;
    std::vector<std::uint64_t> all_;    // every entry
    std::vector<std::uint64_t> shown_;  // the rows
    QHash<std::uint64_t, int> rowOf_;
    QHash<QString, QString> discFiles_;
    SheetOrder order_ = SheetOrder::Name;
    DepthFilter filter_ = DepthFilter::All;
    std::uint64_t nextId_ = 1;
};

// The line a sheet shows for an entry: its name, size, mode and disc file, or why it can't be
// shown.
QString entryDescription(const SheetEntry& entry);

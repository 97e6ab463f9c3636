#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "output/thumbnail_loader.hpp"
#include "ui_TForm6.h"

class TForm1;
class ThumbnailModel;

namespace rastek {
class DirectoryWatch;
}

// The thumbnail sheet: every TIM file of an output directory as a thumbnail, with its name,
// size, depth and disc file; the size of the thumbnails, the order and a filter by depth to
// choose; a selection to preview, write as PNG files, put back or send to the trash, through the
// main window's own commands. The thumbnails are made on every core, those on screen first; the
// sheet follows what is written into the directory and taken out of it.
class TForm6 : public QWidget {
    Q_OBJECT

public:
    explicit TForm6(TForm1& form);
    ~TForm6() override;

    Ui::TForm6 ui;

    // Shows the TIM files of `directory`.
    void showDirectory(const QString& directory);
    QString directory() const;
    // Reads the directory again: new files come in, removed ones go, the selection stays.
    void refresh();
    // Selects the files of these names and shows the first of them.
    void selectFiles(const QStringList& names);
    // The paths of the selected files, in the sheet's order.
    QStringList SelectedFiles() const;

    // Whether every image on screen is drawn, or says why it can't be.
    bool screenDrawn() const;
    // Whether the whole sheet is: every file's headers read and its thumbnail made (while the
    // cache has room for it).
    bool sheetDrawn() const;
    const ThumbnailModel& model() const { return *model_; }
    const ThumbnailLoader& loader() const { return *loader_; }

    void SizeBoxChange();
    void SortBoxChange();
    void DepthBoxChange();
    void PreviewButtonClick();
    void PngButtonClick();
    void PutBackButtonClick();
    void TrashButtonClick();
    void SheetMenu(QPoint position);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void connectControls();
    std::optional<ThumbnailLoader::Task> nextTask();
    bool wantsThumbnail(std::uint64_t id) const;
    ThumbnailLoader::Job jobOf(std::uint64_t id) const;
    void wantScreen();
    void rowsChanged();
    void giveCurrent();
    void loaded(std::vector<ThumbnailLoader::Result>& results);
    void readRecordIfChanged();
    void showCounts();
    void showCurrent();
    QStringList shownFiles() const;

    TForm1& form_;
    ThumbnailModel* model_;
    std::unique_ptr<ThumbnailLoader> loader_;
    rastek::DirectoryWatch* watch_;
    // Puts the rows in order again while the facts the order needs come in.
    QTimer arrange_;
    // Looks at what is on screen once the events of a change are through; the preview opened
    // from the sheet gets its rows anew when they moved.
    QTimer screenChanged_;
    bool rowsMoved_ = false;
    std::vector<std::uint64_t> wanted_;        // on screen, then near it, most wanted first
    std::deque<std::uint64_t> headersWanted_;  // files whose facts are not read yet
    int restAt_ = 0;                           // the rows before it have their thumbnails
    QDateTime recordRead_;                     // the record's time when it was read last
    qint64 recordSize_ = -1;
    QElapsedTimer recordClock_;                // since it was read last
    QSize designSize_;                         // the window's size as it was made
    std::vector<std::pair<QWidget*, QRect>> designPlaces_;
};

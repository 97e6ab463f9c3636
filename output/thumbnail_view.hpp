#pragma once

#include <QListView>
#include <QStyledItemDelegate>
#include <utility>

class ThumbnailLoader;
class ThumbnailModel;

// The sheet itself: a cell for each image, row after row, its thumbnail over a checkerboard (so
// that transparent pixels show as the board) and under it its name, size, depth and disc file.
// Several cells can be selected: click, Shift, Ctrl, a rubber band, Ctrl+A, and the keys
// (arrows, Home, End, PgUp, PgDn, Shift with them, Space, Ctrl+Space).
class ThumbnailView : public QListView {
    Q_OBJECT

public:
    explicit ThumbnailView(QWidget* parent = nullptr);

    // The model is a ThumbnailModel; the thumbnails come from `loader`.
    void setSheet(ThumbnailModel* model, ThumbnailLoader* loader);
    // The size of the square thumbnails are fitted into.
    void setSquare(int square);
    int square() const { return square_; }
    // The first and last rows on screen; -1, -1 when none is.
    std::pair<int, int> visibleRows() const;

signals:
    // The rows on screen changed: scrolled, resized, or the rows themselves changed.
    void visibleRowsChanged();
    // Enter on the current cell.
    void openRequested();
    // Delete.
    void trashRequested();
    // The right button at `position` (viewport coordinates).
    void menuRequested(QPoint position);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    ThumbnailModel* model_ = nullptr;
    int square_ = 128;
};

// Draws one cell of the sheet.
class ThumbnailDelegate : public QStyledItemDelegate {
public:
    // Owned by `view`.
    ThumbnailDelegate(const ThumbnailModel& model, ThumbnailLoader& loader, ThumbnailView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The size of every cell for a square of `square` pixels in the view's font.
    static QSize cellSize(int square, const QFontMetrics& metrics);
    // Where the square lies in a cell, and where a thumbnail of `picture` pixels is drawn in it:
    // its own size enlarged by whole steps while it fits, a thumbnail made for a larger square
    // reduced until the new one comes.
    static QRect squareIn(QRect cell, int square);
    static QRect pictureRect(QSize picture, QRect square);

private:
    void paintPicture(QPainter& painter, QRect square, std::uint64_t id) const;
    void paintReason(QPainter& painter, QRect square, const QString& reason) const;

    const ThumbnailModel& model_;
    ThumbnailLoader& loader_;
    const ThumbnailView& view_;
};

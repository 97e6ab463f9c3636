/*
 * Lays the entries of a model out as a wrapped grid of equal cells, draws them, and turns keys,
 * right clicks, scrolling and resizing into signals for the window that holds the sheet. setSheet
 * joins view, model and loader by a delegate, which takes the entry from the model and the image
 * from the loader each time it paints. The side of the square is kept in the view and read back by
 * the delegate, so grid, size hints and painting follow the one value given to setSquare.
 * visibleRows works on the laid-out positions and answers which rows a receiver of
 * visibleRowsChanged should care about.
 */
#include "thumbnail_view.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "decode/thumbnail.hpp"
#include "output/preview_picture.hpp"
#include "output/preview_window.hpp"
#include "output/thumbnail_loader.hpp"
#include "output/thumbnail_model.hpp"

namespace {

// Around the square and between it and the lines under it.
constexpr int kPadding = 6;
constexpr int kGap = 3;
// As many as paint draws: name, size with depth, disc file. cellSize reserves the height for them,
// so a further line needs this raised too.
constexpr int kTextLines = 3;
const QColor kReasonColour(0xc0, 0x00, 0x00);
const QColor kPlaceholderColour(0xc0, 0xc0, 0xc0);

// The disc file's path, or where it does not fit, its name after the directories left out.
QString discFileText(const QString& path, const QFontMetrics& metrics, int width)
{
    // A path too wide, such as /a/b/GAME.BIN, becomes …/GAME.BIN, the slash kept. If that is still
    // too wide it is cut from the left, so the end of the name stays readable. A path without a
    // slash is cut the same way.
    if (metrics.horizontalAdvance(path) <= width) return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = slash < 0 ? path : QStringLiteral("…") + path.mid(slash);
    return metrics.elidedText(name, Qt::ElideLeft, width);
}

} // namespace

ThumbnailView::ThumbnailView(QWidget* parent) : QListView(parent)
{
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    // A list does not wrap of itself; with the flow from left to right this gives the line after
    // line order that visibleRows and moveCursor count on.
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // Holds because sizeHint depends on the square and the font, not on the row.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
}

void ThumbnailView::setSheet(ThumbnailModel* model, ThumbnailLoader* loader)
{
    model_ = model;
    setModel(model);
    // The view is the delegate's parent, since setItemDelegate takes no ownership. The delegate
    // keeps references, so model and loader must live as long as cells are painted.
    setItemDelegate(new ThumbnailDelegate(*model, *loader, *this));
}

void ThumbnailView::setSquare(int square)
{
    square_ = square;
    // Taken from the font as it is at this call; a new font needs setSquare again for the grid to
    // follow.
    setGridSize(ThumbnailDelegate::cellSize(square, fontMetrics()));
    verticalScrollBar()->setSingleStep(gridSize().height() / 4);
    viewport()->update();
}

// The rows are laid out in order, line after line, so the rows on screen are found by halves.
std::pair<int, int> ThumbnailView::visibleRows() const
{
    const int rows = model() ? model()->rowCount() : 0;
    const QRect area = viewport()->rect();
    const auto rectOf = [this](int row) { return visualRect(model()->index(row, 0)); };
    // Finds the first row whose lower edge reaches the viewport; visualRect already takes the
    // scroll position into account.
    int low = 0, high = rows;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (rectOf(middle).bottom() < area.top()) low = middle + 1;
        else high = middle;
    }
    // The second search starts there and stops at the first row that begins below the viewport,
    // one past the last in sight. With rows 10 to 29 of 100 on screen the searches end at 10 and
    // 30, which gives 10 and 29.
    const int first = low;
    high = rows;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (rectOf(middle).top() <= area.bottom()) low = middle + 1;
        else high = middle;
    }
    const int last = low - 1;
    // Without rows, or with all of them above the viewport, first equals rows and the answer is
    // -1, -1.
    return first < rows && last >= first ? std::pair(first, last) : std::pair(-1, -1);
}

// PgUp and PgDn move by the lines of cells the view shows whole (at least one), in the same
// column; a list's own steps need room for more than two lines.
QModelIndex ThumbnailView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    if ((action != MovePageUp && action != MovePageDown) || !current.isValid() || !gridSize().isValid())
        return QListView::moveCursor(action, modifiers);
    // At least one column even in a view narrower than a cell, as the remainder below divides by
    // it. A viewport of 700 × 500 with cells of 140 × 180 has 5 columns and 2 whole lines, a step
    // of 10.
    const int columns = std::max(1, viewport()->width() / gridSize().width());
    const int step = columns * std::max(1, viewport()->height() / gridSize().height());
    const int rows = model()->rowCount();
    int row = current.row() + (action == MovePageDown ? step : -step);
    // Past the top the cursor stops in the first line, in its own column: from row 7 with 5
    // columns, 7 - 10 is negative and the result is row 2. Past the end it goes to the last row,
    // whatever its column.
    if (row < 0) row = current.row() % columns;
    if (row >= rows) row = rows - 1;
    return model()->index(row, 0);
}

void ThumbnailView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (currentIndex().isValid()) emit openRequested();
        return;
    case Qt::Key_Delete:
        // Sent whether or not anything is selected, so the receiver has to cope with an empty
        // selection.
        emit trashRequested();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

// The right button over a cell that is not selected makes it the selection, as a file manager
// does; over a selected one it keeps the selection. The menu then acts on the selection.
void ThumbnailView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) return QListView::mousePressEvent(event);
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    if (index.isValid() && !selectionModel()->isSelected(index))
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // Comes after the selection is set, so the menu finds the new one. A press beside the cells
    // leaves the selection alone and still asks for the menu.
    emit menuRequested(position);
}

void ThumbnailView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    emit visibleRowsChanged();
}

// The scroll area calls this when a scroll bar moves, so the wheel, the keys and scrolling by code
// are reported as well.
void ThumbnailView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    emit visibleRowsChanged();
}

void ThumbnailView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    // New rows can come into sight without any scrolling.
    emit visibleRowsChanged();
}

ThumbnailDelegate::ThumbnailDelegate(const ThumbnailModel& model, ThumbnailLoader& loader, ThumbnailView& view)
    : QStyledItemDelegate(&view), model_(model), loader_(loader), view_(view)
{
}

QSize ThumbnailDelegate::cellSize(int square, const QFontMetrics& metrics)
{
    // A sample of the size line sets the least width, so small squares still leave room for it.
    // For a square of 128 and a line spacing of 15 the height is 6 + 128 + 3 + 45 + 6 = 188.
    const int text = metrics.horizontalAdvance(QStringLiteral("4096 × 512  24 bit"));
    return {std::max(square, text) + 2 * kPadding, kPadding + square + kGap + kTextLines * metrics.lineSpacing() + kPadding};
}

// Where a thumbnail goes in the square: its own size enlarged by whole steps while it fits, a
// thumbnail made for a larger square reduced until the new one comes.
QRect ThumbnailDelegate::pictureRect(QSize picture, QRect square)
{
    // The picture must not be empty, as its longer side is a divisor; paintPicture turns null
    // images away first. In a square of 128, a picture of 40 × 30 is enlarged 128 / 40 = 3 times
    // to 120 × 90 and placed 4 from the left and 19 from the top.
    const int side = square.width();
    QSize drawn = picture;
    if (picture.width() <= side && picture.height() <= side) {
        drawn *= std::max(1, side / std::max(picture.width(), picture.height()));
    } else {
        const auto [width, height] = rastek::decode::fittedSize(std::uint32_t(picture.width()),
                                                                std::uint32_t(picture.height()), std::uint32_t(side));
        drawn = QSize(int(width), int(height));
    }
    return QRect(square.left() + (side - drawn.width()) / 2, square.top() + (side - drawn.height()) / 2,
                 drawn.width(), drawn.height());
}

QRect ThumbnailDelegate::squareIn(QRect cell, int square)
{
    return {cell.left() + (cell.width() - square) / 2, cell.top() + kPadding, square, square};
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return cellSize(view_.square(), option.fontMetrics);
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const SheetEntry& entry = model_.entryAt(index.row());
    const QRect cell = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->save();
    if (selected) painter->fillRect(cell.adjusted(1, 1, -1, -1), palette.highlight());
    const QRect square = squareIn(cell, view_.square());
    // Facts not read yet count as no error: the cell then goes to paintPicture, which draws an
    // empty frame while there is no thumbnail.
    if (entry.facts && !entry.facts->error.isEmpty()) paintReason(*painter, square, entry.facts->error);
    else paintPicture(*painter, square, entry.id);

    const QFontMetrics& metrics = option.fontMetrics;
    // QRect's bottom is the last row inside, hence the 1: a square from 6 to 133 puts the text at
    // 137, just as cellSize adds it up.
    QRect line(cell.left() + 2, square.bottom() + 1 + kGap, cell.width() - 4, metrics.height());
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    painter->setPen(text);
    painter->drawText(line, Qt::AlignHCenter, metrics.elidedText(entry.name, Qt::ElideMiddle, line.width()));
    line.translate(0, metrics.lineSpacing());
    if (entry.facts && entry.facts->layout) {
        const rastek::decode::TimLayout& layout = *entry.facts->layout;
        painter->drawText(line, Qt::AlignHCenter,
                          QStringLiteral("%1 × %2  %3").arg(layout.width).arg(layout.height).arg(depthText(layout)));
    }
    // Moves on even when the size line stayed blank, so the disc file keeps its place once the
    // facts come in.
    line.translate(0, metrics.lineSpacing());
    painter->drawText(line, Qt::AlignHCenter, discFileText(entry.discFile, metrics, line.width()));
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(text, 1, Qt::DotLine));
        // drawRect's outline reaches one pixel beyond the rectangle's right and bottom, so 2 here
        // ends on the edge of the highlight filled with 1.
        painter->drawRect(cell.adjusted(1, 1, -2, -2));
    }
    painter->restore();
}

void ThumbnailDelegate::paintPicture(QPainter& painter, QRect square, std::uint64_t id) const
{
    const QImage thumbnail = loader_.thumbnail(id);
    if (thumbnail.isNull()) {
        painter.setPen(kPlaceholderColour);
        painter.drawRect(square.adjusted(0, 0, -1, -1));
        return;
    }
    loader_.touch(id);
    const QRect drawn = pictureRect(thumbnail.size(), square);
    paintCheckerboard(painter, drawn, drawn.topLeft());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);  // pixels stay sharp
    painter.drawImage(drawn, thumbnail);
}

// As the preview says it, in red, within the square.
void ThumbnailDelegate::paintReason(QPainter& painter, QRect square, const QString& reason) const
{
    // The clip and the small font must be gone when paint goes on to the lines under the square,
    // or these would be cut away.
    painter.save();
    painter.setClipRect(square);
    painter.setPen(kReasonColour);
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    painter.setFont(font);
    painter.drawRect(square.adjusted(0, 0, -1, -1));
    painter.drawText(square.adjusted(3, 3, -3, -3), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("表示できません\n%1").arg(reason));
    painter.restore();
}

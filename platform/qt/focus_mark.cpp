/*
 * Paints a list entry the usual way first, then lays the frame over it when that entry has the
 * focus.
 */
#include "focus_mark.hpp"

#include <QPainter>

namespace rastek {

void FocusMarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!(option.state & QStyle::State_HasFocus)) return;
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const bool selected = item.state & QStyle::State_Selected;
    painter->save();
    painter->setPen(QPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    // The outline of a one-pixel pen reaches one pixel past the rectangle's width and height,
    // hence the shrinking.
    painter->drawRect(item.rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace rastek

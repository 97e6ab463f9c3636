#pragma once

#include <QStyledItemDelegate>

namespace rastek {

// Draws the entries of a list and, while the list has the focus, a dotted frame around its
// current entry, in the entry's text colour so that it shows on a selected entry too.
class FocusMarkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace rastek

#pragma once

#include <QStyledItemDelegate>

namespace Quorlet::Internal {

// Draws a row of an example list in two lines: the example's title with, right-aligned beside
// it, the row's state ("to be installed", "installing... 45%"), which the row keeps in its status
// tip; below them the example's folder name (ExampleRow::NameRole) where it differs from the title.
// Every row is two lines high, so that rows of one list have one size.
class ExampleRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace Quorlet::Internal

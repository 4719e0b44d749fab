#pragma once

#include <QStyledItemDelegate>

namespace Quorlet::Internal {

// Draws a row of an example list as usual and, right-aligned beside the name, the row's state
// ("to be installed", "installing... 45%"), which the row keeps in its status tip.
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

#pragma once

#include <QStyledItemDelegate>

namespace Ide::Internal {

// Paints an entry of the example set list: the name, and below it the manifest folder and
// the examples folder (kept in the item's user roles), elided in the middle.
class ExampleSetDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum Role { ManifestPathRole = Qt::UserRole + 1, ExamplesPathRole };

    explicit ExampleSetDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace Ide::Internal

#pragma once

#include <QStyledItemDelegate>

namespace Ide::Internal {

// Paints an example as a card: image, title, example set, tags and the start of the description.
class ExampleDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ExampleDelegate(QObject *parent = nullptr);

    static QSize cardSize();

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintImage(QPainter *painter, const QRect &rect, const QImage &image) const;
    int paintTags(QPainter *painter, const QRect &rect, const QStringList &tags) const;
    void paintDescription(QPainter *painter, const QRect &rect, const QString &text) const;
};

} // namespace Ide::Internal

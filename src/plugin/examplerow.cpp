#include "examplerow.h"

#include <QListWidgetItem>

#include <algorithm>

namespace Quorlet::Internal {

QListWidgetItem *ExampleRow::create(const QString &name, const QString &title,
                                    const QStringList &tags)
{
    auto item = new QListWidgetItem(title.isEmpty() ? name : title);
    item->setData(NameRole, name);
    item->setData(TagsRole, tags);
    return item;
}

QString ExampleRow::name(const QListWidgetItem *item)
{
    const QVariant name = item->data(NameRole);
    return name.isValid() ? name.toString() : item->text();
}

bool ExampleRow::matches(const QListWidgetItem *item, const QString &filter)
{
    if (filter.isEmpty() || item->text().contains(filter, Qt::CaseInsensitive)
        || name(item).contains(filter, Qt::CaseInsensitive))
        return true;
    const QStringList tags = item->data(TagsRole).toStringList();
    return std::any_of(tags.cbegin(), tags.cend(), [&filter](const QString &tag) {
        return tag.contains(filter, Qt::CaseInsensitive);
    });
}

} // namespace Quorlet::Internal

#pragma once

#include <QString>
#include <QtCore/qnamespace.h>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QListWidgetItem;
QT_END_NAMESPACE

namespace Quorlet::Internal {

// A row of an example list: the example's title is its text; its identifier (the folder name)
// and its tags go with it, for the filter and for the flows that act on the example.
class ExampleRow
{
public:
    enum Role { NameRole = Qt::UserRole + 16, TagsRole };

    static QListWidgetItem *create(const QString &name, const QString &title,
                                   const QStringList &tags);
    static QString name(const QListWidgetItem *item);
    // The filter text is part of the title, the name or a tag, in any letter case.
    static bool matches(const QListWidgetItem *item, const QString &filter);
};

} // namespace Quorlet::Internal

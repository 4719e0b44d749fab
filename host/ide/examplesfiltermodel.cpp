/*
 * Keeps the rows that pass both a set name and a search text. The setters store a new value and
 * invalidate the filter, which makes the base class ask filterAcceptsRow() about the rows again.
 */
#include "examplesfiltermodel.h"

#include "examplesmodel.h"

namespace Ide::Internal {

ExamplesFilterModel::ExamplesFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{}

void ExamplesFilterModel::setSetName(const QString &setName)
{
    if (setName == m_setName)
        return;
    m_setName = setName;
    invalidateFilter();
}

void ExamplesFilterModel::setSearchText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Compared after trimming, so that typing a space at the end does not filter again.
    if (trimmed == m_searchText)
        return;
    m_searchText = trimmed;
    invalidateFilter();
}

bool ExamplesFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    // The set must match exactly, including upper and lower case.
    if (!m_setName.isEmpty() && index.data(ExamplesModel::SetNameRole).toString() != m_setName)
        return false;
    if (m_searchText.isEmpty())
        return true;
    // The search text is one phrase: "qml clock" does not find "clock in QML".
    const auto contains = [this](const QString &text) {
        return text.contains(m_searchText, Qt::CaseInsensitive);
    };
    if (contains(index.data(Qt::DisplayRole).toString())
        || contains(index.data(ExamplesModel::DescriptionRole).toString()))
        return true;
    // Tags are tested one by one, so a match cannot run from one into the next.
    const QStringList tags = index.data(ExamplesModel::TagsRole).toStringList();
    return std::any_of(tags.cbegin(), tags.cend(), contains);
}

} // namespace Ide::Internal

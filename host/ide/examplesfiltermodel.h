#pragma once

#include <QSortFilterProxyModel>

namespace Ide::Internal {

// Narrows the examples to one example set and to a search text, which must occur in
// the name, a tag or the description.
class ExamplesFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ExamplesFilterModel(QObject *parent = nullptr);

    void setSetName(const QString &setName); // empty: every set
    void setSearchText(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_setName;
    QString m_searchText;
};

} // namespace Ide::Internal

#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

QT_BEGIN_NAMESPACE
class QListWidgetItem;
class QWidget;
QT_END_NAMESPACE

namespace Quorlet::Internal {

// The question before the selected rows of the options page are marked for removal: asked when
// more than one installed copy, or a copy changed here, would go to the trash at Apply; the
// rows are marked at once otherwise. Asked without blocking; marked is called only when the user
// agrees.
class RemovalQuestion
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::OptionsWidget)

public:
    using Marked = std::function<void(const QStringList &examples)>;

    // firstTitle: the title of the first selected row.
    static void ask(QWidget *parent, const QList<QListWidgetItem *> &selected,
                    const QString &firstTitle, const Marked &marked);
};

} // namespace Quorlet::Internal

#pragma once

#include "exampleinstaller.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

QT_BEGIN_NAMESPACE
class QMessageBox;
class QWidget;
QT_END_NAMESPACE

namespace Quorlet::Internal {

// The question before updating copies whose update changed files that were changed here too:
// keep the user's versions (the update's beside them as "<file>.new"), take the update's (the
// user's go to the trash with the old copy), or leave the copies as they are. Asked without
// blocking; the answer reaches decided, never when the user leaves them.
class ConflictQuestion
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::OptionsWidget)

public:
    using Decided = std::function<void(const QSet<QString> &examples, ExampleInstaller::Mode mode)>;

    // conflicts: the conflicting files of each example, by its name; titles: its title.
    static QMessageBox *ask(QWidget *parent, const QHash<QString, QStringList> &conflicts,
                            const QHash<QString, QString> &titles, const Decided &decided);
};

} // namespace Quorlet::Internal

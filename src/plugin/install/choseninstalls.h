#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace Quorlet::Internal {

// The installs that were chosen, by a check or by the user, and have not ended: kept in the work
// folder, one file per repository, so that an install cut short by a quit, a crash or a failure
// worth retrying is taken up at the next start, whatever the date of the last check. The files
// are written off the main thread, one after the other in the order of the changes.
class ChosenInstalls
{
public:
    // Reads what earlier processes left, by repository name.
    static QHash<QString, QSet<QString>> load(const QStringList &repositoryNames);

    void choose(const QString &repositoryName, const QSet<QString> &examples);
    // The install ended: it succeeded, was removed, or trying again cannot help.
    void end(const QString &repositoryName, const QString &example);
    QSet<QString> chosen(const QString &repositoryName) const
    {
        return m_chosen.value(repositoryName);
    }
    // Takes in what load() read, with what is chosen already.
    void adopt(const QHash<QString, QSet<QString>> &chosen)
    {
        for (auto it = chosen.cbegin(); it != chosen.cend(); ++it)
            m_chosen[it.key()].unite(it.value());
    }

    // Waits until every change is written, at most msecs (-1: as long as it takes); false when
    // some are still to write.
    static bool waitForWrites(int msecs = -1);

private:
    void save(const QString &repositoryName);

    QHash<QString, QSet<QString>> m_chosen;
};

} // namespace Quorlet::Internal

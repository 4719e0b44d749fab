#pragma once

#include "installrecord.h"
#include "repository.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace Quorlet::Internal {

// The choice of one run of the update cycle for a repository: which examples to download, which
// installed copies are up to date and which ones the user changed. The installed copies are read
// on the disk threads, never on the main thread.
class UpdateCheck : public QObject
{
    Q_OBJECT

public:
    class Decision
    {
    public:
        QSet<QString> download;
        QSet<QString> installed;  // of those to download, the ones installed now
        QStringList upToDate;     // titles
        // Installed copies that the user changed, with an update on the server or without
        // a way to tell: the automatic update leaves them as they are.
        QList<std::pair<Repository::ExamplePtr, InstallRecord::Changes>> changedHere;
    };

    // candidates: the examples of the listing that the user has not removed; lastCheckStart:
    // the start of the day of the last check, invalid when there was none.
    UpdateCheck(const QString &repositoryName, const Repository::Examples &candidates,
                const QDateTime &lastCheckStart, QObject *parent);

    // Reads the installed copies; decided() follows, after which the check deletes itself.
    void start();

signals:
    void decided(const UpdateCheck::Decision &decision);

private:
    // What the disk tells of one candidate.
    struct Copy
    {
        Repository::ExamplePtr example;
        bool installed = false;
        bool changedUpstream = true; // the project's activity moved since the last check
        bool changed = false;
        InstallRecord::Changes changes;
    };
    static QList<Copy> inspect(const QString &repositoryName, const Repository::Examples &candidates,
                               const QDateTime &lastCheckStart);
    static Decision decide(const QList<Copy> &copies);

    const QString m_repositoryName;
    const Repository::Examples m_candidates;
    const QDateTime m_lastCheckStart;
};

} // namespace Quorlet::Internal

#pragma once

#include "installrecord.h"
#include "repository.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

namespace Quorlet::Internal {

// The choice of one run of the update cycle for a repository: which examples to download, which
// installed copies are up to date and which ones the user changed. The installed copies and
// their records are read on the disk threads. Where the server tells the commit of a project,
// an installed copy of that commit is up to date without a download, and one that the user
// changed is left as it is; else the archive is downloaded, and the install compares its commit.
class UpdateCheck : public QObject
{
    Q_OBJECT

public:
    class Decision
    {
    public:
        QSet<QString> download;
        QSet<QString> installed; // of those to download, the ones installed now
        QStringList upToDate;    // titles
        // Installed copies with a newer commit on the server that the user changed: the
        // automatic update leaves them as they are.
        QList<std::pair<Repository::ExamplePtr, InstallRecord::Changes>> changedHere;
        bool lookupsStalled = false; // the server did not answer the commit lookups in time
    };

    // candidates: the examples of the listing that the user has not removed; lastCheckStart:
    // the start of the day of the last check, invalid when there was none.
    UpdateCheck(const QString &repositoryName, Repository *repository,
                const Repository::Examples &candidates, const QDateTime &lastCheckStart,
                QObject *parent);

    // Reads the installed copies and asks for the commits; decided() follows, after which the
    // check deletes itself.
    void start();

signals:
    void decided(const UpdateCheck::Decision &decision);

private:
    // What the disk and the server tell of one candidate.
    struct Copy
    {
        Repository::ExamplePtr example;
        bool installed = false;
        bool changedUpstream = true; // the project's activity moved since the last check
        QString recordedCommit;      // of the installed copy; empty when unknown
        QString serverCommit;        // of the project now; empty when unknown
        bool changed = false;
        InstallRecord::Changes changes;

        bool hasNewCommit() const;
    };
    using Copies = QList<Copy>;

    // Takes the copies that the work on the disk threads gives, then goes on with next.
    void afterDiskWork(const QFuture<Copies> &work, void (UpdateCheck::*next)());
    void askForCommits();
    void onCommitsFound(int id, const QHash<QString, QString> &commits, bool stalled);
    void compareChanges();
    void finish();

    static Copies inspectInstalled(const QString &repositoryName, Copies copies,
                                   const QDateTime &lastCheckStart);
    static Copies inspectChanges(const QString &repositoryName, Copies copies);
    Decision decide() const;

    const QString m_repositoryName;
    const QPointer<Repository> m_repository;
    const QDateTime m_lastCheckStart;
    Copies m_copies;
    int m_lookup = 0;
    bool m_lookupsStalled = false;
};

} // namespace Quorlet::Internal

#pragma once

#include "installrecord.h"
#include "repository.h"
#include "updatepolicy.h"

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
// installed copies are up to date and which ones the user changed, as UpdatePolicy decides from
// the installed copies, their records and stored states, read on the disk threads. The server is
// asked for the commit of every project that moved since its commit was last learnt; what it
// names is stored with the copy (ExampleState), so that the page shows the same after a
// restart. Where no commit can be learnt, the archive is downloaded and the install compares.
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
        bool stored = false; // what the server or the copies told was stored with the copies
        bool lookupsStalled = false; // the server did not answer the commit lookups in time
    };

    // candidates: the examples of the listing that the user has not removed; lastCheckStart:
    // the start of the day of the last check, invalid when there was none.
    // LookOnly: the commits are learnt and stored, and only copies with a newer commit are
    // compared with their records, for the page; the decision downloads nothing.
    enum class Purpose { Decide, LookOnly };
    UpdateCheck(const QString &repositoryName, Repository *repository,
                const Repository::Examples &candidates, const QDateTime &lastCheckStart,
                QObject *parent, Purpose purpose = Purpose::Decide);

    // Reads the installed copies and asks for the commits; decided() follows, after which the
    // check deletes itself.
    void start();
    QString repositoryName() const { return m_repositoryName; }

signals:
    void decided(const UpdateCheck::Decision &decision);

private:
    // What the disk, the stored state and the server tell of one candidate.
    struct Copy
    {
        Repository::ExamplePtr example;
        UpdatePolicy::Facts facts;
        bool asked = false;     // its commit is asked of the server in this check
        bool inspected = false; // its files were compared with its record in this check
        InstallRecord::Changes changes;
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
    // Compares the copies that an update would replace with their records, and stores what the
    // server and the copies told.
    static Copies inspectChanges(const QString &repositoryName, Copies copies, Purpose purpose);
    Decision decide() const;

    const QString m_repositoryName;
    const QPointer<Repository> m_repository;
    const QDateTime m_lastCheckStart;
    const Purpose m_purpose;
    Copies m_copies;
    int m_lookup = 0;
    bool m_lookupsStalled = false;
};

} // namespace Quorlet::Internal

/*
 * Keeps the chosen examples of each repository in memory and mirrors every changed set to a JSON
 * file. choose() and end() alter m_chosen and call save() only when the set really changed. save()
 * puts a snapshot into the queue of the shared writer, whose single thread takes it out and writes
 * it. load() reads the files directly and knows nothing of the queue, so a change still queued is
 * not in its result.
 */
#include "choseninstalls.h"

#include "wholefile.h"
#include "workfolder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QThreadPool>

namespace Quorlet::Internal {

namespace {

// The examples of a large group fit many times over; a larger file is no file of ours.
const qint64 MAX_FILE_SIZE = qint64(16) << 20;

// One thread writes the files, each one whole with the latest examples of its repository: a
// burst of changes, as when thousands of installs end, costs a few writes, not one each.
struct Writer
{
    Writer() { pool.setMaxThreadCount(1); }
    // Members are destroyed in reverse order, so queued and mutex would be gone before the pool's
    // own destructor waits. Tasks still running use both, hence the wait here.
    ~Writer() { pool.waitForDone(); }

    QThreadPool pool;
    QMutex mutex;
    QHash<QString, QSet<QString>> queued; // by repository, guarded by mutex
};
Q_GLOBAL_STATIC(Writer, writer)

QSet<QString> read(const QString &repositoryName)
{
    QFile file(WorkFolder::chosenInstallsPath(repositoryName));
    if (!file.open(QIODevice::ReadOnly) || file.size() > MAX_FILE_SIZE)
        return {};
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    // Content that is not a JSON object gives an empty name here, and so no examples for a named
    // repository.
    if (object.value(QLatin1String("repository")).toString() != repositoryName)
        return {};
    QSet<QString> examples;
    for (const QJsonValue &example : object.value(QLatin1String("examples")).toArray())
        examples.insert(example.toString());
    // Array entries that are not strings became empty strings above, and this one call drops them
    // all.
    examples.remove(QString());
    return examples;
}

void write(const QString &repositoryName, const QSet<QString> &examples)
{
    const QString path = WorkFolder::chosenInstallsPath(repositoryName);
    // No examples means no file. rmdir() removes only an empty folder, so the files of other
    // repositories keep it in place.
    if (examples.isEmpty()) {
        QFile::remove(path);
        QDir().rmdir(WorkFolder::chosenInstallsFolder());
        return;
    }
    if (!WorkFolder::isReal() || !QDir().mkpath(WorkFolder::chosenInstallsFolder()))
        return;
    QStringList sorted(examples.cbegin(), examples.cend());
    // A QSet has no stable order; sorted, the same set gives the same bytes.
    sorted.sort();
    const QJsonObject object{{QLatin1String("repository"), repositoryName},
                             {QLatin1String("examples"), QJsonArray::fromStringList(sorted)}};
    WholeFile::save(path, QJsonDocument(object).toJson(QJsonDocument::Compact),
                    WholeFile::Durability::Unflushed);
}

} // namespace

QHash<QString, QSet<QString>> ChosenInstalls::load(const QStringList &repositoryNames)
{
    QHash<QString, QSet<QString>> chosen;
    for (const QString &name : repositoryNames) {
        const QSet<QString> examples = read(name);
        if (!examples.isEmpty())
            chosen.insert(name, examples);
    }
    return chosen;
}

void ChosenInstalls::choose(const QString &repositoryName, const QSet<QString> &examples)
{
    QSet<QString> &held = m_chosen[repositoryName];
    // A union can only grow, so an equal size means nothing new: with 3 held and 2 given, one of
    // them known, the size goes from 3 to 4 and the set is saved.
    const qsizetype before = held.size();
    held.unite(examples);
    if (held.size() != before)
        save(repositoryName);
}

void ChosenInstalls::end(const QString &repositoryName, const QString &example)
{
    const auto found = m_chosen.find(repositoryName);
    // When the last example goes, the empty set stays in the map and write() deletes the file for
    // it.
    if (found != m_chosen.end() && found->remove(example))
        save(repositoryName);
}

void ChosenInstalls::save(const QString &repositoryName)
{
    const QSet<QString> examples = m_chosen.value(repositoryName);
    // At program exit the writer may be gone already; the change is then written on the calling
    // thread.
    if (writer.isDestroyed()) {
        write(repositoryName, examples);
        return;
    }
    Writer *files = writer();
    {
        const QMutexLocker locker(&files->mutex);
        // An entry still in the queue has a task that has not taken it yet and will find the newer
        // set. Once a task took its entry, the next change starts another task, which the single
        // thread runs after it.
        const bool queued = files->queued.contains(repositoryName);
        files->queued.insert(repositoryName, examples);
        if (queued)
            return;
    }
    files->pool.start([files, repositoryName] {
        QSet<QString> latest;
        {
            const QMutexLocker locker(&files->mutex);
            latest = files->queued.take(repositoryName);
        }
        // Written outside the lock, so that save() never waits for the disk.
        write(repositoryName, latest);
    });
}

bool ChosenInstalls::waitForWrites(int msecs)
{
    return writer.isDestroyed() || writer()->pool.waitForDone(msecs);
}

} // namespace Quorlet::Internal

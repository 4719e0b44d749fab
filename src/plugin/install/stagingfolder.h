#pragma once

#include <utils/expected.h>

#include <QList>
#include <QString>

#include <memory>

namespace Quorlet::Internal {

// A folder private to one install, in the work folder (WorkFolder): below the data location but
// outside every repository directory, so that its contents can be renamed into place. Its name
// carries the owner token of the process (InstallLock); it is removed, with the temporary archive
// it records, when the object goes.
class StagingFolder
{
    Q_DISABLE_COPY_MOVE(StagingFolder)

public:
    ~StagingFolder();

    // A new staging folder for the example; the reason when none can be made.
    static Utils::expected_str<std::shared_ptr<StagingFolder>> create(const QString &repositoryName,
                                                                      const QString &exampleName);

    // Removes the folder now, on the calling thread; otherwise it goes with the object, off the
    // main thread.
    void dispose();
    QString path() const { return m_path; }
    // Where the archive is unpacked.
    QString unpackPath() const;
    // Where an installed copy is moved while its replacement is put in place.
    QString asidePath() const;

    // The copy aside holds an installed copy that could not be put back: it is not removed with
    // the folder but goes to the trash, or stays where it is when it cannot.
    void keepAside();

    // The temporary archive that this install unpacks; removed with the folder, also by the
    // start-up cleanup of an interrupted install.
    bool recordArchive(const QString &archive);

    struct Interrupted
    {
        QString repositoryName;
        QString exampleName;
    };
    // Removes the staging folders, and their archives, of installs that no running process owns,
    // the archives of downloads of processes that are gone and example locks that nobody holds,
    // and names the examples whose installs were interrupted.
    static QList<Interrupted> removeLeftovers();

private:
    explicit StagingFolder(const QString &path) : m_path(path) {}

    static void remove(const QString &path);
    static void removeWithWorkFolder(const QString &path);

    QString m_path;
};

} // namespace Quorlet::Internal

#include "installedexamplesscan.h"

#include "diskwork.h"
#include "examplefolder.h"
#include "quorletconstants.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

namespace Quorlet::Internal {

namespace {

const QDir::Filters MANIFEST_FILTERS = QDir::Files | QDir::Hidden | QDir::System
                                     | QDir::CaseSensitive;

// One entry of a repository directory: a manifest, or a folder to walk for manifests.
struct Entry
{
    QString repository;
    QString repositoryDir;
    QString canonicalRepositoryDir;
    QFileInfo info;
    bool walk = false;
};

bool isManifest(const QFileInfo &file)
{
    return file.fileName() == QLatin1String(Constants::MANIFEST_FILE) && file.isReadable();
}

// The readable manifests below folder, in the order of the walk.
QList<QFileInfo> walkForManifests(const QString &folder)
{
    QList<QFileInfo> manifests;
    // Without a name filter: each walk would compile its own pattern from it.
    QDirIterator files(folder, MANIFEST_FILTERS, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        if (isManifest(files.fileInfo()))
            manifests.append(files.fileInfo());
    }
    return manifests;
}

// The entries of every repository directory, in turn; each folder among them is walked on a
// disk thread of its own.
QList<Entry> topEntries(const QStringList &repositoryNames)
{
    QList<Entry> entries;
    for (const QString &name : repositoryNames) {
        const QString dir = QDir::cleanPath(ExampleFolder::repositoryDirectory(name));
        const QString canonicalDir = QDir(dir).canonicalPath();
        QDirIterator top(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                  | QDir::System);
        while (top.hasNext()) {
            top.next();
            const QFileInfo info = top.fileInfo();
            // The walk follows no links into folders.
            if (info.isDir() && !info.isSymLink())
                entries.append({name, dir, canonicalDir, info, true});
            else if (info.isFile() && isManifest(info))
                entries.append({name, dir, canonicalDir, info, false});
        }
    }
    return entries;
}

// The canonical path of a folder that the walk found below the repository directory: the walk
// follows no links, so only the repository directory's own path needs resolving.
QString canonicalFolder(const QString &folder, const Entry &entry)
{
    if (entry.canonicalRepositoryDir.isEmpty()
        || (folder != entry.repositoryDir
            && !folder.startsWith(entry.repositoryDir + QLatin1Char('/'))))
        return QDir(folder).canonicalPath();
    return entry.canonicalRepositoryDir + folder.mid(entry.repositoryDir.size());
}

QStringList splitTags(const QString &text)
{
    QStringList tags;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const QString tag = part.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

// The title and tags of the manifest's first example.
void readManifest(InstalledExample &example)
{
    QFile file(example.manifest);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(&file);
    bool inExample = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && !inExample && xml.name() == QLatin1String("example")) {
            example.title = xml.attributes().value(QLatin1String("name")).toString().trimmed();
            inExample = true;
        } else if (xml.isStartElement() && inExample && xml.name() == QLatin1String("tags")) {
            example.tags = splitTags(xml.readElementText(QXmlStreamReader::SkipChildElements));
            return;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("example")) {
            return;
        }
    }
}

QList<InstalledExample> examplesOf(const Entry &entry)
{
    const QList<QFileInfo> manifests = entry.walk ? walkForManifests(entry.info.filePath())
                                                  : QList<QFileInfo>{entry.info};
    QList<InstalledExample> examples;
    examples.reserve(manifests.size());
    for (const QFileInfo &manifest : manifests) {
        InstalledExample example;
        const QString folder = QDir::cleanPath(manifest.path());
        example.folder = canonicalFolder(folder, entry);
        example.name = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
        example.manifest = manifest.filePath();
        example.installed = manifest.lastModified();
        readManifest(example);
        if (QFileInfo(folder).path() == entry.repositoryDir)
            example.state = ExampleState::read(entry.repository, example.name);
        examples.append(example);
    }
    return examples;
}

} // namespace

InstalledExamplesScan::InstalledExamplesScan(QObject *parent)
    : QObject(parent)
{}

// A scan under way goes on without this object; it touches nothing of it.
InstalledExamplesScan::~InstalledExamplesScan() = default;

void InstalledExamplesScan::start(const QStringList &repositoryNames)
{
    if (m_watcher) {
        m_replaced = true;
        m_next = repositoryNames;
        return;
    }
    m_replaced = false;
    m_watcher = new QFutureWatcher<Result>(this);
    connect(m_watcher, &QFutureWatcher<Result>::finished, this, &InstalledExamplesScan::onFinished);
    m_watcher->setFuture(QtConcurrent::run(DiskWork::pool(), &InstalledExamplesScan::scan,
                                           repositoryNames));
}

bool InstalledExamplesScan::isRunning() const
{
    return m_watcher != nullptr;
}

InstalledExamplesScan::Result InstalledExamplesScan::scan(const QStringList &repositoryNames)
{
    const QList<Entry> entries = topEntries(repositoryNames);
    const QList<QList<InstalledExample>> found
        = QtConcurrent::blockingMapped(DiskWork::piecesPool(), entries, &examplesOf);
    Result result;
    for (const QString &name : repositoryNames)
        result.insert(name, {});
    for (qsizetype i = 0; i < entries.size(); ++i)
        result[entries.at(i).repository].append(found.at(i));
    return result;
}

// A scan that a newer one replaced is dropped; the newer one starts now.
void InstalledExamplesScan::onFinished()
{
    const Result result = m_watcher->result();
    m_watcher->deleteLater();
    m_watcher = nullptr;
    if (m_replaced) {
        start(m_next);
        return;
    }
    emit finished(result);
}

} // namespace Quorlet::Internal

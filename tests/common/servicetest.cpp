#include "servicetest.h"

#include "choseninstalls.h"
#include "diskwork.h"
#include "downloadservice.h"
#include "repository.h"
#include "updatecheck.h"

#include <exampleproject.h>
#include <examplemanifest.h>

#include <exampleserver/server.h>

#include <extensionsystem/pluginmanager.h>
#include <utils/qtcsettings.h>
#include <utils/unarchiver.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

#include <algorithm>

namespace ServiceTest {

QStringList texts(const QSignalSpy &spy)
{
    QStringList result;
    for (const QList<QVariant> &arguments : spy)
        result << arguments.at(0).toString();
    return result;
}

ExampleServer::Fault trickleOnce(const QString &pathPattern, int chunkBytes, int delayMs)
{
    ExampleServer::Fault trickle{pathPattern, ExampleServer::Fault::Trickle};
    trickle.chunkBytes = chunkBytes;
    trickle.delayMs = delayMs;
    trickle.times = 1;
    return trickle;
}

ExampleServer::Fault heldOnce(const QString &pathPattern, int bodyBytes)
{
    ExampleServer::Fault held{pathPattern, ExampleServer::Fault::Held};
    held.chunkBytes = bodyBytes;
    held.times = 1;
    return held;
}

bool waitUntilIdle(Quorlet::Internal::DownloadService &service, int timeout)
{
    const auto idle = [&service] {
        const QList<Quorlet::Internal::Repository *> repositories
            = service.findChildren<Quorlet::Internal::Repository *>();
        const bool downloading = std::any_of(repositories.cbegin(), repositories.cend(),
                                             [](const Quorlet::Internal::Repository *repository) {
                                                 return repository->downloadsInFlight() > 0;
                                             });
        return !downloading && QThreadPool::globalInstance()->activeThreadCount() == 0
               && service.findChildren<QFutureWatcherBase *>().isEmpty()
               && service.findChildren<Quorlet::Internal::UpdateCheck *>().isEmpty()
               && service.findChildren<Utils::Unarchiver *>().isEmpty()
               && Quorlet::Internal::DiskWork::pool()->waitForDone(0)
               && Quorlet::Internal::ChosenInstalls::waitForWrites(0);
    };
    // Each step's end is delivered by the event loop, and may start the next step: idle is when
    // nothing runs before and after the events waiting then are handled.
    if (!QTest::qWaitFor([&idle] { return idle() && (QCoreApplication::processEvents(), idle()); },
                         timeout)) {
        return false;
    }
    // The records of the chosen installs are written on a thread of their own.
    Quorlet::Internal::ChosenInstalls::waitForWrites();
    return true;
}

DiskThreadsTaken::DiskThreadsTaken()
    : m_threads(Quorlet::Internal::DiskWork::pool()->maxThreadCount())
{
    QThreadPool *disk = Quorlet::Internal::DiskWork::pool();
    disk->setMaxThreadCount(1);
    disk->start([this] { m_gate.acquire(); });
}

DiskThreadsTaken::~DiskThreadsTaken()
{
    release();
    Quorlet::Internal::DiskWork::pool()->waitForDone();
    Quorlet::Internal::DiskWork::pool()->setMaxThreadCount(m_threads);
}

void DiskThreadsTaken::release()
{
    if (m_released)
        return;
    m_released = true;
    m_gate.release();
}

QStringList workLeftovers()
{
    // The test process's own owner lock is no leftover: it goes as the process ends. The records
    // and states of the installed copies stay with them, the installs still to resume and the
    // marks of removed examples.
    QStringList leftovers = treeOf(DataLocation::folder() + QLatin1String("/.quorlet"));
    leftovers.removeIf([](const QString &path) {
        return path.startsWith(QLatin1String("owner-")) || path == QLatin1String("installed")
               || path == QLatin1String("chosen") || path.startsWith(QLatin1String("chosen/"))
               || path == QLatin1String("removed")
               || (path.startsWith(QLatin1String("removed/"))
                   && path.endsWith(QLatin1String(".removed")))
               || (path.startsWith(QLatin1String("installed/"))
                   && (path.endsWith(QLatin1String(".record"))
                       || path.endsWith(QLatin1String(".state"))));
    });
    return leftovers;
}

bool writeInstalledExample(const QString &folder, const QHash<QString, QByteArray> &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!writeFile(folder + QLatin1Char('/') + it.key(), it.value()))
            return false;
    }
    ManifestEntry manifest;
    manifest.module = QStringLiteral("installed");
    return writeManifest(folder, manifest, QDateTime::currentDateTime().addSecs(1));
}

bool writeProject(const QString &serverRoot, const Project &project)
{
    QJsonObject description;
    if (!project.name.isEmpty())
        description.insert(QLatin1String("name"), project.name);
    if (!project.description.isEmpty())
        description.insert(QLatin1String("description"), project.description);
    if (!project.tags.isEmpty())
        description.insert(QLatin1String("tags"), QJsonArray::fromStringList(project.tags));
    if (project.lastActivity.isValid())
        description.insert(QLatin1String("last_activity_at"),
                           project.lastActivity.toUTC().toString(Qt::ISODateWithMs));
    return writeExampleProject(serverRoot, {project.path, project.files,
                                            project.withAvatar ? QSize(64, 64) : QSize(), description});
}

bool serveFiles(const QString &serverRoot, const QString &path,
                const QHash<QString, QByteArray> &files, const QDateTime &lastActivity)
{
    if (!QDir(serverRoot + QLatin1Char('/') + path).removeRecursively())
        return false;
    Project project;
    project.path = path;
    project.name = path.at(0).toUpper() + path.mid(1);
    project.files = files;
    project.lastActivity = lastActivity;
    return writeProject(serverRoot, project);
}

QString provisionSettings(const SettingsFile &settings)
{
    static int counter = 0;
    const QString fileName = QStringLiteral("%1/settings-%2.ini")
                                 .arg(QStandardPaths::writableLocation(
                                          QStandardPaths::GenericConfigLocation))
                                 .arg(++counter);
    QFile::remove(fileName);
    auto store = new Utils::QtcSettings(fileName);
    store->beginGroup("Quorlet");
    QStringList repositories;
    for (const RepositoryEntry &entry : settings.repositories)
        repositories << (QStringList{entry.name, entry.url} + entry.removed).join(QLatin1Char('|'))
                            + (entry.removed.isEmpty() ? QStringLiteral("|") : QString());
    store->setValue("Repositories", repositories);
    if (settings.updatesCheckTimeoutDays >= 0)
        store->setValue("UpdatesCheckTimeoutDays", settings.updatesCheckTimeoutDays);
    if (settings.serviceRestartTimeoutSeconds >= 0)
        store->setValue("ServiceRestartTimeoutSeconds", settings.serviceRestartTimeoutSeconds);
    QStringList dates;
    for (auto it = settings.lastChecked.cbegin(); it != settings.lastChecked.cend(); ++it)
        dates << it.key() + QLatin1Char('|') + it.value().toString(QStringLiteral("dd.MM.yyyy"));
    if (!dates.isEmpty())
        store->setValue("UpdatesCheckedDate", dates);
    store->endGroup();
    if (!settings.installedExamples.isEmpty())
        store->setValue("Help/InstalledExamples", settings.installedExamples);
    store->sync();
    ExtensionSystem::PluginManager::setSettings(store);
    return fileName;
}

Quorlet::Internal::Repository *listedRepository(Quorlet::Internal::DownloadService &service,
                                                int minimum)
{
    Quorlet::Internal::Repository *repository = nullptr;
    (void) QTest::qWaitFor(
        [&] {
            const auto repositories = service.findChildren<Quorlet::Internal::Repository *>();
            repository = repositories.size() == 1 ? repositories.constFirst() : nullptr;
            return repository && repository->examples().size() >= minimum;
        },
        60000);
    return repository && repository->examples().size() >= minimum ? repository : nullptr;
}

Manifest readManifest(const QString &exampleFolder)
{
    Manifest manifest;
    QFile file(exampleFolder + QLatin1String("/examples-manifest.xml"));
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return manifest;
    const QDomElement root = document.documentElement();
    const QDomElement example = root.firstChildElement(QStringLiteral("examples"))
                                    .firstChildElement(QStringLiteral("example"));
    if (root.tagName() != QLatin1String("instructionals") || example.isNull())
        return manifest;
    manifest.valid = true;
    manifest.module = root.attribute(QStringLiteral("module"));
    manifest.name = example.attribute(QStringLiteral("name"));
    manifest.projectPath = example.attribute(QStringLiteral("projectPath"));
    manifest.imageUrl = example.attribute(QStringLiteral("imageUrl"));
    const QDomElement description = example.firstChildElement(QStringLiteral("description"));
    manifest.description = description.text();
    manifest.descriptionIsCData = description.firstChild().isCDATASection();
    manifest.tags = example.firstChildElement(QStringLiteral("tags")).text();
    manifest.platforms = example.firstChildElement(QStringLiteral("platforms")).text();
    manifest.preferredFeatures = example.firstChildElement(QStringLiteral("preferredFeatures")).text();
    manifest.fileToOpen = example.firstChildElement(QStringLiteral("fileToOpen")).text();
    return manifest;
}

qint64 NotificationWatch::shortestGap(bool withLast) const
{
    qint64 shortest = -1;
    const qsizetype end = withLast ? m_times.size() : m_times.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        const qint64 gap = m_times.at(i) - m_times.at(i - 1);
        if (shortest < 0 || gap < shortest)
            shortest = gap;
    }
    return shortest;
}

bool NotificationWatch::waitForFinal(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_final; }, timeoutMs);
}

void NotificationWatch::record()
{
    m_times.append(m_clock.elapsed());
    if (m_done())
        m_final = true;
}

} // namespace ServiceTest

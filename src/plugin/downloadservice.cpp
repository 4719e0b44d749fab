#include "downloadservice.h"

#include "example.h"
#include "examplefolder.h"
#include "logging.h"
#include "manifestwriter.h"
#include "quorletconstants.h"

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <utils/filepath.h>
#include <utils/qtcsettings.h>
#include <utils/unarchiver.h>

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <limits>

namespace Quorlet::Internal {

namespace {

const QString ERROR_MESSAGE = QObject::tr("Unable to cast repository from: %1");

} // namespace

DownloadService::DownloadService(QObject *parent)
    : QObject(parent)
{
    m_settings.load(Core::ICore::settings());

    for (auto it = m_settings.repositories.cbegin(); it != m_settings.repositories.cend(); ++it) {
        const auto repository = QSharedPointer<Repository>::create(it.value().url, this);
        m_repositories.append(repository);
        connect(repository.data(), &Repository::downloaded, this, &DownloadService::onDownloaded);
        connect(repository.data(), &Repository::fetched, this, &DownloadService::onFetched);
        connect(repository.data(), &Repository::statusChanged,
                this, &DownloadService::onRepositoryStatus);
        connect(repository.data(), &Repository::downloadProgress,
                this, &DownloadService::onDownloadProgress);
        connect(repository.data(), &Repository::downloadFailed,
                this, &DownloadService::onDownloadFailed);
    }

    connect(&m_restartTimer, &QTimer::timeout, &m_restartTimer,
            [this] { restartRepositories(); }, Qt::DirectConnection);
    m_restartTimer.setSingleShot(false);
    const quint64 interval = quint64(m_settings.serviceRestartTimeoutSeconds) * 1000;
    m_restartTimer.start(int(std::min<quint64>(interval, std::numeric_limits<int>::max())));
}

DownloadService::~DownloadService() = default;

Repository::Examples DownloadService::examples(const QString &name) const
{
    const QSharedPointer<Repository> repository = findRepository(name);
    return repository ? repository->examples() : Repository::Examples();
}

void DownloadService::save(const QString &name, const QSet<QString> &names)
{
    const QSharedPointer<Repository> repository = findRepository(name);
    if (!repository) {
        emitStatusChanged(
            tr("Skip downloading examples - unable to find repository for name: %1").arg(name));
        return;
    }
    startDownloads(name, *repository, names);
}

Repository::Failure DownloadService::listingFailure(const QString &name) const
{
    const QSharedPointer<Repository> repository = findRepository(name);
    return repository ? repository->failure() : Repository::Failure::InvalidAddress;
}

QString DownloadService::listingFailureText(const QString &name) const
{
    const QSharedPointer<Repository> repository = findRepository(name);
    return repository ? repository->failureText() : QString();
}

void DownloadService::retry(const QString &name)
{
    const QSharedPointer<Repository> repository = findRepository(name);
    if (!repository)
        return;
    reportStatus(name, QStringLiteral("%1 (%2)").arg(tr("API client is not ready - restarting"),
                                                     repository->url().toString()));
    repository->reset();
}

void DownloadService::startDownloads(const QString &repositoryName, Repository &repository,
                                     const QSet<QString> &names)
{
    const Repository::Examples examples = repository.examples();
    for (const Repository::ExamplePtr &example : examples) {
        if (names.contains(example->name()))
            m_tracker.setState(repositoryName, example->name(), ExampleInstall::Downloading);
    }
    repository.download(names);
}

void DownloadService::onRepositoryStatus(const QString &status)
{
    if (auto repository = qobject_cast<Repository *>(sender()))
        m_tracker.setStatus(repositoryName(*repository), status);
}

void DownloadService::onDownloadProgress(const Repository::ExamplePtr &example, qint64 received,
                                         qint64 total)
{
    auto repository = qobject_cast<Repository *>(sender());
    if (!repository)
        return;
    const QString name = repositoryName(*repository);
    // A progress report may arrive after the archive was handed on for unpacking.
    if (m_tracker.install(name, example->name()).state == ExampleInstall::Downloading)
        m_tracker.setProgress(name, example->name(), received, total);
}

void DownloadService::onDownloadFailed(const Repository::ExamplePtr &example, const QString &reason)
{
    if (auto repository = qobject_cast<Repository *>(sender()))
        reportFailure(repositoryName(*repository), example->name(), reason);
}

QString DownloadService::repositoryName(const Repository &repository) const
{
    return m_settings.findName(repository.url());
}

void DownloadService::reportStatus(const QString &repositoryName, const QString &status)
{
    m_tracker.setStatus(repositoryName, status);
    emitStatusChanged(status);
}

void DownloadService::reportFailure(const QString &repositoryName, const QString &example,
                                    const QString &reason)
{
    m_tracker.fail(repositoryName, example, reason);
}

void DownloadService::onDownloaded(const Repository::ExamplePtr &example)
{
    const QByteArray data = example->data();
    const QString title = example->displayName();
    if (data.isEmpty()) {
        const QString status = tr("The data is not downloaded for example: %1").arg(title);
        emitStatusChanged(status);
        if (auto repository = qobject_cast<Repository *>(sender()))
            reportFailure(repositoryName(*repository), example->name(), status);
        return;
    }

    Repository *repository = senderRepository();
    if (!repository)
        return;

    const QString repositoryName = m_settings.findName(repository->url());
    if (repositoryName.isEmpty()) {
        emitStatusChanged(tr("Skip saving example %1 - unable to find repository name for url: %2")
                              .arg(title, repository->url().toString()));
        return;
    }

    const QString name = example->name();
    if (!ExampleFolder::isValidName(name)) {
        const QString status = tr("Skip saving example %1 - invalid example name: %2").arg(title, name);
        reportStatus(repositoryName, status);
        reportFailure(repositoryName, name, status);
        return;
    }

    reportStatus(repositoryName, tr("Unpacking example: %1").arg(title));
    m_tracker.setState(repositoryName, name, ExampleInstall::Unpacking);

    QTemporaryFile file(QStringLiteral("%1%2%3-XXXXXX%4")
                            .arg(QDir::tempPath(), QStringLiteral("/"), name,
                                 QLatin1String(Constants::ARCHIVE_EXTENSION)));
    if (file.open()) {
        file.write(data);
        file.flush();
        file.close();
    }
    qCDebug(Log::service) << "Saved temp file:" << file.fileName();

    const Utils::FilePath archive = Utils::FilePath::fromString(file.fileName());
    const auto sourceAndCommand = Utils::Unarchiver::sourceAndCommand(archive);
    if (!sourceAndCommand) {
        const QString status = tr("Downloaded file is not an archive");
        reportStatus(repositoryName, status);
        reportFailure(repositoryName, name, status);
        return;
    }

    auto unarchiver = new Utils::Unarchiver;
    unarchiver->setSourceAndCommand(*sourceAndCommand);
    unarchiver->setDestDir(Utils::FilePath::fromString(ExampleFolder::repositoryDirectory(repositoryName)));
    unarchiver->setParent(this);

    file.setAutoRemove(false);

    connect(unarchiver, &Utils::Unarchiver::outputReceived, this, [](const QString &output) {
        qCDebug(Log::arch) << "Unpacking output:" << output;
    });
    connect(unarchiver, &Utils::Unarchiver::done, this,
            [this, repositoryName, archive, example, unarchiver](Tasking::DoneResult result) {
                QFile::remove(archive.toFSPathString());
                if (result == Tasking::DoneResult::Success) {
                    registerExample(repositoryName, example);
                } else {
                    const QString status = tr("There was an error while unarchiving");
                    reportStatus(repositoryName, status);
                    reportFailure(repositoryName, example->name(), status);
                }
                unarchiver->deleteLater();
            });

    unarchiver->start();
}

void DownloadService::onFetched()
{
    Repository *repository = senderRepository();
    if (!repository)
        return;

    emit updated();

    if (m_settings.updatesCheckTimeoutDays == 0) {
        qCDebug(Log::service) << "Automatic updates disabled";
        return;
    }

    const QString name = m_settings.findName(repository->url());
    const QDate today = QDate::currentDate();
    const QDate lastChecked = m_settings.lastCheckedDates.value(name);
    if (lastChecked.isValid()
        && lastChecked.daysTo(today) <= qint64(m_settings.updatesCheckTimeoutDays)) {
        return;
    }

    const Repository::Examples examples = repository->examples();
    qCDebug(Log::service) << "Updating examples:" << examples.size();

    saveCheckedDate(name, today);

    if (name.isEmpty()) {
        emitStatusChanged(tr("Skip downloading examples - unable to find repository for url: %1")
                              .arg(repository->url().toString()));
        return;
    }

    QSet<QString> removed;
    for (const Settings::RepositoryInfo &info : std::as_const(m_settings.repositories)) {
        if (info.url == repository->url()) {
            removed = info.removedExamples;
            break;
        }
    }

    const QDateTime lastCheckStart = lastChecked.startOfDay();
    QSet<QString> names;
    for (const Repository::ExamplePtr &example : examples) {
        if (removed.contains(example->name())) {
            qCDebug(Log::service) << "Skip example:" << example->displayName();
            continue;
        }
        const bool unchanged = example->lastActivity().secsTo(lastCheckStart) > 0;
        if (unchanged && QDir(ExampleFolder::path(name, example->name())).exists()) {
            qCDebug(Log::service) << "Skip example:" << example->displayName();
            continue;
        }
        names.insert(example->name());
    }
    startDownloads(name, *repository, names);
}

QSharedPointer<Repository> DownloadService::findRepository(const QString &name) const
{
    const QUrl url = m_settings.repositories.value(name).url;
    if (url.isEmpty())
        return {};
    for (const QSharedPointer<Repository> &repository : m_repositories) {
        if (repository->url() == url)
            return repository;
    }
    return {};
}

void DownloadService::emitStatusChanged(const QString &status)
{
    if (!status.isEmpty())
        qCDebug(Log::service) << "Status:" << status;
    emit statusChanged(status);
}

void DownloadService::registerExample(const QString &repositoryName,
                                      const Repository::ExamplePtr &example)
{
    const QString name = example->name();

    const QSharedPointer<Repository> repository = findRepository(repositoryName);
    if (!repository) {
        emitStatusChanged(
            tr("Skip registering example %1 - unable to find repository for name: %2")
                .arg(example->displayName(), repositoryName));
        return;
    }

    QStringList exampleNames;
    for (const Repository::ExamplePtr &other : repository->examples())
        exampleNames << other->name();
    ExampleFolder::settle(repositoryName, name, exampleNames);

    const QString folder = ExampleFolder::path(repositoryName, name);
    QString failure;
    if (ManifestWriter::write(repositoryName, folder, *example, &failure)) {
        m_tracker.setState(repositoryName, name, ExampleInstall::Installed);
    } else {
        QDir(folder).removeRecursively();
        reportStatus(repositoryName, tr("There was an error while creating example mainfest"));
        reportFailure(repositoryName, name, failure);
    }

    emit updated();
    emit Core::HelpManager::Signals::instance()->documentationChanged();
}

void DownloadService::restartRepositories()
{
    const QList<QSharedPointer<Repository>> repositories = m_repositories;
    bool allReady = true;
    for (const QSharedPointer<Repository> &repository : repositories) {
        if (repository->isReady())
            continue;
        reportStatus(repositoryName(*repository),
                     QStringLiteral("%1 (%2)").arg(tr("API client is not ready - restarting"),
                                                   repository->url().toString()));
        repository->reset();
        allReady = false;
    }
    if (allReady)
        m_restartTimer.stop();
}

Repository *DownloadService::senderRepository()
{
    QObject *object = sender();
    if (auto repository = qobject_cast<Repository *>(object))
        return repository;
    emitStatusChanged(ERROR_MESSAGE.arg(
        object ? QString::fromLatin1(object->metaObject()->className()) : QString()));
    return nullptr;
}

void DownloadService::saveCheckedDate(const QString &name, const QDate &date)
{
    m_settings.lastCheckedDates[name] = date;

    // Only this repository's date is merged into what is stored now: the options page may have
    // saved other values since this copy was loaded.
    Utils::QtcSettings *store = Core::ICore::settings();
    Settings stored;
    stored.load(store);
    stored.lastCheckedDates[name] = date;
    stored.save(store);
}

} // namespace Quorlet::Internal

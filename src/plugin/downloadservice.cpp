#include "downloadservice.h"

#include "example.h"
#include "exampletree.h"
#include "logging.h"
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
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <vector>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace Quorlet::Internal {

namespace {

// %1: repository name, %2: a folder in the repository directory.
const QString TARGET = Settings::location() + QLatin1String("/%2");
const QString ICON_NAME = QStringLiteral("example-icon.png");
const QString ERROR_MESSAGE = QObject::tr("Unable to cast repository from: %1");

const int ICON_SIZE = 128;
const std::array<QLatin1String, 4> IMAGE_SUFFIXES{QLatin1String(".png"), QLatin1String(".jpeg"),
                                                  QLatin1String(".jpg"), QLatin1String(".bmp")};

QString examplePath(const QString &repositoryName, const QString &folderName)
{
    return TARGET.arg(repositoryName, folderName);
}

// The name comes from the server and becomes a file name and a folder that is moved and removed.
bool isUsableFolderName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar::Null);
}

// Texts from the server may hold characters that XML 1.0 cannot represent.
QString xmlText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
            continue;
        }
        const char16_t u = c.unicode();
        const bool allowed = u == 0x9 || u == 0xA || u == 0xD
                             || (u >= 0x20 && u <= 0xFFFD && !c.isSurrogate());
        if (allowed)
            result += c;
    }
    return result;
}

// A CDATA section cannot hold "]]>"; such a text is split over adjacent sections.
void appendCData(QDomDocument &document, QDomElement &element, const QString &text)
{
    const QString safe = xmlText(text);
    const QLatin1String end("]]>");
    qsizetype start = 0;
    for (qsizetype found = safe.indexOf(end); found >= 0; found = safe.indexOf(end, start)) {
        element.appendChild(document.createCDATASection(safe.mid(start, found + 2 - start)));
        start = found + 2;
    }
    element.appendChild(document.createCDATASection(safe.mid(start)));
}

// A wildcard that matches text literally: the wildcard characters are put in sets of their own.
QString literalWildcard(const QString &text)
{
    QString wildcard;
    wildcard.reserve(text.size());
    for (const QChar c : text) {
        const bool special = c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[');
        if (special)
            wildcard += QLatin1Char('[');
        wildcard += c;
        if (special)
            wildcard += QLatin1Char(']');
    }
    return wildcard;
}

// What a QDir name filter "*<suffix>" matches, without compiling a pattern per call. Hidden
// files, the only ones whose whole name could be the suffix, are never listed. A whole path may
// be given as well: the suffixes hold no "/".
bool matchesSuffix(QStringView fileName, QLatin1String suffix)
{
    return fileName.endsWith(suffix, Qt::CaseInsensitive);
}

// What the name filters "*.png", "*.jpeg", "*.jpg" and "*.bmp" of a QDir match.
bool isImageFileName(const QString &fileName)
{
    return std::any_of(IMAGE_SUFFIXES.begin(), IMAGE_SUFFIXES.end(),
                       [&fileName](QLatin1String suffix) { return matchesSuffix(fileName, suffix); });
}

template<typename Keep>
QStringList kept(const QStringList &names, const Keep &keep)
{
    QStringList result;
    std::copy_if(names.cbegin(), names.cend(), std::back_inserter(result), keep);
    return result;
}

// The candidates, which keep accepted among the entries of dir, in the order that sorting gives.
// keep must accept what the name filters match. Only several candidates need that order; QDir
// then lists them again with the name filters and sorts them itself. Finding the candidates
// without name filters spares the patterns that those compile, and sorting a whole folder by
// time costs milliseconds.
template<typename Keep>
QStringList sortedCandidates(const QStringList &candidates, const QDir &dir, QDir::Filters filters,
                             const QStringList &nameFilters, QDir::SortFlags sorting,
                             const Keep &keep)
{
    if (candidates.size() < 2)
        return candidates;
    return kept(dir.entryList(nameFilters, filters, sorting), keep);
}

bool isFolder(int directory, const dirent &entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat info;
    return ::fstatat(directory, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
           && S_ISDIR(info.st_mode);
}

// The folders directly in path whose names start with prefix, unsorted: what
// QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks lists (no hidden folders, no names that
// do not decode) before it is filtered by name. A repository directory holds every example,
// and QDir builds a file information object for each entry.
QStringList foldersStartingWith(const QString &path, const QString &prefix)
{
    QStringList names;
    DIR *directory = ::opendir(QFile::encodeName(path).constData());
    if (!directory)
        return names;
    QStringDecoder decoder(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    while (const dirent *entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.' || !isFolder(::dirfd(directory), *entry))
            continue;
        const QString name = decoder(entry->d_name);
        if (decoder.hasError()) {
            decoder.resetState();
            continue;
        }
        if (name.startsWith(prefix))
            names << name;
    }
    ::closedir(directory);
    return names;
}

QStringList findDirNames(const QString &repositoryName,
                         const QString &name,
                         const Repository::Examples &examples)
{
    // The name is matched literally and case-sensitively, and links are never candidates:
    // whatever is found here may be removed recursively.
    const QString repositoryDir = examplePath(repositoryName, QString());
    QStringList dirs = sortedCandidates(
        foldersStartingWith(repositoryDir, name), QDir(repositoryDir),
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::CaseSensitive,
        {literalWildcard(name) + QLatin1Char('*')}, QDir::Time | QDir::Reversed,
        [&name](const QString &dir) { return dir.startsWith(name); });

    for (const Repository::ExamplePtr &example : examples) {
        const QString other = example->name();
        if (other.size() <= name.size())
            continue;
        dirs.erase(std::remove_if(dirs.begin(), dirs.end(),
                                  [&other](const QString &dir) { return dir.startsWith(other); }),
                   dirs.end());
    }
    return dirs;
}

// What the name filters "*.pro" and "CMakeLists.txt" of a QDir match.
bool isProjectFileName(const QString &fileName)
{
    return matchesSuffix(fileName, QLatin1String(".pro"))
           || fileName.compare(QLatin1String("CMakeLists.txt"), Qt::CaseInsensitive) == 0;
}

QString findProject(const QString &folder)
{
    const QDir dir(folder);
    const QDir::Filters filters = QDir::Files | QDir::Readable;
    return sortedCandidates(kept(dir.entryList(filters, QDir::Unsorted), isProjectFileName), dir,
                            filters, {QStringLiteral("*.pro"), QStringLiteral("CMakeLists.txt")},
                            QDir::Time, isProjectFileName)
        .value(0);
}

bool holds(const QByteArray &contents, const QByteArray &text)
{
    return ::memmem(contents.constData(), size_t(contents.size()), text.constData(),
                    size_t(text.size()))
           != nullptr;
}

// First a QML file that holds "ApplicationWindow", then any file that holds " main(", each in the
// walk's order (the file system's), then the project file. The texts searched for hold no line
// ends, so reading in text mode would change nothing.
QString findFileToOpen(const ExampleTree &tree)
{
    const QString folder = tree.folder();
    const QStringList &files = tree.files();
    const QByteArray window("ApplicationWindow");
    const QByteArray mainFunction(" main(");
    const auto relativePath = [&folder](const QString &path) {
        return QFileInfo(path).absoluteFilePath().remove(folder);
    };

    // One buffer serves every file read. A file is read once: the QML search notes whether a
    // file holds " main(" for the search that follows (-1: not read). A file that cannot be
    // read fails to open, which spares a permission check per file.
    ExampleTree::Reader reader(tree);
    QByteArray contents;
    std::vector<signed char> holdsMain(size_t(files.size()), -1);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &path = files.at(i);
        if (!matchesSuffix(path, QLatin1String(".qml")))
            continue;
        if (!reader.read(i, contents)) {
            holdsMain[size_t(i)] = 0;
            continue;
        }
        if (holds(contents, window))
            return relativePath(path);
        holdsMain[size_t(i)] = holds(contents, mainFunction) ? 1 : 0;
    }

    // Every file name matches "*".
    for (qsizetype i = 0; i < files.size(); ++i) {
        const signed char known = holdsMain[size_t(i)];
        const bool found = known >= 0 ? known == 1
                                      : reader.read(i, contents)
                                            && holds(contents, mainFunction);
        if (found)
            return relativePath(files.at(i));
    }
    return findProject(folder);
}

// The largest icon of the first "icons" folder of the tree that has any, as a canonical path.
QString findIcon(const ExampleTree &tree)
{
    const QString sizeFolder = QStringLiteral("%1x%1").arg(ICON_SIZE);
    const QLatin1String iconsName("icons");
    // An unreadable "icons" folder lists no files, like one that the walk left out.
    for (const QString &icons : tree.folders()) {
        const QStringView name = QStringView(icons).mid(icons.lastIndexOf(QLatin1Char('/')) + 1);
        if (name.compare(iconsName, Qt::CaseInsensitive) != 0)
            continue;
        const QFileInfoList files = QDir(icons + QLatin1Char('/') + sizeFolder)
                                        .entryInfoList(QDir::Files | QDir::Readable, QDir::Size);
        // Sorting every file and then keeping the images gives the order of sorting the images.
        for (const QFileInfo &file : files) {
            if (isImageFileName(file.fileName()))
                return file.canonicalFilePath();
        }
    }
    return QStringLiteral("dummy.png");
}

// What QDomDocument::toByteArray(indent) gives. Qt's writer compiles a regular expression at
// every call to read the encoding from the XML declaration, which costs more than writing the
// whole manifest; the declaration is written here and the writer writes the rest.
QByteArray serialised(QDomDocument &document, int indent)
{
    const QDomNode first = document.firstChild();
    if (!first.isProcessingInstruction() || first.nodeName() != QLatin1String("xml"))
        return document.toByteArray(indent);
    const QDomProcessingInstruction declaration = first.toProcessingInstruction();
    document.removeChild(declaration);
    QByteArray result = QStringLiteral("<?%1 %2?>\n")
                            .arg(declaration.target(), declaration.data())
                            .toUtf8();
    result += document.toByteArray(indent);
    document.insertBefore(declaration, document.firstChild());
    return result;
}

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
    repository->download(names);
}

void DownloadService::onDownloaded(const Repository::ExamplePtr &example)
{
    const QByteArray data = example->data();
    const QString title = example->displayName();
    if (data.isEmpty()) {
        emitStatusChanged(tr("The data is not downloaded for example: %1").arg(title));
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
    if (!isUsableFolderName(name)) {
        emitStatusChanged(
            tr("Skip saving example %1 - invalid example name: %2").arg(title, name));
        return;
    }

    emitStatusChanged(tr("Unpacking example: %1").arg(title));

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
        emitStatusChanged(tr("Downloaded file is not an archive"));
        return;
    }

    auto unarchiver = new Utils::Unarchiver;
    unarchiver->setSourceAndCommand(*sourceAndCommand);
    unarchiver->setDestDir(Utils::FilePath::fromString(examplePath(repositoryName, QString())));
    unarchiver->setParent(this);

    file.setAutoRemove(false);

    connect(unarchiver, &Utils::Unarchiver::outputReceived, this, [](const QString &output) {
        qCDebug(Log::arch) << "Unpacking output:" << output;
    });
    connect(unarchiver, &Utils::Unarchiver::done, this,
            [this, repositoryName, archive, example, unarchiver](Tasking::DoneResult result) {
                QFile::remove(archive.toFSPathString());
                if (result == Tasking::DoneResult::Success)
                    registerExample(repositoryName, example);
                else
                    emitStatusChanged(tr("There was an error while unarchiving"));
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
        if (unchanged && QDir(examplePath(name, example->name())).exists()) {
            qCDebug(Log::service) << "Skip example:" << example->displayName();
            continue;
        }
        names.insert(example->name());
    }
    repository->download(names);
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

    const QStringList dirs = findDirNames(repositoryName, name, repository->examples());
    if (!dirs.isEmpty()) {
        for (qsizetype i = 0; i < dirs.size() - 1; ++i)
            QDir(examplePath(repositoryName, dirs.at(i))).removeRecursively();
        QDir().rename(examplePath(repositoryName, dirs.constLast()),
                      examplePath(repositoryName, name));
    }

    const QString folder = examplePath(repositoryName, name);
    if (!writeManifest(repositoryName, folder, *example)) {
        QDir(folder).removeRecursively();
        emitStatusChanged(tr("There was an error while creating example mainfest"));
    }

    emit updated();
    emit Core::HelpManager::Signals::instance()->documentationChanged();
}

bool DownloadService::writeManifest(const QString &repositoryName,
                                    const QString &folder,
                                    const Example &example)
{
    QFile templateFile(QStringLiteral(":/%1").arg(QLatin1String(Constants::MANIFEST_FILE)));
    if (!templateFile.open(QIODevice::ReadOnly)) {
        qCDebug(Log::service) << "Internal manifest XML error: file not found";
        return false;
    }

    QDomDocument document;
    QString errorMessage;
    int errorLine = 0;
    int errorColumn = 0;
    if (!document.setContent(&templateFile, &errorMessage, &errorLine, &errorColumn)) {
        templateFile.close();
        qCDebug(Log::service) << "Internal manifest XML error:" << errorMessage << errorLine
                              << errorColumn;
        return false;
    }
    templateFile.close();

    const QDomNodeList roots = document.elementsByTagName(QStringLiteral("instructionals"));
    if (roots.isEmpty()) {
        qCDebug(Log::service) << "Internal manifest XML error: element \"instructionals\" not found";
        return false;
    }
    QDomElement root = roots.at(0).toElement();
    root.setAttribute(QStringLiteral("module"), xmlText(repositoryName));

    QDomElement element = root.firstChildElement(QStringLiteral("examples"))
                              .firstChildElement(QStringLiteral("example"));
    element.setAttribute(QStringLiteral("name"), xmlText(example.displayName()));

    const QString project = findProject(folder);
    if (project.isEmpty()) {
        qCDebug(Log::service) << "Project file not found";
        return false;
    }
    element.setAttribute(QStringLiteral("projectPath"), xmlText(project));

    QString imageUrl;
    const QImage image = example.image();
    if (!image.isNull()) {
        imageUrl = folder + QLatin1Char('/') + ICON_NAME;
        image.save(imageUrl);
    }
    // Walked after the avatar is saved: the file search sees it, as it would in a walk of its own.
    const ExampleTree tree(QFileInfo(folder).absoluteFilePath());
    if (image.isNull()) {
        qCDebug(Log::service) << "Repository contains no image for example:" << example.displayName();
        imageUrl = findIcon(tree);
    }
    element.setAttribute(QStringLiteral("imageUrl"), xmlText(imageUrl));

    QDomElement description = element.firstChildElement(QStringLiteral("description"));
    appendCData(document, description,
                example.object().value(QLatin1String("description")).toString());

    element.firstChildElement(QStringLiteral("tags"))
        .appendChild(document.createTextNode(xmlText(example.tags().join(QLatin1Char(',')))));

    element.firstChildElement(QStringLiteral("fileToOpen"))
        .appendChild(document.createTextNode(xmlText(findFileToOpen(tree))));

    const QString manifestPath = QStringLiteral("%1%2%3").arg(folder, QStringLiteral("/"),
                                                           QLatin1String(Constants::MANIFEST_FILE));
    QFile manifest(manifestPath);
    if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCDebug(Log::service) << "Unable to save manifest:" << manifestPath;
        return false;
    }
    manifest.write(serialised(document, 1));
    manifest.close();
    return true;
}

void DownloadService::restartRepositories()
{
    const QList<QSharedPointer<Repository>> repositories = m_repositories;
    bool allReady = true;
    for (const QSharedPointer<Repository> &repository : repositories) {
        if (repository->isReady())
            continue;
        emitStatusChanged(QStringLiteral("%1 (%2)").arg(tr("API client is not ready - restarting"),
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

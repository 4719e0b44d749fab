#include "examplesmodel.h"

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <utils/qtcsettings.h>

#include <QCollator>
#include <QFileInfo>

#include <algorithm>
#include <numeric>

// The resources of a static library are only linked in when referenced.
static void initIdeResources()
{
    Q_INIT_RESOURCE(ide);
}

namespace Ide::Internal {

namespace {

const char INSTALLED_EXAMPLES[] = "Help/InstalledExamples";
const char PLACEHOLDER_IMAGE[] = ":/ide/images/placeholder.png";
const int MAX_IMAGE_SIZE = 512;

} // namespace

ExamplesModel::ExamplesModel(QObject *parent)
    : QAbstractListModel(parent)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(true);
    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(0);
    connect(&m_reloadTimer, &QTimer::timeout, this, qOverload<>(&ExamplesModel::reload));
}

int ExamplesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_examples.size());
}

QVariant ExamplesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_examples.size())
        return {};
    const ExampleItem &item = m_examples.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item.name;
    case Qt::ToolTipRole:
        return item.description.isEmpty() ? item.name : item.description;
    case Qt::DecorationRole:
        return m_images.at(index.row());
    case SetNameRole:
        return item.setName;
    case ModuleRole:
        return item.module;
    case DescriptionRole:
        return item.description;
    case TagsRole:
        return item.tags;
    case ImageUrlRole:
        return item.imageUrl;
    case ProjectPathRole:
        return item.projectPath;
    case FileToOpenRole:
        return item.fileToOpen;
    case ManifestFileRole:
        return item.manifestFile;
    default:
        return {};
    }
}

QHash<int, QByteArray> ExamplesModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(SetNameRole, "setName");
    names.insert(ModuleRole, "module");
    names.insert(DescriptionRole, "description");
    names.insert(TagsRole, "tags");
    names.insert(ImageUrlRole, "imageUrl");
    names.insert(ProjectPathRole, "projectPath");
    names.insert(FileToOpenRole, "fileToOpen");
    names.insert(ManifestFileRole, "manifestFile");
    return names;
}

void ExamplesModel::followHelpManager()
{
    auto helpSignals = Core::HelpManager::Signals::instance();
    connect(helpSignals, &Core::HelpManager::Signals::setupFinished, this,
            qOverload<>(&ExamplesModel::reload));
    connect(helpSignals, &Core::HelpManager::Signals::documentationChanged, &m_reloadTimer,
            qOverload<>(&QTimer::start));
}

void ExamplesModel::reload()
{
    reload(Core::ICore::settings()->value(INSTALLED_EXAMPLES).toStringList());
}

void ExamplesModel::reload(const QStringList &entries)
{
    m_reloadTimer.stop();
    const QList<ExampleSet> sets = ExamplesReader::readSets(entries);
    QList<ExampleItem> examples;
    QList<QImage> images;
    QHash<QString, ReadManifest> read;
    for (const ExampleSet &set : sets) {
        for (const QFileInfo &manifestFile : ExamplesReader::manifestFileInfos(set)) {
            const ReadManifest &manifest = readManifest(manifestFile, set, read);
            examples << manifest.items;
            images << manifest.images;
        }
    }
    m_read = read;

    QList<qsizetype> order(examples.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this, &examples](qsizetype a, qsizetype b) {
        if (const int bySet = m_collator.compare(examples.at(a).setName, examples.at(b).setName))
            return bySet < 0;
        return m_collator.compare(examples.at(a).name, examples.at(b).name) < 0;
    });

    beginResetModel();
    m_sets = sets;
    m_examples.clear();
    m_images.clear();
    for (const qsizetype index : std::as_const(order)) {
        m_examples << examples.at(index);
        m_images << images.at(index);
    }
    endResetModel();
    emit reloaded();
}

// A manifest whose file has not changed since the last reload is not read again.
const ExamplesModel::ReadManifest &ExamplesModel::readManifest(const QFileInfo &info,
                                                               const ExampleSet &set,
                                                               QHash<QString, ReadManifest> &read)
{
    const QString manifestFile = info.absoluteFilePath();
    const QString key = set.displayName + QLatin1Char('|') + set.examplesPath + QLatin1Char('|')
                        + manifestFile;
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    const auto known = m_read.constFind(key);
    if (known != m_read.constEnd() && known->modified == modified && known->size == size)
        return *read.insert(key, *known);

    ReadManifest manifest;
    manifest.modified = modified;
    manifest.size = size;
    manifest.items = ExamplesReader::readManifest(manifestFile, set);
    for (const ExampleItem &item : std::as_const(manifest.items))
        manifest.images << imageFor(item.imageUrl);
    return *read.insert(key, manifest);
}

QImage ExamplesModel::imageFor(const QString &imageUrl)
{
    const bool usable = imageUrl.startsWith(QLatin1String(":/"))
                        || (QFileInfo(imageUrl).isAbsolute() && QFileInfo(imageUrl).isFile());
    QImage image = usable ? QImage(imageUrl) : QImage();
    if (image.isNull())
        return placeholderImage();
    if (image.width() > MAX_IMAGE_SIZE || image.height() > MAX_IMAGE_SIZE)
        image = image.scaled(MAX_IMAGE_SIZE, MAX_IMAGE_SIZE, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

QImage ExamplesModel::placeholderImage()
{
    static const QImage image = [] {
        initIdeResources();
        return QImage(QLatin1String(PLACEHOLDER_IMAGE));
    }();
    return image;
}

} // namespace Ide::Internal

#include "examplesmodel.h"

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <utils/qtcsettings.h>

#include <QCollator>
#include <QFileInfo>

#include <algorithm>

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
{}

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
    connect(helpSignals, &Core::HelpManager::Signals::documentationChanged, this,
            qOverload<>(&ExamplesModel::reload));
}

void ExamplesModel::reload()
{
    reload(Core::ICore::settings()->value(INSTALLED_EXAMPLES).toStringList());
}

void ExamplesModel::reload(const QStringList &entries)
{
    const QList<ExampleSet> sets = ExamplesReader::readSets(entries);
    QList<ExampleItem> examples;
    for (const ExampleSet &set : sets)
        examples << ExamplesReader::readExamples(set);

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(examples.begin(), examples.end(),
                     [&collator](const ExampleItem &a, const ExampleItem &b) {
                         if (const int bySet = collator.compare(a.setName, b.setName))
                             return bySet < 0;
                         return collator.compare(a.name, b.name) < 0;
                     });

    QList<QImage> images;
    for (const ExampleItem &item : std::as_const(examples))
        images << imageFor(item.imageUrl);

    beginResetModel();
    m_sets = sets;
    m_examples = examples;
    m_images = images;
    endResetModel();
    emit reloaded();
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

/*
 * Holds the list of examples and keeps it current as the help system changes. ExamplesScan does
 * the reading, either at once through reload() or on a worker thread through reloadInBackground(),
 * and both end in apply(), the one place that changes the rows. A background scan works out its
 * edits against the rows it started from, so m_generation counts the changes and tells whether
 * those rows are still in place. The model itself is touched only in its own thread.
 */
#include "examplesmodel.h"

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <utils/qtcsettings.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

// The resources of a static library are only linked in when referenced.
static void initIdeResources()
{
    // The macro must be used outside any namespace, which is why this function stands above
    // Ide::Internal.
    Q_INIT_RESOURCE(ide);
}

namespace Ide::Internal {

namespace {

const char INSTALLED_EXAMPLES[] = "Help/InstalledExamples";
const char PLACEHOLDER_IMAGE[] = ":/ide/images/placeholder.png";
const int MAX_IMAGE_SIZE = 512;

// One thread: the readings follow one another, and the model waits for none of them.
QThreadPool *scanPool()
{
    static QThreadPool *pool = [] {
        // The pool belongs to the application object, so that must exist before the first scan.
        auto pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
        return pool;
    }();
    return pool;
}

} // namespace

ExamplesModel::ExamplesModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // A single shot at interval 0 fires when control is back in the event loop. Each start()
    // begins it anew, so three changes in a row lead to one scan.
    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(0);
    connect(&m_reloadTimer, &QTimer::timeout, this, &ExamplesModel::reloadInBackground);
    connect(&m_scan, &QFutureWatcher<ExamplesScan>::finished, this,
            &ExamplesModel::onScanFinished);
}

QList<ExampleItem> ExamplesModel::examples() const
{
    QList<ExampleItem> items;
    items.reserve(m_rows.size());
    for (const ExamplesScan::Row &row : m_rows)
        items << row.item;
    return items;
}

int ExamplesModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ExamplesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ExampleItem &item = m_rows.at(index.row()).item;
    switch (role) {
    case Qt::DisplayRole:
        return item.name;
    case Qt::ToolTipRole:
        return item.description.isEmpty() ? item.name : item.description;
    // The image is kept in the row, so painting does not read a file.
    case Qt::DecorationRole:
        return m_rows.at(index.row()).image;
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
    // Starts from the inherited names, so that standard ones such as "display" stay available.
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

// Call once, as each call adds the connections again. The end of the setup reloads at once, while
// later changes go through the timer to the background.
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
    // This reading covers whatever a pending timer would have fetched.
    m_reloadTimer.stop();
    apply(ExamplesScan::run(entries, m_read, m_rows));
}

// A scan under way is read again when it ends: it may have missed the change.
void ExamplesModel::reloadInBackground()
{
    if (m_scan.isRunning()) {
        m_scanAgain = true;
        return;
    }
    m_scanAgain = false;
    // Remembered for onScanFinished(), which compares it with the count at that time.
    m_scanBase = m_generation;
    const QStringList entries = Core::ICore::settings()->value(INSTALLED_EXAMPLES).toStringList();
    // run() copies its arguments, so the worker has its own entries and rows while the model may
    // go on changing. The settings are read before, in this thread.
    m_scan.setFuture(QtConcurrent::run(scanPool(), &ExamplesScan::run, entries, m_read, m_rows));
}

// A scan whose rows were replaced meanwhile is dropped: the reload that replaced them came
// later and read what the scan read.
void ExamplesModel::onScanFinished()
{
    // If the scan began at generation 4 and a reload() made it 5, its edits would point at the
    // wrong rows.
    if (m_scanBase == m_generation)
        apply(m_scan.result());
    if (m_scanAgain)
        reloadInBackground();
}

void ExamplesModel::apply(const ExamplesScan &scan)
{
    // Counted up before anything else, and the sets are stored before the row signals, so that
    // slots called by them already see the new sets.
    ++m_generation;
    m_sets = scan.sets;
    m_read = scan.read;
    if (scan.reset) {
        beginResetModel();
        m_rows = scan.rows;
        endResetModel();
        emit reloaded();
        return;
    }
    // The edits are applied one after another, so the positions in each refer to the rows as the
    // earlier ones left them. Their order must not change.
    for (const ExamplesScan::Edit &edit : scan.edits) {
        switch (edit.kind) {
        case ExamplesScan::Edit::Remove:
            beginRemoveRows({}, edit.first, edit.last);
            // Both ends are included: first 2 and last 4 remove 3 rows.
            m_rows.remove(edit.first, edit.last - edit.first + 1);
            endRemoveRows();
            break;
        case ExamplesScan::Edit::Insert:
            beginInsertRows({}, edit.first, edit.last);
            // Makes room with empty rows and then copies the new ones in. The number of rows in
            // the edit must match the range announced above.
            m_rows.insert(edit.first, edit.rows.size(), {});
            std::copy(edit.rows.cbegin(), edit.rows.cend(), m_rows.begin() + edit.first);
            endInsertRows();
            break;
        case ExamplesScan::Edit::Change:
            std::copy(edit.rows.cbegin(), edit.rows.cend(), m_rows.begin() + edit.first);
            emit dataChanged(index(edit.first), index(edit.last));
            break;
        }
    }
    emit reloaded();
}

QImage ExamplesModel::imageFor(const QString &imageUrl)
{
    // Only resource paths and existing files with an absolute path are loaded; a relative path
    // would depend on the working directory.
    const bool usable = imageUrl.startsWith(QLatin1String(":/"))
                        || (QFileInfo(imageUrl).isAbsolute() && QFileInfo(imageUrl).isFile());
    QImage image = usable ? QImage(imageUrl) : QImage();
    // Also the case for a file that is no readable image, so callers need no check of their own.
    if (image.isNull())
        return placeholderImage();
    // 1024 by 768 becomes 512 by 384; smaller images keep their size.
    if (image.width() > MAX_IMAGE_SIZE || image.height() > MAX_IMAGE_SIZE)
        image = image.scaled(MAX_IMAGE_SIZE, MAX_IMAGE_SIZE, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

QImage ExamplesModel::placeholderImage()
{
    // Loaded on the first call and shared afterwards. The resources must be registered before the
    // path can be found.
    static const QImage image = [] {
        initIdeResources();
        return QImage(QLatin1String(PLACEHOLDER_IMAGE));
    }();
    return image;
}

} // namespace Ide::Internal

/*
 * Turns the raw entries of the example sets into lists of examples by reading the manifests on
 * disk. An entry becomes a set in readSets(), manifestFileInfos() searches the folders of that
 * set, and readManifest() parses one file and sends its paths through resolvePath(). The functions
 * are static and keep nothing between calls. Input that cannot be used is skipped without telling
 * the caller, so a bad entry or manifest costs its own examples and not those of the others.
 */
#include "examplesreader.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

// With the threshold at warnings, the qCDebug() messages about skipped input stay silent until
// debug output is enabled for this category.
Q_LOGGING_CATEGORY(examplesLog, "qtc.examples", QtWarningMsg)

namespace Ide::Internal {

namespace {

const char MANIFEST_FILE[] = "examples-manifest.xml";
const QChar SEPARATOR = QLatin1Char('|');

// Compares text, so both paths must be cleaned and absolute. The added slash keeps siblings apart:
// "/doc/qt5/a" does not count as inside "/doc/qt".
bool isInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QString childText(const QDomElement &element, const QString &name)
{
    return element.firstChildElement(name).text().trimmed();
}

QStringList splitTags(const QString &text)
{
    QStringList tags;
    for (const QString &tag : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = tag.trimmed();
        if (!trimmed.isEmpty())
            tags << trimmed;
    }
    return tags;
}

} // namespace

QList<ExampleSet> ExamplesReader::readSets(const QStringList &entries)
{
    QList<ExampleSet> sets;
    for (const QString &entry : entries) {
        // Empty fields are kept by split(), so "A||C" has three fields and is turned down below
        // for its empty folder. Fields after the third are ignored.
        const QStringList fields = entry.split(SEPARATOR);
        if (fields.size() < 3) {
            qCDebug(examplesLog) << "Skipping example set entry with fewer than three fields:"
                                 << entry;
            continue;
        }
        const QFileInfo manifestFolder(fields.at(1));
        if (fields.at(1).isEmpty() || !manifestFolder.isDir() || !manifestFolder.isReadable()) {
            qCDebug(examplesLog) << "Skipping example set without readable manifest folder:"
                                 << entry;
            continue;
        }
        sets << ExampleSet{fields.at(0), fields.at(1), fields.at(2)};
    }
    return sets;
}

QList<ExampleItem> ExamplesReader::readExamples(const ExampleSet &set)
{
    QList<ExampleItem> items;
    for (const QString &manifestFile : manifestFiles(set))
        items << readManifest(manifestFile, set);
    return items;
}

QStringList ExamplesReader::manifestFiles(const ExampleSet &set)
{
    QStringList files;
    for (const QFileInfo &manifest : manifestFileInfos(set))
        files << manifest.absoluteFilePath();
    return files;
}

QList<QFileInfo> ExamplesReader::manifestFileInfos(const ExampleSet &set)
{
    QList<QFileInfo> files;
    const QDir folder(set.manifestPath);
    // Sorting by name fixes the order of the manifests, which otherwise would depend on the file
    // system. Just one level of subfolders is searched.
    const QStringList subfolders = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &subfolder : subfolders) {
        const QFileInfo manifest(folder.filePath(subfolder + QLatin1Char('/') + MANIFEST_FILE));
        if (manifest.isFile() && manifest.isReadable())
            files << manifest;
    }
    return files;
}

QList<ExampleItem> ExamplesReader::readManifest(const QString &manifestFile, const ExampleSet &set)
{
    QFile file(manifestFile);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(examplesLog) << "Cannot open manifest:" << manifestFile;
        return {};
    }
    QDomDocument document;
    QString error;
    int line = 0;
    int column = 0;
    if (!document.setContent(&file, &error, &line, &column)) {
        qCDebug(examplesLog) << "Cannot parse manifest:" << manifestFile << error << line << column;
        return {};
    }

    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("instructionals")) {
        qCDebug(examplesLog) << "Manifest without \"instructionals\":" << manifestFile;
        return {};
    }
    const QString manifestFolder = QFileInfo(manifestFile).absolutePath();
    QList<ExampleItem> items;
    // Without an "examples" element this is a null element, which has no children, so the loop
    // ends at once and the result is empty.
    const QDomElement examples = root.firstChildElement(QLatin1String("examples"));
    for (QDomElement element = examples.firstChildElement(QLatin1String("example"));
         !element.isNull(); element = element.nextSiblingElement(QLatin1String("example"))) {
        ExampleItem item;
        item.setName = set.displayName;
        item.module = root.attribute(QLatin1String("module"));
        item.name = element.attribute(QLatin1String("name"));
        item.description = childText(element, QLatin1String("description"));
        item.tags = splitTags(childText(element, QLatin1String("tags")));
        item.imageUrl = element.attribute(QLatin1String("imageUrl"));
        item.manifestFile = QFileInfo(manifestFile).absoluteFilePath();
        item.projectPath = resolvePath(element.attribute(QLatin1String("projectPath")),
                                       manifestFolder, set.examplesPath);
        // Dropped examples leave no gap in the list, so an index into the result counts the
        // examples kept, not the elements of the file.
        if (item.projectPath.isEmpty()) {
            qCDebug(examplesLog) << "Dropping example without project file:" << item.name
                                 << manifestFile;
            continue;
        }
        // Unlike the project file, this one may be missing: the example stays and the field is
        // empty.
        item.fileToOpen = resolvePath(childText(element, QLatin1String("fileToOpen")),
                                      manifestFolder, set.examplesPath);
        items << item;
    }
    return items;
}

QString ExamplesReader::resolvePath(const QString &path,
                                    const QString &manifestFolder,
                                    const QString &examplesPath)
{
    QString relative = path.trimmed();
    // Strips all leading slashes, so "//widgets/clock.pro" is looked up as "widgets/clock.pro"
    // below each base.
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    if (relative.isEmpty())
        return {};
    // The order decides when both folders hold the file: the one beside the manifest wins.
    for (const QString &base : {manifestFolder, examplesPath}) {
        // An entry such as "A|/doc|" has no examples folder, which leaves the manifest's folder as
        // the one place to look.
        if (base.isEmpty())
            continue;
        const QString folder = QDir::cleanPath(QFileInfo(base).absoluteFilePath());
        const QString candidate = QDir::cleanPath(folder + QLatin1Char('/') + relative);
        // The check needs the cleaned candidate: "../b/b.pro" below "/doc/a" becomes
        // "/doc/b/b.pro", which is outside, and the next base is tried.
        if (isInside(candidate, folder) && candidate != folder && QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

} // namespace Ide::Internal

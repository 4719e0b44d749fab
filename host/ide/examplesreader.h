#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

namespace Ide::Internal {

// One entry of "Help/InstalledExamples": displayName|manifestPath|examplesPath.
class ExampleSet
{
public:
    QString displayName;
    QString manifestPath;
    QString examplesPath;

    friend bool operator==(const ExampleSet &, const ExampleSet &) = default;
};

// One example of an examples manifest, with its paths resolved.
class ExampleItem
{
public:
    QString setName; // display name of the example set
    QString module;  // the manifest's "module"
    QString name;
    QString description;
    QStringList tags;
    QString imageUrl;     // as written in the manifest
    QString projectPath;  // absolute path of the project file
    QString fileToOpen;   // absolute path, empty when the manifest names none that exists
    QString manifestFile; // absolute path of the manifest
};

// Reads the example sets and their manifests the way the Welcome screen lists them.
class ExamplesReader
{
public:
    // The usable sets: entries with at least three fields whose manifest path is a readable folder.
    static QList<ExampleSet> readSets(const QStringList &entries);

    // The examples of the manifests <manifestPath>/*/examples-manifest.xml, in folder order.
    // Examples whose project file cannot be found are dropped.
    static QList<ExampleItem> readExamples(const ExampleSet &set);

    // The readable files <manifestPath>/*/examples-manifest.xml, in folder order.
    static QStringList manifestFiles(const ExampleSet &set);
    static QList<QFileInfo> manifestFileInfos(const ExampleSet &set);

    // The examples of one manifest file of a set.
    static QList<ExampleItem> readManifest(const QString &manifestFile, const ExampleSet &set);

    // A path of a manifest, relative to the manifest's folder first, then to the set's
    // examples folder; a leading "/" still means relative. Empty when neither holds the
    // file or the path leaves its folder.
    static QString resolvePath(const QString &path,
                               const QString &manifestFolder,
                               const QString &examplesPath);
};

} // namespace Ide::Internal

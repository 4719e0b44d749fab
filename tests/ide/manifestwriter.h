/*
 * Helpers that put test data on disk: one fills the manifest template from a ManifestEntry and
 * writes the result into an example folder, the other writes a file with given bytes. Both create
 * missing folders, replace a file that is already there and return false when the file cannot be
 * opened or written.
 */
#pragma once

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QStringList>

// Writes an examples manifest the way the plug-in does: its template, filled in through
// the DOM and written with an indentation of one space.
struct ManifestEntry
{
    QString module;
    QString name;
    QString projectPath;
    QString imageUrl = QStringLiteral("dummy.png");
    QString description;
    QStringList tags;
    QString fileToOpen;
};

inline bool writeManifest(const QString &folder, const ManifestEntry &entry)
{
    QFile templateFile(QStringLiteral(QUORLET_MANIFEST_TEMPLATE));
    if (!templateFile.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    if (!document.setContent(&templateFile))
        return false;
    // The template has to bring this element and its examples/example child along; setting an
    // attribute on a null QDomElement does nothing.
    QDomElement root
        = document.elementsByTagName(QStringLiteral("instructionals")).at(0).toElement();
    root.setAttribute(QStringLiteral("module"), entry.module);
    QDomElement example = root.firstChildElement(QStringLiteral("examples"))
                              .firstChildElement(QStringLiteral("example"));
    example.setAttribute(QStringLiteral("name"), entry.name);
    example.setAttribute(QStringLiteral("projectPath"), entry.projectPath);
    example.setAttribute(QStringLiteral("imageUrl"), entry.imageUrl);
    example.firstChildElement(QStringLiteral("description"))
        .appendChild(document.createCDATASection(entry.description));
    // The tags share one text node, so {"qml", "quick"} becomes qml,quick.
    example.firstChildElement(QStringLiteral("tags"))
        .appendChild(document.createTextNode(entry.tags.join(QLatin1Char(','))));
    example.firstChildElement(QStringLiteral("fileToOpen"))
        .appendChild(document.createTextNode(entry.fileToOpen));

    // QFile creates the file but not the folders above it.
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/examples-manifest.xml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(document.toByteArray(1)) > 0;
}

inline bool writeTextFile(const QString &path, const QByteArray &content = "content\n")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Empty content writes 0 bytes and still succeeds; -1 marks a failed write.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) >= 0;
}

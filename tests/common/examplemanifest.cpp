#include "examplemanifest.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

bool writeManifest(const QString &folder, const ManifestEntry &entry, const QDateTime &modified)
{
    QFile templateFile(QStringLiteral(QUORLET_MANIFEST_TEMPLATE));
    if (!templateFile.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    if (!document.setContent(&templateFile))
        return false;
    QDomElement root
        = document.elementsByTagName(QStringLiteral("instructionals")).at(0).toElement();
    root.setAttribute(QStringLiteral("module"), entry.module);
    QDomElement examples = root.firstChildElement(QStringLiteral("examples"));
    QDomElement example = examples.firstChildElement(QStringLiteral("example"));
    if (entry.name.isEmpty()) {
        examples.removeChild(example);
    } else {
        example.setAttribute(QStringLiteral("name"), entry.name);
        example.setAttribute(QStringLiteral("projectPath"), entry.projectPath);
        example.setAttribute(QStringLiteral("imageUrl"), entry.imageUrl);
        example.firstChildElement(QStringLiteral("description"))
            .appendChild(document.createCDATASection(entry.description));
        example.firstChildElement(QStringLiteral("tags"))
            .appendChild(document.createTextNode(entry.tags.join(QLatin1Char(','))));
        example.firstChildElement(QStringLiteral("fileToOpen"))
            .appendChild(document.createTextNode(entry.fileToOpen));
    }

    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/examples-manifest.xml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(document.toByteArray(1)) <= 0) {
        return false;
    }
    // Set once the bytes are written: writing them would move the time again.
    file.close();
    return !modified.isValid()
           || (file.open(QIODevice::ReadWrite)
               && file.setFileTime(modified, QFileDevice::FileModificationTime));
}

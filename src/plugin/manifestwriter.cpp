#include "manifestwriter.h"

#include "example.h"
#include "examplefiles.h"
#include "exampletree.h"
#include "logging.h"
#include "quorletconstants.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

namespace Quorlet::Internal {

namespace {

void setFailure(QString *failure, const QString &text)
{
    if (failure)
        *failure = text;
}

const QString ICON_NAME = QStringLiteral("example-icon.png");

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

// An image found in folder as the path it gets once folder is moved to finalFolder.
QString inFinalFolder(const QString &image, const QString &folder, const QString &finalFolder)
{
    if (folder == finalFolder || !QFileInfo(image).isAbsolute())
        return image;
    const QString relative = QDir(QFileInfo(folder).canonicalFilePath()).relativeFilePath(image);
    if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")))
        return image;
    const QFileInfo target(finalFolder);
    const QString parent = QFileInfo(target.absolutePath()).canonicalFilePath();
    return (parent.isEmpty() ? target.absolutePath() : parent) + QLatin1Char('/')
           + target.fileName() + QLatin1Char('/') + relative;
}

} // namespace

bool ManifestWriter::write(const QString &repositoryName, const QString &folder,
                           const QString &finalFolder, const Example &example, QString *failure)
{
    setFailure(failure, QCoreApplication::translate("Quorlet::Internal::DownloadService",
                                                    "There was an error while creating example "
                                                    "mainfest"));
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

    const QString project = ExampleFiles::projectFile(folder);
    if (project.isEmpty()) {
        qCDebug(Log::service) << "Project file not found";
        setFailure(failure, QCoreApplication::translate("Quorlet::Internal::DownloadService",
                                                        "The example has no project file"));
        return false;
    }
    element.setAttribute(QStringLiteral("projectPath"), xmlText(project));

    QString imageUrl;
    const QImage image = example.image();
    if (!image.isNull()) {
        QSaveFile icon(folder + QLatin1Char('/') + ICON_NAME);
        if (!icon.open(QIODevice::WriteOnly) || !image.save(&icon, "PNG") || !icon.commit()) {
            qCDebug(Log::service) << "Unable to save image:" << icon.fileName();
            setFailure(failure, QCoreApplication::translate("Quorlet::Internal::DownloadService",
                                                            "Unable to save the example's image: %1")
                                    .arg(icon.errorString()));
            return false;
        }
        imageUrl = finalFolder + QLatin1Char('/') + ICON_NAME;
    }
    // Walked after the avatar is saved: the file search sees it, as it would in a walk of its own.
    const ExampleTree tree(QFileInfo(folder).absoluteFilePath());
    if (image.isNull()) {
        qCDebug(Log::service) << "Repository contains no image for example:" << example.displayName();
        imageUrl = inFinalFolder(ExampleFiles::icon(tree), folder, finalFolder);
    }
    element.setAttribute(QStringLiteral("imageUrl"), xmlText(imageUrl));

    QDomElement description = element.firstChildElement(QStringLiteral("description"));
    appendCData(document, description,
                example.object().value(QLatin1String("description")).toString());

    element.firstChildElement(QStringLiteral("tags"))
        .appendChild(document.createTextNode(xmlText(example.tags().join(QLatin1Char(',')))));

    element.firstChildElement(QStringLiteral("fileToOpen"))
        .appendChild(document.createTextNode(xmlText(ExampleFiles::fileToOpen(tree))));

    const QString manifestPath = QStringLiteral("%1%2%3").arg(folder, QStringLiteral("/"),
                                                           QLatin1String(Constants::MANIFEST_FILE));
    // Written whole or not at all: a manifest is what makes the example installed.
    QSaveFile manifest(manifestPath);
    const QByteArray contents = serialised(document, 1);
    if (!manifest.open(QIODevice::WriteOnly) || manifest.write(contents) != contents.size()
        || !manifest.commit()) {
        qCDebug(Log::service) << "Unable to save manifest:" << manifestPath;
        setFailure(failure, QCoreApplication::translate("Quorlet::Internal::DownloadService",
                                                        "Unable to save the manifest: %1")
                                .arg(manifest.errorString()));
        return false;
    }
    return true;
}

} // namespace Quorlet::Internal

#include "manifestwriter.h"

#include "example.h"
#include "examplefiles.h"
#include "exampletree.h"
#include "logging.h"
#include "quorletconstants.h"
#include "servicetext.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace Quorlet::Internal {

namespace {

Utils::unexpected<QString> templateError()
{
    return Utils::make_unexpected(
        ServiceText::tr("There was an error while creating example mainfest"));
}

const QString ICON_NAME = QLatin1String(Constants::ICON_FILE);

// A file of the installed copy is flushed to disk. One of a staged copy is not: a copy cut short
// by a crash is discarded or reinstalled at the next start.
WholeFile::Durability durabilityOf(bool durable)
{
    return durable ? WholeFile::Durability::Flushed : WholeFile::Durability::Unflushed;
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

Utils::expected_str<void> ManifestWriter::write(const QString &repositoryName,
                                                const QString &folder, const QString &finalFolder,
                                                const Example &example)
{
    QFile templateFile(QStringLiteral(":/%1").arg(QLatin1String(Constants::MANIFEST_FILE)));
    if (!templateFile.open(QIODevice::ReadOnly)) {
        qCDebug(Log::service) << "Internal manifest XML error: file not found";
        return templateError();
    }

    QDomDocument document;
    QString errorMessage;
    int errorLine = 0;
    int errorColumn = 0;
    if (!document.setContent(&templateFile, &errorMessage, &errorLine, &errorColumn)) {
        templateFile.close();
        qCDebug(Log::service) << "Internal manifest XML error:" << errorMessage << errorLine
                              << errorColumn;
        return templateError();
    }
    templateFile.close();

    const QDomNodeList roots = document.elementsByTagName(QStringLiteral("instructionals"));
    if (roots.isEmpty()) {
        qCDebug(Log::service) << "Internal manifest XML error: element \"instructionals\" not found";
        return templateError();
    }
    QDomElement root = roots.at(0).toElement();
    root.setAttribute(QStringLiteral("module"), xmlText(repositoryName));

    QDomElement element = root.firstChildElement(QStringLiteral("examples"))
                              .firstChildElement(QStringLiteral("example"));
    element.setAttribute(QStringLiteral("name"), xmlText(example.displayName()));

    const QString project = ExampleFiles::projectFile(folder);
    if (project.isEmpty()) {
        qCDebug(Log::service) << "Project file not found";
        return Utils::make_unexpected(ServiceText::tr("The example has no project file"));
    }
    element.setAttribute(QStringLiteral("projectPath"), xmlText(project));

    QString imageUrl;
    const QImage image = example.image();
    const bool durable = folder == finalFolder;
    if (!image.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        const QString iconPath = folder + QLatin1Char('/') + ICON_NAME;
        const bool encoded = buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG");
        const Utils::expected_str<void> saved = encoded ? WholeFile::save(iconPath, png, durabilityOf(durable))
                                                        : Utils::make_unexpected(QString());
        if (!saved) {
            qCDebug(Log::service) << "Unable to save image:" << iconPath;
            return Utils::make_unexpected(
                ServiceText::tr("Unable to save the example's image: %1").arg(saved.error()));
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
    const Utils::expected_str<void> saved = WholeFile::save(manifestPath, serialised(document, 1),
                                                            durabilityOf(durable));
    if (!saved) {
        qCDebug(Log::service) << "Unable to save manifest:" << manifestPath;
        return Utils::make_unexpected(
            ServiceText::tr("Unable to save the manifest: %1").arg(saved.error()));
    }
    return {};
}

} // namespace Quorlet::Internal

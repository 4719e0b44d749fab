#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The one writer of examples manifests in the tests: the plug-in's template, filled in through
// the DOM and written with an indentation of one space, as the plug-in writes it.
struct ManifestEntry
{
    QString module;
    QString name; // empty: the manifest names no example
    QString projectPath;
    QString imageUrl = QStringLiteral("dummy.png");
    QString description;
    QStringList tags;
    QString fileToOpen;
};

// Writes folder/examples-manifest.xml, making the folder; a valid time given becomes the
// manifest's modification time.
bool writeManifest(const QString &folder, const ManifestEntry &entry,
                   const QDateTime &modified = {});

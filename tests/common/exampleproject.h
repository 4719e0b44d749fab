#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QSize>
#include <QString>

#include <optional>

// A project folder of the example server: its files, an avatar and the description that the
// server reports for it.
struct ExampleProject
{
    QString path; // below the server's folder
    QHash<QString, QByteArray> files; // by path below the project folder
    QSize avatarSize; // avatar.png of this size; invalid: none
    std::optional<QJsonObject> description; // .gitlab-project.json; none: no such file
};

// Writes the project below serverRoot; true when every file was written.
bool writeExampleProject(const QString &serverRoot, const ExampleProject &project);

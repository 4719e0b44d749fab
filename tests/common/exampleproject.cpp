/*
 * Lays out one project folder for the example server and stops at the first file that cannot be
 * written, leaving the earlier ones in place.
 */
#include "exampleproject.h"

#include "testfiles.h"

#include <QJsonDocument>

bool writeExampleProject(const QString &serverRoot, const ExampleProject &project)
{
    const QString dir = serverRoot + QLatin1Char('/') + project.path + QLatin1Char('/');
    for (auto it = project.files.cbegin(); it != project.files.cend(); ++it) {
        if (!TestFiles::writeFile(dir + it.key(), it.value()))
            return false;
    }
    // An invalid size, the default of QSize, skips the avatar without counting as a failure.
    if (project.avatarSize.isValid()
        && !TestFiles::writeFile(dir + QLatin1String("avatar.png"), TestFiles::pngBytes(project.avatarSize))) {
        return false;
    }
    return !project.description
           || TestFiles::writeFile(dir + QLatin1String(".gitlab-project.json"),
                                   QJsonDocument(*project.description).toJson());
}

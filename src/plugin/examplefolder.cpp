#include "examplefolder.h"

#include "settings.h"

#include <QDir>

#include <algorithm>

namespace Quorlet::Internal {

namespace {

// A wildcard that matches text literally: the wildcard characters are put in sets of their own.
QString literalWildcard(const QString &text)
{
    QString wildcard;
    wildcard.reserve(text.size());
    for (const QChar c : text) {
        const bool special = c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[');
        if (special)
            wildcard += QLatin1Char('[');
        wildcard += c;
        if (special)
            wildcard += QLatin1Char(']');
    }
    return wildcard;
}

// The folders of the example, oldest first. The name is matched literally and case-sensitively,
// and links are never candidates: whatever is found here may be removed recursively.
QStringList findDirNames(const QString &repositoryName, const QString &name,
                         const QStringList &exampleNames)
{
    QStringList dirs = QDir(ExampleFolder::repositoryDirectory(repositoryName))
                           .entryList({literalWildcard(name) + QLatin1Char('*')},
                                      QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks
                                          | QDir::CaseSensitive,
                                      QDir::Time | QDir::Reversed);
    dirs.erase(std::remove_if(dirs.begin(), dirs.end(),
                              [&name](const QString &dir) { return !dir.startsWith(name); }),
               dirs.end());

    for (const QString &other : exampleNames) {
        if (other.size() <= name.size())
            continue;
        dirs.erase(std::remove_if(dirs.begin(), dirs.end(),
                                  [&other](const QString &dir) { return dir.startsWith(other); }),
                   dirs.end());
    }
    return dirs;
}

} // namespace

bool ExampleFolder::isValidName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar::Null);
}

QString ExampleFolder::repositoryDirectory(const QString &repositoryName)
{
    return Settings::location().arg(repositoryName);
}

QString ExampleFolder::path(const QString &repositoryName, const QString &name)
{
    return repositoryDirectory(repositoryName) + QLatin1Char('/') + name;
}

void ExampleFolder::settle(const QString &repositoryName, const QString &name,
                           const QStringList &exampleNames)
{
    const QStringList dirs = findDirNames(repositoryName, name, exampleNames);
    if (dirs.isEmpty())
        return;
    for (qsizetype i = 0; i < dirs.size() - 1; ++i)
        QDir(path(repositoryName, dirs.at(i))).removeRecursively();
    QDir().rename(path(repositoryName, dirs.constLast()), path(repositoryName, name));
}

} // namespace Quorlet::Internal

#include "foldername.h"

#include "quorletconstants.h"

#include <QFile>

namespace Quorlet::Internal {

namespace {

// Names that Windows reads as something else than one folder of that name: it drops trailing
// dots and spaces ("..." then names the parent itself, "demo." the folder demo), reads ":" as a
// drive or a data stream, and opens a device for CON, PRN, AUX, NUL, COM0-9 and LPT0-9, with any
// suffix. They are refused there; elsewhere a name that the file system holds is accepted, so
// that no repository of a user's settings is refused for a rule of another system.
// (Characters that Windows merely refuses in names only make the install fail there.)
[[maybe_unused]] bool isUsableOnWindows(const QString &name)
{
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    if (name.contains(QLatin1Char(':')))
        return false;
    QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    if (stem == QLatin1String("CON") || stem == QLatin1String("PRN")
        || stem == QLatin1String("AUX") || stem == QLatin1String("NUL"))
        return false;
    if (stem.size() != 4 || !(stem.startsWith(QLatin1String("COM"))
                              || stem.startsWith(QLatin1String("LPT"))))
        return true;
    const char16_t number = stem.at(3).unicode();
    return !((number >= u'0' && number <= u'9') || number == u'\u00B9' || number == u'\u00B2'
             || number == u'\u00B3');
}

} // namespace

Utils::expected_str<void> FolderName::check(const QString &name)
{
    if (name.isEmpty())
        return Utils::make_unexpected(tr("The name is empty."));
    // "." and ".." name folders that exist already.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return Utils::make_unexpected(tr("The name starts with a dot."));
    if (name.compare(QLatin1String(Constants::WORK_FOLDER), Qt::CaseInsensitive) == 0)
        return Utils::make_unexpected(tr("The name is that of the plug-in's own work folder."));
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar::Null)) {
        return Utils::make_unexpected(tr("The name contains a path separator."));
    }
#ifdef Q_OS_WIN
    if (!isUsableOnWindows(name))
        return Utils::make_unexpected(tr("The name cannot be used for a folder on this system."));
#endif
    if (QFile::encodeName(name).size() > MAX_BYTES)
        return Utils::make_unexpected(
            tr("The name is longer than a folder name can be (%1 bytes).").arg(MAX_BYTES));
    return {};
}

QString FolderName::prefix(const QString &name, int maxBytes)
{
    QString result;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const qsizetype length = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QString character = name.mid(i, length);
        bytes += QFile::encodeName(character).size();
        if (bytes > maxBytes)
            break;
        result += character;
        i += length - 1;
    }
    return result;
}

} // namespace Quorlet::Internal

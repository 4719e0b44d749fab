/*
 * Chooses the locale from the override language in the settings, or the system's without one, and
 * installs Qt's matching catalogue.
 */
#include "qttranslation.h"

#include <coreplugin/icore.h>
#include <utils/qtcsettings.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace Ide::Internal {

bool QtTranslation::install(const QLocale &locale)
{
    // Owned by the application object, which must therefore exist already; installing a translator
    // does not transfer ownership.
    auto translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QLatin1String("qt"), QLatin1String("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

QLocale QtTranslation::chosenLocale()
{
    const QString language = Core::ICore::settings()->value("General/OverrideLanguage").toString();
    return language.isEmpty() ? QLocale() : QLocale(language);
}

} // namespace Ide::Internal

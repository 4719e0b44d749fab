#pragma once

#include <utils/expected.h>

#include <QCoreApplication>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

namespace Utils { class QtcSettings; }

namespace Quorlet::Internal {

class Settings
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::Settings)

public:
    class RepositoryInfo
    {
    public:
        QUrl url;
        QSet<QString> removedExamples;
        QSet<QString> toRemove;
        QSet<QString> toAdd;
    };

    // A repository item that the plug-in cannot use: it stays in the settings exactly as it was
    // written, and the page says why it is not used.
    class Refused
    {
    public:
        QString item;
        QString reason;

        bool operator==(const Refused &other) const
        {
            return item == other.item && reason == other.reason;
        }
    };

    Settings();

    void load(Utils::QtcSettings *store);
    // False, with a debug line, when the store could not write its file.
    bool save(Utils::QtcSettings *store) const;
    // Takes every date of other that is newer than the one held here, or missing here, or in
    // place of one held here that lies ahead of today (the clock was set forward once); a date
    // of other ahead of today is not taken over one held here.
    void keepNewerCheckedDates(const Settings &other);

    QString findName(const QUrl &url) const;

    static QString location();
    // The folder that holds the repository directories: location() without its last part.
    static QString dataLocation();
    static void updateInstalledExamplesValue(Utils::QtcSettings *store);
    // Whether the repository has its entry among the host's example sets, without which its
    // examples do not show on the Welcome screen.
    static bool hasInstalledExamplesEntry(Utils::QtcSettings *store, const QString &name);
    // Gives the repository its entry among the host's example sets, with its folder, or takes
    // the entry away; the host is told that its example sets changed. Why not, in the user's
    // words, when the store could not write its file.
    static Utils::expected_str<void> addInstalledExamplesEntry(Utils::QtcSettings *store,
                                                               const QString &name);
    static Utils::expected_str<void> removeInstalledExamplesEntry(Utils::QtcSettings *store,
                                                                  const QString &name);

    QHash<QString, QDate> lastCheckedDates;
    quint32 updatesCheckTimeoutDays = 1;
    quint32 serviceRestartTimeoutSeconds = 60;
    QHash<QString, RepositoryInfo> repositories;
    QList<Refused> refused; // in the order of the settings
};

} // namespace Quorlet::Internal

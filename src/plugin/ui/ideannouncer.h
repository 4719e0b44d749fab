#pragma once

#include <utils/id.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace Utils { class InfoBarEntry; }

namespace Quorlet::Internal {

class DownloadService;

// Puts what wants the user's decision into the host's info bar, one entry per repository and
// cause, each with the buttons that act on it, and takes it away when the cause goes: updates
// held back because the copies were changed here ("Update", "Show"), a repository that cannot
// be listed ("Retry", "Show"), and a repository without its Welcome-screen entry ("Show"). The
// user may suppress each for good.
class IdeAnnouncer : public QObject
{
    Q_OBJECT

public:
    explicit IdeAnnouncer(DownloadService *service);
    ~IdeAnnouncer() override;

    static Utils::Id heldBackId(const QString &repositoryName);
    static Utils::Id unlistedId(const QString &repositoryName);
    static Utils::Id unregisteredId(const QString &repositoryName);

    // Shows the repository that "Show" asked for on a page just made, once.
    static void showRequestedRepository(QWidget *page);

private:
    void onInstallChanged(const QString &repositoryName, const QString &exampleName);
    void updateHeldBack(const QString &repositoryName);
    void updateUnlisted(const QString &repositoryName);
    void updateUnregistered();
    void update(const Utils::Id &id, bool shown, const std::function<Utils::InfoBarEntry()> &entry);
    void showPage(const QString &repositoryName);
    void updateNow(const QString &repositoryName);
    void addWelcomeEntry(const QString &repositoryName);

    DownloadService *m_service;
    QStringList m_repositoryNames;
    QHash<QString, QSet<QString>> m_heldBack; // changed here with an update, by repository
    QHash<Utils::Id, QString> m_shownTexts;   // the entries this object added, with their texts
};

} // namespace Quorlet::Internal

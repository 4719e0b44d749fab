#pragma once

#include "examplesscan.h"

#include <QAbstractListModel>
#include <QFutureWatcher>
#include <QImage>
#include <QTimer>

namespace Ide::Internal {

// The examples of every example set registered in "Help/InstalledExamples", as the
// Welcome screen lists them. Empty until the help system has finished its setup; read again
// whenever the documentation changes, once for the notifications of one turn of the event loop,
// on a worker thread and re-reading only the manifests that changed. Rows that went, came or
// changed are removed, inserted or replaced in place; the others stay.
class ExamplesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        SetNameRole = Qt::UserRole + 1,
        ModuleRole,
        DescriptionRole,
        TagsRole,
        ImageUrlRole,
        ProjectPathRole,
        FileToOpenRole,
        ManifestFileRole
    };

    explicit ExamplesModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QList<ExampleSet> sets() const { return m_sets; }
    QList<ExampleItem> examples() const;
    ExampleItem example(int row) const { return m_rows.value(row).item; }

    // Follows Core::HelpManager::Signals: setupFinished() reloads at once, documentationChanged()
    // in the background.
    void followHelpManager();

    // Reads the entries from the host's user settings, before returning.
    void reload();
    void reload(const QStringList &entries);

    // The image shown for an example: the file of its imageUrl, or the placeholder.
    static QImage imageFor(const QString &imageUrl);
    static QImage placeholderImage();

signals:
    void reloaded();

private:
    void reloadInBackground();
    void onScanFinished();
    void apply(const ExamplesScan &scan);

    QList<ExampleSet> m_sets;
    QList<ExamplesScan::Row> m_rows;
    ExamplesScan::ReadManifests m_read;
    QTimer m_reloadTimer;
    QFutureWatcher<ExamplesScan> m_scan;
    quint64 m_generation = 0;   // counts the readings applied
    quint64 m_scanBase = 0;     // the generation that the running scan started from
    bool m_scanAgain = false;   // the documentation changed while the scan ran
};

} // namespace Ide::Internal

#pragma once

#include "examplesreader.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QTimer>

namespace Ide::Internal {

// The examples of every example set registered in "Help/InstalledExamples", as the
// Welcome screen lists them. Empty until the help system has finished its setup;
// rebuilt whenever the documentation changes, once for the notifications of one turn of the
// event loop, re-reading only the manifests that changed.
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
    QList<ExampleItem> examples() const { return m_examples; }
    ExampleItem example(int row) const { return m_examples.value(row); }

    // Follows Core::HelpManager::Signals: setupFinished() and documentationChanged() reload.
    void followHelpManager();

    // Reads the entries from the host's user settings.
    void reload();
    void reload(const QStringList &entries);

    // The image shown for an example: the file of its imageUrl, or the placeholder.
    static QImage imageFor(const QString &imageUrl);
    static QImage placeholderImage();

signals:
    void reloaded();

private:
    // What one manifest file of a set gave, and when the file had that state.
    struct ReadManifest
    {
        QDateTime modified;
        qint64 size = -1;
        QList<ExampleItem> items;
        QList<QImage> images;
    };

    const ReadManifest &readManifest(const QFileInfo &manifestFile, const ExampleSet &set,
                                     QHash<QString, ReadManifest> &read);

    QList<ExampleSet> m_sets;
    QList<ExampleItem> m_examples;
    QList<QImage> m_images;
    QHash<QString, ReadManifest> m_read; // by set and manifest file
    QCollator m_collator;
    QTimer m_reloadTimer;
};

} // namespace Ide::Internal

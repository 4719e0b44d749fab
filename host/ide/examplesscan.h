#pragma once

#include "examplesreader.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QStringList>

namespace Ide::Internal {

// One reading of the example sets as the Welcome screen lists them, and the edits that turn the
// rows listed before into the new ones. Touches only files and its own data, so it runs on any
// thread; manifests whose file did not change are taken from the previous reading.
class ExamplesScan
{
public:
    // One example as the model shows it; key tells the example apart across readings.
    struct Row
    {
        QString key; // set, manifest file and place in the manifest
        ExampleItem item;
        QImage image;
    };

    // What one manifest file of a set gave, and when the file had that state.
    struct ReadManifest
    {
        QDateTime modified;
        qint64 size = -1;
        QList<ExampleItem> items;
        QList<QImage> images;
    };
    using ReadManifests = QHash<QString, ReadManifest>; // by set and manifest file

    // Applied in order, each to the rows as the edits before it left them.
    struct Edit
    {
        enum Kind { Remove, Insert, Change };
        Kind kind = Remove;
        int first = 0;
        int last = -1;
        QList<Row> rows; // of Insert and Change: the rows first to last
    };

    // Reads the sets of entries; shown are the rows listed now, in their order.
    static ExamplesScan run(const QStringList &entries, const ReadManifests &known,
                            const QList<Row> &shown);

    QList<ExampleSet> sets;
    QList<Row> rows; // by set name, then by name, as a collator orders them
    ReadManifests read;
    QList<Edit> edits;
    bool reset = false; // rows that stay changed their order: replace all instead of editing

private:
    void readRows(const QStringList &entries, const ReadManifests &known);
    void sortRows();
    void findEdits(const QList<Row> &shown);
};

} // namespace Ide::Internal

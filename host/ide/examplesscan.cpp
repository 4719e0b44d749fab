/*
 * Builds a complete new list of example rows and works out how to get there from the list shown
 * now. run() reads the rows, sorts them and then compares them with the shown ones; the comparison
 * relies on the final order, so the steps cannot be swapped. Manifests are looked up in the
 * previous reading first, and the result carries its own table of readings for the next run. The
 * outcome is either a list of edits or the reset flag.
 */
#include "examplesscan.h"

#include "examplesmodel.h"

#include <QCollator>
#include <QFileInfo>

#include <algorithm>

namespace Ide::Internal {

namespace {

// Leaves out setName and name, because findEdits() calls this just for pairs whose names
// sameOrderKey() has already found equal.
bool sameContent(const ExamplesScan::Row &a, const ExamplesScan::Row &b)
{
    const ExampleItem &x = a.item;
    const ExampleItem &y = b.item;
    if (x.module != y.module || x.description != y.description || x.tags != y.tags
        || x.imageUrl != y.imageUrl || x.projectPath != y.projectPath
        || x.fileToOpen != y.fileToOpen || x.manifestFile != y.manifestFile)
        return false;
    // Images taken over from the previous reading share their cache key, which spares comparing
    // the pixels.
    return a.image.cacheKey() == b.image.cacheKey() || a.image == b.image;
}

// A row keeps its place in the order only while its set name and name stay the same.
bool sameOrderKey(const ExamplesScan::Row &a, const ExamplesScan::Row &b)
{
    return a.item.setName == b.item.setName && a.item.name == b.item.name;
}

// A manifest whose file has not changed since the last reading is not read again.
ExamplesScan::ReadManifest readManifest(const QFileInfo &info, const ExampleSet &set,
                                        const QString &key,
                                        const ExamplesScan::ReadManifests &known)
{
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    const auto found = known.constFind(key);
    // Both time and size must match. The copy brings along the images, so they are not loaded
    // again either.
    if (found != known.constEnd() && found->modified == modified && found->size == size)
        return *found;

    ExamplesScan::ReadManifest manifest;
    manifest.modified = modified;
    manifest.size = size;
    manifest.items = ExamplesReader::readManifest(info.absoluteFilePath(), set);
    // Keeps images parallel to items, one for each; readRows() indexes both lists with the same
    // number.
    for (const ExampleItem &item : std::as_const(manifest.items))
        manifest.images << ExamplesModel::imageFor(item.imageUrl);
    return manifest;
}

} // namespace

ExamplesScan ExamplesScan::run(const QStringList &entries, const ReadManifests &known,
                               const QList<Row> &shown)
{
    ExamplesScan scan;
    scan.readRows(entries, known);
    scan.sortRows();
    scan.findEdits(shown);
    return scan;
}

void ExamplesScan::readRows(const QStringList &entries, const ReadManifests &known)
{
    sets = ExamplesReader::readSets(entries);
    for (const ExampleSet &set : std::as_const(sets)) {
        // Name and examples folder belong to the key because they go into the items: two sets
        // sharing a manifest folder can give different set names and resolved paths.
        const QString setKey = set.displayName + QLatin1Char('|') + set.examplesPath
                               + QLatin1Char('|');
        for (const QFileInfo &manifestFile : ExamplesReader::manifestFileInfos(set)) {
            const QString key = setKey + manifestFile.absoluteFilePath();
            const ReadManifest manifest = readManifest(manifestFile, set, key, known);
            // Holds just the manifests met in this run, reused or newly read, so entries of
            // manifests that are gone drop out.
            read.insert(key, manifest);
            for (qsizetype i = 0; i < manifest.items.size(); ++i) {
                rows << Row{key + QLatin1Char('#') + QString::number(i), manifest.items.at(i),
                            manifest.images.at(i)};
            }
        }
    }
}

void ExamplesScan::sortRows()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode puts "Example 2" before "Example 10".
    collator.setNumericMode(true);
    // Rows with equal names keep the order in which they were read, so ties do not swap at random
    // between two readings.
    std::stable_sort(rows.begin(), rows.end(), [&collator](const Row &a, const Row &b) {
        if (const int bySet = collator.compare(a.item.setName, b.item.setName))
            return bySet < 0;
        return collator.compare(a.item.name, b.item.name) < 0;
    });
}

// Removes the rows that went or moved (from the last, so that the places before stay), inserts
// the new ones at their places, then replaces those whose values changed.
void ExamplesScan::findEdits(const QList<Row> &shown)
{
    QHash<QString, int> places;
    places.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        places.insert(rows.at(i).key, i);

    // For shown rows a, b, c, d and new rows a, x, c, d with a new description for c, placeOfShown
    // becomes 0, -1, 2, 3 and x is the one row not kept. The edits are Remove 1 to 1, Insert 1 to
    // 1 and Change 2 to 2.
    QList<int> placeOfShown(shown.size(), -1);
    QList<bool> kept(rows.size(), false);
    int previous = -1;
    for (int i = 0; i < shown.size(); ++i) {
        const auto place = places.constFind(shown.at(i).key);
        // A renamed example still has its key but may sort elsewhere, so it counts as gone here
        // and as new in the insert pass.
        if (place == places.constEnd() || !sameOrderKey(rows.at(*place), shown.at(i)))
            continue;
        // Places of the kept rows must not fall, since the edits cannot move a row. Places 2 and
        // then 1 end the comparison with no edits, and the caller has to replace the whole list.
        if (*place < previous) {
            reset = true;
            return;
        }
        previous = *place;
        placeOfShown[i] = *place;
        kept[*place] = true;
    }

    for (int i = int(shown.size()) - 1; i >= 0;) {
        if (placeOfShown.at(i) >= 0) {
            --i;
            continue;
        }
        const int last = i;
        while (i >= 0 && placeOfShown.at(i) < 0)
            --i;
        // Neighbouring rows share one edit: with places 0, -1, -1, 3 the loop stops at i = 0 and
        // removes 1 to 2.
        edits << Edit{Edit::Remove, i + 1, last, {}};
    }
    // Runs upwards, so the rows before first are already final and an index into rows is also the
    // right place to insert.
    for (int j = 0; j < rows.size();) {
        if (kept.at(j)) {
            ++j;
            continue;
        }
        const int first = j;
        while (j < rows.size() && !kept.at(j))
            ++j;
        edits << Edit{Edit::Insert, first, j - 1, rows.mid(first, j - first)};
    }
    // Comes last because the places in rows match the list only after the removals and insertions.
    // Inserted rows are not marked, as they have no shown counterpart.
    QList<bool> changed(rows.size(), false);
    for (int i = 0; i < shown.size(); ++i) {
        if (placeOfShown.at(i) >= 0 && !sameContent(shown.at(i), rows.at(placeOfShown.at(i))))
            changed[placeOfShown.at(i)] = true;
    }
    for (int j = 0; j < rows.size();) {
        if (!changed.at(j)) {
            ++j;
            continue;
        }
        const int first = j;
        while (j < rows.size() && changed.at(j))
            ++j;
        edits << Edit{Edit::Change, first, j - 1, rows.mid(first, j - first)};
    }
}

} // namespace Ide::Internal

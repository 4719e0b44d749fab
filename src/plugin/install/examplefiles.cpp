#include "examplefiles.h"

#include "exampletree.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include <cstring>

namespace Quorlet::Internal {

namespace {

const int ICON_SIZE = 128;
const std::array<QLatin1String, 4> IMAGE_SUFFIXES{QLatin1String(".png"), QLatin1String(".jpeg"),
                                                  QLatin1String(".jpg"), QLatin1String(".bmp")};

// What a QDir name filter "*<suffix>" matches, without compiling a pattern per call. Hidden
// files, the only ones whose whole name could be the suffix, are never listed. A whole path may
// be given as well: the suffixes hold no "/".
bool matchesSuffix(QStringView fileName, QLatin1String suffix)
{
    return fileName.endsWith(suffix, Qt::CaseInsensitive);
}

// What the name filters "*.png", "*.jpeg", "*.jpg" and "*.bmp" of a QDir match.
bool isImageFileName(const QString &fileName)
{
    return std::any_of(IMAGE_SUFFIXES.begin(), IMAGE_SUFFIXES.end(),
                       [&fileName](QLatin1String suffix) { return matchesSuffix(fileName, suffix); });
}

template<typename Keep>
QStringList kept(const QStringList &names, const Keep &keep)
{
    QStringList result;
    std::copy_if(names.cbegin(), names.cend(), std::back_inserter(result), keep);
    return result;
}

// The candidates, which keep accepted among the entries of dir, in the order that sorting gives.
// keep must accept what the name filters match. Only several candidates need that order; QDir
// then lists them again with the name filters and sorts them itself. Finding the candidates
// without name filters spares the patterns that those compile, and sorting a whole folder by
// time costs milliseconds.
template<typename Keep>
QStringList sortedCandidates(const QStringList &candidates, const QDir &dir, QDir::Filters filters,
                             const QStringList &nameFilters, QDir::SortFlags sorting,
                             const Keep &keep)
{
    if (candidates.size() < 2)
        return candidates;
    return kept(dir.entryList(nameFilters, filters, sorting), keep);
}

// What the name filters "*.pro" and "CMakeLists.txt" of a QDir match.
bool isProjectFileName(const QString &fileName)
{
    return matchesSuffix(fileName, QLatin1String(".pro"))
           || fileName.compare(QLatin1String("CMakeLists.txt"), Qt::CaseInsensitive) == 0;
}

// Whether contents holds text, in standard C++ (memmem is not). The places of text's last byte
// are found with memchr and compared backwards: "(" and "w" are rarer in sources than the space
// that " main(" begins with.
bool holds(QByteArrayView contents, QByteArrayView text)
{
    if (text.isEmpty())
        return true;
    if (contents.size() < text.size())
        return false;
    const qsizetype before = text.size() - 1;
    const char last = text.back();
    const char *end = contents.data() + contents.size();
    for (const char *at = contents.data() + before; at < end; ++at) {
        at = static_cast<const char *>(std::memchr(at, last, size_t(end - at)));
        if (!at)
            return false;
        if (std::memcmp(at - before, text.data(), size_t(before)) == 0)
            return true;
    }
    return false;
}

// Looks for a text in a file read piece by piece: a text that two pieces share is found in the
// joint of the end of the one and the start of the other.
class PieceSearch
{
public:
    explicit PieceSearch(QByteArrayView text)
        : m_text(text)
    {}

    bool found() const { return m_found; }

    void search(QByteArrayView piece)
    {
        if (m_found)
            return;
        const qsizetype keep = m_text.size() - 1;
        if (!m_tail.isEmpty()) {
            m_joint = m_tail;
            m_joint.append(piece.first(std::min(keep, piece.size())));
            m_found = holds(m_joint, m_text);
        }
        m_found = m_found || holds(piece, m_text);
        if (piece.size() >= keep) {
            m_tail = piece.last(keep).toByteArray();
        } else {
            m_tail.append(piece);
            m_tail = m_tail.right(keep);
        }
    }

private:
    QByteArrayView m_text;
    QByteArray m_tail;
    QByteArray m_joint;
    bool m_found = false;
};

} // namespace

QString ExampleFiles::projectFile(const QString &folder)
{
    const QDir dir(folder);
    const QDir::Filters filters = QDir::Files | QDir::Readable;
    return sortedCandidates(kept(dir.entryList(filters, QDir::Unsorted), isProjectFileName), dir,
                            filters, {QStringLiteral("*.pro"), QStringLiteral("CMakeLists.txt")},
                            QDir::Time, isProjectFileName)
        .value(0);
}

// First a QML file that holds "ApplicationWindow", then any file that holds " main(", each in the
// walk's order (the file system's), then the project file. The texts searched for hold no line
// ends, so reading in text mode would change nothing.
QString ExampleFiles::fileToOpen(const ExampleTree &tree)
{
    const QString folder = tree.folder();
    const QStringList &files = tree.files();
    const QByteArray window("ApplicationWindow");
    const QByteArray mainFunction(" main(");
    const auto relativePath = [&folder](const QString &path) {
        return QFileInfo(path).absoluteFilePath().remove(folder);
    };

    // One buffer serves every file read. A file is read once: the QML search notes whether a
    // file holds " main(" for the search that follows (-1: not read). A file that cannot be
    // read fails to open, which spares a permission check per file.
    ExampleTree::Reader reader(tree);
    QByteArray buffer;
    const auto holdsMainFunction = [&reader, &buffer, &mainFunction](qsizetype index) {
        PieceSearch main(mainFunction);
        const bool opened = reader.read(index, buffer, [&main](QByteArrayView piece) {
            main.search(piece);
            return main.found();
        });
        return opened && main.found();
    };
    std::vector<signed char> holdsMain(size_t(files.size()), -1);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &path = files.at(i);
        if (!matchesSuffix(path, QLatin1String(".qml")))
            continue;
        PieceSearch windowSearch(window);
        PieceSearch main(mainFunction);
        const bool opened = reader.read(i, buffer, [&windowSearch, &main](QByteArrayView piece) {
            windowSearch.search(piece);
            main.search(piece);
            return windowSearch.found();
        });
        if (windowSearch.found())
            return relativePath(path);
        holdsMain[size_t(i)] = opened && main.found() ? 1 : 0;
    }

    // Every file name matches "*".
    for (qsizetype i = 0; i < files.size(); ++i) {
        const signed char known = holdsMain[size_t(i)];
        if (known >= 0 ? known == 1 : holdsMainFunction(i))
            return relativePath(files.at(i));
    }
    return projectFile(folder);
}

// The largest icon of the first "icons" folder of the tree that has any, as a canonical path.
QString ExampleFiles::icon(const ExampleTree &tree)
{
    const QString sizeFolder = QStringLiteral("%1x%1").arg(ICON_SIZE);
    const QLatin1String iconsName("icons");
    // An unreadable "icons" folder lists no files, like one that the walk left out.
    for (const QString &icons : tree.folders()) {
        const QStringView name = QStringView(icons).mid(icons.lastIndexOf(QLatin1Char('/')) + 1);
        if (name.compare(iconsName, Qt::CaseInsensitive) != 0)
            continue;
        const QFileInfoList files = QDir(icons + QLatin1Char('/') + sizeFolder)
                                        .entryInfoList(QDir::Files | QDir::Readable, QDir::Size);
        // Sorting every file and then keeping the images gives the order of sorting the images.
        for (const QFileInfo &file : files) {
            if (isImageFileName(file.fileName()))
                return file.canonicalFilePath();
        }
    }
    return QStringLiteral("dummy.png");
}

} // namespace Quorlet::Internal

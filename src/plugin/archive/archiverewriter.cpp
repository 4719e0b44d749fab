#include "archiverewriter.h"

#include "clientlimits.h"
#include "foldername.h"

#include <QByteArray>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace Quorlet::Internal {

namespace {

struct ReaderDeleter
{
    void operator()(archive *reader) const { archive_read_free(reader); }
};
struct WriterDeleter
{
    void operator()(archive *writer) const { archive_write_free(writer); }
};

// The path with its first component, the old top-level folder, replaced. Empty and "."
// components go, as the archive check reads names; a folder keeps its trailing slash.
QByteArray renamed(const char *path, const QByteArray &oldTop, const QByteArray &newTop)
{
    const QByteArray name(path);
    QByteArrayList components;
    for (const QByteArray &component : name.split('/')) {
        if (!component.isEmpty() && component != ".")
            components << component;
    }
    if (components.isEmpty() || components.constFirst() != oldTop)
        return name;
    components.first() = newTop;
    return components.join('/') + (name.endsWith('/') ? "/" : "");
}

QString errorOf(archive *handle)
{
    return QString::fromLocal8Bit(archive_error_string(handle));
}

} // namespace

bool ArchiveRewriter::fits(const QString &topLevelFolder)
{
    return QFile::encodeName(topLevelFolder).size() <= FolderName::MAX_BYTES;
}

Utils::expected_str<void> ArchiveRewriter::renameTopLevelFolder(const QString &source,
                                                                const QString &topLevelFolder,
                                                                const QString &destination,
                                                                const QString &newTopLevelFolder)
{
    const std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    const std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
    if (!reader || !writer)
        return Utils::make_unexpected(tr("Cannot rewrite the archive."));
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    const QByteArray sourceName = QFile::encodeName(source);
    const QByteArray destinationName = QFile::encodeName(destination);
    if (archive_read_open_filename(reader.get(), sourceName.constData(),
                                  ClientLimits::REWRITE_READ_BLOCK)
        != ARCHIVE_OK) {
        return Utils::make_unexpected(tr("Cannot read the archive: %1").arg(errorOf(reader.get())));
    }
    if (archive_write_open_filename(writer.get(), destinationName.constData()) != ARCHIVE_OK)
        return Utils::make_unexpected(tr("Cannot write %1: %2").arg(destination, errorOf(writer.get())));

    const QByteArray oldTop = QFile::encodeName(topLevelFolder);
    const QByteArray newTop = QFile::encodeName(newTopLevelFolder);
    archive_entry *entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK
           || status == ARCHIVE_WARN) {
        archive_entry_set_pathname(entry, renamed(archive_entry_pathname(entry), oldTop, newTop));
        if (const char *target = archive_entry_hardlink(entry))
            archive_entry_set_hardlink(entry, renamed(target, oldTop, newTop));
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return Utils::make_unexpected(tr("Cannot write %1: %2").arg(destination, errorOf(writer.get())));
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read = ARCHIVE_OK;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data(writer.get(), block, size) < 0)
                return Utils::make_unexpected(
                    tr("Cannot write %1: %2").arg(destination, errorOf(writer.get())));
        }
        if (read != ARCHIVE_EOF)
            return Utils::make_unexpected(tr("Cannot read the archive: %1").arg(errorOf(reader.get())));
    }
    if (status != ARCHIVE_EOF)
        return Utils::make_unexpected(tr("Cannot read the archive: %1").arg(errorOf(reader.get())));
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return Utils::make_unexpected(tr("Cannot write %1: %2").arg(destination, errorOf(writer.get())));
    return {};
}

} // namespace Quorlet::Internal

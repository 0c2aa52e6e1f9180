/*
 * Builds a zip or 7z archive in memory with libarchive and returns its bytes. Each item becomes a
 * header, followed by data for a non-empty file, and libarchive hands its output to a callback
 * that appends to one string. A failing status is thrown as an exception with libarchive's own
 * error text.
 */
#include "support/ArchiveBuilder.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace qmm {

namespace {

la_ssize_t Append(archive*, void* out, const void* data, size_t size) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return la_ssize_t(size);
}

// libarchive's statuses fall as they get worse, so OK and WARN pass while FAILED and FATAL throw.
void Check(archive* a, int status) {
    if (status < ARCHIVE_WARN)
        throw std::runtime_error(std::string("archive writer: ") + archive_error_string(a));
}

}  // namespace

std::string BuildArchive(ArchiveFormat format, const std::vector<ArchiveItem>& items) {
    std::string out;
    archive* a = archive_write_new();
    Check(a, format == ArchiveFormat::Zip ? archive_write_set_format_zip(a)
                                          : archive_write_set_format_7zip(a));
    // A last block of one byte means no padding after the archive's end.
    Check(a, archive_write_set_bytes_in_last_block(a, 1));
    Check(a, archive_write_open(a, &out, nullptr, Append, nullptr));
    for (const auto& item : items) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        archive_entry_set_perm(entry, 0644);
        switch (item.kind) {
            case ArchiveItem::Kind::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                // The size goes into the entry before its header is written.
                archive_entry_set_size(entry, la_int64_t(item.bytes.size()));
                break;
            case ArchiveItem::Kind::Folder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case ArchiveItem::Kind::Link:
                archive_entry_set_filetype(entry, AE_IFLNK);
                // For a link, the item's bytes are the target path, not content.
                archive_entry_set_symlink(entry, item.bytes.c_str());
                break;
        }
        Check(a, archive_write_header(a, entry));
        // A write returns a byte count or a negative status; the negative case is turned into a
        // fatal one so that Check throws.
        if (item.kind == ArchiveItem::Kind::File && !item.bytes.empty() &&
            archive_write_data(a, item.bytes.data(), item.bytes.size()) < 0)
            Check(a, ARCHIVE_FATAL);
        archive_entry_free(entry);
    }
    // Closing writes the archive's closing records through Append, so the string is complete only
    // after this.
    Check(a, archive_write_close(a));
    archive_write_free(a);
    return out;
}

}  // namespace qmm

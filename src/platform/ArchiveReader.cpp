/*
 * Reads zip and 7z archives through libarchive and returns, in archive order, the ordinary entries
 * that the caller's filter wants, with their bytes in memory. Both entry points, one for a path
 * and one for bytes, take the same route: load the library, make a reader, open the source, then
 * let one forward pass walk the headers and unpack. Limits on entry count, unpacked bytes and kept
 * bytes are checked during that pass. Any failure discards what was gathered, so a caller gets the
 * whole selection or an error.
 */
#include "platform/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <QFile>
#include <QFileInfo>
#include <memory>

#include "platform/FileError.h"
#include "platform/OnDemandLibrary.h"
#include "text/OneLineText.h"
#include "text/PathElements.h"

namespace qmm {

namespace {

// libarchive's functions the reader calls, resolved from the library loaded for the first
// archive: only add reads archives, so no other command loads libarchive and its libraries.
struct LibArchive {
    // decltype does not evaluate its operand, so the pointers take their exact signatures from the
    // headers without making the program link against libarchive.
    decltype(&archive_read_new) readNew = nullptr;
    decltype(&archive_read_free) readFree = nullptr;
    decltype(&archive_read_support_format_zip) supportZip = nullptr;
    decltype(&archive_read_support_format_7zip) support7zip = nullptr;
    decltype(&archive_read_open_filename) openFilename = nullptr;
    decltype(&archive_read_open_memory) openMemory = nullptr;
    decltype(&archive_read_next_header) nextHeader = nullptr;
    decltype(&archive_read_data) readData = nullptr;
    decltype(&archive_error_string) errorString = nullptr;
    decltype(&archive_entry_pathname) pathname = nullptr;
    decltype(&archive_entry_pathname_utf8) pathnameUtf8 = nullptr;
    decltype(&archive_entry_filetype) filetype = nullptr;
    decltype(&archive_entry_hardlink) hardlink = nullptr;
};

// The function-local statics make the first call decide for the whole run: a failed load is
// remembered and returned again, not retried. On success the pointer refers to static storage, so
// readers and their deleters may hold it freely.
Result<const LibArchive*> LoadLibArchive() {
    static OnDemandLibrary library(QStringLiteral(QMM_LIBARCHIVE_FILE),
                                   "Reading .zip and .7z archives");
    static const Result<LibArchive> loaded = []() -> Result<LibArchive> {
        if (auto ok = library.Load(); !ok) return std::unexpected(ok.error());
        LibArchive api;
        const char* missing = nullptr;
        // Only the first absent symbol is kept for the message, though the rest are still looked
        // up. A partly filled table never leaves this function.
        const auto resolve = [&](const char* symbol, auto& into) {
            if (!library.Resolve(symbol, into) && !missing) missing = symbol;
        };
        resolve("archive_read_new", api.readNew);
        resolve("archive_read_free", api.readFree);
        resolve("archive_read_support_format_zip", api.supportZip);
        resolve("archive_read_support_format_7zip", api.support7zip);
        resolve("archive_read_open_filename", api.openFilename);
        resolve("archive_read_open_memory", api.openMemory);
        resolve("archive_read_next_header", api.nextHeader);
        resolve("archive_read_data", api.readData);
        resolve("archive_error_string", api.errorString);
        resolve("archive_entry_pathname", api.pathname);
        resolve("archive_entry_pathname_utf8", api.pathnameUtf8);
        resolve("archive_entry_filetype", api.filetype);
        resolve("archive_entry_hardlink", api.hardlink);
        if (missing) return library.Lacks(missing);
        return api;
    }();
    if (!loaded) return std::unexpected(loaded.error());
    return &*loaded;
}

struct ArchiveFree {
    const LibArchive* api = nullptr;
    void operator()(archive* a) const { api->readFree(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// Whole mebibytes are shortened, all else stays exact: 67108864 gives "64 MiB", while 1572864 (one
// and a half) gives "1572864 bytes".
std::string SizeText(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// An entry name as a short, one-line part of a message.
std::string Shown(std::string_view path) {
    return "\"" + OneLineText(path, 200) + "\"";
}

// libarchive's reason as part of a message: some of its reasons end in a line break.
std::string Reason(const LibArchive& api, archive* a) {
    const char* reason = api.errorString(a);
    std::string text = reason != nullptr ? reason : "";
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    // The unsigned cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative
    // and get blanked as control characters.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text.empty() ? "unreadable" : text;
}

// Formats must be enabled before the archive is opened, since opening is when libarchive picks
// one. No compression filter is enabled, so a zip wrapped in gzip is not unwrapped.
ArchivePtr NewReader(const LibArchive& api) {
    ArchivePtr a(api.readNew(), ArchiveFree{&api});
    // Only the two formats mods come in: every other reader is code a stranger's file could
    // reach for nothing.
    api.supportZip(a.get());
    api.support7zip(a.get());
    return a;
}

// One pass over one opened archive. It keeps references and views only, so the table, the archive,
// the shown name, the filter and the limits must all outlive Run. Run is for a single call,
// because libarchive has then moved to the end.
class Reader {
public:
    Reader(const LibArchive& api, archive* a, std::string_view shown,
           const std::function<bool(std::string_view)>& keep, const ArchiveLimits& limits)
        : m_api(api), m_archive(a), m_shown(shown), m_keep(keep), m_limits(limits) {}

    Result<std::vector<ArchiveEntry>> Run() {
        std::vector<ArchiveEntry> kept;
        std::size_t keptBytes = 0;
        for (std::size_t count = 0;; ++count) {
            archive_entry* entry = nullptr;
            const int status = m_api.nextHeader(m_archive, &entry);
            if (status == ARCHIVE_EOF) break;
            // A warning here is about a name's character set; the name is checked below.
            if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return Damaged();
            // count is the number of entries already handled, so with a limit of 3 an archive of
            // exactly 3 passes and the fourth header refuses it.
            if (count == m_limits.maxEntries)
                return Refuse("it has more than " + std::to_string(m_limits.maxEntries) +
                              " entries");
            // libarchive can return null here when the name does not convert to the locale's
            // character set; the UTF-8 form is then tried.
            const char* name = m_api.pathname(entry);
            if (name == nullptr) name = m_api.pathnameUtf8(entry);
            if (name == nullptr) return Refuse("the name of an entry cannot be read");
            const std::string path(name);
            // Checked before the filter is asked, so one such name refuses the whole archive even
            // if the entry would have been dropped.
            if (!IsConfinedEntryPath(path))
                return Refuse("its entry " + Shown(path) + " climbs out of the archive");
            const bool ordinary =
                m_api.filetype(entry) == AE_IFREG && m_api.hardlink(entry) == nullptr;
            // Dropped entries are unpacked too, so their bytes count towards the total limit and
            // damage in them still refuses the archive.
            if (!ordinary || !m_keep(path)) {
                if (auto dropped = ReadData(path, nullptr); !dropped)
                    return std::unexpected(dropped.error());
                continue;
            }
            ArchiveEntry item{path, {}};
            if (auto read = ReadData(path, &item.bytes); !read)
                return std::unexpected(read.error());
            // Added after the entry is read, so memory can pass this limit by at most one entry,
            // itself bounded by maxEntryBytes.
            keptBytes += item.bytes.size();
            if (keptBytes > m_limits.maxKeptBytes)
                return Refuse("its mod definitions hold more than " +
                              SizeText(m_limits.maxKeptBytes));
            kept.push_back(std::move(item));
        }
        return kept;
    }

private:
    std::unexpected<Error> Refuse(std::string_view why) const {
        return Fail(ErrorKind::Invalid,
                    "The archive " + std::string(m_shown) + " is refused: " + std::string(why));
    }

    std::unexpected<Error> Damaged() const {
        return Refuse("it is damaged or not a zip or 7z archive (" + Reason(m_api, m_archive) + ")");
    }

    // Unpacks the current entry into into, or only counts it when into is null.
    Status ReadData(std::string_view path, std::string* into) {
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t n = m_api.readData(m_archive, buffer, sizeof buffer);
            if (n == 0) return {};
            // A warning while unpacking is a bad checksum: the bytes cannot be trusted.
            if (n < 0) return Damaged();
            // The sum runs over all entries and is never reset: with a limit of 100 bytes, entries
            // of 60 and 50 are refused during the second, kept or not.
            m_readBytes += std::size_t(n);
            if (m_readBytes > m_limits.maxReadBytes)
                return Refuse("it unpacks to more than " + SizeText(m_limits.maxReadBytes));
            if (into == nullptr) continue;
            // Tested before appending, so the string never grows past the entry limit.
            if (into->size() + std::size_t(n) > m_limits.maxEntryBytes)
                return Refuse("its entry " + Shown(path) + " is larger than " +
                              SizeText(m_limits.maxEntryBytes));
            into->append(buffer, std::size_t(n));
        }
    }

    const LibArchive& m_api;
    archive* m_archive;
    std::string_view m_shown;
    const std::function<bool(std::string_view)>& m_keep;
    const ArchiveLimits& m_limits;
    std::size_t m_readBytes = 0;
};

}  // namespace

bool IsArchivePath(const QString& path) {
    return path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) ||
           path.endsWith(QStringLiteral(".7z"), Qt::CaseInsensitive);
}

// Any second character ':' is refused, which covers both "C:\x" and the drive-relative "C:x". An
// empty path passes the first three tests.
bool IsConfinedEntryPath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return false;
    if (!path.empty() && IsPathSeparator(path.front())) return false;
    if (path.size() >= 2 && path[1] == ':') return false;
    return SplitPathElements(path).climbs == 0;
}

// The path is checked before libarchive is loaded, so a mistyped name is reported as such even
// where the library is absent.
Result<std::vector<ArchiveEntry>> ReadArchiveFile(const QString& path,
                                                  const std::function<bool(std::string_view)>& keep,
                                                  const ArchiveLimits& limits) {
    const std::string shown = DisplayPath(path);
    const QFileInfo info(path);
    if (!info.exists()) return Fail(ErrorKind::NotFound, "Cannot read " + shown + ": no such file");
    // A pipe would block the reader for ever; only ordinary files are archives.
    if (!info.isFile())
        return Fail(ErrorKind::ReadFailed, "Cannot read " + shown + ": it is not an ordinary file");
    const auto api = LoadLibArchive();
    if (!api) return std::unexpected(api.error());
    ArchivePtr a = NewReader(**api);
    if ((*api)->openFilename(a.get(), QFile::encodeName(path).constData(), 64 * 1024) !=
        ARCHIVE_OK) {
        return Fail(ErrorKind::ReadFailed, "Cannot read " + shown + ": " + Reason(**api, a.get()));
    }
    return Reader(**api, a.get(), shown, keep, limits).Run();
}

// libarchive reads straight from the caller's buffer, so bytes must stay unchanged until this
// returns; the entries returned own their copies.
Result<std::vector<ArchiveEntry>> ReadArchiveBytes(
    std::string_view bytes, std::string_view shown,
    const std::function<bool(std::string_view)>& keep, const ArchiveLimits& limits) {
    const auto api = LoadLibArchive();
    if (!api) return std::unexpected(api.error());
    ArchivePtr a = NewReader(**api);
    if ((*api)->openMemory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return Fail(ErrorKind::Invalid, "The archive " + std::string(shown) +
                                            " is refused: it is damaged or not a zip or 7z "
                                            "archive");
    return Reader(**api, a.get(), shown, keep, limits).Run();
}

}  // namespace qmm

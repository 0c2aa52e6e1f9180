#include "platform/Journal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <set>
#include <system_error>
#include <unordered_map>

#include "platform/FileError.h"
#include "platform/FileOwner.h"
#include "platform/TextFile.h"
#include "records/SaveSystem.h"
#include "text/ContentHash.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace qmm {

namespace {

constexpr std::string_view kPrepared = "prepared";
constexpr std::string_view kCommitted = "committed";
const QString kStagedSuffix = QStringLiteral(".qmm-staged");

// Far beyond any mod: a journal past them is damaged, and is refused without reading it whole.
constexpr std::size_t kMaxEntries = 100000;
constexpr qint64 kMaxJournalBytes = qint64(64) << 20;

std::filesystem::path FsPath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Makes a rename or removal in folder durable; QSaveFile syncs the file, not its folder.
void SyncFolder([[maybe_unused]] const QString& folder) {
#ifndef _WIN32
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

bool SyncFile(QFile& file) {
    if (!file.flush()) return false;
#ifdef _WIN32
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Paths go into the journal as hex, so no character of a name can disturb the records.
std::string ToHex(const QString& path) {
    return QFile::encodeName(path).toHex().toStdString();
}

// Strict: a journal whose hex has anything else in it is damaged, not read around.
std::optional<QString> FromHex(std::string_view hex) {
    if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
    for (const char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return QFile::decodeName(QByteArray::fromHex(
        QByteArray::fromRawData(hex.data(), static_cast<qsizetype>(hex.size()))));
}

// One file of a change.
struct Entry {
    QString target;  // the file the new content is renamed over
    QString staged;  // the new content until then: target + kStagedSuffix
    // The file's place below the application folder as the change named it (the link itself
    // when it was one), and for a link the file it led to. Recovery finds the files by these,
    // however the later run names the folder. A journal of the previous version has neither.
    QString name;
    QString link;
    // The new content's hash as hex, known once it is staged: XXH3-128 (32 digits), or SHA-256
    // (64) in a journal of the previous version.
    QByteArray hash;
    // The XXH3-128 of what the file held when the change was made from it; empty when there
    // was no file (or in a journal of the previous version).
    QByteArray old;
};

std::string JournalText(std::string_view state, const std::vector<Entry>& entries) {
    std::string text = "### Pending change of Quorrin's Mod Manager ###";
    AppendRecord(text, "State", state);
    AppendRecord(text, "Count", std::to_string(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto n = std::to_string(i + 1);
        const auto& entry = entries[i];
        // Staged and Target as the previous version reads them.
        AppendRecord(text, "Staged" + n, ToHex(entry.staged));
        AppendRecord(text, "Target" + n, ToHex(entry.target));
        if (!entry.name.isEmpty()) AppendRecord(text, "Name" + n, ToHex(entry.name));
        if (!entry.link.isEmpty()) AppendRecord(text, "Link" + n, ToHex(entry.link));
        if (!entry.hash.isEmpty()) AppendRecord(text, "Hash" + n, entry.hash.toStdString());
        if (!entry.old.isEmpty()) AppendRecord(text, "Old" + n, entry.old.toStdString());
    }
    return text;
}

void RemoveStaged(const std::vector<Entry>& entries) {
    for (const auto& entry : entries) QFile::remove(entry.staged);
}

// path relative to root when it lies below it, else the empty text.
QString Below(const QString& root, const QString& path) {
    QString prefix = QDir::cleanPath(root);
    if (!prefix.endsWith(QLatin1Char('/'))) prefix += QLatin1Char('/');
    const QString clean = QDir::cleanPath(path);
    return clean.startsWith(prefix) && clean.size() > prefix.size() ? clean.mid(prefix.size())
                                                                    : QString();
}

// Writes every span of text at the end of fd: one call for all of them where the system has
// one. The errno of a failed write, or 0.
int WriteSpans(int fd, const PieceText& text) {
    auto spans = text.Spans();
#ifndef _WIN32
    std::vector<struct iovec> pending;
    pending.reserve(spans.size());
    for (const auto span : spans) pending.push_back({const_cast<char*>(span.data()), span.size()});
    std::size_t first = 0;
    while (first < pending.size()) {
        const int count = int(std::min<std::size_t>(pending.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd, pending.data() + first, count);
        // A full disk shows as a short write first; the next write gives the reason.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        for (auto done = std::size_t(n); done > 0;) {
            auto& span = pending[first];
            const std::size_t part = std::min(done, span.iov_len);
            span.iov_base = static_cast<char*>(span.iov_base) + part;
            span.iov_len -= part;
            done -= part;
            if (span.iov_len == 0) ++first;
        }
        while (first < pending.size() && pending[first].iov_len == 0) ++first;
    }
#else
    for (const auto span : spans)
        for (std::size_t done = 0; done < span.size();) {
            const int n = ::_write(fd, span.data() + done,
                                   unsigned(std::min<std::size_t>(span.size() - done, 1u << 30)));
            if (n < 0) return errno;
            if (n == 0) return ENOSPC;
            done += std::size_t(n);
        }
#endif
    return 0;
}

#ifdef __linux__

// What CopyFromFile did besides failing with an errno.
constexpr int kCopied = 0;
constexpr int kFileChanged = -1;  // out is empty again
constexpr int kNoCopyHere = -2;   // out is empty again

// Writes text to out, copying the pieces it shares with the file's content as read from the
// file itself, by the system: the bytes need not pass through this process again, and cost what
// cp costs. They are the bytes that were read only while the file keeps its stamp from before
// the copy until after it.
int CopyFromFile(int out, const PieceText& text, const ReadContent& read, const QString& file) {
    const int in = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return kNoCopyHere;
    // The whole stamp: a write whose modification time was set back afterwards (touch -d)
    // still moved the change time. The history's link to the file is in the stamp already.
    const auto unchanged = [&] { return StampOf(in) == read.stamp; };
    const auto restart = [&](int why) {
        ::close(in);
        return ::ftruncate(out, 0) == 0 && ::lseek(out, 0, SEEK_SET) == 0 ? why : errno;
    };
    if (!unchanged()) return restart(kFileChanged);
    std::size_t at = 0;
    for (const auto& shared : text.SharedWith(read.text)) {
        if (const int error = WriteSpans(out, text.Slice(at, shared.pos - at)); error != 0)
            return ::close(in), error;
        auto offset = loff_t(shared.basePos);
        for (std::size_t left = shared.size; left > 0;) {
            const ssize_t n = ::copy_file_range(in, &offset, out, nullptr, left, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO)) {
                const int error = errno;
                ::close(in);
                return error;
            }
            if (n < 0) return restart(kNoCopyHere);
            // The file is shorter than it was.
            if (n == 0) return restart(kFileChanged);
            left -= std::size_t(n);
        }
        at = shared.pos + shared.size;
    }
    if (const int error = WriteSpans(out, text.Slice(at, text.size() - at)); error != 0)
        return ::close(in), error;
    if (!unchanged()) return restart(kFileChanged);
    ::close(in);
    return kCopied;
}

#endif

// One staged file: written, then synced. Between the two the system writes it out, while the
// next files are written and its hash is made, so that several files cost about one wait for
// the disk rather than one each.
class StagedFile {
public:
    // Writes text to staged with the permissions and owner of original (if there is one).
    [[nodiscard]] Status Write(const QString& original, const PieceText& text,
                               const QString& staged, const std::optional<ReadContent>& read = {},
                               const QString& target = {},
                               const std::optional<MappedSource>& source = {}) {
        m_original = original;
        m_staged = staged;
        if (source && source->linkable && Link(*source)) return {};
        m_out = std::make_unique<QFile>(staged);
        // Unbuffered: the new content goes to the descriptor in one write, not through a buffer.
        if (!m_out->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return WriteError(original, m_out->errorString().toStdString());
        if (QFileInfo(original).exists())
            m_out->setPermissions(QFile::permissions(original) &
                                  ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser));
        KeepOwner(m_out->handle(), original);
        int copied = -2;  // kNoCopyHere
#ifdef __linux__
        if (read) copied = CopyFromFile(m_out->handle(), text, *read, target);
        if (copied > 0) return Fail(std::strerror(copied));
        // Another program's change since the check: the text made from the file as read would
        // write over it (and one that shows the file as it is holds a mix of both).
        if (copied == kFileChanged) return Fail("it was changed since it was read");
#endif
        int error = 0;
        if (copied != 0) error = WriteSpans(m_out->handle(), text);
        // Its pages held the source's bytes as read up to here only if it is still as read
        // (a change time that moved says it was written, even with its old modification time).
        // Pages cut off the source fail the write itself (the system cannot read them).
        if (source && StampOf(source->path) != source->stamp)
            return Fail(DisplayPath(source->path) +
                        ", which it is built from, was changed since "
                        "it was read");
        if (error != 0) return Fail(std::strerror(error));
#ifdef __linux__
        // Only a head start: the sync below is what makes it durable. A small file's bytes
        // are sent at once, so that the large file's sync finds them before it commits.
        constexpr std::size_t kSmall = 1 << 20;
        ::sync_file_range(
            m_out->handle(), 0, 0,
            text.size() < kSmall
                ? SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER
                : SYNC_FILE_RANGE_WRITE);
#endif
        return {};
    }

    // Makes it durable, then gives it its modification time (FileTimeTicks) when there is one.
    [[nodiscard]] Status Sync(std::optional<std::int64_t> modified = std::nullopt) {
        if (!SyncFile(*m_out)) return Fail(std::strerror(errno));
        m_out->close();
        if (modified) {
            // Only a record of what was written depends on it; a file system that keeps coarser
            // times makes the next check hash the file instead.
            std::error_code ignored;
            std::filesystem::last_write_time(
                FsPath(m_staged),
                std::filesystem::file_time_type(
                    std::filesystem::file_time_type::duration(*modified)),
                ignored);
        }
        return {};
    }

private:
    // The staged file as the source itself, by a hard link, where it is still as read and has
    // the permissions and owner a written one would get.
    bool Link(const MappedSource& source) {
        if (StampOf(source.path) != source.stamp) return false;
        const QFileInfo from(source.path), to(m_original);
        if (!to.isFile() || from.permissions() != to.permissions() ||
            from.ownerId() != to.ownerId() || from.groupId() != to.groupId())
            return false;
        // A file with another name could be written into through it: only one of one name.
        // Nor a symbolic link (a hand-edited history): the link itself would become the file,
        // leading out of the folder.
        std::error_code error;
        if (std::filesystem::symlink_status(FsPath(source.path), error).type() !=
                std::filesystem::file_type::regular ||
            error)
            return false;
        if (std::filesystem::hard_link_count(FsPath(source.path), error) != 1 || error)
            return false;
        QFile::remove(m_staged);
        std::filesystem::create_hard_link(FsPath(source.path), FsPath(m_staged), error);
        if (error) return false;
        // The link changed its change time, nothing else.
        const auto now = StampOf(m_staged);
        m_out = std::make_unique<QFile>(m_staged);
        if (!now || now->device != source.stamp.device || now->inode != source.stamp.inode ||
            now->size != source.stamp.size || now->modified != source.stamp.modified ||
            !m_out->open(QIODevice::ReadOnly)) {
            m_out.reset();
            QFile::remove(m_staged);
            return false;
        }
        return true;
    }

    std::unexpected<Error> Fail(std::string reason) {
        m_out->close();
        QFile::remove(m_staged);
        return WriteError(m_original, reason);
    }

    QString m_original;
    QString m_staged;
    std::unique_ptr<QFile> m_out;
};

[[nodiscard]] Status StageFile(const QString& original, const PieceText& text,
                               const QString& staged) {
    StagedFile file;
    if (auto written = file.Write(original, text, staged); !written) return written;
    return file.Sync();
}

// The journal goes in place by a rename too, from a fixed name that recovery knows: a crash
// while it is written leaves no stray temporary file, only one that recovery removes.
QString JournalStagedPath(const AppFolder& folder) {
    return JournalPath(folder) + kStagedSuffix;
}

[[nodiscard]] Status WriteJournal(const AppFolder& folder, std::string_view state,
                                  const std::vector<Entry>& entries) {
    const QString path = JournalPath(folder);
    const QString staged = JournalStagedPath(folder);
    const auto text = JournalText(state, entries);
    if (qint64(text.size()) > kMaxJournalBytes)
        return WriteError(path, "the change names too many files for one journal");
    if (auto written = StageFile(path, text, staged); !written) return written;
    std::error_code error;
    std::filesystem::rename(FsPath(staged), FsPath(path), error);
    if (error) {
        QFile::remove(staged);
        return WriteError(path, error.message());
    }
    // The commit must be on the disk before the first file is replaced. A prepared journal
    // only lets recovery clear staged files away; the syncs of the staging make it durable.
    if (state == kCommitted) SyncFolder(folder.ModsFolder());
    return {};
}

[[nodiscard]] Status RemoveJournal(const QString& path) {
    QFile journal(path);
    if (!journal.remove())
        return Fail(ErrorKind::WriteFailed,
                    FileErrorText("remove", path, journal.errorString().toStdString()));
    return {};
}

[[nodiscard]] Status Rename(const QString& staged, const QString& target) {
    std::error_code error;
    std::filesystem::rename(FsPath(staged), FsPath(target), error);
    if (error)
        return Fail(ErrorKind::WriteFailed, FileErrorText("replace", target, error.message()));
    SyncFolder(QFileInfo(target).absolutePath());
    return {};
}

// Renames every staged file over its target, then makes the renames durable, each folder once;
// a missing staged file was renamed already.
[[nodiscard]] Status RollForward(const std::vector<Entry>& entries) {
    std::set<QString> folders;
    Status moved;
    for (const auto& entry : entries) {
        if (!QFileInfo::exists(entry.staged)) continue;
        std::error_code error;
        std::filesystem::rename(FsPath(entry.staged), FsPath(entry.target), error);
        if (error) {
            moved = Fail(ErrorKind::WriteFailed,
                         FileErrorText("replace", entry.target, error.message()));
            break;
        }
        folders.insert(QFileInfo(entry.target).absolutePath());
    }
    for (const auto& folder : folders) SyncFolder(folder);
    return moved;
}

}  // namespace

std::optional<std::int64_t> FileTimeTicks(const QString& path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(FsPath(path), error);
    if (error) return std::nullopt;
    return std::int64_t(time.time_since_epoch().count());
}

std::int64_t NowTicks() {
    return std::int64_t(std::filesystem::file_time_type::clock::now().time_since_epoch().count());
}

namespace {

// A link is replaced through: the file it leads to gets the new text, as it gave the old one.
QString ReplacedPath(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() ? info.canonicalFilePath() : path;
}

}  // namespace

QString JournalPath(const AppFolder& folder) {
    return *folder.ModsFile("!Journal.txt");
}

Status CheckReplaceable(const std::vector<FileReplacement>& files) {
    for (const auto& file : files) {
        const auto refuse = [&](std::string_view why) {
            return NothingChanged(WriteError(file.path, why).error());
        };
        const QString path = ReplacedPath(file.path);
        if (path.isEmpty()) return refuse("it is a link that leads nowhere");
        const QFileInfo info(path);
        if (info.isDir()) return refuse("it is a folder");
        if (IsReadOnly(info)) return refuse(kReadOnlyFile);
    }
    return {};
}

Status ReplaceFiles(const AppFolder& folder, const std::vector<FileReplacement>& files) {
    if (files.empty()) return {};
    if (files.size() > kMaxEntries)
        return NothingChanged({ErrorKind::Invalid, "A change of more than " +
                                                       std::to_string(kMaxEntries) +
                                                       " files at once is refused."});
    if (auto replaceable = CheckReplaceable(files); !replaceable) return replaceable;
    std::vector<Entry> entries;
    entries.reserve(files.size());
    // Each target's stamp as the change is made from it: as read where the text was, else now.
    std::vector<std::optional<FileStamp>> before;
    before.reserve(files.size());
    for (const auto& file : files) {
        const bool link = QFileInfo(file.path).isSymLink();
        const QString target = ReplacedPath(file.path);
        before.push_back(file.read      ? std::optional(file.read->stamp)
                         : file.checked ? file.checked
                                        : StampOf(target));
        // What the file holds now, so that a recovery never puts content made from it over
        // a change made meanwhile.
        std::optional<std::string> old;
        if (file.read) {
            old = ContentHash(file.read->text);
        } else if (QFileInfo(target).isFile()) {
            if (auto hash = FileContentHash(target)) old = std::move(*hash);
        }
        entries.push_back({target,
                           target + kStagedSuffix,
                           Below(folder.Root(), file.path),
                           link ? target : QString(),
                           {},
                           old ? QByteArray::fromStdString(*old) : QByteArray()});
    }

    // Named first, so that a crash while staging leaves nothing behind after recovery.
    const auto giveUp = [&](const Error& error) {
        RemoveStaged(entries);
        QFile::remove(JournalPath(folder));
        return NothingChanged(error);
    };
    if (auto prepared = WriteJournal(folder, kPrepared, entries); !prepared)
        return NothingChanged(prepared.error());
    // In groups, so that a change of many files never holds more descriptors than a process may.
    constexpr std::size_t kGroup = 64;
    for (std::size_t first = 0; first < files.size(); first += kGroup) {
        const std::size_t end = std::min(files.size(), first + kGroup);
        std::vector<StagedFile> staged(end - first);
        // Small files first, so that their writes need not queue behind a large one's.
        std::vector<std::size_t> order(end - first);
        std::iota(order.begin(), order.end(), first);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return files[x].text.size() < files[y].text.size();
        });
        for (const std::size_t i : order)
            if (auto written =
                    staged[i - first].Write(files[i].path, files[i].text, entries[i].staged,
                                            files[i].read, entries[i].target, files[i].source);
                !written)
                return giveUp(written.error());
        for (const std::size_t i : order)
            entries[i].hash = QByteArray::fromStdString(ContentHash(files[i].text));
        // The largest first: its sync waits for the disk once for all of them, and the rest
        // find their bytes there already.
        for (auto i = order.rbegin(); i != order.rend(); ++i)
            if (auto synced = staged[*i - first].Sync(files[*i].modified); !synced)
                return giveUp(synced.error());
    }
    // The last look before the change is committed: staging and syncing a large file take
    // long enough for another program to write, truncate or replace a target meanwhile.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (StampOf(entries[i].target) != before[i])
            return giveUp(WriteError(files[i].path, "it was changed since it was read").error());
    if (auto committed = WriteJournal(folder, kCommitted, entries); !committed)
        return giveUp(committed.error());
    // From here on the change happens: what a failure leaves is finished by the next start.
    if (auto moved = RollForward(entries); !moved)
        return Fail(moved.error().kind,
                    moved.error().message +
                        "\r\nThe change is recorded and will be completed at the next start.");
    QFile::remove(JournalPath(folder));
    SyncFolder(folder.ModsFolder());
    return {};
}

namespace {

struct ParsedJournal {
    std::string_view state;
    std::vector<Entry> entries;
};

// Reads the journal in one pass over its lines. Anything the program does not write is damage:
// a line that is no record, a record twice or unknown, a bad count, a bad path.
std::expected<ParsedJournal, std::string> ParseJournal(std::string_view text) {
    std::unordered_map<std::string_view, std::string_view> records;
    records.reserve(std::size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    bool first = true;
    for (std::size_t start = 0; start <= text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const bool heading = first && line.starts_with('#');
        first = false;
        if (heading || line.empty()) continue;
        if (!line.starts_with(kHeaderOpen)) return std::unexpected("a line that is no record");
        line.remove_prefix(kHeaderOpen.size());
        const auto close = line.find(kHeaderClose);
        if (close == std::string_view::npos) return std::unexpected("a line that is no record");
        const auto key = line.substr(0, close);
        auto value = line.substr(close + kHeaderClose.size());
        if (!DataLineValue(value, value)) return std::unexpected("a line that is no record");
        if (!records.emplace(key, value).second)
            return std::unexpected("the record " + std::string(key) + " stands twice");
    }
    const auto get = [&](std::string_view key) -> std::optional<std::string_view> {
        const auto found = records.find(key);
        if (found == records.end()) return std::nullopt;
        return found->second;
    };

    ParsedJournal journal;
    const auto state = get("State");
    if (!state || (*state != kPrepared && *state != kCommitted))
        return std::unexpected("no state it knows");
    journal.state = *state;
    const auto countText = get("Count");
    const auto number = [](std::string_view text, std::size_t& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return !text.empty() && error == std::errc() && end == text.data() + text.size();
    };
    std::size_t count = 0;
    if (!countText || !number(*countText, count) || count > kMaxEntries ||
        count > records.size() / 2)
        return std::unexpected("no count of files it can trust");

    // Every record is State, Count or a field of one of the files, numbered 1 to count.
    static constexpr std::string_view kFields[] = {"Staged", "Target", "Name",
                                                   "Link",   "Hash",   "Old"};
    for (const auto& [key, value] : records) {
        if (key == "State" || key == "Count") continue;
        bool known = false;
        for (const auto field : kFields) {
            if (!key.starts_with(field)) continue;
            const auto digits = key.substr(field.size());
            std::size_t n = 0;
            known = number(digits, n) && digits[0] != '0' && n >= 1 && n <= count;
            break;
        }
        if (!known) return std::unexpected("the record " + std::string(key) + ", unknown");
    }

    journal.entries.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
        const auto n = std::to_string(i);
        const auto bad = [&](std::string_view what) {
            return std::unexpected("no usable " + std::string(what) + " of file " + n);
        };
        Entry entry;
        const auto staged = get("Staged" + n);
        const auto target = get("Target" + n);
        std::optional<QString> path;
        if (!staged || !(path = FromHex(*staged))) return bad("staged file");
        entry.staged = *path;
        if (!target || !(path = FromHex(*target))) return bad("target");
        entry.target = *path;
        // Only the program's own staged files are ever renamed or removed.
        if (entry.staged != entry.target + kStagedSuffix) return bad("staged file");
        if (const auto name = get("Name" + n)) {
            if (!(path = FromHex(*name))) return bad("name");
            entry.name = *path;
            const auto elements = entry.name.split(QLatin1Char('/'));
            if (entry.name.startsWith(QLatin1Char('/')) || entry.name.contains(QChar(0)))
                return bad("name");
            for (const auto& element : elements)
                if (element.isEmpty() || element == QLatin1String(".") ||
                    element == QLatin1String(".."))
                    return bad("name");
        }
        if (const auto link = get("Link" + n)) {
            if (entry.name.isEmpty() || !(path = FromHex(*link))) return bad("link");
            entry.link = *path;
        }
        if (const auto hash = get("Hash" + n)) {
            if ((hash->size() != 32 && hash->size() != 64) || !FromHex(*hash)) return bad("hash");
            entry.hash = QByteArray(hash->data(), qsizetype(hash->size())).toLower();
        }
        if (const auto old = get("Old" + n)) {
            if (old->size() != 32 || !FromHex(*old)) return bad("old hash");
            entry.old = QByteArray(old->data(), qsizetype(old->size())).toLower();
        }
        journal.entries.push_back(std::move(entry));
    }
    return journal;
}

// The file as shown to the user: where this run finds it in the folder.
QString Shown(const AppFolder& folder, const Entry& entry) {
    return entry.name.isEmpty() ? entry.target : folder.Root() + QLatin1Char('/') + entry.name;
}

// Finds an entry's files as this run names the folder: the target and its staged file, or
// why they cannot be trusted to be the ones the change meant.
std::expected<Entry, std::string> Locate(const AppFolder& folder, const Entry& entry) {
    if (entry.name.isEmpty()) {
        // The previous version named its files as its own run named the folder.
        const QString canonicalRoot = QFileInfo(folder.Root()).canonicalFilePath();
        const QString canonicalDir =
            QFileInfo(QFileInfo(entry.target).absolutePath()).canonicalFilePath();
        const bool inside = !Below(folder.Root(), entry.target).isEmpty() ||
                            (!canonicalRoot.isEmpty() && !canonicalDir.isEmpty() &&
                             !Below(canonicalRoot, canonicalDir + QLatin1Char('/') +
                                                       QFileInfo(entry.target).fileName())
                                  .isEmpty());
        if (!inside) return std::unexpected("it is not inside " + DisplayPath(folder.Root()));
        return entry;
    }
    Entry found = entry;
    const QString named = Shown(folder, entry);
    const QFileInfo info(named);
    if (!entry.link.isEmpty()) {
        // Finished through the same link, or not at all.
        if (!info.isSymLink()) return std::unexpected("it is no longer a link");
        if (QDir::cleanPath(info.canonicalFilePath()) != QDir::cleanPath(entry.link))
            return std::unexpected("the link no longer leads to " + DisplayPath(entry.link));
        found.target = entry.link;
    } else {
        if (info.isSymLink()) return std::unexpected("it has become a link since");
        found.target = named;
    }
    found.staged = found.target + kStagedSuffix;
    return found;
}

// The staged file as this program wrote it: an ordinary file, not a link put in its place.
bool IsStagedFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

// The hash of a file's content, as the journal's hash of it was made.
std::optional<QByteArray> HashOf(const QString& path, const QByteArray& like) {
    if (like.size() == 32) {
        const auto hash = FileContentHash(path);
        if (!hash) return std::nullopt;
        return QByteArray::fromStdString(*hash);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return std::nullopt;
    return hash.result().toHex();
}

// Whether a committed entry can be finished: its staged file holds the new content, or it is
// gone because the target holds it already.
std::optional<std::string> Unfinishable(const Entry& entry) {
    if (IsStagedFile(entry.staged)) {
        if (!entry.hash.isEmpty() && HashOf(entry.staged, entry.hash) != entry.hash)
            return "its new content " + DisplayPath(entry.staged) + " is damaged";
        if (!entry.old.isEmpty() && HashOf(entry.target, entry.old) != entry.old)
            return "it was changed after the interrupted run read it, and its new content "
                   "would undo that";
        return std::nullopt;
    }
    if (QFileInfo(entry.staged).isSymLink() || QFileInfo(entry.staged).isDir())
        return DisplayPath(entry.staged) + " is not the file this program staged";
    if (!FileExists(entry.target)) return "it is missing, and so is its new content";
    if (!entry.hash.isEmpty() && HashOf(entry.target, entry.hash) != entry.hash)
        return "its new content is missing, and the file does not hold it";
    return std::nullopt;
}

std::string Listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "\r\n" + line;
    return text;
}

}  // namespace

Result<std::optional<std::string>> RecoverJournal(const AppFolder& folder, const FolderLock&) {
    const QString path = JournalPath(folder);
    // A journal that was still being written: the change it was to name had not begun.
    if (QFile::remove(JournalStagedPath(folder))) SyncFolder(folder.ModsFolder());
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return std::optional<std::string>();

    const auto refuse = [&](const std::string& why) {
        return Fail(ErrorKind::Invalid,
                    "The journal " + DisplayPath(path) +
                        " of an interrupted Patch or UnPatch is damaged (" + why +
                        "), so the change cannot be finished.\r\n" + std::string(kNothingChanged) +
                        " Check the files of that change, then remove the journal.");
    };
    if (info.size() > kMaxJournalBytes) return refuse("it is larger than any journal");
    const auto text = ReadTextFile(path);
    if (!text) return std::unexpected(text.error());
    auto journal = ParseJournal(*text);
    if (!journal) return refuse(journal.error());

    std::vector<Entry> entries;
    std::vector<std::string> left;
    entries.reserve(journal->entries.size());
    for (const auto& entry : journal->entries) {
        auto found = Locate(folder, entry);
        if (found)
            entries.push_back(std::move(*found));
        else
            left.push_back(DisplayPath(Shown(folder, entry)) + ": " + found.error());
    }

    if (journal->state == kPrepared) {
        // No file was replaced yet: only the staged files go, and any that cannot be found
        // again is named, since the journal that knew it goes too.
        for (const auto& entry : entries) {
            const QFileInfo staged(entry.staged);
            if ((staged.exists() || staged.isSymLink()) && !QFile::remove(entry.staged))
                left.push_back(DisplayPath(entry.staged) + ": it cannot be removed");
        }
        if (auto removed = RemoveJournal(path); !removed) return std::unexpected(removed.error());
        SyncFolder(folder.ModsFolder());
        std::string message =
            "An earlier Patch or UnPatch was interrupted before it changed any file; "
            "nothing was changed.";
        if (!left.empty()) message += " These files of it were not touched:" + Listed(left);
        return std::optional<std::string>(message);
    }

    const auto unfinished = [&](std::string what) {
        return Fail(ErrorKind::WriteFailed,
                    "An earlier Patch or UnPatch was interrupted, and " + what + Listed(left) +
                        "\r\nThe journal " + DisplayPath(path) +
                        " stays, so the next start tries again. Remove it only once these files "
                        "are put right by hand.");
    };
    for (const auto& entry : entries)
        if (const auto why = Unfinishable(entry))
            left.push_back(DisplayPath(Shown(folder, entry)) + ": " + *why);
    if (!left.empty())
        return unfinished("it cannot be finished, so no file was touched. What stops it:");

    for (const auto& entry : entries) {
        if (!IsStagedFile(entry.staged)) continue;
        if (auto moved = Rename(entry.staged, entry.target); !moved)
            left.push_back(moved.error().message);
    }
    if (!left.empty()) return unfinished("only part of it could be finished. Still left:");
    if (auto removed = RemoveJournal(path); !removed) return std::unexpected(removed.error());
    SyncFolder(folder.ModsFolder());
    return std::optional<std::string>(
        "An earlier Patch or UnPatch was interrupted; it has now been completed.");
}

Result<LockedFolder> LockAndRecover(const AppFolder& folder, std::string_view notStarted,
                                    std::chrono::milliseconds wait) {
    auto lock = FolderLock::Take(folder, wait);
    if (!lock) return std::unexpected(lock.error());
    auto recovered = RecoverJournal(folder, *lock);
    if (!recovered) {
        Error error = recovered.error();
        if (!notStarted.empty()) error.message += "\r\n" + std::string(notStarted);
        return std::unexpected(std::move(error));
    }
    return LockedFolder{std::move(*lock), std::move(*recovered)};
}

}  // namespace qmm

#include "platform/journal/Staging.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <set>
#include <system_error>
#include <utility>
#include <variant>

#include "platform/FileError.h"
#include "platform/FileOwner.h"
#include "platform/FolderLock.h"
#include "platform/journal/JournalFile.h"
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

std::filesystem::path FsPath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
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

void RemoveStaged(const std::vector<JournalEntry>& entries) {
    for (const auto& entry : entries) QFile::remove(entry.staged);
}

// Writes every span of text at the end of fd, many spans to a call where the system allows it,
// but at most kWriteCall bytes a call: one call over a whole mapped file (a large original)
// took several times as long as the same bytes a megabyte at a time, and varied widely.
// The errno of a failed write, or 0.
constexpr std::size_t kWriteCall = 1 << 20;
int WriteSpans(int fd, const PieceText& text) {
    auto spans = text.Spans();
#ifndef _WIN32
    std::vector<struct iovec> pending;
    pending.reserve(spans.size());
    for (const auto span : spans) pending.push_back({const_cast<char*>(span.data()), span.size()});
    std::size_t first = 0;
    while (first < pending.size()) {
        // The spans of this call; the last one cut to the call's size, then given back its rest.
        std::size_t count = 0, bytes = 0;
        while (first + count < pending.size() && count < std::size_t(IOV_MAX) && bytes < kWriteCall)
            bytes += pending[first + count++].iov_len;
        auto& last = pending[first + count - 1];
        const std::size_t over = bytes > kWriteCall ? bytes - kWriteCall : 0;
        last.iov_len -= over;
        const ssize_t n = ::writev(fd, pending.data() + first, int(count));
        last.iov_len += over;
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
                               const QString& staged, const ReadContent* read = nullptr,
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
        // From the file the text shares its pieces with: the target, or the original it was
        // built on (which UnPatch builds on, the target as read sharing nothing with it).
        const bool fromSource =
            source && !source->whole.empty() && (!read || text.SharedWith(read->text).empty());
        if (read && !fromSource) {
            copied = CopyFromFile(m_out->handle(), text, *read, target);
        } else if (fromSource) {
            copied =
                CopyFromFile(m_out->handle(), text, {source->whole, source->stamp}, source->path);
            if (copied == kFileChanged) return Fail(ChangedSource(*source));
        }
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
        if (source && StampOf(source->path) != source->stamp) return Fail(ChangedSource(*source));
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

    static std::string ChangedSource(const MappedSource& source) {
        return DisplayPath(source.path) + ", which it is built from, was changed since it was read";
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

// The journal a change put in place, so that it removes only its own: once its lock is lost,
// the journal at that name may be another writer's.
class OwnJournal {
public:
    OwnJournal(const GameFolder& folder, const LockGuard& lock)
        : m_folder(folder), m_lock(lock), m_run(NewRunId()) {}

    const QString& Run() const { return m_run; }

    // Puts the journal in place in state: staged and synced as any file, then renamed, while
    // the lock is still this writer's.
    [[nodiscard]] Status Write(JournalState state, const std::vector<JournalEntry>& entries) {
        const QString path = JournalPath(m_folder);
        const QString staged = JournalStagedPath(m_folder, m_run);
        const auto text = JournalText(state, entries);
        if (qint64(text.size()) > kMaxJournalBytes)
            return WriteError(path, "the change names too many files for one journal");
        if (auto written = StageFile(path, text, staged); !written) return written;
        if (auto held = m_lock.StillHeld(); !held) {
            QFile::remove(staged);
            return held;
        }
        std::error_code error;
        std::filesystem::rename(FsPath(staged), FsPath(path), error);
        if (error) {
            QFile::remove(staged);
            return WriteError(path, error.message());
        }
        m_stamp = StampOf(path);
        // The commit must be on the disk before the first file is replaced. A prepared journal
        // only lets recovery clear staged files away; the syncs of the staging make it durable.
        if (state == JournalState::Committed) SyncFolder(m_folder.ModsFolder());
        return {};
    }

    // Removes the journal if it is still the one this change put there.
    void Remove() const {
        const QString path = JournalPath(m_folder);
        if (m_stamp && StampOf(path) == m_stamp && QFile::remove(path))
            SyncFolder(m_folder.ModsFolder());
    }

private:
    const GameFolder& m_folder;
    const LockGuard& m_lock;
    QString m_run;
    std::optional<FileStamp> m_stamp;
};

// Renames every staged file over its target, then makes the renames durable, each folder once;
// a missing staged file was renamed already.
[[nodiscard]] Status RollForward(const std::vector<JournalEntry>& entries, const LockGuard& lock) {
    std::set<QString> folders;
    Status moved;
    for (const auto& entry : entries) {
        if (!QFileInfo::exists(entry.staged)) continue;
        if (moved = lock.StillHeld(); !moved) break;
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

// A link is replaced through: the file it leads to gets the new text, as it gave the old one.
QString ReplacedPath(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() ? info.canonicalFilePath() : path;
}

}  // namespace

const FileStamp* VouchedStamp(const Vouched& vouched) {
    if (const auto* read = std::get_if<ReadContent>(&vouched)) return &read->stamp;
    if (const auto* checked = std::get_if<CheckedStamp>(&vouched)) return &checked->stamp;
    return nullptr;
}

FileStamp* VouchedStamp(Vouched& vouched) {
    return const_cast<FileStamp*>(VouchedStamp(std::as_const(vouched)));
}

void SyncFolder([[maybe_unused]] const QString& folder) {
#ifndef _WIN32
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

Status RenameOver(const QString& staged, const QString& target) {
    std::error_code error;
    std::filesystem::rename(FsPath(staged), FsPath(target), error);
    if (error)
        return Fail(ErrorKind::WriteFailed, FileErrorText("replace", target, error.message()));
    SyncFolder(QFileInfo(target).absolutePath());
    return {};
}

std::optional<std::int64_t> FileTimeTicks(const QString& path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(FsPath(path), error);
    if (error) return std::nullopt;
    return std::int64_t(time.time_since_epoch().count());
}

std::int64_t NowTicks() {
    return std::int64_t(std::filesystem::file_time_type::clock::now().time_since_epoch().count());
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

Status ReplaceFiles(const GameFolder& folder, const LockGuard& lock,
                    const std::vector<FileReplacement>& files) {
    if (files.empty()) return {};
    if (files.size() > kMaxJournalEntries)
        return NothingChanged({ErrorKind::Invalid, "A change of more than " +
                                                       std::to_string(kMaxJournalEntries) +
                                                       " files at once is refused."});
    if (auto replaceable = CheckReplaceable(files); !replaceable) return replaceable;
    if (auto held = lock.StillHeld(); !held) return NothingChanged(held.error());
    OwnJournal journal(folder, lock);
    std::vector<JournalEntry> entries;
    entries.reserve(files.size());
    // Each target's stamp as the change is made from it: the one vouched for, else now.
    std::vector<std::optional<FileStamp>> before;
    before.reserve(files.size());
    // Each other name's file in the change, by its index.
    std::vector<std::optional<std::size_t>> nameOf(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& file = files[i];
        if (!file.sameFileAs.isEmpty()) {
            for (std::size_t j = 0; j < i && !nameOf[i]; ++j)
                if (files[j].path == file.sameFileAs && files[j].sameFileAs.isEmpty())
                    nameOf[i] = j;
            if (!nameOf[i])
                return NothingChanged(WriteError(file.path,
                                                 "the file it is another name of is "
                                                 "not in the change")
                                          .error());
        }
        const bool link = QFileInfo(file.path).isSymLink();
        const QString target = ReplacedPath(file.path);
        const FileStamp* vouched = VouchedStamp(file.vouched);
        before.push_back(vouched ? std::optional(*vouched) : StampOf(target));
        // What the file holds now, so that a recovery never puts content made from it over
        // a change made meanwhile.
        std::optional<std::string> old;
        if (nameOf[i]) {
            // The same file: what it holds was said for the first name.
            entries.push_back(entries[*nameOf[i]]);
            entries.back().target = target;
            entries.back().staged = StagedPath(target, journal.Run());
            entries.back().name = NameBelow(folder.Root(), file.path);
            entries.back().link = link ? target : QString();
            continue;
        }
        if (const auto* read = std::get_if<ReadContent>(&file.vouched)) {
            old = ContentHash(read->text);
        } else if (QFileInfo(target).isFile()) {
            if (auto hash = FileContentHash(target)) old = std::move(*hash);
        }
        entries.push_back({target,
                           StagedPath(target, journal.Run()),
                           NameBelow(folder.Root(), file.path),
                           link ? target : QString(),
                           {},
                           old ? QByteArray::fromStdString(*old) : QByteArray()});
    }

    // Named first, so that a crash while staging leaves nothing behind after recovery.
    const auto giveUp = [&](const Error& error) {
        RemoveStaged(entries);
        journal.Remove();
        return NothingChanged(error);
    };
    if (auto prepared = journal.Write(JournalState::Prepared, entries); !prepared)
        return NothingChanged(prepared.error());
    // In groups, so that a change of many files never holds more descriptors than a process may.
    constexpr std::size_t kGroup = 64;
    for (std::size_t first = 0; first < files.size(); first += kGroup) {
        const std::size_t end = std::min(files.size(), first + kGroup);
        if (auto held = lock.StillHeld(); !held) return giveUp(held.error());
        std::vector<StagedFile> staged(end - first);
        // Small files first, so that their writes need not queue behind a large one's.
        std::vector<std::size_t> order(end - first);
        std::iota(order.begin(), order.end(), first);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return files[x].text.size() < files[y].text.size();
        });
        std::erase_if(order, [&](std::size_t i) { return nameOf[i].has_value(); });
        for (const std::size_t i : order)
            if (auto written =
                    staged[i - first].Write(files[i].path, files[i].text, entries[i].staged,
                                            std::get_if<ReadContent>(&files[i].vouched),
                                            entries[i].target, files[i].source);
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
    // The other names, each a link of its file's staged one: once renamed, they are one file
    // again. The link is made durable as the staged files are.
    std::set<QString> linkedIn;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!nameOf[i]) continue;
        QFile::remove(entries[i].staged);
        std::error_code error;
        std::filesystem::create_hard_link(FsPath(entries[*nameOf[i]].staged),
                                          FsPath(entries[i].staged), error);
        if (error) return giveUp(WriteError(files[i].path, error.message()).error());
        entries[i].hash = entries[*nameOf[i]].hash;
        linkedIn.insert(QFileInfo(entries[i].staged).absolutePath());
    }
    for (const auto& at : linkedIn) SyncFolder(at);
    // The last look before the change is committed: staging and syncing a large file take
    // long enough for another program to write, truncate or replace a target meanwhile.
    // A target changed by a second writer that a lost lock let in is told as the lost lock.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (StampOf(entries[i].target) != before[i]) {
            if (auto held = lock.StillHeld(); !held) return giveUp(held.error());
            return giveUp(WriteError(files[i].path, "it was changed since it was read").error());
        }
    if (auto committed = journal.Write(JournalState::Committed, entries); !committed)
        return giveUp(committed.error());
    // From here on the change happens: what a failure leaves is finished by the next start.
    if (auto moved = RollForward(entries, lock); !moved)
        return Fail(moved.error().kind,
                    moved.error().message +
                        "\r\nThe change is recorded and will be completed at the next start.");
    journal.Remove();
    return {};
}

}  // namespace qmm

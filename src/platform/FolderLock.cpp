#include "platform/FolderLock.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <cerrno>
#include <system_error>

#include "platform/FileError.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#endif

namespace qmm {

namespace {

// The process named in the lock file, if it still runs.
std::optional<qint64> Holder(const QLockFile& file) {
    qint64 pid = 0;
    if (!file.getLockInfo(&pid, nullptr, nullptr)) return std::nullopt;
#ifndef _WIN32
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return std::nullopt;
#endif
    return pid;
}

// What is at path, not following a link: 0 when nothing is there.
struct Found {
    bool there = false;
    bool ordinary = false;
    const char* kind = "";
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

Found LookAt(const QString& path) {
    Found found;
#ifndef _WIN32
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return found;
    found.there = true;
    found.device = std::uint64_t(info.st_dev);
    found.inode = std::uint64_t(info.st_ino);
    found.ordinary = S_ISREG(info.st_mode);
    found.kind = S_ISDIR(info.st_mode)    ? "a folder"
                 : S_ISLNK(info.st_mode)  ? "a link"
                 : S_ISFIFO(info.st_mode) ? "a pipe"
                 : S_ISSOCK(info.st_mode) ? "a socket"
                                          : "a device";
#else
    const QFileInfo info(path);
    found.there = info.exists() || info.isSymLink();
    found.ordinary = info.isFile() && !info.isSymLink();
    found.kind = info.isDir() ? "a folder" : "a link";
#endif
    return found;
}

}  // namespace

QString LockPath(const GameFolder& folder) {
    return folder.ModsFolder() + QStringLiteral("/!Lock.txt");
}

Result<FolderLock> FolderLock::Take(const GameFolder& folder, std::chrono::milliseconds wait) {
    const QString path = LockPath(folder);
    // Waiting on a pipe or a device never ends, and a link may lead anywhere: only an ordinary
    // file (or none) is a lock file.
    if (const auto found = LookAt(path); found.there && !found.ordinary)
        return NothingChanged(
            {ErrorKind::WriteFailed,
             "The lock file " + DisplayPath(path) + " is " + found.kind +
                 ", not a file: no change can be sure to run alone. Remove it, then "
                 "try again."});
    auto file = std::make_unique<QLockFile>(path);
    // A live holder keeps the lock however long it works: QLockFile never removes a lock file
    // that its holder still has locked, whatever its age. The age only lets a later run take
    // over a file whose holder died before it could even write its process into it.
    file->setStaleLockTime(2000);
    errno = 0;
    if (file->tryLock(wait)) {
        const auto found = LookAt(path);
        if (found.there && found.ordinary)
            return FolderLock(std::move(file), path, found.device, found.inode);
        // Let go of without a word, as the destructor does: what has the name now is not ours.
        static_cast<void>(file.release());
        return NothingChanged(
            {ErrorKind::WriteFailed,
             "The lock file " + DisplayPath(path) + " was removed or replaced as it was taken."});
    }
    const int reason = errno;
    switch (file->error()) {
        case QLockFile::LockFailedError: {
            const auto pid = Holder(*file);
            return NothingChanged(
                {ErrorKind::WriteFailed,
                 DisplayPath(folder.ModsFolder()) + " is busy: another change is running" +
                     (pid ? " (process " + std::to_string(*pid) + ")" : std::string()) + "."});
        }
        case QLockFile::PermissionError:
            // The lock is only the first file a change makes: the folder is what to fix.
            return NothingChanged(
                {ErrorKind::WriteFailed,
                 "You may not change the game folder " + DisplayPath(folder.Root()) +
                     ": its folder Mods does not let you make files (permission denied for " +
                     DisplayPath(path) +
                     "). Run this as the user who owns the game folder, or give yourself write "
                     "permission on it and its folder Mods."});
        default:
            // QLockFile keeps no reason of its own; the system's is the last one it met.
            return NothingChanged(WriteError(path, reason != 0
                                                       ? std::generic_category().message(reason)
                                                       : std::string("the lock cannot be made"))
                                      .error());
    }
}

FolderLock::FolderLock(std::unique_ptr<QLockFile> file, QString path, std::uint64_t device,
                       std::uint64_t inode)
    : m_file(std::move(file)), m_path(std::move(path)), m_device(device), m_inode(inode) {}

Status FolderLock::StillHeld() const {
    const auto found = LookAt(m_path);
    if (found.there && found.ordinary && found.device == m_device && found.inode == m_inode)
        return {};
    return Fail(ErrorKind::WriteFailed,
                "The lock file " + DisplayPath(m_path) +
                    " was removed or replaced while this change ran, so another change may be "
                    "writing too; this one stopped.");
}
FolderLock::FolderLock(FolderLock&&) noexcept = default;
FolderLock& FolderLock::operator=(FolderLock&&) noexcept = default;
FolderLock::~FolderLock() {
    // QLockFile deletes whatever file has its name as it lets go; once that is another writer's
    // lock, it must stay, so this one is let go of without a word (its descriptor closes at exit).
    if (m_file && !StillHeld()) static_cast<void>(m_file.release());
}

std::optional<qint64> LockHolder(const GameFolder& folder) {
    const QLockFile lock(LockPath(folder));
    return Holder(lock);
}

}  // namespace qmm

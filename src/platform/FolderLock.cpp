#include "platform/FolderLock.h"

#include <QLockFile>
#include <cerrno>
#include <system_error>

#include "platform/FileError.h"

#ifndef _WIN32
#include <signal.h>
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

}  // namespace

QString LockPath(const AppFolder& folder) {
    return *folder.ModsFile("!Lock.txt");
}

Result<FolderLock> FolderLock::Take(const AppFolder& folder, std::chrono::milliseconds wait) {
    const QString path = LockPath(folder);
    auto file = std::make_unique<QLockFile>(path);
    // A live holder keeps the lock however long it works: QLockFile never removes a lock file
    // that its holder still has locked, whatever its age. The age only lets a later run take
    // over a file whose holder died before it could even write its process into it.
    file->setStaleLockTime(2000);
    errno = 0;
    if (file->tryLock(wait)) return FolderLock(std::move(file));
    const int reason = errno;
    switch (file->error()) {
        case QLockFile::LockFailedError: {
            const auto pid = Holder(*file);
            return NothingChanged(
                {ErrorKind::WriteFailed,
                 DisplayPath(folder.ModsFolder()) +
                     " is busy: another Patch or UnPatch is running" +
                     (pid ? " (process " + std::to_string(*pid) + ")" : std::string()) + "."});
        }
        case QLockFile::PermissionError:
            return NothingChanged(WriteError(path, "permission denied").error());
        default:
            // QLockFile keeps no reason of its own; the system's is the last one it met.
            return NothingChanged(WriteError(path, reason != 0
                                                       ? std::generic_category().message(reason)
                                                       : std::string("the lock cannot be made"))
                                      .error());
    }
}

FolderLock::FolderLock(std::unique_ptr<QLockFile> file) : m_file(std::move(file)) {}
FolderLock::FolderLock(FolderLock&&) noexcept = default;
FolderLock& FolderLock::operator=(FolderLock&&) noexcept = default;
FolderLock::~FolderLock() = default;

std::optional<qint64> LockHolder(const AppFolder& folder) {
    const QLockFile lock(LockPath(folder));
    return Holder(lock);
}

}  // namespace qmm

/*
 * Copies owner and group from what is already on disk to a file or folder just made. Failures are
 * dropped without a word, and on Windows both functions do nothing.
 */
#include "platform/FileOwner.h"

#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qmm {

void KeepOwner([[maybe_unused]] int fd, [[maybe_unused]] const QString& replaced) {
#ifndef _WIN32
    const bool root = ::geteuid() == 0;
    struct stat wanted {};
    // For root a missing file falls back to its folder; for anyone else there is then nothing to
    // copy.
    if (::stat(QFile::encodeName(replaced).constData(), &wanted) != 0 &&
        (!root ||
         ::stat(QFile::encodeName(QFileInfo(replaced).absolutePath()).constData(), &wanted) != 0))
        return;
    struct stat now {};
    // No call is made when owner and group already match.
    if (::fstat(fd, &now) != 0 || (now.st_uid == wanted.st_uid && now.st_gid == wanted.st_gid))
        return;
    if (root) {
        [[maybe_unused]] const int given = ::fchown(fd, wanted.st_uid, wanted.st_gid);
    } else if (wanted.st_uid == now.st_uid) {
        // Allowed only into a group the user belongs to; otherwise it stays as it was made.
        [[maybe_unused]] const int given = ::fchown(fd, uid_t(-1), wanted.st_gid);
    }
#endif
}

void KeepOwnerOfNewFolder([[maybe_unused]] const QString& folder) {
#ifndef _WIN32
    // Other users leave here, before anything is looked up.
    if (::geteuid() != 0) return;
    struct stat parent {};
    if (::stat(QFile::encodeName(QFileInfo(folder).absolutePath()).constData(), &parent) != 0)
        return;
    // Goes by path, so the folder must exist by now.
    [[maybe_unused]] const int given =
        ::chown(QFile::encodeName(folder).constData(), parent.st_uid, parent.st_gid);
#endif
}

}  // namespace qmm

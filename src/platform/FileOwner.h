// Giving a file that replaces another the owner and group of the one it replaces.
#pragma once

#include <QString>

namespace qmm {

// A file that replaces another by rename is a new file, owned by whoever wrote it: run with
// sudo, every replaced file would end up root's, and its owner could no longer change it.
// Gives the open file fd the owner and group of the file at replaced (links followed). Only
// root may give a file away, and a file that root makes anew gets the owner of its folder;
// any other user keeps the group where it may, and otherwise the file stays as the system
// made it. Best effort: a file system without owners keeps its own.
void KeepOwner(int fd, const QString& replaced);

// A folder that root has just made gets the owner and group of the folder it stands in, so
// that the user can still write there after a run with sudo. Other users change nothing.
void KeepOwnerOfNewFolder(const QString& folder);

}  // namespace qmm

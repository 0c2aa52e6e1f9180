// The game folder and paths below it, found ignoring letter case and confined to it.
#pragma once

#include <QString>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace qmm {

// Turns a path text whose elements are separated by "\" or "/" into a native path below base.
// Each element is found as on the Windows file system: the exact name, else the one equal
// ignoring ASCII letter case (the first in byte order if several); a missing element is kept
// as written. Absolute paths, drive letters, UNC prefixes, NUL characters and ".." that climbs
// above base are refused as Unsafe; nothing is opened for them.
[[nodiscard]] Result<QString> ResolvePath(const QString& base, std::string_view relative);

// ResolvePath's refusal of relative, if any, found from the text alone: nothing is looked up.
[[nodiscard]] Status CheckRelativePath(std::string_view relative);

// What a path reaches: the file itself, links and "." or ".." followed (the file a replace by
// rename writes). Two paths with the same identity are one file; a path that reaches nothing
// is its own identity. A file of several names (hard links) has no name of its own: its
// identity is its device and inode, so that every name of it has the same.
QString FileIdentity(const QString& path);

class GameFolder;

// The path with its links and "." or ".." followed, as Qt can name it: below a game folder whose
// own name Qt cannot carry (a Latin-1 byte, reached through a link such as /proc/self/cwd), Qt's
// canonical name would be another, missing folder, so the path is named from root instead. The
// empty text when it reaches nothing.
QString ReachedPath(const QString& root, const QString& path);

// For each path, the other names below the game folder of the file it reaches, when that has
// several (hard links), as paths that lead through no symbolic link. The files' own folders are
// searched first, the rest of the game folder once for all of them and only while some names are
// not found. The manager's own files (the "!" names in Mods, the history among them) are never
// counted, nor names outside the game folder.
std::vector<std::vector<QString>> OtherNames(const GameFolder& folder,
                                             const std::vector<QString>& paths);

// The game folder: the folder the mods' paths start from (the one that holds the program, the
// one the user chose, or any folder a test names).
class GameFolder {
public:
    explicit GameFolder(QString root);

    const QString& Root() const { return m_root; }

    // A path below the game folder (a mod's File<n>, for example).
    [[nodiscard]] Result<QString> Resolve(std::string_view relative) const {
        return ResolvePath(m_root, relative);
    }

    // A path the user gave for a file of their own (the editor's mod location). An absolute
    // path stands as it is. A relative one is below the game folder, never the working
    // folder: "\" and "/" separate its elements, found as Resolve finds them, and it may climb
    // out with "..", since the user chose it. Drive letters, a leading "\" and NUL are refused.
    Result<QString> UserFile(const QString& path) const;

    // The Mods folder, found ignoring letter case like any other element.
    QString ModsFolder() const;

    // A file in the Mods folder; a name that would leave it is Unsafe.
    [[nodiscard]] Result<QString> ModsFile(std::string_view fileName) const;

    QString ModListPath() const;   // Mods/!Mods.txt
    QString RegistryPath() const;  // Mods/!Active.txt

private:
    QString m_root;
};

}  // namespace qmm

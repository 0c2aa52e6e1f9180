#pragma once

#include <QString>
#include <QTemporaryDir>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/PatchCommands.h"
#include "platform/FolderLock.h"
#include "platform/GameFolder.h"
#include "support/ModBuilder.h"

namespace qmm {

// A temporary game folder with a Mods folder, removed when the test ends.
class TempGameFolder {
public:
    TempGameFolder();

    const QString& Root() const { return m_root; }
    GameFolder Folder() const { return GameFolder(m_root); }

    // Native path of a "/"-separated path below the folder.
    QString Path(std::string_view relative) const;

    // Writes bytes exactly, creating folders on the way.
    void Write(std::string_view relative, std::string_view bytes) const;

    // The bytes of a file, or "<missing>" when there is none.
    std::string Read(std::string_view relative) const;

    bool Exists(std::string_view relative) const;

    // The folder's lock, for the tests that commit a change themselves, as a command would.
    FolderLock Lock() const;

private:
    QTemporaryDir m_dir;
    QString m_root;
};

// A game folder with what the manager's commands take beside it, for the tests that call Patch
// and UnPatch directly.
struct TestGame {
    TempGameFolder app;
    Veriables vars;
    ModListState state;

    // Mods/<name>.txt with these functions.
    void Mod(const std::string& name, const std::vector<BuiltFunction>& functions) const;
    CommandOutcome Patch(const std::string& name);
    CommandOutcome UnPatch(const std::string& name);
    // The history's files other than its index and log, by their paths below the folder.
    std::vector<std::string> Kept() const;
    // Changes the first "from" in a file to "to", as a game update would.
    void Update(const std::string& file, const std::string& from, const std::string& to) const;
};

// A text of some megabytes that ends in last: large enough that a file of it, and an original
// made from it, are mapped rather than read.
std::string LargeIni(const std::string& last);

// Waits until files written just now are old enough to be mapped: a file changed a moment ago
// is read, its time not yet telling that nothing changes it in the same tick.
void LetTimesSettle();

// Makes a folder the working folder for the scope, and restores the one before.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& path);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    QString m_before;
};

// "\r\n"-joined lines, for readable fixtures.
std::string CrLf(std::initializer_list<std::string_view> lines);

// Everything below root, for before/after comparisons: each file's bytes and permissions, each
// folder, and anything else (a pipe, a link) by its kind, keyed by the path relative to root.
std::map<std::string, std::string> TreeSnapshot(const QString& root);

// The texts of every message a command shows, one a line.
std::string Messages(const CommandOutcome& outcome);

}  // namespace qmm

// Readable QString values in failure messages; beside QString, where GoogleTest looks.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// Bringing mods into Mods and the mod list, and taking them off: "qmm add" and "qmm remove".
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FolderLock.h"
#include "platform/GameFolder.h"
#include "platform/Result.h"
#include "platform/journal/Staging.h"

namespace qmm {

// Bringing mods into the Mods folder and the mod list, and taking them off again: the core of
// "qmm add" and "qmm remove", of files dropped onto the manager and of the editor's question.

struct AddOptions {
    // A listed mod, or a definition file already in Mods, gets the new definition; refused
    // while the mod is installed.
    bool replace = false;
    // The mod's name, in place of its ModName record (the editor lists the file it saved
    // under that file's name).
    std::optional<std::string> name;
};

// One mod definition file a path offers: the file itself, or an entry of an archive.
struct DefinitionSource {
    QString file;  // the file, or the archive the entry is in
    bool inArchive = false;
    std::string source;        // the path shown, with the archive entry after ": "
    std::string fallbackName;  // the file's or entry's name without folders and ".txt"
    std::string bytes;
    // The mod's name whatever the definition says (a profile's names are the registry's).
    std::optional<std::string> name = std::nullopt;
};

// The file at path (an absolute path), or every ".txt" entry of a .zip or .7z archive there;
// both within the size limits of an archive entry.
Result<std::vector<DefinitionSource>> ReadDefinitionSources(const QString& path);

// Whether a definition text (as ReadManagerFile gives it) has an "Amount" record, even an empty
// one: what makes a file a mod definition.
bool HasAmountRecord(std::string_view text);

// The name a definition text is added under: its ModName record, else fallbackName.
std::string AddedName(std::string_view text, std::string_view fallbackName);

// What became of one mod definition (or of a PATH that gave none).
struct AddedMod {
    enum class Result {
        Added,       // copied to Mods/<name>.txt and listed
        Replaced,    // its definition replaced; the list unchanged
        Refused,     // nothing changed for it
        PassedOver,  // an archive entry that is no mod definition (a readme)
    };
    std::string source;  // the path shown, with the archive entry after ": "
    std::string name;    // empty when no name was taken
    Result result = Result::Refused;
    std::string reason;  // why refused or passed over
};

struct AddOutcome {
    std::vector<AddedMod> mods;
    // What finishing an interrupted change said before the add, or empty.
    std::string said;

    std::size_t Count(AddedMod::Result result) const;
    // The name of the first mod added or replaced, in the order given.
    std::optional<std::string> FirstAdded() const;
};

// Each path is a mod definition file or a .zip or .7z archive holding some. Each definition
// goes to Mods/<name>.txt as its bytes stand, with the name from its ModName record (else the
// file's name without ".txt") added to the mod list, rewritten in the form the manager writes
// at start. It holds the folder's lock from its first read to its last write, finishing an
// interrupted change first; when the lock cannot be had, every path is refused. Refused per mod: no
// Amount record, a name CheckModName refuses, a name the list holds already in any letter case
// (unless replace), a file of that name already in Mods (unless replace), an installed mod
// (replace). An archive that is damaged, or whose entries climb out or are too large, is refused as
// a whole. Everything accepted is written as one change through the journal; if that fails, nothing
// is and every mod says why.
AddOutcome AddMods(const GameFolder& folder, const std::vector<QString>& paths,
                   const AddOptions& options = {});

// The folder's lock as AddMods takes it: made the Mods folder if it has none, finished a change
// a crash interrupted and a remove that was killed; said gets what to tell of both, or nothing.
[[nodiscard]] Result<FolderLock> LockForAdd(const GameFolder& folder, std::string& said);

// What AddMods would make of definitions already read (file empty for a text that is no file
// of its own): the outcome as it would be and the files of its one change, nothing written.
// The caller holds the folder's lock (LockForAdd), and may write more in the same change.
struct PlannedAdd {
    AddOutcome outcome;
    std::vector<FileReplacement> files;
};
PlannedAdd PlanAdd(const GameFolder& folder, std::vector<DefinitionSource> sources,
                   const AddOptions& options = {});

// After the change of a PlannedAdd failed: each mod it would have added or replaced is refused
// with the error.
void RefuseAdded(AddOutcome& outcome, const Error& error);

// One line per mod, CR LF apart: "Added ...", "Replaced ...", "Refused ...", "Passed over ...".
std::string DescribeAdd(const AddOutcome& outcome);

// The mod name of a file just saved at path when the manager would not offer it: a file
// <name>.txt right in the Mods folder whose name the mod list does not hold in any letter case
// (and that is not one of the manager's own files). Nothing otherwise. The editor asks then
// whether to add it (AddMods with that name).
std::optional<std::string> UnlistedDefinitionName(const GameFolder& folder, const QString& path);

// Takes every entry of the name (letter case ignored) off the mod list and moves its definition
// to the removed keeping (KeepRemovedDefinition), in one change, under the folder's lock. Refused
// while the mod is installed, for a name that is not listed, or one CheckModName refuses. Returns
// the message for the user.
Result<std::string> RemoveMod(const GameFolder& folder, std::string_view name);

}  // namespace qmm

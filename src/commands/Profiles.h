// Profiles: named sets of mods in their load order, kept in Mods/!Profiles, switched in one change.
#pragma once

// A profile file, Mods/!Profiles/<name>.txt, read as the manager's own files are:
//   Quorrin's Mod Manager profile 1
//   <hash> <mod name>        one mod a line, in load order; "-" for a hash not known
//   ; text after ";" or "//" is a comment, as in the mod list; blank lines are nothing
//
// An export, one file that carries a profile and its mods' definitions, read strictly:
//   Quorrin's Mod Manager profile export 1
//   profile <profile name>
//   <hash> <mod name>        each mod of the profile, in load order
//   definition <length> <mod name>
//   <length bytes: the definition file as it is in Mods>
//   ...                      one definition per mod, in the same order
// Every line ends with CR LF, also the one after each definition's bytes.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "commands/HistoryCommands.h"
#include "platform/GameFolder.h"
#include "platform/Result.h"

namespace qmm {

inline constexpr std::string_view kProfileHead = "Quorrin's Mod Manager profile 1";
inline constexpr std::string_view kProfileExportHead = "Quorrin's Mod Manager profile export 1";

// The most an export may be: as much as "add" keeps from one archive. Each definition in it is at
// most as large as "add" takes one.
inline constexpr std::size_t kMaxProfileExportBytes = std::size_t(64) << 20;

struct ProfileMod {
    std::string name;
    std::string hash;  // ContentHash of the definition it was saved with; empty when not known
};

// Mods/!Profiles.
QString ProfilesFolder(const GameFolder& folder);

// A profile name becomes a file name as a mod name does: CheckModName's rules.
Status CheckProfileName(std::string_view name);

// The text of a profile file (CR LF), and the mods of one as ReadManagerFile gives it.
std::string ProfileText(const std::vector<ProfileMod>& mods);
[[nodiscard]] Result<std::vector<ProfileMod>> ParseProfile(std::string_view text);

struct Profile {
    std::string name;  // as its file spells it
    std::vector<ProfileMod> mods;
};

// The profile of the name, letter case ignored: NotFound when there is none.
[[nodiscard]] Result<Profile> ReadProfile(const GameFolder& folder, std::string_view name);

// What a profile command tells: lines CR LF apart, and whether any of them is a warning.
struct ProfileReport {
    std::string message;
    bool warnings = false;
};

// One line per profile, in name order: "<name>: <n> mods", or why it cannot be read. Nothing
// for a folder without profiles.
[[nodiscard]] Result<std::string> ListProfiles(const GameFolder& folder);

// The profile's mods in order, each with whether it is installed and whether its definition in
// Mods still has the hash it was saved with.
[[nodiscard]] Result<std::string> ShowProfile(const GameFolder& folder, std::string_view name);

// The installed mods in their load order, under the folder's lock; an existing profile of the
// name is overwritten, and the message says so.
[[nodiscard]] Result<ProfileReport> SaveProfile(const GameFolder& folder, std::string_view name);

// Removes the profile file, under the folder's lock.
[[nodiscard]] Result<std::string> DeleteProfile(const GameFolder& folder, std::string_view name);

// Makes the installed mods the profile's, in its order, each with its definition in Mods now;
// refused whole while one has none. A definition changed since the save is used, and warned of.
HistoryOutcome SwitchProfile(const GameFolder& folder, std::string_view name, bool dryRun);

// Writes the profile and its mods' definitions into file, which must not be there. A definition
// changed since the save is carried as it is in Mods, and warned of.
[[nodiscard]] Result<ProfileReport> ExportProfile(const GameFolder& folder, std::string_view name,
                                                  const QString& file);

// An export, parsed: the profile and each mod's definition bytes, checked against its hash.
struct ProfileExport {
    std::string name;
    std::vector<ProfileMod> mods;
    std::vector<std::string> definitions;  // one per mod, in the same order
};
std::string ProfileExportText(const ProfileExport& exported);
[[nodiscard]] Result<ProfileExport> ParseProfileExport(std::string_view bytes);

// Adds the export's mods that Mods lacks by the rules of "add", and saves the profile under its
// name, as one change under the lock; nothing is switched. A mod already in Mods stays as it is
// (named when its definition differs). Refused whole, nothing written, for a damaged or hostile
// file, a profile of the name already there, or a mod "add" refuses.
[[nodiscard]] Result<ProfileReport> ImportProfile(const GameFolder& folder, const QString& file);

}  // namespace qmm

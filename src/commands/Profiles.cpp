/*
 * Keeps lists of mods as text files in the !Profiles folder inside Mods and saves, lists, shows,
 * deletes, switches to, exports and imports them. ProfileText and ParseProfile are the two
 * directions of the profile file, ProfileExportText and ParseProfileExport those of an export,
 * which also carries the definitions' bytes. A definition is recognised by ContentHash over the
 * text that ManagerFileText gives, while an export carries and measures its bytes. Saving,
 * deleting and importing take the folder's lock before they look at what they change; listing,
 * showing and exporting only read the folder and take none. A switch builds the wanted list here
 * and leaves the change itself to ChangeLoadout.
 */
#include "commands/Profiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <optional>
#include <unordered_set>

#include "commands/Loadout.h"
#include "commands/ModImport.h"
#include "commands/PatchCommands.h"
#include "mods/ActiveRegistry.h"
#include "mods/ManagerFileText.h"
#include "mods/SafeModName.h"
#include "platform/ArchiveReader.h"
#include "platform/FileError.h"
#include "platform/TextFile.h"
#include "platform/journal/Recovery.h"
#include "platform/journal/Staging.h"
#include "records/RemoveComment.h"
#include "records/RemoveEnterD.h"
#include "records/RemoveSpaces.h"
#include "records/SaveSystem.h"
#include "text/AsciiCase.h"
#include "text/ContentHash.h"

namespace qmm {

namespace {

// As large as "add" takes one definition, and as many as it takes from one archive: an export is
// a download, and each of its mods is checked against the others and the list.
constexpr std::size_t kMaxDefinitionBytes = ArchiveLimits{}.maxEntryBytes;
constexpr std::size_t kMaxExportedMods = ArchiveLimits{}.maxEntries;

// Stands in a profile line for a hash nobody knows, as in "- Some Mod". In memory such a hash is
// the empty string: ModLine turns one into the other and ProfileText turns it back.
constexpr std::string_view kUnknownHash = "-";
// The space at the end belongs to the field, so what follows is the name alone: "profile My Set"
// gives "My Set".
constexpr std::string_view kProfileField = "profile ";
constexpr std::string_view kDefinitionField = "definition ";

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string Mods(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " mod" : " mods");
}

// The break goes in front of a line and only when there is text already, so a message neither
// starts nor ends with an empty line of this function's making.
void AddLine(std::string& text, std::string_view line) {
    if (!text.empty()) text += kCrLf;
    text += line;
}

// Lines CR LF apart, then more, as one message.
std::string Joined(const std::vector<std::string>& lines, std::string_view more = {}) {
    std::string text;
    for (const auto& line : lines) AddLine(text, line);
    if (!more.empty()) AddLine(text, more);
    return text;
}

// Checks nothing about the name beyond what ModsFile refuses. Callers pass a name that
// CheckProfileName accepted, either themselves or in ParseProfileExport.
Result<QString> ProfilePath(const GameFolder& folder, std::string_view name) {
    return folder.ModsFile("!Profiles/" + std::string(name) + ".txt");
}

// The manager's bookkeeping is never followed out through a link, nor read from a folder that is
// not one.
Status CheckProfilesFolder(const GameFolder& folder) {
    // exists() follows a link and is false for one that leads nowhere, so the link is asked for
    // separately. A folder that is not there passes: it means that no profile has been saved yet.
    const QFileInfo info(ProfilesFolder(folder));
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return Fail(ErrorKind::Invalid, DisplayPath(info.filePath()) +
                                            " is not a folder of profiles; move it away first.");
    return {};
}

// The name a profile file gives its profile: its own name without ".txt", in any letter case.
std::string NameOfFile(const QString& path) {
    std::string file = QFile::encodeName(QFileInfo(path).fileName()).toStdString();
    // The length is tested first because size() - 4 would wrap around for a shorter name and
    // substr would throw. "Set.TXT" gives "Set"; a name with another ending is returned whole.
    if (file.size() >= 4 && EqualNoCase(std::string_view(file).substr(file.size() - 4), ".txt"))
        file.resize(file.size() - 4);
    return file;
}

// The profile's name comes from the path and not from the file's content, so renaming the file
// renames the profile. The caller has checked the folder already; this checks the file.
Result<Profile> ReadProfileAt(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink())
        return Fail(ErrorKind::Invalid,
                    DisplayPath(path) + " is a link; a profile is an ordinary file.");
    std::string name = NameOfFile(path);
    auto text = ReadManagerFile(path);
    if (!text) {
        if (text.error().kind == ErrorKind::NotFound)
            return Fail(ErrorKind::NotFound, "There is no profile " + Quoted(name) + " in " +
                                                 DisplayPath(info.absolutePath()) + ".");
        return std::unexpected(text.error());
    }
    // ParseProfile knows the line that is wrong but not the file, so the file's path is put in
    // front of its message here.
    auto mods = ParseProfile(*text);
    if (!mods)
        return Fail(ErrorKind::Invalid, "The profile file " + DisplayPath(path) +
                                            " is damaged: " + mods.error().message);
    return Profile{std::move(name), std::move(*mods)};
}

// A missing registry is an empty one, with nothing installed. Other read errors go to the caller,
// since treating them as empty would show installed mods as not installed.
Result<std::string> ReadRegistryText(const GameFolder& folder) {
    auto text = ReadManagerFile(folder.RegistryPath());
    if (!text && text.error().kind == ErrorKind::NotFound) return std::string();
    return text;
}

// A mod's definition as it is in Mods: the file's bytes and the text the manager reads of them.
struct Definition {
    // What an export carries and counts its lengths in.
    std::string bytes;
    // What the hashes are taken over and what a switch hands on as the wanted definition.
    std::string text;
};

// Reads the file once and makes the text from those same bytes, so the two belong together even if
// the file changes meanwhile. The error kind is passed on unchanged because Missing and
// ShowProfile tell NotFound from the rest.
Result<Definition> ReadDefinition(const GameFolder& folder, std::string_view mod) {
    auto path = ModDefinitionPath(folder, mod);
    if (!path) return std::unexpected(path.error());
    auto bytes = ReadTextFile(*path);
    if (!bytes) return std::unexpected(bytes.error());
    auto text = ManagerFileText(*bytes);
    if (!text) return std::unexpected(text.error());
    return Definition{std::move(*bytes), std::move(*text)};
}

// Why a mod has no definition to use, for a refusal that names every such mod.
std::string Missing(std::string_view mod, const Error& error) {
    if (error.kind == ErrorKind::NotFound) return Quoted(mod) + " has no definition in Mods";
    return Quoted(mod) + ": " + error.message;
}

// The second part is the rest of the sentence, with its full stop: it tells what the caller does
// about the change.
std::string Changed(std::string_view mod, std::string_view taken) {
    return "Warning: the definition of " + Quoted(mod) +
           " in Mods changed since the profile was saved; " + std::string(taken);
}

// The wanted list of a profile, as the folder has its definitions now.
struct ProfileWanted {
    std::string name;
    std::vector<WantedMod> mods;
    std::vector<std::string> warnings;
};

// Pairs each mod of the profile, in the profile's order, with the text its definition has in Mods
// now. A changed definition only warns, but a single one that cannot be read refuses the whole
// list, since switching to part of a profile would give a set of mods nobody saved.
Result<ProfileWanted> WantedOf(const GameFolder& folder, std::string_view name) {
    auto profile = ReadProfile(folder, name);
    if (!profile) return std::unexpected(profile.error());
    ProfileWanted wanted{profile->name, {}, {}};
    // Collected over the whole loop, so that the user learns of all such mods in one refusal and
    // not one per attempt.
    std::vector<std::string> missing;
    for (const auto& mod : profile->mods) {
        auto definition = ReadDefinition(folder, mod.name);
        if (!definition) {
            missing.push_back(Missing(mod.name, definition.error()));
            continue;
        }
        // An empty hash means the definition was unknown at saving, so there is nothing to compare
        // and no warning.
        if (!mod.hash.empty() && ContentHash(definition->text) != mod.hash)
            wanted.warnings.push_back(Changed(mod.name, "the switch uses it as it is now."));
        wanted.mods.push_back({mod.name, std::move(definition->text)});
    }
    if (!missing.empty())
        return Fail(ErrorKind::NotFound, "Cannot switch to the profile " + Quoted(profile->name) +
                                             ":" + std::string(kCrLf) +
                                             Joined(missing, kNothingChanged));
    return wanted;
}

// A number as the export writes it: decimal digits, no sign, no leading zero.
std::optional<std::uint64_t> Length(std::string_view field) {
    std::uint64_t value = 0;
    // "0" is a length, for an empty definition, but "012" and an empty field are not. That leaves
    // one spelling for each number.
    if (field.empty() || (field.size() > 1 && field[0] == '0')) return std::nullopt;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars stops at the first character that is no digit and reports success for "12x", so
    // the end must be compared too. A number beyond 64 bits comes back as an error and is refused
    // here.
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

// A "<hash> <name>" line of a profile or an export; the hash may be unknown only in a profile.
Result<ProfileMod> ModLine(std::string_view line, bool unknownAllowed) {
    // Only the first space divides the line, so a mod name may hold spaces: "- My Mod" gives the
    // hash "-" and the name "My Mod".
    const auto space = line.find(' ');
    if (space == std::string_view::npos)
        return Fail(ErrorKind::Invalid, "a line that is not a hash and a mod name");
    // Folded before it is checked and kept, so the letter case in which a file writes its hash
    // makes no difference to later comparisons.
    std::string hash = FoldAscii(line.substr(0, space));
    if (unknownAllowed && hash == kUnknownHash)
        hash.clear();
    else if (!IsContentHash(hash))
        return Fail(ErrorKind::Invalid, "a line that does not start with a definition's hash");
    const auto name = line.substr(space + 1);
    // The name will become a file name in Mods and may come from a downloaded file, so it is
    // checked while parsing, before a caller can build a path from it.
    if (auto safe = CheckModName(name); !safe) return std::unexpected(safe.error());
    return ProfileMod{std::string(name), std::move(hash)};
}

// The names met so far, letter case folded: a downloaded export may hold very many lines.
class SeenNames {
public:
    // False for a name met before.
    bool Add(std::string_view name) { return m_folded.insert(FoldAscii(name)).second; }

private:
    std::unordered_set<std::string> m_folded;
};

}  // namespace

QString ProfilesFolder(const GameFolder& folder) {
    return *folder.ModsFile("!Profiles");
}

// A profile's name becomes a file name just as a mod's does, so the same rule holds for both.
Status CheckProfileName(std::string_view name) {
    auto safe = CheckModName(name);
    if (safe) return safe;
    // Its reasons are a mod name's; the name it speaks of is the profile's.
    std::string message = safe.error().message;
    constexpr std::string_view kMod = "The mod name";
    // Only a message that starts with these words is changed; another one is passed on as it
    // stands.
    if (message.starts_with(kMod)) message.replace(0, kMod.size(), "The profile name");
    return Fail(safe.error().kind, std::move(message));
}

// Writes what ParseProfile reads back: the head line, then one line per mod in the given order. A
// profile of no mods is the head line alone.
std::string ProfileText(const std::vector<ProfileMod>& mods) {
    std::string text(kProfileHead);
    text += kCrLf;
    for (const auto& mod : mods) {
        // An empty hash must not be written as nothing: the line would start with the space and
        // ModLine would find no hash in front of it.
        text += mod.hash.empty() ? std::string(kUnknownHash) : mod.hash;
        text += ' ';
        text += mod.name;
        text += kCrLf;
    }
    return text;
}

Result<std::vector<ProfileMod>> ParseProfile(std::string_view text) {
    std::vector<ProfileMod> mods;
    SeenNames seen;
    std::size_t number = 0;
    std::optional<Error> error;
    // The walk reports failure through the error variable outside it: bad fills that in and
    // returns false. A later check of it, and not the walk's own result, decides whether the list
    // is good.
    CutLines(text, [&](std::string_view raw) {
        ++number;
        const auto bad = [&](std::string why) {
            error = Error{ErrorKind::Invalid, "line " + std::to_string(number) + ": " + why};
            return false;
        };
        // The spaces are taken off last, so that those left behind by a cut comment are within
        // reach as well.
        const auto line = RemoveSpacesView(RemoveCommentView(RemoveEnterDView(raw)));
        // The head has to be the very first line; a blank line or a lone comment above it makes
        // the file one of an unknown form.
        if (number == 1) return line == kProfileHead || bad("not a profile of this version");
        // Blank lines and lines with only a comment are passed over after they were counted, so
        // the number in a message is the one an editor shows.
        if (line.empty()) return true;
        auto mod = ModLine(line, true);
        if (!mod) return bad(mod.error().message);
        // SeenNames folds the letter case, so "Foo" and "foo" are the same mod here, as they are
        // in the registry.
        if (!seen.Add(mod->name)) return bad(Quoted(mod->name) + " is named twice");
        mods.push_back(std::move(*mod));
        return true;
    });
    if (error) return std::unexpected(*error);
    return mods;
}

Result<Profile> ReadProfile(const GameFolder& folder, std::string_view name) {
    if (auto safe = CheckProfileName(name); !safe) return std::unexpected(safe.error());
    if (auto checked = CheckProfilesFolder(folder); !checked)
        return std::unexpected(checked.error());
    const auto path = ProfilePath(folder, name);
    if (!path) return std::unexpected(path.error());
    return ReadProfileAt(*path);
}

// A profile that cannot be read or has an unusable name gets a line with its reason and the
// listing goes on. Only a bad folder fails the whole; a folder that does not exist gives an empty
// text.
Result<std::string> ListProfiles(const GameFolder& folder) {
    if (auto checked = CheckProfilesFolder(folder); !checked)
        return std::unexpected(checked.error());
    const QDir dir(ProfilesFolder(folder));
    std::vector<std::string> files;
    // System and Hidden bring in links that lead nowhere and names with a leading dot, so these
    // are listed with what is wrong about them and not silently left out.
    for (const auto& entry :
         dir.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const std::string file = QFile::encodeName(entry).toStdString();
        if (file.size() > 4 && EqualNoCase(std::string_view(file).substr(file.size() - 4), ".txt"))
            files.push_back(file);
    }
    // Names that differ only in letter case can stand side by side on some file systems. Comparing
    // them by their bytes then gives a fixed order, whatever order the folder returned them in.
    std::ranges::sort(files, [](const std::string& a, const std::string& b) {
        const int order = CompareNoCase(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    std::string text;
    for (const auto& file : files) {
        const QString path = dir.filePath(QFile::decodeName(file.c_str()));
        const std::string name = NameOfFile(path);
        if (auto safe = CheckProfileName(name); !safe) {
            AddLine(text, name + ": cannot be used: " + safe.error().message);
            continue;
        }
        const auto profile = ReadProfileAt(path);
        AddLine(text,
                name + ": " + (profile ? Mods(profile->mods.size()) : profile.error().message));
    }
    return text;
}

Result<std::string> ShowProfile(const GameFolder& folder, std::string_view name) {
    const auto profile = ReadProfile(folder, name);
    if (!profile) return std::unexpected(profile.error());
    const auto registry = ReadRegistryText(folder);
    if (!registry) return std::unexpected(registry.error());
    const InstalledMods installed(*registry);
    std::string text = "Profile " + Quoted(profile->name) + ": " + Mods(profile->mods.size());
    for (const auto& mod : profile->mods) {
        std::string line = mod.name + ": ";
        line += installed.Has(mod.name) ? "installed, " : "not installed, ";
        // A definition that is missing or unreadable is part of the answer and not an error. The
        // unknown hash is asked for before the comparison, because an empty hash would otherwise
        // show as a changed definition.
        const auto definition = ReadDefinition(folder, mod.name);
        if (!definition)
            line += definition.error().kind == ErrorKind::NotFound
                        ? "no definition in Mods"
                        : "its definition cannot be read: " + definition.error().message;
        else if (mod.hash.empty())
            line += "its definition was not known when the profile was saved";
        else if (ContentHash(definition->text) == mod.hash)
            line += "definition as saved";
        else
            line += "definition changed since the profile was saved";
        AddLine(text, line);
    }
    return text;
}

// Writes the installed mods, as the loadout has them, under the given name, over a profile of that
// name if there is one. The hashes are those of the definitions the mods were patched with, not of
// the files in Mods at this moment.
Result<ProfileReport> SaveProfile(const GameFolder& folder, std::string_view name) {
    if (auto safe = CheckProfileName(name); !safe) return std::unexpected(safe.error());
    auto locked = LockAndRecover(folder);
    if (!locked) return std::unexpected(locked.error());
    std::vector<std::string> lines;
    // Finishing an interrupted change has already happened whatever becomes of the save, so its
    // message leads the refusals as well as the success.
    if (locked->recovered) lines.push_back(*locked->recovered);
    const auto refuse = [&](const Error& error) {
        return Fail(error.kind, Joined(lines, error.message));
    };

    const auto loadout = ReadLoadout(folder);
    if (!loadout) return refuse(NothingChanged(loadout.error()).error());
    if (auto checked = CheckProfilesFolder(folder); !checked) return refuse(checked.error());
    if (!QDir().mkpath(ProfilesFolder(folder)))
        return refuse({ErrorKind::WriteFailed,
                       "Cannot create the folder " + DisplayPath(ProfilesFolder(folder))});
    const auto path = ProfilePath(folder, name);
    if (!path) return refuse(path.error());
    const QFileInfo there(*path);
    if (there.isSymLink() || (there.exists() && !there.isFile()))
        return refuse({ErrorKind::Invalid,
                       DisplayPath(*path) + " is not an ordinary file; move it away first."});
    // A profile that is there keeps the spelling of its file.
    const bool existed = there.exists();
    const std::string spelled = existed ? NameOfFile(*path) : std::string(name);
    // Read only to tell how many mods the old profile held. One that is damaged can still be
    // overwritten; the message then leaves the count out.
    const auto before = existed ? ReadProfileAt(*path) : Result<Profile>();

    std::vector<ProfileMod> mods;
    ProfileReport report;
    for (const auto& mod : loadout->mods) {
        // A mod whose definition is not on record is saved all the same, with the empty hash that
        // ProfileText writes as "-".
        mods.push_back({mod.name, mod.recorded ? mod.definitionHash : std::string()});
        if (mod.recorded) continue;
        lines.push_back("Warning: " + Quoted(mod.name) +
                        " was installed before the change history followed it, so the "
                        "definition it was patched with is not known.");
        report.warnings = true;
    }
    if (auto written = ReplaceFiles(folder, locked->lock, {{*path, ProfileText(mods)}}); !written)
        return refuse(written.error());
    if (!existed)
        lines.push_back("Saved the profile " + Quoted(spelled) + ": " + Mods(mods.size()) + ".");
    else
        lines.push_back("Overwrote the profile " + Quoted(spelled) +
                        (before ? ", which held " + Mods(before->mods.size()) : std::string()) +
                        ": it holds " + Mods(mods.size()) + " now.");
    report.message = Joined(lines);
    return report;
}

// Removes the file without parsing it, so a damaged profile can be deleted too.
Result<std::string> DeleteProfile(const GameFolder& folder, std::string_view name) {
    if (auto safe = CheckProfileName(name); !safe) return std::unexpected(safe.error());
    auto locked = LockAndRecover(folder);
    if (!locked) return std::unexpected(locked.error());
    std::vector<std::string> lines;
    if (locked->recovered) lines.push_back(*locked->recovered);
    const auto refuse = [&](const Error& error) {
        return Fail(error.kind, Joined(lines, error.message));
    };
    if (auto checked = CheckProfilesFolder(folder); !checked) return refuse(checked.error());
    const auto path = ProfilePath(folder, name);
    if (!path) return refuse(path.error());
    const QFileInfo there(*path);
    // A link whose target is gone does not exist for exists(), yet it is there to be deleted, so
    // it must not end as "no profile".
    if (!there.exists() && !there.isSymLink())
        return refuse({ErrorKind::NotFound, "There is no profile " + Quoted(name) + " in " +
                                                DisplayPath(ProfilesFolder(folder)) + "."});
    if (!there.isFile() && !there.isSymLink())
        return refuse({ErrorKind::Invalid,
                       DisplayPath(*path) + " is not a profile file; it was left alone."});
    // A link goes itself; what it leads to is not the manager's.
    QFile file(*path);
    if (!file.remove())
        return refuse({ErrorKind::WriteFailed,
                       FileErrorText("delete", *path, file.errorString().toStdString())});
    SyncFolder(ProfilesFolder(folder));
    // The name is worked out from the path alone, so it can still be told after the file is gone.
    lines.push_back("Deleted the profile " + Quoted(NameOfFile(*path)) + ".");
    return Joined(lines);
}

HistoryOutcome SwitchProfile(const GameFolder& folder, std::string_view name, bool dryRun) {
    // Read once first, so that a profile that cannot be switched to is named as such; the list
    // ChangeLoadout commits is read again under the lock.
    auto first = WantedOf(folder, name);
    if (!first) return {CommandResult::Refused, first.error().message, {}};
    std::vector<std::string> warnings = first->warnings;
    // ChangeLoadout calls this for the list it commits, and the warnings of that reading replace
    // those of the first one. They then speak of the definitions really used. If it refuses before
    // calling, the first warnings remain.
    const WantedList wanted = [&](const Loadout&) -> Result<std::vector<WantedMod>> {
        auto again = WantedOf(folder, name);
        if (!again) return std::unexpected(again.error());
        warnings = std::move(again->warnings);
        return std::move(again->mods);
    };
    auto outcome = ChangeLoadout(folder, wanted,
                                 {.dryRun = dryRun, .action = "Switch", .subject = first->name});
    if (warnings.empty()) return outcome;
    outcome.message = Joined(warnings, outcome.message);
    // Only a plain Done is changed. A refusal, or a result that already tells of something worse,
    // must not be covered by a warning.
    if (outcome.result == CommandResult::Done) outcome.result = CommandResult::DoneWithWarnings;
    return outcome;
}

// Writes the head, the profile line, all the mod lines and then one definition block per mod in
// the same order. It expects definitions[i] to belong to mods[i], and each hash to be known, since
// an empty one would give a line ParseProfileExport refuses.
std::string ProfileExportText(const ProfileExport& exported) {
    std::string text(kProfileExportHead);
    text += kCrLf;
    text += kProfileField;
    text += exported.name;
    text += kCrLf;
    for (const auto& mod : exported.mods) {
        text += mod.hash + " " + mod.name;
        text += kCrLf;
    }
    for (std::size_t i = 0; i < exported.mods.size(); ++i) {
        text += kDefinitionField;
        // The length counts the definition's bytes without the CR LF added behind them: five bytes
        // for Foo give "definition 5 Foo", the five bytes, then CR LF. A definition may therefore
        // hold any lines, even ones that look like a field.
        text += std::to_string(exported.definitions[i].size()) + " " + exported.mods[i].name;
        text += kCrLf;
        text += exported.definitions[i];
        text += kCrLf;
    }
    return text;
}

// Takes the whole export or refuses it, and touches no file. The mod lines come first and fix the
// names, the order and the hashes; each definition block is then held against the mod at its
// place.
Result<ProfileExport> ParseProfileExport(std::string_view bytes) {
    std::size_t at = 0;
    std::size_t number = 0;
    const auto bad = [&](std::string why) {
        return Fail(ErrorKind::Invalid, "line " + std::to_string(number) + ": " + why);
    };
    // Lines end with CR LF and nothing else: the lengths count every byte.
    const auto line = [&]() -> std::optional<std::string_view> {
        ++number;
        const auto end = bytes.find(kCrLf, at);
        if (end == std::string_view::npos) return std::nullopt;
        const auto text = bytes.substr(at, end - at);
        // The search finds the first CR LF, so a lone CR or LF can still stand before it. Such a
        // line counts as badly ended.
        if (text.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
        at = end + kCrLf.size();
        return text;
    };

    const auto head = line();
    if (!head || *head != kProfileExportHead) return bad("not a profile export of this version");
    ProfileExport exported;
    const auto profile = line();
    if (!profile || !profile->starts_with(kProfileField)) return bad("no profile line");
    exported.name = profile->substr(kProfileField.size());
    if (auto safe = CheckProfileName(exported.name); !safe) return bad(safe.error().message);

    // Holds a line that was read but not used yet. The first definition line ends the loop over
    // the mods and is taken up from here by the loop over the definitions.
    std::optional<std::string_view> next;
    SeenNames seen;
    while (at < bytes.size()) {
        next = line();
        if (!next) return bad("a line that does not end with CR LF");
        if (next->starts_with(kDefinitionField)) break;
        auto mod = ModLine(*next, false);
        if (!mod) return bad(mod.error().message);
        if (!seen.Add(mod->name)) return bad(Quoted(mod->name) + " is named twice");
        // Asked before the mod is added, so exactly the maximum is accepted and the list cannot
        // grow past it on a longer file.
        if (exported.mods.size() == kMaxExportedMods)
            return bad("more mods than an export can carry (" + std::to_string(kMaxExportedMods) +
                       ")");
        exported.mods.push_back(std::move(*mod));
        // Without this, an export that ends after its mod lines would leave the last of them here,
        // and it would be taken for the first definition line.
        next.reset();
    }
    for (std::size_t i = 0; i < exported.mods.size(); ++i) {
        const auto& mod = exported.mods[i];
        // The first mod uses the line left over from the loop above; reading one here for it would
        // skip its definition.
        if (i > 0) next = at < bytes.size() ? line() : std::nullopt;
        if (!next) return bad("no definition of " + Quoted(mod.name));
        if (!next->starts_with(kDefinitionField)) return bad("not a definition line");
        const auto fields = next->substr(kDefinitionField.size());
        const auto space = fields.find(' ');
        const auto length =
            space == std::string_view::npos ? std::nullopt : Length(fields.substr(0, space));
        if (!length) return bad("a definition line without its length");
        // The name must match in letter case too, and the blocks must come in the order of the mod
        // lines. This is reached only with a length, so the space was found.
        if (fields.substr(space + 1) != mod.name)
            return bad("the definition of " + Quoted(mod.name) + " is not next");
        if (*length > kMaxDefinitionBytes)
            return bad("a definition larger than a mod definition can be (" +
                       std::to_string(kMaxDefinitionBytes >> 20) + " MiB)");
        // The length is compared with what is left and not added first, as a huge number would
        // wrap around. With 100 bytes, 90 of them read and a length of 10, the rest after the
        // definition is empty, so it is refused for its missing CR LF.
        if (*length > bytes.size() - at || !bytes.substr(at + *length).starts_with(kCrLf))
            return bad("the definition of " + Quoted(mod.name) + " is cut short");
        const auto definition = bytes.substr(at, std::size_t(*length));
        at += std::size_t(*length) + kCrLf.size();
        number += std::size_t(std::ranges::count(definition, '\n'));
        const auto text = ManagerFileText(std::string(definition));
        if (!text)
            return bad("the definition of " + Quoted(mod.name) + ": " + text.error().message);
        // ExportProfile hashes the text in the same way, so a carried definition whose text
        // differs from the one exported is found here, before anything is written to Mods.
        if (ContentHash(*text) != mod.hash)
            return bad("the definition of " + Quoted(mod.name) +
                       " does not have the hash its profile line gives");
        exported.definitions.emplace_back(definition);
    }
    // With no mods the loop above does not run, and a definition line waiting in next belongs to
    // nobody.
    if (next && exported.mods.empty()) return bad("a definition of no mod of the profile");
    // The CR LF of the last definition has to be the end: even one blank line after it is refused.
    if (at < bytes.size()) {
        ++number;
        return bad("more after the last definition");
    }
    return exported;
}

// Writes the profile and its mods' definitions, as they are in Mods now, into one new file. All
// definitions are read before the file is made, so a missing one leaves nothing behind.
Result<ProfileReport> ExportProfile(const GameFolder& folder, std::string_view name,
                                    const QString& file) {
    const auto profile = ReadProfile(folder, name);
    if (!profile) return std::unexpected(profile.error());
    const QFileInfo target(QFileInfo(file).absoluteFilePath());
    // A link that leads nowhere has no file behind it, but writing through it would create one
    // elsewhere, so it counts as being there.
    if (target.exists() || target.isSymLink())
        return Fail(ErrorKind::Invalid,
                    DisplayPath(target.filePath()) +
                        " is there already; an export never writes over a file. Nothing was "
                        "written.");
    ProfileExport exported{profile->name, {}, {}};
    std::vector<std::string> lines;
    std::vector<std::string> missing;
    std::size_t total = 0;
    for (const auto& mod : profile->mods) {
        auto definition = ReadDefinition(folder, mod.name);
        if (!definition) {
            missing.push_back(Missing(mod.name, definition.error()));
            continue;
        }
        // The same limit as in ParseProfileExport, kept here so that no export is written which an
        // import would refuse for it.
        if (definition->bytes.size() > kMaxDefinitionBytes) {
            missing.push_back(Quoted(mod.name) + ": its definition is larger than " +
                              std::to_string(kMaxDefinitionBytes >> 20) + " MiB");
            continue;
        }
        // The export gives this hash and not the profile's, because ParseProfileExport compares it
        // with the definition carried. A changed or unknown definition therefore warns here and
        // still imports.
        const std::string hash = ContentHash(definition->text);
        if (mod.hash.empty())
            lines.push_back("Warning: the definition " + Quoted(mod.name) +
                            " was patched with was not known when the profile was saved; the "
                            "export carries the one in Mods.");
        else if (hash != mod.hash)
            lines.push_back(Changed(mod.name, "the export carries it as it is in Mods."));
        total += definition->bytes.size();
        // Both lists grow together and only for a mod that passed, which keeps each definition at
        // the index of its mod.
        exported.mods.push_back({mod.name, hash});
        exported.definitions.push_back(std::move(definition->bytes));
    }
    if (!missing.empty())
        return Fail(ErrorKind::NotFound, "Cannot export the profile " + Quoted(profile->name) +
                                             ":" + std::string(kCrLf) +
                                             Joined(missing, "Nothing was written."));
    const std::string text = ProfileExportText(exported);
    if (exported.mods.size() > kMaxExportedMods)
        return Fail(ErrorKind::Invalid, "Cannot export the profile " + Quoted(profile->name) +
                                            ": it holds more mods than an export can carry (" +
                                            std::to_string(kMaxExportedMods) +
                                            "). Nothing was written.");
    // ImportProfile measures the whole file, so the finished text with its lines counts, not just
    // the definitions. Shifting by 20 turns bytes into MiB for the message: 1048576 gives 1.
    if (total > kMaxProfileExportBytes || text.size() > kMaxProfileExportBytes)
        return Fail(ErrorKind::Invalid, "Cannot export the profile " + Quoted(profile->name) +
                                            ": its definitions are larger than an import takes (" +
                                            std::to_string(kMaxProfileExportBytes >> 20) +
                                            " MiB). Nothing was written.");
    if (auto written = WriteTextFile(target.filePath(), text); !written)
        return std::unexpected(written.error());
    ProfileReport report;
    // Taken before the closing line is added; until then the lines are nothing but warnings.
    report.warnings = !lines.empty();
    lines.push_back("Exported the profile " + Quoted(profile->name) + " with " +
                    Mods(exported.mods.size()) + " to " + DisplayPath(target.filePath()) + ".");
    report.message = Joined(lines);
    return report;
}

// Adds the definitions that Mods lacks, together with the profile, and installs nothing. The file
// is read and parsed completely before the lock is taken, so a bad export is refused without
// touching the folder.
Result<ProfileReport> ImportProfile(const GameFolder& folder, const QString& file) {
    const QFileInfo info(QFileInfo(file).absoluteFilePath());
    const std::string shown = DisplayPath(info.filePath());
    const auto refused = [&](std::string why) {
        return Fail(ErrorKind::Invalid, "Cannot import " + shown + ": " + why + std::string(kCrLf) +
                                            std::string(kNothingChanged));
    };
    // The size is asked for before the file is read into memory. Only an ordinary file has a size
    // to go by; a folder or a pipe is left to ReadTextFile.
    if (info.isFile() && std::size_t(info.size()) > kMaxProfileExportBytes)
        return refused("it is larger than a profile export can be (" +
                       std::to_string(kMaxProfileExportBytes >> 20) + " MiB)");
    const auto bytes = ReadTextFile(info.filePath());
    if (!bytes) return std::unexpected(bytes.error());
    auto exported = ParseProfileExport(*bytes);
    if (!exported) return refused(exported.error().message);

    std::string said;
    // Held to the end of the function: the checks below and the write at the end must see the same
    // folder.
    const auto lock = LockForAdd(folder, said);
    if (!lock) return std::unexpected(lock.error());
    std::vector<std::string> lines;
    if (!said.empty()) lines.push_back(said);
    // After the lock, a refusal also has to tell what LockForAdd finished, which refused alone
    // does not know.
    const auto refuse = [&](std::string why) {
        return Fail(ErrorKind::Invalid, Joined(lines, refused(std::move(why)).error().message));
    };
    if (auto checked = CheckProfilesFolder(folder); !checked)
        return refuse(checked.error().message);
    const auto path = ProfilePath(folder, exported->name);
    if (!path) return refuse(path.error().message);
    if (const QFileInfo there(*path); there.exists() || there.isSymLink())
        return refuse("there is a profile " + Quoted(NameOfFile(*path)) +
                      " already; delete it first to import this one");

    std::vector<DefinitionSource> sources;
    std::vector<std::string> notes;
    for (std::size_t i = 0; i < exported->mods.size(); ++i) {
        const auto& mod = exported->mods[i];
        auto had = ModDefinitionPath(folder, mod.name);
        // NotFound is the good case here, a definition to be added. Any other error means the
        // place is taken by something that is no definition file, or that the name cannot be used.
        if (!had && had.error().kind != ErrorKind::NotFound)
            return refuse(Quoted(mod.name) + ": " + had.error().message);
        if (had) {
            // A definition already in Mods is kept even if it differs or cannot be read, and the
            // import goes on with a warning. The profile still records the carried hash, so
            // ShowProfile will call such a definition changed.
            const auto text = ReadManagerFile(*had);
            if (!text || ContentHash(*text) != mod.hash)
                notes.push_back("Warning: " + Quoted(mod.name) +
                                " is in Mods already with another definition than the one "
                                "carried; it was left as it is.");
            continue;
        }
        // The last field makes PlanAdd list the mod under the profile's name for it, whatever its
        // ModName record says. The definition is moved out, so from here on only the names and
        // hashes of the export are used.
        sources.push_back({QString(), false, shown + ": " + mod.name, mod.name,
                           std::move(exported->definitions[i]), mod.name});
    }
    // Only plans: the files it returns are written further down. Nothing is to be replaced, as the
    // default options have it.
    auto planned = PlanAdd(folder, std::move(sources));
    // True for an empty list as well, which is the case when Mods holds all the definitions
    // already; the profile alone is then written.
    const bool allTaken = std::ranges::all_of(planned.outcome.mods, [](const AddedMod& mod) {
        return mod.result == AddedMod::Result::Added || mod.result == AddedMod::Result::Replaced;
    });
    if (!allTaken) {
        AddOutcome refusedOnly;
        for (const auto& mod : planned.outcome.mods)
            if (mod.result == AddedMod::Result::Refused) refusedOnly.mods.push_back(mod);
        return refuse("a mod it carries cannot be added" + std::string(kCrLf) +
                      DescribeAdd(refusedOnly));
    }
    // Made only after the mods were accepted, so a refusal up to here leaves no empty folder
    // behind.
    if (!QDir().mkpath(ProfilesFolder(folder)))
        return refuse("cannot create the folder " + DisplayPath(ProfilesFolder(folder)));
    auto files = std::move(planned.files);
    // The profile goes into the same change as the definitions, so a failed write leaves neither a
    // profile without its mods nor mods without their profile.
    files.push_back({*path, ProfileText(exported->mods)});
    if (auto written = ReplaceFiles(folder, *lock, files); !written)
        return refuse(written.error().message);

    if (!planned.outcome.mods.empty()) lines.push_back(DescribeAdd(planned.outcome));
    lines.insert(lines.end(), notes.begin(), notes.end());
    lines.push_back("Imported the profile " + Quoted(exported->name) + " with " +
                    Mods(exported->mods.size()) + "; nothing was switched.");
    // Only definitions that were left as they were count as warnings; a finished interrupted
    // change is told but does not.
    return ProfileReport{Joined(lines), !notes.empty()};
}

}  // namespace qmm

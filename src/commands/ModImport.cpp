/*
 * Takes mod definitions from plain files and archives into a game folder's Mods folder and mod
 * list, and takes a mod out again. Each given path is read into sources, each source is judged
 * against the list, the registry and the names accepted before it, and what passes is gathered in
 * memory and committed as one change. Planning runs the same judgement but leaves the commit to
 * the caller. Adding and removing both go through one locking step, which first finishes
 * interrupted work, and they read the lists only after it. Failures on single definitions become
 * entries of the outcome, so one bad file does not stop the rest.
 */
#include "commands/ModImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <set>

#include "history/ListPlan.h"
#include "history/RemovedMods.h"
#include "mods/ActiveRegistry.h"
#include "mods/ManagerFileText.h"
#include "mods/ModDefinition.h"
#include "mods/ModListReader.h"
#include "mods/SafeModName.h"
#include "platform/ArchiveReader.h"
#include "platform/FolderLock.h"
#include "platform/TextFile.h"
#include "platform/journal/Recovery.h"
#include "platform/journal/Staging.h"
#include "records/RemoveEnterD.h"
#include "records/SaveSystem.h"
#include "text/AsciiCase.h"
#include "text/ContentHash.h"
#include "text/OneLineText.h"

namespace qmm {

namespace {

// The most a definition may hold, as a file or in an archive: mods are small texts.
constexpr std::size_t kMaxDefinitionBytes = ArchiveLimits{}.maxEntryBytes;

// Case is ignored, so "Units.TXT" passes. A bare ".txt" passes too and leaves an empty name once
// the ending is cut off.
bool EndsWithTxt(std::string_view name) {
    return name.size() >= 4 && EqualNoCase(name.substr(name.size() - 4), ".txt");
}

// A file's or entry's name without its folders and without ".txt": the name of a mod whose
// definition names none.
std::string FallbackName(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (EndsWithTxt(name)) name.remove_suffix(4);
    return std::string(name);
}

// The names of the mod list file. An empty file is no names: it reads as one empty entry only
// because the last line is always taken, and a list with mods added needs no empty line.
Result<std::vector<std::string>> ReadListNames(const GameFolder& folder) {
    auto text = ReadManagerFile(folder.ModListPath());
    if (!text) {
        // Only a missing file counts as an empty list. Other read errors are passed on; taken as
        // empty, they would let a later write replace the real list with a nearly empty one.
        if (text.error().kind == ErrorKind::NotFound) return std::vector<std::string>();
        return std::unexpected(text.error());
    }
    if (text->empty()) return std::vector<std::string>();
    return ModNames(*text);
}

// A missing registry reads as empty text. Other errors stay errors, so an unreadable registry is
// not mistaken for one with nothing installed.
Result<std::string> ReadRegistry(const GameFolder& folder) {
    auto text = ReadManagerFile(folder.RegistryPath());
    if (!text && text.error().kind == ErrorKind::NotFound) return std::string();
    return text;
}

// The pointer leads into the given vector and holds only while that vector is unchanged; null when
// no name matches.
const std::string* FindNoCaseIn(const std::vector<std::string>& names, std::string_view name) {
    const auto it = std::find_if(names.begin(), names.end(), [&](const std::string& listed) {
        return EqualNoCase(listed, name);
    });
    return it == names.end() ? nullptr : &*it;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Judges and gathers the definitions of one call. It is good for a single Run or Plan, since the
// gathered state is never reset and the outcome is moved out at the end. The folder and the
// options are held by reference and must outlive it.
class Importer {
public:
    Importer(const GameFolder& folder, const AddOptions& options)
        : m_folder(folder), m_options(options) {}

    // The lock is held from before the lists are read until the write is done, so the list that is
    // extended is the one that was read. Without the lock each path gets its own refusal with the
    // same reason.
    AddOutcome Run(const std::vector<QString>& paths) {
        const auto lock = LockForAdd(m_folder, m_outcome.said);
        if (!lock) {
            for (const auto& given : paths)
                Refuse(DisplayPath(QFileInfo(given).absoluteFilePath()), {}, lock.error().message);
            return std::move(m_outcome);
        }
        ReadLists();
        for (const auto& given : paths) {
            const QString path = QFileInfo(given).absoluteFilePath();
            // Asked per path, although the answer stays the same through the loop, so that each
            // path given has a line in the outcome.
            if (const auto why = Unjudged()) {
                Refuse(DisplayPath(path), {}, *why);
                continue;
            }
            Take(path);
        }
        Write(*lock);
        return std::move(m_outcome);
    }

    // Takes no lock and writes nothing: the caller gets the outcome together with the file
    // replacements that would make it true.
    PlannedAdd Plan(std::vector<DefinitionSource> sources) {
        ReadLists();
        for (auto& source : sources) {
            if (const auto why = Unjudged()) {
                Refuse(std::move(source.source), {}, *why);
                continue;
            }
            Consider(std::move(source));
        }
        // Files() does not look at m_outcome, so moving the outcome out first does no harm.
        return {std::move(m_outcome), Files()};
    }

private:
    void Refuse(std::string source, std::string name, std::string reason) {
        m_outcome.mods.push_back(
            {std::move(source), std::move(name), AddedMod::Result::Refused, std::move(reason)});
    }

    void Take(const QString& path) {
        auto sources = ReadDefinitionSources(path);
        if (!sources) return Refuse(DisplayPath(path), {}, sources.error().message);
        // Marks where this path's entries start, since earlier paths have theirs in the same
        // vector. With 3 entries before, an archive holding just a readme adds entry 3 as passed
        // over and then entry 4 as the refusal. An archive that yields no entries is refused the
        // same way, while a refused definition counts as a definition and gets no second line.
        const std::size_t before = m_outcome.mods.size();
        for (auto& source : *sources) Consider(std::move(source));
        const bool anyDefinition = std::any_of(
            m_outcome.mods.begin() + std::ptrdiff_t(before), m_outcome.mods.end(),
            [](const AddedMod& mod) { return mod.result != AddedMod::Result::PassedOver; });
        if (!anyDefinition) Refuse(DisplayPath(path), {}, "it holds no mod definition");
    }

    // The checks run from the definition's text to its name, its destination, the list and the
    // registry. A refusal returns before the candidate reaches m_taken, m_files or m_written, so a
    // refused definition neither blocks a later one of that name nor gets written.
    void Consider(DefinitionSource candidate) {
        auto text = ManagerFileText(candidate.bytes);
        if (!text) return Refuse(candidate.source, {}, text.error().message);
        if (!HasAmountRecord(*text)) {
            std::string why = "it is not a mod definition (it has no Amount record)";
            // An archive may well carry a readme beside its mods, so there a text without the
            // record is passed over; a file given by itself is refused.
            if (candidate.inArchive) {
                m_outcome.mods.push_back(
                    {candidate.source, {}, AddedMod::Result::PassedOver, std::move(why)});
                return;
            }
            return Refuse(candidate.source, {}, std::move(why));
        }
        // The source's own name wins, then the name in the options, then the one the text or file
        // gives. The options' name applies to each definition of the run: for an archive with two,
        // the first takes it and the second is refused as a duplicate.
        const std::string name = candidate.name   ? *candidate.name
                                 : m_options.name ? *m_options.name
                                                  : AddedName(*text, candidate.fallbackName);
        // The name becomes a file name in the Mods folder below, so it has to pass before a path
        // is built from it.
        if (auto safe = CheckModName(name); !safe)
            return Refuse(candidate.source, {}, safe.error().message);
        // Nothing is written until the end, so neither the list nor the disk shows names accepted
        // earlier in this run; without this test two definitions could claim one file.
        if (FindNoCaseIn(m_taken, name))
            return Refuse(candidate.source, name, "another definition given here has that name");

        const auto destination = m_folder.ModsFile(std::string(name) + ".txt");
        if (!destination) return Refuse(candidate.source, name, destination.error().message);
        // True when the given file already lies at its destination. It then needs no copy, and
        // finding a file there is no conflict.
        const bool sameFile = !candidate.inArchive && !candidate.file.isEmpty() &&
                              FileIdentity(candidate.file) == FileIdentity(*destination);
        const QFileInfo there(*destination);
        // exists() follows links and is false for one whose target is gone; isSymLink() catches
        // that case, which the isFile() test below then refuses.
        const bool exists = there.exists() || there.isSymLink();
        if (exists && !sameFile && !there.isFile())
            return Refuse(candidate.source, name,
                          DisplayPath(*destination) + " is there and is not an ordinary file");

        // Points into m_names, which stays unchanged during the run. The listed spelling may
        // differ from the given one in case, so the registry is asked for both.
        const std::string* listed = FindNoCaseIn(*m_names, name);
        AddedMod::Result result = AddedMod::Result::Added;
        if (listed) {
            if (sameFile) return Refuse(candidate.source, name, "it is in the mod list already");
            const bool installed =
                IsInstalled(*m_registryText, name) || IsInstalled(*m_registryText, *listed);
            // A listed mod whose definition file is missing passes here without any option, and if
            // it is not installed it gets its file back as Added. With the file there, either
            // replace must be set, or updateInstalled for a mod that is installed.
            if (exists && !m_options.replace && !(m_options.updateInstalled && installed))
                return Refuse(candidate.source, name,
                              "the mod list has it already (as " + Quoted(*listed) + ")");
            // UpdateInPlace queues an update as a side effect, so it has to be the last condition
            // tested: once it returns true, no refusal may follow.
            if (installed && (!(m_options.replace || m_options.updateInstalled) ||
                              !UpdateInPlace(name, *text, *destination)))
                return Refuse(candidate.source, name,
                              "it is installed; UnPatch it before its definition is replaced");
            result = exists ? AddedMod::Result::Replaced : AddedMod::Result::Added;
        } else {
            // A file in the Mods folder that the list does not name is overwritten only with
            // replace. If it is the very file given, it passes and just gains its list entry.
            if (exists && !sameFile && !m_options.replace)
                return Refuse(candidate.source, name,
                              DisplayPath(*destination) + " is there already, not listed");
            // A definition that names a mod which is still recorded as installed would take
            // over that mod's registry line.
            if (IsInstalled(*m_registryText, name)) {
                if (!(m_options.replace || m_options.updateInstalled) ||
                    !UpdateInPlace(name, *text, *destination))
                    return Refuse(candidate.source, name,
                                  "a mod of that name is recorded as installed; UnPatch it first");
                // Marked Replaced, the mod stays out of m_newNames. An unlisted file overwritten
                // under replace keeps the result Added and is put in the list.
                result = AddedMod::Result::Replaced;
            }
            if (result != AddedMod::Result::Replaced) m_newNames.push_back(name);
        }
        m_taken.push_back(name);
        // The bytes go to disk as they were read; the converted text serves for judging and for
        // planning updates.
        if (!sameFile) m_files.push_back({*destination, std::move(candidate.bytes)});
        // Must come before the entry is appended: the present size is the index that entry gets.
        m_written.push_back(m_outcome.mods.size());
        m_outcome.mods.push_back({candidate.source, name, result, {}});
    }

    void ReadLists() {
        // Failures are kept in the two results instead of being reported here; Unjudged has to be
        // asked before either is dereferenced.
        m_names = ReadListNames(m_folder);
        m_registryText = ReadRegistry(m_folder);
    }

    // Nothing can be judged without the list and the registry; each definition says so.
    std::optional<std::string> Unjudged() const {
        if (!m_names) return m_names.error().message;
        if (!m_registryText) return m_registryText.error().message;
        return std::nullopt;
    }

    // The one change that makes the accepted definitions true: their files, then the list.
    std::vector<FileReplacement> Files() const {
        // Tests m_written and not m_files, because a definition already in its place needs no file
        // written but may still need its list entry.
        if (m_written.empty()) return {};
        auto files = m_files;
        // With replacements alone the list file is left out of the change. New names are appended
        // and the whole list is sorted again.
        if (!m_newNames.empty()) {
            auto names = *m_names;
            names.insert(names.end(), m_newNames.begin(), m_newNames.end());
            SortModNames(names);
            files.push_back({m_folder.ModListPath(), ModListFileText(names)});
        }
        return files;
    }

    // An installed mod with a record is updated in place: the old one out and the new one in
    // at its place in the order, in the same change. Whether it can be.
    bool UpdateInPlace(const std::string& name, const std::string& text,
                       const QString& destination) {
        // False when the history cannot be loaded or has no record of the mod; Consider then
        // refuses the definition as installed.
        const HistoryMod* recorded = History() ? History()->FindMod(name) : nullptr;
        if (!recorded) return false;
        // The outcome's present size is the index of the entry Consider is about to append, so
        // nothing may be added to the outcome in between.
        m_updates.push_back(
            {recorded->name, text, destination, m_outcome.mods.size(), m_files.size()});
        return true;
    }

    const ChangeHistory* History() {
        // Loaded at the first need and kept, a failed load included, so it is not tried again for
        // the next mod.
        if (!m_history) m_history.emplace(ChangeHistory::Load(m_folder));
        return *m_history ? &**m_history : nullptr;
    }

    // The installed mods given new definitions, planned as the order with them in their places;
    // refused, they are not added and their files stay out of the change.
    std::optional<ListPlan> PlanUpdates() {
        // Nothing comes back both when there are no updates and when they were refused. Write
        // treats the two alike and commits what is left as a plain add.
        if (m_updates.empty()) return std::nullopt;
        // Safe to dereference: an update is queued only after History() gave a history.
        const auto& history = *History();
        std::vector<ListMod> wanted;
        std::string names;
        // The wanted order names each mod of the history with its record, in the history's order,
        // and only the updated ones carry a new definition. That is what keeps each mod in its
        // place.
        for (const auto& mod : history.Index().mods) {
            ListMod listed{mod.name, mod.record, std::nullopt, {}};
            for (const auto& update : m_updates)
                if (update.name == mod.name) {
                    listed.definition = update.text;
                    listed.shownPath = DisplayPath(update.destination);
                    // The definition it replaces stays readable where undo keeps it.
                    std::string was;
                    if (const auto record = history.Record(mod.record))
                        was = " (the definition before: Mods/!History/definitions/" +
                              ContentHash((*record)->definition) + ")";
                    names += (names.empty() ? "" : ", ") + mod.name + was;
                }
            wanted.push_back(std::move(listed));
        }
        // All updates are planned together, so if the plan fails each of them is refused, even
        // when just one does not apply. Definitions of mods that are not being updated remain
        // accepted.
        auto plan = PlanList(m_folder, history, wanted, {false, "Update", names});
        if (plan) return std::move(*plan);
        std::set<std::size_t> dropped;
        for (const auto& update : m_updates) {
            m_outcome.mods[update.outcome].result = AddedMod::Result::Refused;
            m_outcome.mods[update.outcome].reason =
                "the new definition does not apply in its place, so the installed one stays: " +
                plan.error().message;
            dropped.insert(update.file);
            // Taken out by value, since m_written holds outcome indexes. m_newNames needs no such
            // cleaning, because an updated mod is never put there.
            std::erase(m_written, update.outcome);
        }
        // The dropped indexes refer to positions in the old vector, so the rest is copied over in
        // one pass; erasing one by one would shift them. Dropping 0 and 2 of three files keeps the
        // old 1.
        std::vector<FileReplacement> kept;
        for (std::size_t i = 0; i < m_files.size(); ++i)
            if (!dropped.contains(i)) kept.push_back(std::move(m_files[i]));
        m_files = std::move(kept);
        m_updates.clear();
        return std::nullopt;
    }

    void Write(const LockGuard& lock) {
        // Has to run before m_written is tested, since a refused plan may leave nothing to write.
        auto updates = PlanUpdates();
        if (m_written.empty()) return;
        Status written;
        if (updates) {
            // The definition files and the list join the update's own writes, so a failure cannot
            // leave the new definitions in while the installed mods are still the old ones.
            for (auto& file : Files()) updates->history.files.push_back(std::move(file));
            written = CommitWithHistory(m_folder, &lock, History(), std::move(updates->writes),
                                        updates->registry, std::move(updates->history), {});
            // The plan's warning is told only when the change went through.
            if (written && !updates->warning.empty())
                m_outcome.said += (m_outcome.said.empty() ? "" : "\r\n") + updates->warning;
        } else {
            written = ReplaceFiles(m_folder, lock, Files());
        }
        // Everything accepted was in one change, so its failure refuses all of it.
        if (!written) RefuseAdded(m_outcome, written.error());
    }

    const GameFolder& m_folder;
    const AddOptions& m_options;
    AddOutcome m_outcome;
    Result<std::vector<std::string>> m_names = std::vector<std::string>();
    Result<std::string> m_registryText = std::string();
    std::vector<std::string> m_taken;     // names accepted in this run
    std::vector<std::string> m_newNames;  // of them, the ones the list gets
    // The definition files to write. A definition already in its place has no entry, so there can
    // be fewer of these than indexes in m_written.
    std::vector<FileReplacement> m_files;
    std::vector<std::size_t> m_written;  // the mods that the write makes true
    // Empty until the history is first needed; after that it holds the history or the error of
    // loading it.
    std::optional<Result<ChangeHistory>> m_history;
    // Refers to its entries by index, because the vectors grow while further definitions are
    // judged and pointers into them could go stale.
    struct Update {
        std::string name;  // as the history records it
        std::string text;
        QString destination;
        std::size_t outcome;  // its line of the outcome
        std::size_t file;     // its definition's place in m_files
    };
    std::vector<Update> m_updates;
};

}  // namespace

// The caller must keep the returned lock for as long as it reads and changes the folder. What
// recovery and finished removals have to tell goes into said, which should come in empty, since a
// recovery message overwrites it.
Result<FolderLock> LockForAdd(const GameFolder& folder, std::string& said) {
    // A game folder that is not there is a mistyped one; only its folder Mods is made here.
    if (!QFileInfo::exists(folder.Root()))
        return Fail(ErrorKind::NotFound,
                    "The game folder " + DisplayPath(folder.Root()) + " does not exist.");
    // mkpath also makes missing parents, so without the test above it would create a mistyped game
    // folder. It succeeds when the folder is there already.
    if (!QDir().mkpath(folder.ModsFolder()))
        return Fail(ErrorKind::WriteFailed,
                    "Cannot create the folder " + DisplayPath(folder.ModsFolder()));
    auto locked = LockAndRecover(folder);
    if (!locked) return std::unexpected(locked.error());
    if (locked->recovered) said = *locked->recovered;
    // Comes after the lock and the recovery, so leftover removals are finished on a recovered
    // folder that this run holds.
    if (const auto finished = FinishedRemovalsText(FinishRemovals(folder)); !finished.empty()) {
        if (!said.empty()) said += kCrLf;
        said += finished;
    }
    return std::move(locked->lock);
}

// A plain file gives one source whatever its name ends in. An archive gives one per entry read and
// may give none, which is no error here; Take turns it into a refusal.
Result<std::vector<DefinitionSource>> ReadDefinitionSources(const QString& path) {
    std::vector<DefinitionSource> sources;
    if (IsArchivePath(path)) {
        // EndsWithTxt serves as the filter for entries. An entry "units/Big.txt" of pack.zip is
        // shown as the archive's path, a colon and the entry's path, with "Big" as its fallback
        // name.
        auto entries = ReadArchiveFile(path, EndsWithTxt);
        if (!entries) return std::unexpected(entries.error());
        for (auto& entry : *entries)
            sources.push_back({path, true, DisplayPath(path) + ": " + OneLineText(entry.path),
                               FallbackName(entry.path), std::move(entry.bytes)});
        return sources;
    }
    const QFileInfo info(path);
    // The size is tested before reading, so a huge file is not loaded just to be refused. A path
    // that is no file skips this and is left to ReadTextFile to report.
    if (info.isFile() && std::size_t(info.size()) > kMaxDefinitionBytes)
        return Fail(ErrorKind::Invalid, DisplayPath(path) +
                                            " is larger than a mod definition can be (" +
                                            std::to_string(kMaxDefinitionBytes >> 20) + " MiB)");
    auto bytes = ReadTextFile(path);
    if (!bytes) return std::unexpected(bytes.error());
    sources.push_back({path, false, DisplayPath(path),
                       FallbackName(QFile::encodeName(info.fileName()).toStdString()),
                       std::move(*bytes)});
    return sources;
}

bool HasAmountRecord(std::string_view text) {
    bool found = false;
    CutLines(text, [&](std::string_view line) {
        std::string_view rest;
        // Each line overwrites found, so the walk has to end at the first hit; the callback
        // returns false for that.
        found = IsHeaderFor(RemoveEnterDView(line), kAmountRecord, rest);
        return !found;
    });
    return found;
}

// A name record that is missing or empty leads to the fallback, the file's or entry's own name.
std::string AddedName(std::string_view text, std::string_view fallbackName) {
    std::string name = FindRecord(kModNameRecord, text);
    return name.empty() ? std::string(fallbackName) : name;
}

std::size_t AddOutcome::Count(AddedMod::Result result) const {
    return std::size_t(std::count_if(mods.begin(), mods.end(),
                                     [&](const AddedMod& mod) { return mod.result == result; }));
}

// The first in the order given, with a replaced definition counting as well; nothing when all were
// refused or passed over.
std::optional<std::string> AddOutcome::FirstAdded() const {
    for (const auto& mod : mods)
        if (mod.result == AddedMod::Result::Added || mod.result == AddedMod::Result::Replaced)
            return mod.name;
    return std::nullopt;
}

AddOutcome AddMods(const GameFolder& folder, const std::vector<QString>& paths,
                   const AddOptions& options) {
    return Importer(folder, options).Run(paths);
}

PlannedAdd PlanAdd(const GameFolder& folder, std::vector<DefinitionSource> sources,
                   const AddOptions& options) {
    return Importer(folder, options).Plan(std::move(sources));
}

void RefuseAdded(AddOutcome& outcome, const Error& error) {
    for (auto& mod : outcome.mods) {
        // Entries refused earlier keep their own reasons, and passed over ones stay as they are.
        if (mod.result != AddedMod::Result::Added && mod.result != AddedMod::Result::Replaced)
            continue;
        mod.result = AddedMod::Result::Refused;
        mod.reason = error.message;
    }
}

std::string DescribeAdd(const AddOutcome& outcome) {
    std::string text;
    for (const auto& mod : outcome.mods) {
        if (!text.empty()) text += kCrLf;
        switch (mod.result) {
            case AddedMod::Result::Added:
                text += "Added " + Quoted(mod.name) + " from " + mod.source;
                break;
            case AddedMod::Result::Replaced:
                text += "Replaced the definition of " + Quoted(mod.name) + " from " + mod.source;
                break;
            case AddedMod::Result::Refused:
                // Some refusals come before a name is known or accepted; those lines show the
                // source alone, without an empty pair of quotes.
                text += "Refused " +
                        (mod.name.empty() ? std::string() : Quoted(mod.name) + " from ") +
                        mod.source + ": " + mod.reason;
                break;
            case AddedMod::Result::PassedOver:
                text += "Passed over " + mod.source + ": " + mod.reason;
                break;
        }
    }
    return text;
}

// Gives "Big" for a file Big.txt lying directly in the Mods folder while the list has no such
// name. The name comes from the file, not from the definition's own name record.
std::optional<std::string> UnlistedDefinitionName(const GameFolder& folder, const QString& path) {
    const QFileInfo info(path);
    const std::string file = QFile::encodeName(info.fileName()).toStdString();
    // The ending test guarantees at least four characters, so front() has one to read. A bare
    // ".txt" would give an empty name, and names starting with "!" are left out.
    if (!EndsWithTxt(file) || file.size() == 4 || file.front() == '!') return std::nullopt;
    if (FileIdentity(info.absolutePath()) != FileIdentity(folder.ModsFolder())) return std::nullopt;
    const std::string name = file.substr(0, file.size() - 4);
    const auto names = ReadListNames(folder);
    // An unreadable list gives no name either, since it cannot be told whether the mod is listed.
    if (!names || FindNoCaseIn(*names, name)) return std::nullopt;
    return name;
}

namespace {

// Needs the folder's lock held. The list, the registry and the definition are all read and checked
// before the change is written, so an installed mod or an unreadable file leaves the list as it
// was.
Result<std::string> RemoveUnderLock(const GameFolder& folder, const LockGuard& lock,
                                    std::string_view name) {
    auto names = ReadListNames(folder);
    if (!names) return std::unexpected(names.error());
    std::vector<std::string> rest;
    std::vector<std::string> removed;
    // Takes out each entry that matches without regard to case, so "Big" and "big" go together;
    // the others keep their order.
    for (auto& listed : *names) (EqualNoCase(listed, name) ? removed : rest).push_back(listed);
    if (removed.empty())
        return Fail(ErrorKind::NotFound, "The mod " + Quoted(name) + " is not in the mod list.");
    auto registry = ReadRegistry(folder);
    if (!registry) return std::unexpected(registry.error());
    if (IsInstalled(*registry, name))
        return Fail(ErrorKind::Invalid,
                    "The mod " + Quoted(name) + " is installed; UnPatch it before removing it.");

    const auto definition = folder.ModsFile(std::string(name) + ".txt");
    if (!definition) return std::unexpected(definition.error());
    std::vector<FileReplacement> files{{folder.ModListPath(), ModListFileText(rest)}};
    const QFileInfo info(*definition);
    const bool hasDefinition = info.exists() || info.isSymLink();
    QString kept;
    if (hasDefinition) {
        auto bytes = ReadTextFile(*definition);
        if (!bytes) return std::unexpected(bytes.error());
        auto keep = KeepRemovedDefinition(folder, removed.front(), std::move(*bytes));
        if (!keep) return std::unexpected(keep.error());
        // The path is copied for the message before the replacement is moved into the list of
        // files.
        kept = keep->path;
        files.push_back(std::move(*keep));
    }
    // The list and the kept copy change together; the definition goes only once both are in.
    if (auto written = ReplaceFiles(folder, lock, files); !written)
        return std::unexpected(written.error());
    std::string message = "Removed " + Quoted(removed.front()) + " from the mod list.";
    if (!hasDefinition) return message + " It had no definition file.";
    message += " Its definition is kept as " + DisplayPath(kept) +
               "; \"qmm add\" of that file brings the mod back.";
    // By now the list no longer has the mod and the copy is kept, so a failed delete is told in
    // the message and the removal still counts as done.
    if (!QFile::remove(*definition))
        message +=
            " " + DisplayPath(*definition) + " could not be deleted; it is no longer listed.";
    return message;
}

}  // namespace

Result<std::string> RemoveMod(const GameFolder& folder, std::string_view name) {
    // Checked before locking, so a bad name is refused before the Mods folder is made or any
    // recovery is run.
    if (auto safe = CheckModName(name); !safe) return std::unexpected(safe.error());
    std::string said;
    const auto lock = LockForAdd(folder, said);
    if (!lock) return std::unexpected(lock.error());
    auto removed = RemoveUnderLock(folder, *lock, name);
    // What finishing an interrupted change said comes first, whatever the remove came to.
    if (!said.empty()) {
        said += kCrLf;
        // The error keeps its kind and just gets the earlier message in front, so callers can
        // still tell a mod that is not listed from a failed write.
        if (!removed) return Fail(removed.error().kind, said + removed.error().message);
        removed->insert(0, said);
    }
    return removed;
}

}  // namespace qmm

/*
 * Reads what a game folder holds into one ordered list of mods, and carries a wanted list back
 * into its files. ChangeLoadout and PatchMods follow one path: take the lock and finish an
 * interrupted change, read the folder state, plan, commit, then word the outcome; a failing step
 * returns a refusal with its reason. The state has to be read after the lock is held, or the plan
 * could rest on files another writer has since replaced. MoveInOrder gives ChangeLoadout a
 * callback that reorders the list, UnPatchAll passes its names to PatchMods, and ShowOrder reads
 * without the lock.
 */
#include "commands/Loadout.h"

#include <algorithm>

#include "commands/ChangePlan.h"
#include "commands/PatchCommands.h"
#include "history/ListPlan.h"
#include "mods/ManagerFileText.h"
#include "platform/FileError.h"
#include "platform/journal/Recovery.h"
#include "mods/ActiveRegistry.h"
#include "records/RecordIndex.h"
#include "text/AsciiCase.h"
#include "text/ContentHash.h"
#include "text/NoCaseSearch.h"

namespace qmm {

namespace {

// The installed mods a registry names, as it spells them, in the order of its lines.
std::vector<std::string> RegistryNames(std::string_view registry) {
    // Gathers pairs of text offset and name, sorts them by offset and keeps the names, so the
    // result follows the text whatever order the index walks its headers in. A header without a
    // value is left out.
    const RecordIndex index(registry);
    std::vector<std::pair<std::size_t, std::string>> found;
    index.ForEachHeaderName([&](std::string_view name) {
        if (index.HasValue(name))
            found.emplace_back(registry.find("<Name='" + std::string(name) + "'>"),
                               std::string(name));
    });
    // A name whose header is not found in that exact spelling has the offset npos, the largest
    // there is, and so sorts last.
    std::ranges::sort(found);
    std::vector<std::string> names;
    for (auto& [at, name] : found) names.push_back(std::move(name));
    return names;
}

}  // namespace

// Works in two passes: the history gives the recorded mods and their order, then the registry adds
// the names the first pass did not give. With B, A in the history and A, B, C in the registry the
// result is B, A, C, with C marked as not recorded.
Result<Loadout> LoadoutOf(const FolderState& state) {
    Loadout loadout;
    // Without the history neither the order nor the hashes are known, so its error ends the
    // reading even when the registry itself was read.
    if (!state.history) return std::unexpected(state.history.error());
    const auto& history = *state.history;
    loadout.undo = history.Undo();
    // A folder without a registry is read as one whose registry lists nothing.
    const std::string registry = state.registry.value_or(std::string());
    const InstalledMods installed(registry);
    for (const auto& mod : history.Index().mods) {
        // A record whose registry line went is no installed mod: restore takes it out.
        if (!installed.Has(mod.name)) continue;
        auto record = history.Record(mod.record);
        if (!record) return std::unexpected(record.error());
        // The hash is what a wanted list can later give as definitionHash to get this same
        // definition back, so it must be made with the ContentHash that ChangeLoadout compares by.
        loadout.mods.push_back({mod.name, ContentHash((*record)->definition), true});
    }
    for (auto& name : RegistryNames(registry)) {
        // The history and the registry may spell a name in different letter case; an exact
        // comparison would list such a mod twice, once as recorded and once as not.
        const bool seen = std::ranges::any_of(
            loadout.mods, [&](const LoadoutMod& mod) { return EqualNoCase(mod.name, name); });
        if (!seen) loadout.mods.push_back({std::move(name), {}, false});
    }
    return loadout;
}

Result<Loadout> ReadLoadout(const GameFolder& folder) {
    auto state = ReadFolderState(folder);
    if (!state) return std::unexpected(state.error());
    return LoadoutOf(*state);
}

namespace {

HistoryOutcome Refusal(std::string message) {
    return {CommandResult::Refused, std::move(message), {}};
}

// The pointer goes into the loadout's own vector, so it holds as long as that vector is neither
// changed nor destroyed. Null means no mod of that name is installed.
const LoadoutMod* FindIn(const Loadout& loadout, std::string_view name) {
    const auto found = std::ranges::find_if(
        loadout.mods, [&](const LoadoutMod& mod) { return EqualNoCase(mod.name, name); });
    return found == loadout.mods.end() ? nullptr : &*found;
}

// Numbers start at 1 and the breaks stand between the lines, so the text has none at its end: two
// mods give "1. A", CR LF, "2. B".
std::string OrderText(const std::vector<ListMod>& mods) {
    std::string text;
    for (std::size_t i = 0; i < mods.size(); ++i)
        text += (i ? "\r\n" : "") + std::to_string(i + 1) + ". " + mods[i].name;
    return text;
}

}  // namespace

namespace {

// The lock, and what finishing an interrupted change has to tell before the answer. One
// writer at a time; a dry run writes nothing, so it neither waits nor recovers.
struct HeldFolder {
    // Empty on a dry run, which the callers turn into a null lock for the commit. The lock is held
    // for as long as this object lives, so callers keep it until they return.
    std::optional<LockedFolder> locked;
    std::string told;
};
Result<HeldFolder> HoldFolder(const GameFolder& folder, bool dryRun) {
    HeldFolder held;
    if (dryRun) return held;
    auto taken = LockAndRecover(folder, "The change was not started.");
    if (!taken) return std::unexpected(taken.error());
    // Copied out before taken is moved from below. The callers put this text in front of their
    // later messages, refusals included, because the recovery has changed the folder even if the
    // new change is refused.
    if (taken->recovered) held.told = *taken->recovered + "\r\n";
    held.locked.emplace(std::move(*taken));
    return held;
}

}  // namespace

// Turns the wanted list into ListMods, where a record means already installed and a definition
// means text to patch with, then plans and commits them. The refusals before the commit come ahead
// of its writes, so they leave the files as they were.
HistoryOutcome ChangeLoadout(const GameFolder& folder, const WantedList& wanted,
                             const LoadoutOptions& options, HistoryStep step) {
    auto held = HoldFolder(folder, options.dryRun);
    if (!held) return Refusal(held.error().message);
    auto& [locked, told] = *held;
    // Read under the lock, and after recovery has run: an earlier reading could show a half-made
    // change.
    auto state = ReadFolderState(folder);
    if (!state) return Refusal(told + state.error().message);
    if (!state->history)
        return Refusal(told + "The load order is kept by the change history, which cannot be used: " +
                       state->history.error().message + ".\r\n" + std::string(kNothingChanged));
    const auto& history = *state->history;
    // A record whose registry line went (deleted or edited by hand) has edits that stand, yet
    // no list could name it.
    const std::string registry = state->registry.value_or(std::string());
    const InstalledMods installed(registry);
    for (const auto& mod : history.Index().mods)
        if (!installed.Has(mod.name))
            return Refusal(told + "The change history " + DisplayPath(history.IndexPath()) +
                           " records " + mod.name + " as patched, though the registry " +
                           DisplayPath(folder.RegistryPath()) +
                           " does not list it.\r\nRun \"qmm restore\" to take the recorded mods "
                           "out, or put its line back into the registry.\r\n" +
                           std::string(kNothingChanged));
    auto loadout = LoadoutOf(*state);
    if (!loadout) return Refusal(told + loadout.error().message);
    // The callback works from this fresh loadout and not from one its caller read before, so a
    // move or an undo applies to the order as it is under the lock.
    auto list = wanted(*loadout);
    if (!list) return Refusal(told + list.error().message);

    std::vector<ListMod> mods;
    for (const auto& want : *list) {
        // Two entries for one mod would give it two places in the order. Names differing just in
        // letter case count as the same mod.
        if (std::ranges::any_of(mods, [&](const ListMod& m) { return EqualNoCase(m.name, want.name); }))
            return Refusal(told + "The mod " + want.name + " is named twice.\r\n" +
                           std::string(kNothingChanged));
        const auto* now = FindIn(*loadout, want.name);
        if (now && !now->recorded) continue;  // stays as it is, outside the order
        const HistoryMod* recorded = history.FindMod(want.name);
        // An installed mod keeps the spelling of its record, whatever case the wanted list used; a
        // new one takes the spelling it was asked for by.
        ListMod mod{recorded ? recorded->name : want.name, std::nullopt, std::nullopt, {}};
        if (recorded) mod.record = recorded->record;
        auto definition = want.definition;
        if (want.definitionHash) {
            // If the recorded definition already has the wanted hash, nothing is fetched and the
            // mod stays as it is. A record that cannot be read counts as different here, and the
            // kept definitions are tried instead.
            const bool same = recorded && [&] {
                const auto record = history.Record(recorded->record);
                return record && ContentHash((*record)->definition) == *want.definitionHash;
            }();
            if (!same) {
                auto kept = history.KeptDefinition(*want.definitionHash);
                if (!kept)
                    return Refusal(told + "The definition of " + want.name +
                                   " is no longer kept: " + kept.error().message + ".\r\n" +
                                   std::string(kNothingChanged));
                definition = std::move(*kept);
            }
        }
        // A mod that is neither installed nor given a text is read from its own file. From here on
        // a mod without a record has a definition, be it given, kept or read.
        if (!recorded && !definition) {
            const auto path = ModDefinitionPath(folder, want.name);
            if (!path)
                return Refusal(told + "The mod " + want.name + " cannot be patched: " +
                               path.error().message + ".\r\n" + std::string(kNothingChanged));
            auto text = ReadManagerFile(*path);
            if (!text) return Refusal(told + NothingChanged(text.error()).error().message);
            definition = std::move(*text);
            mod.shownPath = DisplayPath(*path);
        } else if (const auto path = ModDefinitionPath(folder, want.name)) {
            // Here the path is just for display: when none can be made, shownPath stays empty and
            // the change goes on, as the definition does not come from that file.
            mod.shownPath = DisplayPath(*path);
        }
        if (recorded && definition) {
            auto record = history.Record(recorded->record);
            if (!record) return Refusal(told + record.error().message);
            // A given text equal to the recorded one is dropped, so that no definition means no
            // update. The test for an unchanged list further down relies on this.
            if ((*record)->definition == *definition) definition.reset();
        }
        mod.definition = std::move(definition);
        mods.push_back(std::move(mod));
    }
    // A mod without a record cannot be taken out by way of the list, so leaving it off is refused.
    // Naming it is accepted, and the loop above then passes it over.
    for (const auto& mod : loadout->mods)
        if (!mod.recorded &&
            std::ranges::none_of(*list, [&](const WantedMod& w) { return EqualNoCase(w.name, mod.name); }))
            return Refusal(told + "The mod " + mod.name +
                           " was patched before the change history followed its files, so it has "
                           "no place in the order: unpatch it alone first (qmm unpatch " +
                           mod.name + ").\r\n" + std::string(kNothingChanged));

    // Nothing to do is no change.
    const auto& current = history.Index().mods;
    // Compares place by place, so a new order counts as a change: A, B against B, A differs at the
    // first place although both records exist. A new mod differs through its definition, and an
    // updated one does too.
    const bool same =
        mods.size() == current.size() &&
        std::ranges::equal(mods, current, [](const ListMod& m, const HistoryMod& h) {
            return m.record == h.record && !m.definition;
        });
    // Undo and redo move their list even so.
    if (same && step == HistoryStep::Change)
        return {CommandResult::Done, told + "Nothing to change.", {}};

    // Planning works out the writes, the registry and the history without committing them; a mod
    // that does not fit the new list surfaces here as a refusal.
    auto plan =
        PlanList(folder, history, mods, {options.dryRun, options.action, options.subject}, step);
    if (!plan) return Refusal(told + plan.error().message);
    const std::string warning = plan->warning;
    std::vector<PlannedWrite> planned;
    // The writes are moved into the commit below, so a dry run has to copy them first to hand them
    // to its caller.
    if (options.dryRun) planned = plan->writes;
    // The history, registry and file writes go into one commit, so that they succeed or fail
    // together. The lock pointer is null just on a dry run.
    if (auto committed = CommitWithHistory(folder, locked ? &locked->lock : nullptr, &history,
                                           std::move(plan->writes), plan->registry,
                                           std::move(plan->history), {options.dryRun});
        !committed)
        return Refusal(told + committed.error().message);
    std::string message = told;
    if (!warning.empty()) message += warning + "\r\n";
    message += options.dryRun ? "The load order would be:" : "The load order is now:";
    // Lists the mods that have a place in the order; installed mods without a record were left out
    // of this vector.
    message += mods.empty() ? std::string("\r\n(no mods)") : "\r\n" + OrderText(mods);
    return {warning.empty() ? CommandResult::Done : CommandResult::DoneWithWarnings,
            std::move(message), std::move(planned)};
}

// Works from names and not from a full list: PlanChanges decides what patching or unpatching them
// does to the state. It shares the lock, the told text and the dry run handling with
// ChangeLoadout.
HistoryOutcome PatchMods(const GameFolder& folder, const std::vector<std::string>& names,
                         bool patch, const LoadoutOptions& options) {
    std::vector<ModChange> changes;
    for (const auto& name : names) {
        // Paths are made before the lock is taken, so a name that gives no path is refused without
        // waiting or recovering. One such name refuses the whole batch.
        const auto path = ModDefinitionPath(folder, name);
        if (!path)
            return Refusal("The mod " + name + ": " + path.error().message + ".\r\n" +
                           std::string(kNothingChanged));
        changes.push_back(
            {patch ? ModChange::Kind::Patch : ModChange::Kind::UnPatch, name, *path});
    }
    auto held = HoldFolder(folder, options.dryRun);
    if (!held) return Refusal(held.error().message);
    auto& [locked, told] = *held;
    const auto state = ReadFolderState(folder);
    if (!state) return Refusal(told + state.error().message);
    const ChangeOptions changeOptions{.dryRun = options.dryRun};
    // The plan and the commit below are given the same state, so the change is committed against
    // what it was planned from.
    auto plan = PlanChanges(folder, *state, changes, changeOptions);
    if (!plan) return Refusal(told + plan.error().message);
    // Copied because the whole plan is moved into the commit, while the message is put together
    // after it.
    const auto report = plan->report;
    std::vector<PlannedWrite> planned;
    if (options.dryRun) planned = plan->writes;
    if (auto committed = CommitChangePlan(folder, locked ? &locked->lock : nullptr, *state,
                                          std::move(*plan), changeOptions);
        !committed)
        return Refusal(told + committed.error().message);
    std::string message = told;
    // Texts that are not empty get a line of their own ahead of the summary, and one such text is
    // enough for DoneWithWarnings.
    for (const auto* part : {&report.warning, &report.report})
        if (!part->empty()) message += *part + "\r\n";
    message += options.dryRun ? std::string(patch ? "Would patch: " : "Would unpatch: ")
                              : std::string(patch ? "Patched: " : "Unpatched: ");
    for (std::size_t i = 0; i < names.size(); ++i) message += (i ? ", " : "") + names[i];
    message += ".";
    const bool warned = !report.warning.empty() || !report.report.empty();
    return {warned ? CommandResult::DoneWithWarnings : CommandResult::Done, std::move(message),
            std::move(planned)};
}

// Takes the names from a reading without the lock; PatchMods reads the state again under it before
// planning. Mods without a record are included, since PatchMods has no need of a place in the
// order.
HistoryOutcome UnPatchAll(const GameFolder& folder, const LoadoutOptions& options) {
    const auto loadout = ReadLoadout(folder);
    if (!loadout) return Refusal(loadout.error().message);
    if (loadout->mods.empty()) return {CommandResult::Done, "No mod is installed.", {}};
    std::vector<std::string> names;
    for (const auto& mod : loadout->mods) names.push_back(mod.name);
    return PatchMods(folder, names, false, options);
}

HistoryOutcome ShowOrder(const GameFolder& folder) {
    const auto loadout = ReadLoadout(folder);
    if (!loadout) return Refusal(loadout.error().message);
    std::string text;
    // Counts recorded mods alone, so the numbers run on without gaps and match those ChangeLoadout
    // shows after a change.
    std::size_t place = 0;
    for (const auto& mod : loadout->mods)
        if (mod.recorded) text += std::to_string(++place) + ". " + mod.name + "\r\n";
    for (const auto& mod : loadout->mods)
        if (!mod.recorded)
            text += "-. " + mod.name + " (patched before the change history followed it)\r\n";
    if (text.empty()) text = "No mod is installed.\r\n";
    // Drops the last CR LF. The text ends in one by now, since the line for an empty folder has it
    // too, so taking two off cannot go below zero.
    text.resize(text.size() - 2);
    if (const auto note = PendingChangeNote(folder)) text += "\r\n" + *note;
    return {CommandResult::Done, std::move(text), {}};
}

// Hands ChangeLoadout the recorded mods in a new order, with names alone, so they keep their
// definitions. Mods without a record are not in that list, which makes ChangeLoadout refuse a move
// while one is installed.
HistoryOutcome MoveInOrder(const GameFolder& folder, const std::string& name, const OrderMove& move,
                           const LoadoutOptions& options) {
    return ChangeLoadout(
        folder,
        [&](const Loadout& loadout) -> Result<std::vector<WantedMod>> {
            std::vector<WantedMod> order;
            for (const auto& mod : loadout.mods)
                if (mod.recorded) order.push_back({mod.name});
            const auto at = [&](std::string_view n) {
                return std::ranges::find_if(
                    order, [&](const WantedMod& m) { return EqualNoCase(m.name, n); });
            };
            auto found = at(name);
            // The message tells two cases apart: a mod that is not installed, and one that is
            // installed but has no record.
            if (found == order.end())
                return Fail(ErrorKind::Invalid,
                            "The mod " + name + " has no place in the load order: it is not installed" +
                                (FindIn(loadout, name) ? " with a record of the change history" : "") +
                                ".\r\n" + std::string(kNothingChanged));
            // Copied before the erase, which destroys the element and makes the iterator unusable.
            // The end is likewise taken after the erase.
            WantedMod moving = *found;
            order.erase(found);
            auto place = order.end();
            switch (move.kind) {
                case OrderMove::Kind::First:
                    place = order.begin();
                    break;
                case OrderMove::Kind::Last:
                    break;
                case OrderMove::Kind::Before:
                case OrderMove::Kind::After:
                    // Looked up in the list without the moving mod. Hence a mod moved next to
                    // itself is not found, and the name comparison below picks the message for
                    // that.
                    place = at(move.other);
                    if (place == order.end())
                        return Fail(ErrorKind::Invalid,
                                    EqualNoCase(move.other, name)
                                        ? "A mod is not moved before or after itself.\r\n" +
                                              std::string(kNothingChanged)
                                        : "The mod " + move.other +
                                              " has no place in the load order.\r\n" +
                                              std::string(kNothingChanged));
                    // Insertion puts a mod in front of the iterator, so After steps one on. Moving
                    // A after B in A, B, C: the erase leaves B, C, place goes from B to C, and the
                    // result is B, A, C.
                    if (move.kind == OrderMove::Kind::After) ++place;
                    break;
            }
            order.insert(place, std::move(moving));
            return order;
        },
        options);
}

}  // namespace qmm

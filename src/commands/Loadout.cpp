#include "commands/Loadout.h"

#include <algorithm>

#include "commands/ChangePlan.h"
#include "mods/ActiveRegistry.h"
#include "records/RecordIndex.h"
#include "text/AsciiCase.h"
#include "text/ContentHash.h"
#include "text/NoCaseSearch.h"

namespace qmm {

namespace {

// The installed mods a registry names, as it spells them, in the order of its lines.
std::vector<std::string> RegistryNames(std::string_view registry) {
    const RecordIndex index(registry);
    std::vector<std::pair<std::size_t, std::string>> found;
    index.ForEachHeaderName([&](std::string_view name) {
        if (index.HasValue(name))
            found.emplace_back(registry.find("<Name='" + std::string(name) + "'>"),
                               std::string(name));
    });
    std::ranges::sort(found);
    std::vector<std::string> names;
    for (auto& [at, name] : found) names.push_back(std::move(name));
    return names;
}

}  // namespace

Result<Loadout> LoadoutOf(const FolderState& state) {
    Loadout loadout;
    if (!state.history) return std::unexpected(state.history.error());
    const auto& history = *state.history;
    const std::string registry = state.registry.value_or(std::string());
    const InstalledMods installed(registry);
    for (const auto& mod : history.Index().mods) {
        // A record whose registry line went is no installed mod: restore takes it out.
        if (!installed.Has(mod.name)) continue;
        auto record = history.Record(mod.record);
        if (!record) return std::unexpected(record.error());
        loadout.mods.push_back({mod.name, ContentHash((*record)->definition), true});
    }
    for (auto& name : RegistryNames(registry)) {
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

HistoryOutcome ChangeLoadout(const GameFolder&, const WantedList&, const LoadoutOptions&) {
    return {CommandResult::Refused, "A wanted list is not planned yet.", {}};
}

}  // namespace qmm

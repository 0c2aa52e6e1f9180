/*
 * Turns the mod list, the folder's state and the definition files in Mods into the rows of the
 * library, and turns the rows a user checks back into a wanted list. ReadLibrary settles the
 * loadout first, then builds the rows by name, then passes them to LibraryConflicts, whose answer
 * is matched to them by index. CheckedWanted and CheckedSubject start from that same loadout to
 * give the new order and its log text. Names are matched without regard to ASCII letter case,
 * through FoldAscii keys or EqualNoCase, so a new lookup has to do the same.
 */
#include "commands/LibraryRows.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <unordered_map>

#include "commands/ChangePlan.h"
#include "commands/PatchCommands.h"
#include "commands/Profiles.h"
#include "mods/ManagerFileText.h"
#include "mods/ModDefinition.h"
#include "mods/ModListReader.h"
#include "text/AsciiCase.h"
#include "text/ContentHash.h"

namespace qmm {

namespace {

// The File<n> of every function the Amount counts, each once, as the definition writes it.
std::vector<std::string> FilesOf(const std::string& text) {
    const ModRecords records(text);
    const auto amount = ParseAmount(records.Find(kAmountRecord));
    std::vector<std::string> files;
    if (!amount) return files;
    for (const auto n : records.NumbersPresent()) {
        // Stopping here counts on the numbers coming in ascending order. With an Amount of 2, a
        // File3 left in the text is not reported.
        if (n > *amount) break;
        std::string file = records.Find(FileRecord(n));
        if (file.empty()) continue;
        // The first spelling wins: "data/A.ini" followed by "data/a.ini" gives one entry,
        // "data/A.ini".
        const bool seen =
            std::ranges::any_of(files, [&](const std::string& f) { return EqualNoCase(f, file); });
        if (!seen) files.push_back(std::move(file));
    }
    return files;
}

}  // namespace

Result<Library> ReadLibrary(const GameFolder& folder, bool withConflicts) {
    auto listText = ReadManagerFile(folder.ModListPath());
    // A mod list that does not exist counts as an empty one, so installed mods still get their
    // rows; any other read error ends the call.
    if (!listText && listText.error().kind != ErrorKind::NotFound)
        return std::unexpected(listText.error());
    auto state = ReadFolderState(folder);
    if (!state) return std::unexpected(state.error());

    Library library;
    std::unordered_map<std::string, std::size_t> places;  // folded name: 1-based place
    // Points into library.loadout.mods, so that vector must not grow or be reassigned once the map
    // is filled; the registry fallback below adds its mods before that.
    std::unordered_map<std::string, const LoadoutMod*> installed;
    if (auto loadout = LoadoutOf(*state)) {
        library.loadout = std::move(*loadout);
    } else {
        library.warning = loadout.error().message;
        // Without the history the registry still says what is installed.
        if (state->registry) {
            const InstalledMods registered(*state->registry);
            // The registry is asked name by name, so on this path an installed mod that the list
            // lacks gets no row.
            for (const auto& name : ModNames(listText ? std::string_view(*listText) : ""))
                if (registered.Has(name) &&
                    std::ranges::none_of(library.loadout.mods, [&](const LoadoutMod& mod) {
                        return EqualNoCase(mod.name, name);
                    }))
                    library.loadout.mods.push_back({name, {}, false});
        }
    }
    std::size_t place = 0;
    for (const auto& mod : library.loadout.mods) {
        const std::string folded = FoldAscii(mod.name);
        installed.emplace(folded, &mod);
        // Only recorded mods take a number: with A recorded, B not and C recorded, A is 1, C is 2
        // and B has no order.
        if (mod.recorded) places.emplace(folded, ++place);
    }

    std::vector<std::string> names =
        ModNames(listText ? std::string_view(*listText) : std::string_view());
    // Lines per folded name. It also tells listed names from the installed ones appended to names
    // below, which are left uncounted.
    std::unordered_map<std::string, std::size_t> counts;
    for (const auto& name : names) ++counts[FoldAscii(name)];
    for (const auto& mod : library.loadout.mods)
        if (!counts.contains(FoldAscii(mod.name))) names.push_back(mod.name);

    for (std::size_t i = 0; i < names.size(); ++i) {
        LibraryRow row;
        row.name = names[i];
        const std::string folded = FoldAscii(row.name);
        // Must come before the counts[folded] below, which would insert an absent name and make it
        // look listed.
        row.listed = counts.contains(folded);
        row.blank = row.name.empty();
        row.duplicate = !row.blank && counts[folded] > 1;
        if (const auto found = installed.find(folded); found != installed.end() && !row.blank) {
            row.installed = true;
            row.recordLess = !found->second->recorded;
            if (const auto at = places.find(folded); at != places.end()) row.order = at->second;
        }
        std::string text;
        bool read = false;
        if (const auto path = ModDefinitionPath(folder, row.name); !path) {
            row.definition = DefinitionState::Missing;
            // No such file and a name that cannot be a file name both mean Missing; only other
            // failures carry a problem to show.
            if (path.error().kind != ErrorKind::NotFound &&
                path.error().kind != ErrorKind::Invalid) {
                row.definition = DefinitionState::Unreadable;
                row.problem = path.error().message;
            }
        } else if (auto bytes = ReadManagerFile(*path); !bytes) {
            // The file can vanish between finding its path and reading it, so NotFound is Missing
            // here too.
            row.definition = bytes.error().kind == ErrorKind::NotFound
                                 ? DefinitionState::Missing
                                 : DefinitionState::Unreadable;
            if (row.definition == DefinitionState::Unreadable) row.problem = bytes.error().message;
        } else {
            text = std::move(*bytes);
            read = true;
        }
        // The flag, not the text, tells whether there was a file: an empty definition is still one
        // that was read.
        if (read) {
            const ModRecords records(text);
            row.title = records.Find(kModNameRecord);
            row.description = records.Find(kModDescRecord);
            row.files = FilesOf(text);
            if (row.installed && row.order) {
                const auto* mod = installed[folded];
                // Without a recorded hash there is nothing to compare with, and the row stays
                // Present.
                if (!mod->definitionHash.empty() && ContentHash(text) != mod->definitionHash)
                    row.definition = DefinitionState::Changed;
            }
        } else if (row.installed && row.order && state->history) {
            // Its files as it was patched, which still stand.
            if (const auto* recorded = state->history->FindMod(row.name))
                if (const auto record = state->history->Record(recorded->record))
                    row.files = FilesOf((*record)->definition);
        }
        library.rows.push_back(std::move(row));
    }

    if (withConflicts) {
        // A failure here costs only the conflicts, and an earlier warning is kept, since it tells
        // of the first thing that went wrong.
        if (auto conflicts = LibraryConflicts(folder, library.rows)) {
            for (std::size_t i = 0; i < library.rows.size(); ++i)
                library.rows[i].conflicts = std::move((*conflicts)[i]);
        } else if (library.warning.empty()) {
            library.warning = conflicts.error().message;
        }
    }
    return library;
}

Result<std::vector<std::vector<std::string>>> LibraryConflicts(
    const GameFolder& folder, const std::vector<LibraryRow>& rows) {
    // Each mod once, by its first row: a definition as it is in Mods now, an installed one
    // as its record has it (which needs no file).
    std::vector<std::pair<std::string, std::string>> mods;
    // Serves both to skip later rows of the same name and to find a mod's list in byMod.
    std::unordered_map<std::string, std::size_t> numbers;  // folded name: its place in mods
    for (const auto& row : rows) {
        if (row.blank || numbers.contains(FoldAscii(row.name))) continue;
        std::string text;
        if (row.definition == DefinitionState::Present ||
            row.definition == DefinitionState::Changed) {
            const auto path = ModDefinitionPath(folder, row.name);
            auto read =
                path ? ReadManagerFile(*path) : Result<std::string>(std::unexpected(path.error()));
            // An installed mod with a place in the order goes on with empty text when its file
            // cannot be read, as its record stands in for it. Without such a place there is
            // nothing to compare, so the mod is left out.
            if (read)
                text = std::move(*read);
            else if (!row.order)
                continue;
        } else if (!row.order) {
            continue;
        }
        // Taken before the mod is added, so the size is the index it is about to get.
        numbers.emplace(FoldAscii(row.name), mods.size());
        mods.emplace_back(row.name, std::move(text));
    }
    std::vector<std::vector<std::string>> byMod(mods.size());
    // A single mod has nothing to conflict with, so the history is not read for it.
    if (mods.size() > 1) {
        const auto pairs = ConflictsAmong(folder, mods);
        if (!pairs) return std::unexpected(pairs.error());
        for (const auto& pair : *pairs) {
            // A pair A, B puts B in A's list and A in B's. The lookup needs the names as they were
            // handed in: an unknown one would be inserted with place 0, the first mod's.
            byMod[numbers[FoldAscii(pair.first)]].push_back(pair.second);
            byMod[numbers[FoldAscii(pair.second)]].push_back(pair.first);
        }
    }
    // Every line of a name listed twice has the conflicts of its mod.
    std::vector<std::vector<std::string>> conflicts;
    conflicts.reserve(rows.size());
    for (const auto& row : rows) {
        const auto number = numbers.find(FoldAscii(row.name));
        // Copied rather than moved, as several rows may share one mod. Blank and left-out rows get
        // an empty list, which keeps the result in step with rows.
        conflicts.push_back(number == numbers.end() || row.blank ? std::vector<std::string>()
                                                                 : byMod[number->second]);
    }
    return conflicts;
}

// Two passes, loadout first and then the checked names. With a loadout of C, A, B and A, D, C
// checked, the first gives C, A and the second adds D: C, A, D.
std::vector<WantedMod> CheckedWanted(const Loadout& loadout,
                                     const std::vector<std::string>& checked) {
    const auto named = [](const std::vector<WantedMod>& list, std::string_view name) {
        return std::ranges::any_of(
            list, [&](const WantedMod& mod) { return EqualNoCase(mod.name, name); });
    };
    const auto isChecked = [&](std::string_view name) {
        return std::ranges::any_of(checked,
                                   [&](const std::string& c) { return EqualNoCase(c, name); });
    };
    std::vector<WantedMod> wanted;
    for (const auto& mod : loadout.mods)
        if (isChecked(mod.name) && !named(wanted, mod.name)) wanted.push_back({mod.name});
    // Blank rows have an empty name and must not become a wanted mod.
    for (const auto& name : checked)
        if (!name.empty() && !named(wanted, name)) wanted.push_back({name});
    return wanted;
}

// Compares the two lists as sets of names, so a mere change of order gives an empty subject. A
// loadout of A, C with A, B wanted gives "patch B; unpatch C".
std::string CheckedSubject(const Loadout& loadout, const std::vector<WantedMod>& wanted) {
    std::string in, out;
    for (const auto& want : wanted)
        if (std::ranges::none_of(loadout.mods, [&](const LoadoutMod& mod) {
                return EqualNoCase(mod.name, want.name);
            }))
            in += (in.empty() ? "" : ", ") + want.name;
    for (const auto& mod : loadout.mods)
        if (std::ranges::none_of(
                wanted, [&](const WantedMod& want) { return EqualNoCase(mod.name, want.name); }))
            out += (out.empty() ? "" : ", ") + mod.name;
    std::string subject;
    if (!in.empty()) subject = "patch " + in;
    if (!out.empty()) subject += (subject.empty() ? "" : "; ") + ("unpatch " + out);
    return subject;
}

std::vector<std::string> ProfileNames(const GameFolder& folder) {
    std::vector<std::string> names;
    const QDir dir(ProfilesFolder(folder));
    // A folder that does not exist lists no entries, so the result is then empty. Hidden files are
    // asked for so that a profile whose name starts with a dot is found.
    for (const auto& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const std::string file = QFile::encodeName(entry).toStdString();
        // The length test keeps the substr in range and drops a file named just ".txt", which
        // would leave an empty name.
        if (file.size() <= 4 ||
            !EqualNoCase(std::string_view(file).substr(file.size() - 4), ".txt"))
            continue;
        std::string name = file.substr(0, file.size() - 4);
        if (CheckProfileName(name)) names.push_back(std::move(name));
    }
    std::ranges::sort(names, [](const std::string& a, const std::string& b) {
        const int order = CompareNoCase(a, b);
        // Names that differ only in case compare equal above; the byte order then settles them,
        // "Alpha" before "alpha", so the list does not depend on the order of the folder.
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

}  // namespace qmm

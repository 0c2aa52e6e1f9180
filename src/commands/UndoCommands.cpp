/*
 * Undo and redo are one routine run in two directions. It gives ChangeLoadout a callback that
 * picks the last list of the undo or redo stack and turns it into the full set of wanted mods,
 * adding installed mods that have no record. The callback also fills the local variables from
 * which the routine builds its message once ChangeLoadout returns, so the two halves must be read
 * together.
 */
#include "commands/UndoCommands.h"

#include <algorithm>

#include "commands/Loadout.h"
#include "commands/PatchCommands.h"
#include "history/ChangeHistory.h"
#include "platform/FileError.h"
#include "text/AsciiCase.h"

namespace qmm {

namespace {

std::string Described(const UndoList& list) {
    return list.subject.empty() ? list.action : list.action + " " + list.subject;
}

HistoryOutcome Step(const GameFolder& folder, HistoryStep step, bool dryRun) {
    const bool undo = step == HistoryStep::Undo;
    std::string undone;
    bool adopted = false;
    std::vector<std::string> left;
    // The log names the change undone, which only the lists read under the lock tell: the
    // list sets it before ChangeLoadout writes the log.
    LoadoutOptions options{dryRun, undo ? "Undo" : "Redo", {}};
    // Runs inside ChangeLoadout and hands its findings back through the captured locals. An error
    // returned before undone is set leaves it empty, which the code after the call relies on.
    const auto wanted = [&](const Loadout& loadout) -> Result<std::vector<WantedMod>> {
        if (!loadout.undo)
            return Fail(ErrorKind::Invalid, loadout.undo.error().message +
                                                ".\r\nThe next ordinary change starts the "
                                                "lists afresh.\r\n" +
                                                std::string(kNothingChanged));
        const auto& stack = undo ? loadout.undo->undo : loadout.undo->redo;
        if (stack.empty())
            return Fail(ErrorKind::Invalid,
                        undo ? "There is nothing to undo." : "There is nothing to redo.");
        const UndoList& list = stack.back();
        undone = Described(list);
        options.subject = undone;
        adopted = list.adopted;
        const auto recordLess = [&](std::string_view name) {
            return std::ranges::any_of(loadout.mods, [&](const LoadoutMod& mod) {
                return !mod.recorded && EqualNoCase(mod.name, name);
            });
        };
        std::vector<WantedMod> mods;
        for (const auto& mod : list.mods) {
            // ChangeLoadout leaves a mod without a record as it is.
            if (recordLess(mod.name)) left.push_back(mod.name);
            mods.push_back({mod.name, std::nullopt, mod.definition});
        }
        // The returned list is the whole wanted state, so mods without a record that it does not
        // name are added by name alone, or they would count as unwanted. With A in the list, and B
        // (recorded) and C (not recorded) installed, the result is A and C, and C is put in left.
        for (const auto& mod : loadout.mods) {
            if (mod.recorded) continue;
            const bool named = std::ranges::any_of(
                mods, [&](const WantedMod& want) { return EqualNoCase(want.name, mod.name); });
            if (named) continue;
            left.push_back(mod.name);
            mods.push_back({mod.name});
        }
        return mods;
    };
    auto outcome = ChangeLoadout(folder, wanted, options, step);
    // Empty means that no list was picked, so ChangeLoadout's own message stands without a prefix.
    if (undone.empty()) return outcome;
    const std::string verb = undo ? "undo" : "redo";
    if (outcome.result == CommandResult::Refused) {
        outcome.message = "Cannot " + verb + ": " + undone + ".\r\n" + outcome.message;
        return outcome;
    }
    std::string head = (dryRun ? "Would " + verb + ": " : undo ? "Undid: " : "Redid: ") + undone;
    if (adopted) {
        head += "\r\nThe files adopted keep their new originals: " + verb +
                " does not bring the outside change back out.";
        // Set after the refusal check above, so a refusal is never turned into a success with
        // warnings.
        outcome.result = CommandResult::DoneWithWarnings;
    }
    if (!left.empty()) {
        head +=
            "\r\nLeft as they are, as they were patched before the change history followed them:";
        for (std::size_t i = 0; i < left.size(); ++i) head += (i ? ", " : " ") + left[i];
        head += ".";
    }
    outcome.message = head + "\r\n" + outcome.message;
    return outcome;
}

}  // namespace

HistoryOutcome UndoChange(const GameFolder& folder, bool dryRun) {
    return Step(folder, HistoryStep::Undo, dryRun);
}

HistoryOutcome RedoChange(const GameFolder& folder, bool dryRun) {
    return Step(folder, HistoryStep::Redo, dryRun);
}

}  // namespace qmm

// The plan of a change is worked out without writing, and only its commit changes the folder.
#include <gtest/gtest.h>

#include <QFile>

#include "commands/ChangePlan.h"
#include "commands/HistoryCommands.h"
#include "commands/PatchCommands.h"
#include "platform/FileError.h"
#include "platform/journal/Recovery.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// A game folder with both mods in the mod list and neither installed, as no Mods/!Active.txt is
// written. Both mods use the same "[Units]" line of units.ini, Tanks adding below it and Jets
// above, so either can be patched or unpatched while the other stays in place.
struct Folder {
    TempGameFolder app;

    Folder() {
        app.Write("Mods/!Mods.txt", "Tanks\r\nJets");
        app.Write("Mods/Tanks.txt",
                  ModBuilder({{"units.ini", "AddAfter", "[Units]", "Tank = 1"}}).Text());
        app.Write("Mods/Jets.txt",
                  ModBuilder({{"units.ini", "AddBefore", "[Units]", "; jets"}}).Text());
        app.Write("units.ini", "[Units]\r\nJeep = 1");
    }
    ModChange Want(ModChange::Kind kind, const std::string& name) const {
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns one. A name with no definition fails the test but still gives a
        // change, with an empty path.
        const auto path = ModDefinitionPath(app.Folder(), name);
        EXPECT_TRUE(path) << name;
        return {kind, name, path ? *path : QString()};
    }
};

// Planned, every file stays as it was; committed, the files, the registry and the history
// change together, and the next plan starts from there.
TEST(ChangePlan, APlanWritesNothingUntilItIsCommitted) {
    Folder f;
    const auto folder = f.app.Folder();
    // The rows run in order on one folder, each from what the last one left. The third takes "Tank
    // = 1" out from between the lines of Jets and the game, so "; jets" has to survive it.
    const struct {
        ModChange::Kind kind;
        const char* mod;
        RegistryChange::Kind registry;
        const char* spelled;  // as the mod list spells it
        std::string after;
    } steps[] = {
        {ModChange::Kind::Patch, "tanks", RegistryChange::Kind::Append, "Tanks",
         CrLf({"[Units]", "Tank = 1", "Jeep = 1"})},
        {ModChange::Kind::Patch, "Jets", RegistryChange::Kind::Append, "Jets",
         CrLf({"; jets", "[Units]", "Tank = 1", "Jeep = 1"})},
        {ModChange::Kind::UnPatch, "Tanks", RegistryChange::Kind::Remove, "Tanks",
         CrLf({"; jets", "[Units]", "Jeep = 1"})},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.mod);
        // Taken anew for each step and kept in scope until its commit is checked, so that the
        // state is read, the plan made and the files written under one lock.
        auto locked = LockAndRecover(folder);
        ASSERT_TRUE(locked) << locked.error().message;
        // Read again in each pass, because the commit before it changed the registry and the
        // history. The same state goes to both the plan and its commit.
        const auto state = ReadFolderState(folder);
        ASSERT_TRUE(state) << state.error().message;
        // Taken after LockAndRecover, so that PlanChanges alone stands between the two snapshots.
        const auto tree = TreeSnapshot(f.app.Root());
        auto plan = PlanChanges(folder, *state, {f.Want(step.kind, step.mod)}, {});
        ASSERT_TRUE(plan) << plan.error().message;
        EXPECT_EQ(TreeSnapshot(f.app.Root()), tree);
        // ASSERT, as front() on an empty list is undefined.
        ASSERT_EQ(plan->writes.size(), 1u);
        EXPECT_EQ(plan->writes.front().newText, step.after);
        ASSERT_EQ(plan->registry.size(), 1u);
        EXPECT_EQ(plan->registry.front().kind, step.registry);
        // The first step asks for "tanks", yet the entry to append must read "Tanks".
        EXPECT_EQ(plan->registry.front().modName, step.spelled);
        EXPECT_FALSE(plan->history.files.empty());
        EXPECT_EQ(plan->report.warning, "");
        EXPECT_EQ(plan->report.report, "");

        // The plan is moved from here, so everything looked at in it comes before.
        const auto committed =
            CommitChangePlan(folder, &locked->lock, *state, std::move(*plan), {});
        ASSERT_TRUE(committed) << committed.error().message;
        EXPECT_EQ(f.app.Read("units.ini"), step.after);
        // Asked with the step's own spelling: "tanks" must be found although the registry was
        // given "Tanks".
        EXPECT_EQ(IsInstalled(f.app.Read("Mods/!Active.txt"), step.mod),
                  step.kind == ModChange::Kind::Patch);
    }
}

// A dry run's commit makes the checks and writes nothing.
TEST(ChangePlan, ADryRunCommitsNothing) {
    Folder f;
    const auto folder = f.app.Folder();
    const auto state = ReadFolderState(folder);
    ASSERT_TRUE(state);
    auto plan =
        PlanChanges(folder, *state, {f.Want(ModChange::Kind::Patch, "Tanks")}, {.dryRun = true});
    ASSERT_TRUE(plan) << plan.error().message;
    // Taken once the plan is made, so that a difference could only come from the commit, which
    // here gets no lock at all.
    const auto tree = TreeSnapshot(f.app.Root());
    EXPECT_TRUE(CommitChangePlan(folder, nullptr, *state, std::move(*plan), {.dryRun = true}));
    EXPECT_EQ(TreeSnapshot(f.app.Root()), tree);
}

// Each is refused with what to tell, and nothing is planned.
TEST(ChangePlan, RefusalsSayWhy) {
    Folder f;
    // Jets counts as installed by this line alone: the history has no record of it, and units.ini
    // does not hold its "; jets".
    f.app.Write("Mods/!Active.txt", RegistryLine("Jets") + "\r\n");
    const auto folder = f.app.Folder();
    // One state serves all the rows, since a refused plan leaves the folder as it was.
    const auto state = ReadFolderState(folder);
    ASSERT_TRUE(state);
    const auto patch = [&](const char* name) { return f.Want(ModChange::Kind::Patch, name); };
    const auto unpatch = [&](const char* name) { return f.Want(ModChange::Kind::UnPatch, name); };
    // The expected words repeat a name as it was asked for, "tanks" or "jets", not as the mod list
    // spells it.
    const struct {
        const char* label;
        std::vector<ModChange> changes;
        std::string says;
    } rows[] = {
        {"no change", {}, "No mod was named."},
        {"a mod patched before the history, among others",
         {patch("Tanks"), unpatch("Jets")},
         "The mod Jets was patched before the change history followed its files: unpatch it "
         "alone."},
        {"a mod named twice", {patch("Tanks"), patch("tanks")}, "The mod tanks is named twice."},
        {"an installed mod patched", {patch("jets")}, "The mod jets is already installed."},
        {"a mod not installed unpatched", {unpatch("Tanks")}, "The mod Tanks is not installed."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto plan = PlanChanges(folder, *state, row.changes, {});
        ASSERT_FALSE(plan);
        EXPECT_NE(plan.error().message.find(row.says), std::string::npos) << plan.error().message;
    }
}

// The lock file deleted or replaced between a plan and its commit: the plan was made on what
// a second writer may have changed since, so it is not written, and says why. The second
// writer's change stands whole, and the history agrees with the files.
TEST(ChangePlan, APlanWhoseLockWasLostIsNotCommitted) {
    for (const bool secondWriter : {true, false}) {
        SCOPED_TRACE(secondWriter ? "deleted, then a second writer" : "replaced by another file");
        Folder f;
        const auto folder = f.app.Folder();
        auto locked = LockAndRecover(folder);
        ASSERT_TRUE(locked) << locked.error().message;
        const auto state = ReadFolderState(folder);
        ASSERT_TRUE(state);
        // Planned on units.ini without "; jets", so its new text lacks the line that the second
        // writer adds below.
        auto plan = PlanChanges(folder, *state, {f.Want(ModChange::Kind::Patch, "Tanks")}, {});
        ASSERT_TRUE(plan) << plan.error().message;

        const QString lockPath = f.app.Path("Mods/!Lock.txt");
        // With the name gone, PatchMod below can lock and finish its change although the first
        // lock object is still alive.
        ASSERT_TRUE(QFile::remove(lockPath));
        if (secondWriter) {
            Veriables vars;
            ModListState list;
            const auto jets = PatchMod(folder, vars, list, "Jets");
            ASSERT_EQ(jets.result, CommandResult::Done) << Messages(jets);
        } else {
            // A file stands at the lock's path again, but not the one that was locked, so finding
            // some file there must not be enough for the commit.
            f.app.Write("Mods/!Lock.txt", "someone else's");
        }
        // Taken after the outside change, which the refused commit has to leave in place along
        // with the rest.
        const auto tree = TreeSnapshot(f.app.Root());
        const auto committed =
            CommitChangePlan(folder, &locked->lock, *state, std::move(*plan), {});
        ASSERT_FALSE(committed);
        EXPECT_EQ(committed.error().message,
                  "The lock file " + DisplayPath(lockPath) +
                      " was removed or replaced while this change ran, so another change may "
                      "be writing too; this one stopped.\r\nNothing was changed.");
        EXPECT_EQ(TreeSnapshot(f.app.Root()), tree);
        // Neither text has "Tank = 1". Had the plan been written after the second writer,
        // units.ini would hold "[Units]", "Tank = 1", "Jeep = 1", and "; jets" would be lost.
        EXPECT_EQ(f.app.Read("units.ini"),
                  secondWriter ? "; jets\r\n[Units]\r\nJeep = 1" : "[Units]\r\nJeep = 1");
        // Removed only after the snapshots are compared, as they include this file.
        if (!secondWriter) QFile::remove(lockPath);
        EXPECT_EQ(VerifyHistory(folder).result, CommandResult::Done)
            << VerifyHistory(folder).message;
    }
}

}  // namespace

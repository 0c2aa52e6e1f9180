/*
 * Checks that undoing a change to the installed mods gives back the game's files, registry and
 * load order, and that redo gives back what undo took away. A test builds a small game, makes
 * changes through the commands, takes snapshots between them and compares these after stepping
 * back or forward. The other tests cover refusals, dry runs, outside edits, kept definitions, a
 * damaged undo file and mods the history never followed. The order of steps in a test matters,
 * since they share one folder on disk and the lists stored in it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "commands/HistoryCommands.h"
#include "commands/Loadout.h"
#include "commands/Profiles.h"
#include "commands/UndoCommands.h"
#include "history/ChangeHistory.h"
#include "mods/ActiveRegistry.h"
#include "platform/FileError.h"
#include "support/ModBuilder.h"
#include "support/OutsideEdit.h"
#include "support/TestSupport.h"
#include "text/ContentHash.h"

using namespace qmm;

namespace {

// Three mods on two files, each pair of them sharing one.
struct Game : TestGame {
    // Bows edits both files, Axes only a.ini and Walls only b.ini. Taking Bows out beside another
    // mod therefore has to remove its lines and keep the other's in the same file.
    Game() {
        app.Write("data/a.ini", CrLf({"[Bow]", "Range = 300", "", "[Axe]", "Damage = 25"}));
        app.Write("data/b.ini", CrLf({"[Wall]", "HP = 10"}));
        Mod("Bows", {{"data\\a.ini", "AddAfter", "[Bow]", "Speed = 1"},
                     {"data\\b.ini", "AddAfter", "[Wall]", "; bows were here"}});
        Mod("Axes", {{"data\\a.ini", "AddAfter", "[Axe]", "Speed = 2"}});
        Mod("Walls", {{"data\\b.ini", "Replace", "HP = 10", "HP = 20"}});
        app.Write("Mods/!Mods.txt", "Bows\r\nAxes\r\nWalls");
    }

    GameFolder Folder() const { return app.Folder(); }

    // What undo must give back: the game's files, the registry, the load order with each
    // mod's definition.
    struct State {
        // The history's own files lie under Mods, outside this map, so a moved undo list does not
        // count as a difference.
        std::map<std::string, std::string> files;
        std::string registry;
        // The hash tells apart two versions of a mod under one name, and the vector makes another
        // order another state.
        std::vector<std::pair<std::string, std::string>> order;
        bool operator==(const State&) const = default;
    };
    State Now() const {
        State state{TreeSnapshot(app.Path("data")), app.Read("Mods/!Active.txt"), {}};
        // Before the first Patch there is none; after the last UnPatch it is empty.
        if (state.registry == "<missing>") state.registry.clear();
        // The check below is EXPECT because the ASSERT macros return without a value and do not
        // compile in a function that returns a State. A loadout that cannot be read fails the test
        // and leaves the order empty.
        const auto loadout = ReadLoadout(Folder());
        EXPECT_TRUE(loadout.has_value());
        if (loadout)
            for (const auto& mod : loadout->mods)
                state.order.emplace_back(mod.name, mod.definitionHash);
        return state;
    }

    // Patches the named mods when patch is true and unpatches them when it is false, as one
    // change: a single undo takes back the whole list.
    HistoryOutcome Several(const std::vector<std::string>& names, bool patch) {
        return PatchMods(Folder(), names, patch, {});
    }
};

// GoogleTest finds this through the namespace of Game, so it has to stay there. Without it a
// failed comparison would print the raw bytes of the struct.
void PrintTo(const Game::State& state, std::ostream* out) {
    for (const auto& [path, bytes] : state.files) *out << path << ": " << bytes << "\n";
    *out << "registry: " << state.registry << "\n";
    for (const auto& [name, hash] : state.order) *out << name << " " << hash << "\n";
}

// True for Done alone. DoneWithWarnings counts as false, so a test that asserts this also asserts
// that there was nothing to warn of.
bool Done(const HistoryOutcome& outcome) {
    return outcome.result == CommandResult::Done;
}

std::string Says(const HistoryOutcome& outcome) {
    return outcome.message;
}

// Each change, made on Bows and Axes installed, is undone to exactly the state before it and
// redone to exactly the state after it.
struct ChangeCase {
    // Becomes the end of the test's name, where GoogleTest accepts only letters, digits and
    // underscores and wants no duplicates.
    const char* name;
    // Has to leave the game in another state than it found it, or the test stops.
    std::function<HistoryOutcome(Game&)> change;
    const char* undid;  // the message's "Undid: ..." line
};

const ChangeCase kChanges[] = {
    {"PatchOne",
     [](Game& game) {
         // The fixture's Patch returns another type of outcome. Its result and messages are
         // carried over, as the test reads nothing else of a change.
         const auto outcome = game.Patch("Walls");
         return HistoryOutcome{outcome.result, Messages(outcome), {}};
     },
     "Undid: Patch Walls"},
    {"UnPatchOne",
     [](Game& game) {
         const auto outcome = game.UnPatch("Bows");
         return HistoryOutcome{outcome.result, Messages(outcome), {}};
     },
     "Undid: UnPatch Bows"},
    {"PatchSeveral", [](Game& game) { return game.Several({"Walls"}, true); },
     "Undid: Patch Walls"},
    {"UnPatchSeveral",
     [](Game& game) {
         return game.Several({"Bows", "Axes"}, false);
     },
     "Undid: UnPatch Bows, Axes"},
    {"OrderMove",
     [](Game& game) {
         // Bows, Axes becomes Axes, Bows. The label given here, Order and Axes, comes back in the
         // undo message.
         return MoveInOrder(game.Folder(), "Axes", {OrderMove::Kind::First, {}},
                            {false, "Order", "Axes"});
     },
     "Undid: Order Axes"},
    {"UpdateInPlace",
     [](Game& game) {
         // The newer Bows has one edit where the old one had two, so the update turns Speed = 1
         // into Speed = 9 in a.ini and also takes the line out of b.ini.
         const auto newer = ModBuilder({{"data\\a.ini", "AddAfter", "[Bow]", "Speed = 9"}}).Text();
         return ChangeLoadout(game.Folder(),
                              [&](const Loadout&) -> Result<std::vector<WantedMod>> {
                                  // The whole list wanted, not just the mod that changes: Bows
                                  // with a new text, Axes by name alone.
                                  return std::vector<WantedMod>{{"Bows", newer}, {"Axes"}};
                              },
                              {false, "Update", "Bows"});
     },
     "Undid: Update Bows"},
    {"Restore", [](Game& game) { return RestoreOriginals(game.Folder()); },
     "Undid: Restore Bows, Axes"},
    {"ProfileSwitch",
     [](Game& game) {
         const auto hash = [&](const char* name) {
             return ContentHash(game.app.Read("Mods/" + std::string(name) + ".txt"));
         };
         // Starting from Bows, Axes, this asks for three things in one change: Walls in, Axes out,
         // and Walls ahead of Bows.
         game.app.Write("Mods/!Profiles/Walls first.txt",
                        ProfileText({{"Walls", hash("Walls")}, {"Bows", hash("Bows")}}));
         return SwitchProfile(game.Folder(), "Walls first", false);
     },
     "Undid: Switch Walls first"},
};

void PrintTo(const ChangeCase& change, std::ostream* out) {
    *out << change.name;
}

class UndoEachChange : public ::testing::TestWithParam<ChangeCase> {};

// Runs once for each row of kChanges. Both snapshots are taken before the first undo, since the
// later steps are measured against them.
TEST_P(UndoEachChange, GivesBackTheStateBeforeAndRedoTheStateAfter) {
    Game game;
    ASSERT_TRUE(Done(game.Several({"Bows", "Axes"}, true)));
    const auto before = game.Now();
    const auto changed = GetParam().change(game);
    ASSERT_EQ(changed.result, CommandResult::Done) << changed.message;
    const auto after = game.Now();
    // After a change that did nothing, the comparisons below would pass even if undo did nothing
    // too.
    ASSERT_NE(after, before);

    const auto undone = UndoChange(game.Folder(), false);
    ASSERT_TRUE(Done(undone)) << Says(undone);
    // The line break is part of the match, so the names must end there: "Patch Walls, Axes" would
    // not pass for "Patch Walls".
    EXPECT_TRUE(Says(undone).starts_with(std::string(GetParam().undid) + "\r\n")) << Says(undone);
    EXPECT_EQ(game.Now(), before);
    // Equal files are not enough: the history has to verify after the step as well.
    EXPECT_EQ(VerifyHistory(game.Folder()).result, CommandResult::Done);

    const auto redone = RedoChange(game.Folder(), false);
    ASSERT_TRUE(Done(redone)) << Says(redone);
    EXPECT_EQ(game.Now(), after);
    EXPECT_EQ(VerifyHistory(game.Folder()).result, CommandResult::Done);

    // And back once more: the list redo put back is an undo list again.
    ASSERT_TRUE(Done(UndoChange(game.Folder(), false)));
    EXPECT_EQ(game.Now(), before);
}

// Gives names such as Changes/UndoEachChange.GivesBackTheStateBeforeAndRedoTheStateAfter/PatchOne.
INSTANTIATE_TEST_SUITE_P(Changes, UndoEachChange, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Undo, StepsBackThroughEveryChangeToTheOriginalsAndForwardAgain) {
    Game game;
    // states[0] is the untouched game and states[i] the state after change i: Bows in, then Axes
    // and Walls in, then Bows out.
    std::vector<Game::State> states{game.Now()};
    ASSERT_TRUE(Done(game.Several({"Bows"}, true)));
    states.push_back(game.Now());
    ASSERT_TRUE(Done(game.Several({"Axes", "Walls"}, true)));
    states.push_back(game.Now());
    ASSERT_TRUE(Done(game.Several({"Bows"}, false)));
    states.push_back(game.Now());

    // With three changes i runs 3, 2, 1, and each undo is held against states[2], states[1],
    // states[0]. The index is unsigned, so the loop has to stop before it goes below zero.
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        const auto undone = UndoChange(game.Folder(), false);
        ASSERT_TRUE(Done(undone)) << Says(undone);
        EXPECT_EQ(game.Now(), states[i - 1]) << i;
    }
    // Spelled out rather than taken from a snapshot, so the originals are also checked against
    // known text.
    EXPECT_EQ(game.app.Read("data/a.ini"),
              CrLf({"[Bow]", "Range = 300", "", "[Axe]", "Damage = 25"}));
    const auto nothing = UndoChange(game.Folder(), false);
    EXPECT_EQ(nothing.result, CommandResult::Refused);
    EXPECT_EQ(Says(nothing), "There is nothing to undo.");
    for (std::size_t i = 1; i < states.size(); ++i) {
        const auto redone = RedoChange(game.Folder(), false);
        ASSERT_TRUE(Done(redone)) << Says(redone);
        EXPECT_EQ(game.Now(), states[i]) << i;
    }
    EXPECT_EQ(Says(RedoChange(game.Folder(), false)), "There is nothing to redo.");
}

TEST(Undo, NothingToUndoOrRedoChangesNothing) {
    Game game;
    for (const bool dryRun : {false, true}) {
        // Covers the whole root, so a history folder created by a refused step would show as well.
        const auto tree = TreeSnapshot(game.app.Root());
        const auto undone = UndoChange(game.Folder(), dryRun);
        EXPECT_EQ(undone.result, CommandResult::Refused);
        EXPECT_EQ(Says(undone), "There is nothing to undo.");
        const auto redone = RedoChange(game.Folder(), dryRun);
        EXPECT_EQ(redone.result, CommandResult::Refused);
        EXPECT_EQ(Says(redone), "There is nothing to redo.");
        EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);
    }
}

TEST(Undo, ADryRunShowsTheChangeAndMovesNoList) {
    Game game;
    ASSERT_TRUE(Done(game.Several({"Bows"}, true)));
    const auto tree = TreeSnapshot(game.app.Root());
    const auto planned = UndoChange(game.Folder(), true);
    ASSERT_TRUE(Done(planned)) << Says(planned);
    EXPECT_TRUE(Says(planned).starts_with("Would undo: Patch Bows\r\n")) << Says(planned);
    // Bows has edits in two files, so two changes are planned.
    ASSERT_EQ(planned.changes.size(), 2u);
    EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);
    EXPECT_TRUE(Done(UndoChange(game.Folder(), false)));
    EXPECT_EQ(game.app.Read("Mods/!Active.txt"), "");
}

TEST(Undo, ANewChangeDropsWhatThereWasToRedo) {
    Game game;
    ASSERT_TRUE(Done(game.Several({"Bows"}, true)));
    ASSERT_TRUE(Done(UndoChange(game.Folder(), false)));
    // The undo left Bows to redo. This change starts from the state without Bows, and the redo is
    // given up.
    ASSERT_EQ(game.Patch("Walls").result, CommandResult::Done);
    const auto redone = RedoChange(game.Folder(), false);
    EXPECT_EQ(redone.result, CommandResult::Refused);
    EXPECT_EQ(Says(redone), "There is nothing to redo.");
    // The undo list is the one before Walls, no longer the one before Bows.
    const auto undone = UndoChange(game.Folder(), false);
    ASSERT_TRUE(Done(undone)) << Says(undone);
    EXPECT_TRUE(Says(undone).starts_with("Undid: Patch Walls\r\n"));
    EXPECT_EQ(Says(UndoChange(game.Folder(), false)), "There is nothing to undo.");
}

TEST(Undo, AFileChangedOutsideRefusesNamingItAndKeepsTheList) {
    Game game;
    ASSERT_TRUE(Done(game.Several({"Bows"}, true)));
    // Bows does not touch the Damage line, yet this edit blocks its undo: the file as a whole has
    // to be as the history left it, not just the mod's own lines.
    game.Update("data/a.ini", "Damage = 25", "Damage = 26");
    // Taken after the outside edit, so a difference can only come from the refused undo. The
    // untouched b.ini must stay patched too.
    const auto tree = TreeSnapshot(game.app.Root());
    const auto undone = UndoChange(game.Folder(), false);
    EXPECT_EQ(undone.result, CommandResult::Refused);
    EXPECT_TRUE(Says(undone).starts_with("Cannot undo: Patch Bows.\r\n")) << Says(undone);
    EXPECT_NE(Says(undone).find(DisplayPath(game.app.Path("data/a.ini"))), std::string::npos)
        << Says(undone);
    EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);

    // Put back, the same undo goes through.
    game.Update("data/a.ini", "Damage = 26", "Damage = 25");
    EXPECT_TRUE(Done(UndoChange(game.Folder(), false)));
}

TEST(Undo, BringsBackAModWithTheDefinitionItHadThoughItsFileWasEditedSince) {
    Game game;
    ASSERT_TRUE(Done(game.Several({"Bows", "Axes"}, true)));
    const auto before = game.Now();
    ASSERT_TRUE(Done(game.Several({"Bows"}, false)));
    // Bows.txt now says Speed = 7, while the version that was installed said Speed = 1. The
    // snapshot holds the hash of the older text, so comparing states covers the definition too.
    game.Mod("Bows", {{"data\\a.ini", "AddAfter", "[Bow]", "Speed = 7"}});
    const auto undone = UndoChange(game.Folder(), false);
    ASSERT_TRUE(Done(undone)) << Says(undone);
    EXPECT_EQ(game.Now(), before);
    EXPECT_NE(game.app.Read("data/a.ini").find("Speed = 1"), std::string::npos);
    EXPECT_EQ(game.app.Read("data/a.ini").find("Speed = 7"), std::string::npos);
}

// The names are the content hashes of the kept texts. A folder that does not exist gives an empty
// list, just as an empty one does.
std::vector<std::string> KeptDefinitions(const Game& game) {
    std::vector<std::string> names;
    for (const auto& name : QDir(game.app.Path("Mods/!History/definitions")).entryList(QDir::Files))
        names.push_back(name.toStdString());
    return names;
}

TEST(Undo, KeepsTheDefinitionsItsListsNeedAndOnlyThose) {
    Game game;
    const auto bows = ContentHash(game.app.Read("Mods/Bows.txt"));
    ASSERT_TRUE(Done(game.Several({"Bows"}, true)));
    EXPECT_EQ(KeptDefinitions(game), std::vector<std::string>{}) << "its record holds it";
    ASSERT_TRUE(Done(game.Several({"Bows"}, false)));
    // With Bows out, the undo list is what would bring it back, so its text is kept.
    EXPECT_EQ(KeptDefinitions(game), std::vector<std::string>{bows});
    ASSERT_TRUE(Done(UndoChange(game.Folder(), false)));
    // The first undo put Bows back and this one takes it out again, so the next redo would patch
    // it.
    ASSERT_TRUE(Done(UndoChange(game.Folder(), false)));
    EXPECT_EQ(KeptDefinitions(game), std::vector<std::string>{bows}) << "redo needs it";
    ASSERT_EQ(game.Patch("Walls").result, CommandResult::Done);
    EXPECT_EQ(KeptDefinitions(game), std::vector<std::string>{}) << "no list names it";
}

TEST(Undo, RefusesAKeptDefinitionThatWasChangedOrIsALink) {
    Game game;
    const auto bows = ContentHash(game.app.Read("Mods/Bows.txt"));
    const auto kept = "Mods/!History/definitions/" + bows;
    ASSERT_TRUE(Done(game.Several({"Bows"}, true)));
    ASSERT_TRUE(Done(game.Several({"Bows"}, false)));
    ASSERT_TRUE(game.app.Exists(kept));
    const auto elsewhere = game.app.Path("elsewhere.txt");
    // An intact copy, made before the loop spoils the kept file. The link points to it, so the
    // text read through the link is right and being a link is what is left to refuse.
    game.app.Write("elsewhere.txt", game.app.Read(kept));
    // Applied in this order to one game: the second entry replaces the file the first one spoiled.
    const std::function<void()> damage[] = {
        [&] { game.app.Write(kept, game.app.Read(kept) + "x"); },
        [&] {
            // QFile::link does not overwrite, so the name has to be free first.
            QFile::remove(game.app.Path(kept));
            ASSERT_TRUE(QFile::link(elsewhere, game.app.Path(kept)));
        },
    };
    for (const auto& spoil : damage) {
        spoil();
        const auto tree = TreeSnapshot(game.app.Root());
        const auto undone = UndoChange(game.Folder(), false);
        EXPECT_EQ(undone.result, CommandResult::Refused);
        EXPECT_NE(Says(undone).find("The definition kept as " + DisplayPath(game.app.Path(kept)) +
                                    " cannot be used"),
                  std::string::npos)
            << Says(undone);
        EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);
    }
}

TEST(Undo, KeepsTheLastFiftyLists) {
    Game game;
    // 28 rounds of patch and unpatch make 56 changes, more than the fifty the test is named for.
    for (int i = 0; i < 28; ++i) {
        ASSERT_TRUE(Done(game.Several({"Walls"}, true)));
        ASSERT_TRUE(Done(game.Several({"Walls"}, false)));
    }
    const auto history = ChangeHistory::Load(game.Folder());
    ASSERT_TRUE(history.has_value());
    ASSERT_TRUE(history->Undo().has_value());
    EXPECT_EQ(history->Undo()->undo.size(), kUndoLists);
}

TEST(Undo, ADamagedUndoFileRefusesUndoAndBreaksNothingElse) {
    Game game;
    ASSERT_TRUE(Done(game.Several({"Bows"}, true)));
    ASSERT_TRUE(Done(game.Several({"Axes"}, true)));
    auto text = game.app.Read("Mods/!History/Undo.txt");
    // One letter changes and the length stays. If the text were not there, find would give npos
    // and replace would throw, so the test cannot go on with an undamaged file.
    text.replace(text.find("mod Bows"), 8, "mod Bowz");
    game.app.Write("Mods/!History/Undo.txt", text);
    const auto tree = TreeSnapshot(game.app.Root());
    for (const auto& step : {UndoChange(game.Folder(), false), RedoChange(game.Folder(), false)}) {
        EXPECT_EQ(step.result, CommandResult::Refused);
        EXPECT_NE(Says(step).find(DisplayPath(game.app.Path("Mods/!History/Undo.txt")) +
                                  " cannot be used"),
                  std::string::npos)
            << Says(step);
    }
    EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);
    // Verifying and showing the order do not depend on the undo file.
    EXPECT_EQ(VerifyHistory(game.Folder()).result, CommandResult::Done);
    EXPECT_EQ(ShowOrder(game.Folder()).message, "1. Bows\r\n2. Axes");

    // An ordinary change starts the lists afresh.
    const auto before = game.Now();
    ASSERT_TRUE(Done(game.Several({"Walls"}, true)));
    ASSERT_TRUE(Done(UndoChange(game.Folder(), false)));
    EXPECT_EQ(game.Now(), before);
    // Walls was the one step to take back; those of Bows and Axes were lost with the damaged file.
    EXPECT_EQ(Says(UndoChange(game.Folder(), false)), "There is nothing to undo.");
}

TEST(Undo, PastAnAdoptWarnsThatTheAdoptedFilesKeepTheirNewOriginals) {
    Game game;
    ASSERT_TRUE(Done(game.Several({"Bows"}, true)));
    ASSERT_TRUE(Done(game.Several({"Walls"}, true)));
    game.Update("data/a.ini", "Damage = 25", "Damage = 26");
    // Makes the outside edit part of the file's original. A warning is accepted here, and only a
    // refusal ends the test.
    const auto adopted = AdoptChangedFiles(game.Folder());
    ASSERT_NE(adopted.result, CommandResult::Refused) << adopted.message;

    // The adopt kept the list: the undo of Walls is the first across it.
    const auto undone = UndoChange(game.Folder(), false);
    EXPECT_EQ(undone.result, CommandResult::DoneWithWarnings) << Says(undone);
    EXPECT_NE(Says(undone).find("The files adopted keep their new originals: undo does not bring "
                                "the outside change back out."),
              std::string::npos)
        << Says(undone);
    // Damage = 26 stays although Bows was patched when it was 25. In b.ini the edit of Walls is
    // gone and the line of Bows is kept.
    EXPECT_NE(game.app.Read("data/a.ini").find("Damage = 26"), std::string::npos);
    EXPECT_EQ(game.app.Read("data/b.ini"), CrLf({"[Wall]", "; bows were here", "HP = 10"}));
    // Redo gives the state undo just left, on the same originals: no warning.
    const auto redone = RedoChange(game.Folder(), false);
    EXPECT_EQ(redone.result, CommandResult::Done) << Says(redone);
}

TEST(Undo, LeavesAModPatchedBeforeTheHistoryAsItIsAndNamesIt) {
    Game game;
    // Walls as a manager before the history left it: its edit and its registry line.
    game.Update("data/b.ini", "HP = 10", "HP = 20");
    // Written by hand, so Walls counts as installed while the history has no record of it.
    game.app.Write("Mods/!Active.txt", RegistryLine("Walls") + "\r\n");
    const auto bytes = game.app.Read("data/b.ini");
    // Axes edits a.ini alone, so b.ini has to keep the same bytes through the undo.
    ASSERT_TRUE(Done(game.Several({"Axes"}, true)));
    const auto undone = UndoChange(game.Folder(), false);
    ASSERT_TRUE(Done(undone)) << Says(undone);
    EXPECT_NE(Says(undone).find("Left as they are, as they were patched before the change history "
                                "followed them: Walls."),
              std::string::npos)
        << Says(undone);
    EXPECT_EQ(game.app.Read("data/b.ini"), bytes);
    EXPECT_TRUE(IsInstalled(game.Folder(), "Walls"));
    EXPECT_FALSE(IsInstalled(game.Folder(), "Axes"));
    EXPECT_TRUE(Done(RedoChange(game.Folder(), false)));
    EXPECT_TRUE(IsInstalled(game.Folder(), "Walls"));
    EXPECT_TRUE(IsInstalled(game.Folder(), "Axes"));
}

}  // namespace

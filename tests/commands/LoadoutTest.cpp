// The installed mods as one wanted list: several mods at once, the order, updates in place, each
// checked against patching the list on the originals.
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "commands/Loadout.h"
#include "commands/ModImport.h"
#include "history/ChangeHistory.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

using Game = TestGame;
using Mods = std::map<std::string, std::vector<BuiltFunction>>;


const std::map<std::string, std::string> kOriginals{
    {"data/a.ini", CrLf({"[Barracks]", "build_cost\t= 30", "[Granary]", "build_cost\t= 30",
                         "[Wall]", "HP = 10"})},
    {"data/b.ini", CrLf({"[Bow]", "Range = 5", "[Sword]", "Damage = 3"})}};

std::string PathOf(const BuiltFunction& f) {
    return f.file == "data\\a.ini" ? "data/a.ini" : "data/b.ini";
}

// The files that patching the mods in this order on the originals gives, or nothing.
std::optional<std::map<std::string, std::string>> Expected(const Mods& mods,
                                                           const std::vector<std::string>& order) {
    // Works on a copy that carries each function's result on to the next, so a later mod sees the
    // texts of the earlier ones. One function that does not apply voids the whole list. Each name
    // must be in mods, as at throws otherwise.
    auto files = kOriginals;
    for (const auto& name : order)
        for (const auto& f : mods.at(name))
            if (!ReferencePatch(files[PathOf(f)], f)) return std::nullopt;
    return files;
}

// Reads the installed order from disk anew at each call. A loadout that cannot be read fails the
// test and gives an empty list, which by itself looks the same as nothing installed.
std::vector<std::string> Order(const GameFolder& folder) {
    std::vector<std::string> names;
    const auto loadout = ReadLoadout(folder);
    EXPECT_TRUE(loadout) << loadout.error().message;
    if (loadout)
        for (const auto& mod : loadout->mods) names.push_back(mod.name);
    return names;
}

// Makes the function that ChangeLoadout asks for the wanted list. It ignores the loadout it is
// handed, so the names given are the whole new list: an installed mod not among them goes out.
WantedList ListOf(const std::vector<std::string>& names,
                  const std::map<std::string, std::string>& definitions = {}) {
    // Captures by value, since callers pass temporary lists that are gone once the whole statement
    // ends, and a caller may keep the function longer.
    return [=](const Loadout&) -> Result<std::vector<WantedMod>> {
        std::vector<WantedMod> wanted;
        for (const auto& name : names) {
            // Without a given text the definition stays unset.
            WantedMod mod{name};
            if (const auto given = definitions.find(name); given != definitions.end())
                mod.definition = given->second;
            wanted.push_back(std::move(mod));
        }
        return wanted;
    };
}

// Each change of the wanted list, from an installed list, gives what patching the new list on
// the originals gives; the order and the registry follow it.
TEST(Loadout, EveryWantedListIsTheReplayOfItsModsOnTheOriginals) {
    // Tough applies only after Armour, whose line it replaces. Swords searches for [sword] where
    // the file has [Sword], so it applies only because texts are matched without regard to letter
    // case.
    const Mods mods{
        {"Cheap", {{"data\\a.ini", "Replace", "build_cost\t= 30", "build_cost\t= 20"}}},
        {"Dear", {{"data\\a.ini", "Replace", "build_cost\t= 30", "build_cost\t= 50"}}},
        {"Armour", {{"data\\a.ini", "AddAfter", "[Wall]", "Armour = 2"}}},
        {"Tough", {{"data\\a.ini", "Replace", "Armour = 2", "Armour = 4"}}},
        {"Bows",
         {{"data\\b.ini", "Replace", "Range = 5", "Range = 7"},
          {"data\\a.ini", "AddBefore", "[Wall]", "; walls"}}},
        {"Swords", {{"data\\b.ini", "AddAfter", "[sword]", "Speed = 2"}}},
    };
    // In the move to the front, the build costs are 20 and 50 before and 50 and 20 after. A move
    // therefore has to replay the mods on the originals and not merely rewrite the order.
    const struct {
        const char* label;
        std::vector<std::string> before;
        std::vector<std::string> after;
    } rows[] = {
        {"several patched at once", {}, {"Cheap", "Armour", "Bows"}},
        {"several unpatched at once", {"Cheap", "Armour", "Bows", "Swords"}, {"Armour"}},
        {"the first unpatched", {"Cheap", "Dear", "Bows"}, {"Dear", "Bows"}},
        {"a move to the front", {"Cheap", "Dear", "Bows"}, {"Dear", "Cheap", "Bows"}},
        {"a move that changes nothing on the files", {"Bows", "Swords"}, {"Swords", "Bows"}},
        {"one in, one out, and a new order", {"Cheap", "Armour", "Tough"},
         {"Bows", "Armour", "Tough", "Dear"}},
        {"everything out", {"Dear", "Swords", "Armour", "Tough"}, {}},
        {"a new mod in the middle", {"Armour", "Swords"}, {"Armour", "Cheap", "Swords"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Game game;
        for (const auto& [path, text] : kOriginals) game.app.Write(path, text);
        for (const auto& [name, functions] : mods) game.Mod(name, functions);
        const auto folder = game.app.Folder();
        // Installing the first list must give Done without warnings, so that what follows is owed
        // to the change under test. A row that starts from nothing skips this step.
        if (!row.before.empty()) {
            const auto first = PatchMods(folder, row.before, true, {false, "Patch", "setup"});
            ASSERT_EQ(first.result, CommandResult::Done) << first.message;
        }
        ASSERT_EQ(Order(folder), row.before);
        // Worked out apart from the game folder. An empty result would mean that the row itself is
        // wrong, and it must stop the test because want is read below.
        const auto want = Expected(mods, row.after);
        ASSERT_TRUE(want) << "the row's list applies";
        const auto tree = TreeSnapshot(game.app.Root());
        // The dry run has to come before the real change, which would leave it nothing to report.
        const auto dry = ChangeLoadout(folder, ListOf(row.after), {true, "Switch", "row"});
        EXPECT_NE(dry.result, CommandResult::Refused) << dry.message;
        EXPECT_EQ(TreeSnapshot(game.app.Root()), tree) << "a dry run writes nothing";
        // Checks the files that the dry run lists, whose paths are made relative to the game
        // folder to match the keys. A file it failed to list is not noticed here.
        for (const auto& change : dry.changes)
            EXPECT_EQ(change.newText.Flat(),
                      want->at(QDir(game.app.Root()).relativeFilePath(change.path).toStdString()));
        const auto outcome = ChangeLoadout(folder, ListOf(row.after), {false, "Switch", "row"});
        EXPECT_NE(outcome.result, CommandResult::Refused) << outcome.message;
        for (const auto& [path, text] : *want) EXPECT_EQ(game.app.Read(path), text) << path;
        EXPECT_EQ(Order(folder), row.after);
        std::string registry;
        for (const auto& name : row.after)
            if (std::ranges::find(row.before, name) == row.before.end())
                registry += "<Name='" + name + "'><Data>Enabled</Data>\r\n";
        // A mod in both lists must still have its line in the registry. Only its presence is
        // looked for, not its position.
        for (const auto& name : row.before)
            if (std::ranges::find(row.after, name) != row.after.end()) {
                const auto line = "<Name='" + name + "'><Data>Enabled</Data>\r\n";
                EXPECT_NE(game.app.Read("Mods/!Active.txt").find(line), std::string::npos);
            }
        // Back to nothing: every file its original, the history empty.
        ASSERT_NE(ChangeLoadout(folder, ListOf({}), {false, "UnPatch", "all"}).result,
                  CommandResult::Refused);
        for (const auto& [path, text] : kOriginals) EXPECT_EQ(game.app.Read(path), text);
        EXPECT_EQ(game.Kept(), std::vector<std::string>{});
        EXPECT_EQ(game.app.Read("Mods/!Active.txt"), "");
    }
}

// Random lists of random mods: every change the planner accepts gives the replay of the list
// on the originals, and it refuses only lists that do not apply.
TEST(Loadout, PropertyRandomListsGiveTheReplayOrAreRefusedOnlyWhenTheyDoNotApply) {
    // The texts serve both as what is searched for and as what is written, so one mod can make or
    // break another. x = 1 is in neither original: a mod searching for it applies only after
    // another has written it.
    const std::vector<std::string> texts{"build_cost\t= 30", "[Wall]", "[wall]", "HP = 10",
                                         "Range = 5", "x = 1"};
    // A fixed seed makes a failing round come back on the next run. The shuffle may differ between
    // standard libraries, so another platform can see other lists.
    std::mt19937 random(2026);
    // Returns a copy, so it may be given a temporary list. The list must not be empty, as the
    // remainder by zero is undefined.
    const auto pick = [&](const auto& list) { return list[random() % list.size()]; };
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Game game;
        for (const auto& [path, text] : kOriginals) game.app.Write(path, text);
        Mods mods;
        std::vector<std::string> names;
        for (int m = 0; m < 6; ++m) {
            std::vector<BuiltFunction> functions;
            // One or two functions for each mod. The count is drawn once, before the loop runs,
            // and the four picks are drawn in the order written, as the braces guarantee.
            for (int f = 0, count = 1 + int(random() % 2); f < count; ++f)
                functions.push_back({pick(std::vector<std::string>{"data\\a.ini", "data\\b.ini"}),
                                     pick(std::vector<std::string>{"AddAfter", "AddBefore",
                                                                   "Replace"}),
                                     pick(texts), pick(texts)});
            const auto name = "Mod" + std::to_string(m);
            mods[name] = functions;
            names.push_back(name);
            game.Mod(name, functions);
        }
        const auto folder = game.app.Folder();
        std::vector<std::string> installed;
        // The game is kept from step to step, so each change starts from whatever the accepted
        // ones before it left behind.
        for (int step = 0; step < 10; ++step) {
            std::vector<std::string> next = names;
            std::shuffle(next.begin(), next.end(), random);
            // Keeps none to four of the six mods, each at most once since the names are shuffled
            // and cut. None at all takes everything out.
            next.resize(random() % 5);
            const auto want = Expected(mods, next);
            // Spells out both lists and each mod's functions, so that a failure can be replayed by
            // hand from its message.
            std::string said = "from";
            for (const auto& n : installed) said += " " + n;
            said += " to";
            for (const auto& n : next) said += " " + n;
            for (const auto& [n, fs] : mods) {
                said += "\n" + n + ":";
                for (const auto& f : fs) said += " {" + f.file + "|" + f.type + "|" + f.find + "|" + f.custom + "}";
            }
            SCOPED_TRACE(said);
            const auto before = TreeSnapshot(game.app.Root());
            const auto outcome = ChangeLoadout(folder, ListOf(next), {false, "Switch", "step"});
            // Checks both directions: a refusal is right only when the replay fails too, and then
            // nothing may have been written; an accepted list must be one that the replay can do.
            if (outcome.result == CommandResult::Refused) {
                EXPECT_FALSE(want) << outcome.message;
                EXPECT_EQ(TreeSnapshot(game.app.Root()), before);
                continue;
            }
            ASSERT_TRUE(want) << outcome.message;
            // Stops the test at the first wrong file, since the later steps would build on it and
            // fail for the same reason.
            for (const auto& [path, text] : *want) ASSERT_EQ(game.app.Read(path), text) << path;
            // Moves on only after an accepted change; after a refusal the former list is still the
            // installed one.
            installed = next;
            ASSERT_EQ(Order(folder), installed);
        }
        // Whatever the steps left installed, taking it all out must give the originals back and
        // leave nothing kept.
        ASSERT_NE(ChangeLoadout(folder, ListOf({}), {false, "UnPatch", "all"}).result,
                  CommandResult::Refused);
        for (const auto& [path, text] : kOriginals) EXPECT_EQ(game.app.Read(path), text);
        EXPECT_EQ(game.Kept(), std::vector<std::string>{});
    }
}

// Measured faults of the old nearness rules: a Replace that keeps its section header counted as
// bringing it, so a mod adding after that header blocked its UnPatch; and an accepted UnPatch
// moved another mod's edit to another building without a word.
TEST(Loadout, UnPatchIsRefusedOnlyWhenAModNoLongerAppliesAndTellsAMovedEdit) {
    {
        SCOPED_TRACE("a Replace that keeps its header");
        Game game;
        game.app.Write("data/a.ini",
                       CrLf({"[building_granary]", "name = \"Granary\"", "build_cost = 40"}));
        game.Mod("Rename", {{"data\\a.ini", "Replace", "[building_granary]\r\nname = \"Granary\"",
                             "[building_granary]\r\nname = \"Big Granary\""}});
        // Upkeep's line lands between the header and the name, so the text that Rename wrote no
        // longer stands in the file in one piece.
        game.Mod("Upkeep", {{"data\\a.ini", "AddAfter", "[building_granary]", "upkeep = 1"}});
        ASSERT_EQ(game.Patch("Rename").result, CommandResult::Done);
        ASSERT_EQ(game.Patch("Upkeep").result, CommandResult::Done);
        // Works because Upkeep is replayed on the original, which has the header too; Rename's own
        // text need not be found.
        const auto outcome = game.UnPatch("Rename");
        EXPECT_EQ(outcome.result, CommandResult::Done);
        EXPECT_EQ(game.app.Read("data/a.ini"),
                  CrLf({"[building_granary]", "upkeep = 1", "name = \"Granary\"",
                        "build_cost = 40"}));
    }
    {
        SCOPED_TRACE("an edit that moves to another building");
        Game game;
        game.app.Write("data/a.ini", kOriginals.at("data/a.ini"));
        game.Mod("Cheap", {{"data\\a.ini", "Replace", "build_cost\t= 30", "build_cost\t= 20"}});
        game.Mod("Dear", {{"data\\a.ini", "Replace", "build_cost\t= 30", "build_cost\t= 50"}});
        ASSERT_EQ(game.Patch("Cheap").result, CommandResult::Done);
        ASSERT_EQ(game.Patch("Dear").result, CommandResult::Done);
        const auto outcome = game.UnPatch("Cheap");
        EXPECT_EQ(outcome.result, CommandResult::DoneWithWarnings);
        std::string told;
        // Joins the texts of all steps, so the check does not depend on which step carries the
        // warning.
        for (const auto& step : outcome.steps) told += step.message.text;
        EXPECT_NE(told.find("Dear's function 1 now edits " + DisplayPath(game.app.Path("data/a.ini")) +
                            " at line 2 (before: line 4)"),
                  std::string::npos)
            << told;
        // The Granary, which Dear had changed, is back at 30.
        EXPECT_EQ(game.app.Read("data/a.ini"),
                  CrLf({"[Barracks]", "build_cost\t= 50", "[Granary]", "build_cost\t= 30",
                        "[Wall]", "HP = 10"}));
    }
}

// Several at once are all or nothing, and a move or update is refused whole, naming the mod
// that would no longer apply.
TEST(Loadout, ListsThatDoNotApplyAreRefusedWholeNamingTheMod) {
    Game game;
    for (const auto& [path, text] : kOriginals) game.app.Write(path, text);
    game.Mod("Armour", {{"data\\a.ini", "AddAfter", "[Wall]", "Armour = 2"}});
    game.Mod("Tough", {{"data\\a.ini", "Replace", "Armour = 2", "Armour = 4"}});
    // Neither file has Mana = 1, so Ghost cannot apply in any order.
    game.Mod("Ghost", {{"data\\b.ini", "Replace", "Mana = 1", "Mana = 2"}});
    const auto folder = game.app.Folder();
    const auto tree = TreeSnapshot(game.app.Root());
    // Armour comes first and would apply alone, so the unchanged tree below shows that it was not
    // written before Ghost failed.
    const auto some = PatchMods(folder, {"Armour", "Ghost"}, true, {false, "Patch", "two"});
    EXPECT_EQ(some.result, CommandResult::Refused);
    EXPECT_NE(some.message.find("Mod Ghost: "), std::string::npos) << some.message;
    EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);

    ASSERT_EQ(PatchMods(folder, {"Armour", "Tough"}, true, {false, "Patch", "two"}).result,
              CommandResult::Done);
    const auto patched = TreeSnapshot(game.app.Root());
    // In front of Armour, Tough searches for Armour = 2 before anything has written it.
    const auto moved = MoveInOrder(folder, "Tough", {OrderMove::Kind::First, {}}, {false, "Order", "Tough"});
    EXPECT_EQ(moved.result, CommandResult::Refused);
    EXPECT_NE(moved.message.find("Tough no longer applies in the new list: its function 1"),
              std::string::npos)
        << moved.message;
    // The false makes this an UnPatch. Without Armour, Tough's text is gone, and the refusal names
    // the mod that has to go first.
    const auto out = PatchMods(folder, {"Armour"}, false, {false, "UnPatch", "Armour"});
    EXPECT_EQ(out.result, CommandResult::Refused);
    EXPECT_NE(out.message.find("UnPatch Tough first"), std::string::npos) << out.message;
    // Taking both out at once is fine.
    EXPECT_EQ(PatchMods(folder, {"Tough", "Armour"}, false, {false, "UnPatch", "both"}).result,
              CommandResult::Done);
    EXPECT_EQ(game.app.Read("data/a.ini"), kOriginals.at("data/a.ini"));
    (void)patched;
}

// A new definition for an installed mod takes its place in the order, in one change; one that
// does not apply there is refused and the installed mod stays as it was.
TEST(Loadout, AnUpdateKeepsItsPlaceOrIsRefusedWhole) {
    Game game;
    for (const auto& [path, text] : kOriginals) game.app.Write(path, text);
    game.Mod("Armour", {{"data\\a.ini", "AddAfter", "[Wall]", "Armour = 2"}});
    game.Mod("Bows", {{"data\\b.ini", "Replace", "Range = 5", "Range = 7"}});
    const auto folder = game.app.Folder();
    ASSERT_EQ(PatchMods(folder, {"Armour", "Bows"}, true, {false, "Patch", "two"}).result,
              CommandResult::Done);
    // Writes the new definition outside the Mods folder and adds it from there. The name inside
    // the file is Armour, and that, not the file's name, makes it an update of the installed mod.
    const auto write = [&](const std::string& file, const std::vector<BuiltFunction>& functions) {
        game.app.Write(file, ModBuilder(functions).Name("Armour").Text());
        return AddMods(folder, {game.app.Path(file)}, {.replace = true, .name = std::nullopt});
    };
    const auto updated = write("new.txt", {{"data\\a.ini", "AddAfter", "[Wall]", "Armour = 3"}});
    ASSERT_EQ(updated.mods.size(), 1u);
    EXPECT_EQ(updated.mods[0].result, AddedMod::Result::Replaced) << DescribeAdd(updated);
    // Armour = 3 stands alone: the old line went out with the old definition, and the new one was
    // not put on top of it.
    EXPECT_EQ(game.app.Read("data/a.ini"),
              CrLf({"[Barracks]", "build_cost\t= 30", "[Granary]", "build_cost\t= 30", "[Wall]",
                    "Armour = 3", "HP = 10"}));
    // Armour is still before Bows; taken out and patched again, it would have come last.
    EXPECT_EQ(Order(folder), (std::vector<std::string>{"Armour", "Bows"}));
    // The definition it replaced stays readable, and the history says where.
    const auto history = ChangeHistory::Load(folder);
    // Loaded only after the update, as the line searched for was written by it.
    ASSERT_TRUE(history);
    // The log keeps spaces as %20, so the text searched for has to be written that way too.
    const std::string said = "(the%20definition%20before:%20Mods/!History/definitions/";
    const auto at = history->LogText().find(said);
    ASSERT_NE(at, std::string::npos) << history->LogText();
    // The 32 characters after the folder are the name under which the old definition was kept, and
    // it is read back from there.
    const auto hash = history->LogText().substr(at + said.size(), 32);
    EXPECT_NE(game.app.Read("Mods/!History/definitions/" + hash).find("Armour = 2"),
              std::string::npos);

    const auto before = TreeSnapshot(game.app.Root());
    // Neither file has a [Tower], so this definition cannot apply at Armour's place.
    const auto refused = write("bad.txt", {{"data\\a.ini", "AddAfter", "[Tower]", "Armour = 9"}});
    ASSERT_EQ(refused.mods.size(), 1u);
    EXPECT_EQ(refused.mods[0].result, AddedMod::Result::Refused);
    EXPECT_NE(refused.mods[0].reason.find("does not apply in its place"), std::string::npos);
    auto after = TreeSnapshot(game.app.Root());
    // The helper put bad.txt into the game folder after the first snapshot was taken. It is the
    // test's own file and is left out, so the comparison sees only what the refused update did.
    after.erase("bad.txt");
    auto expected = before;
    expected.erase("bad.txt");
    EXPECT_EQ(after, expected);
}

}  // namespace

namespace {

// Old fault: a mod whose edit left its file as it was (a Replace by the same text in other
// letter case) was not followed by the history, so its UnPatch searched for its text and
// changed the file after all.
TEST(Loadout, AModThatChangesNothingIsUnpatchedToNothing) {
    Game game;
    game.app.Write("data/a.ini", kOriginals.at("data/a.ini"));
    // The search matches [Wall] in any letter case and writes back the very same text, so the mod
    // is installed while the file keeps every byte.
    game.Mod("Same", {{"data\\a.ini", "Replace", "[wall]", "[Wall]"}});
    ASSERT_EQ(game.Patch("Same").result, CommandResult::Done);
    EXPECT_EQ(game.app.Read("data/a.ini"), kOriginals.at("data/a.ini"));
    // Putting the searched text back in place of the written one would turn [Wall] into [wall],
    // which the next check would show.
    ASSERT_EQ(game.UnPatch("Same").result, CommandResult::Done);
    EXPECT_EQ(game.app.Read("data/a.ini"), kOriginals.at("data/a.ini"));
    EXPECT_EQ(game.Kept(), std::vector<std::string>{});
}

}  // namespace

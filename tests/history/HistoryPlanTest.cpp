#include <gtest/gtest.h>

#include <QFile>

#include "history/ChangeHistory.h"
#include "history/HistoryPlan.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

using Game = TestGame;

// The original is mapped, not copied: when it is changed after UnPatch read it and before the
// change is written, nothing is written from it (nor does it become the file).
TEST(HistoryPlan, AnOriginalChangedAfterItWasReadIsNeverWritten) {
    for (const bool twoMods : {false, true}) {
        SCOPED_TRACE(twoMods ? "another mod stays on the file" : "the last mod of the file");
        Game game;
        game.app.Write("data/c.ini", LargeIni(CrLf({"[Wall]", "HP = 10"})));
        game.Mod("One", {{"data\\c.ini", "Replace", "HP = 10", "HP = 20"}});
        game.Mod("Two", {{"data\\c.ini", "AddBefore", "[Wall]", "; walls"}});
        LetTimesSettle();
        ASSERT_EQ(game.Patch("One").result, CommandResult::Done);
        if (twoMods) {
            ASSERT_EQ(game.Patch("Two").result, CommandResult::Done);
        }
        LetTimesSettle();
        auto history = ChangeHistory::Load(game.app.Folder());
        ASSERT_TRUE(history);
        auto plan = PlanUnPatchHistory(game.app.Folder(), *history, "One",
                                       game.app.Read("Mods/One.txt"), "Mods/One.txt");
        ASSERT_FALSE(plan.engine.refused) << plan.engine.refusal;
        ASSERT_EQ(plan.engine.writes.size(), 1u);
        // Another program writes into the kept original, its size unchanged.
        const QString original =
            history->OriginalPath(history->Index().Target("data/c.ini")->original);
        QFile file(original);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(100));
        ASSERT_EQ(file.write("#"), 1);
        file.close();
        const auto lock = game.app.Lock();
        const auto tree = TreeSnapshot(game.app.Root());
        const auto committed = CommitWithHistory(
            game.app.Folder(), &lock, &*history, std::move(plan.engine.writes),
            {{RegistryChange::Kind::Remove, "One"}}, std::move(plan.history), {.dryRun = false});
        ASSERT_FALSE(committed);
        EXPECT_NE(committed.error().message.find("was changed since it was read"),
                  std::string::npos)
            << committed.error().message;
        EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);
    }
}

// Loading the history hashes each original once, and a command then takes it as checked while
// it keeps its stamp. Written into after the check, at its size, it is not taken as checked:
// its bytes are compared again and it is refused. Small and large originals alike.
TEST(HistoryPlan, AnOriginalWrittenIntoAfterTheHistoryCheckedItIsRefused) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "a mapped original" : "a small original");
        Game game;
        const std::string text = CrLf({"[Wall]", "HP = 10"});
        game.app.Write("data/c.ini", large ? LargeIni(text) : text);
        game.Mod("One", {{"data\\c.ini", "Replace", "HP = 10", "HP = 20"}});
        LetTimesSettle();
        ASSERT_EQ(game.Patch("One").result, CommandResult::Done);
        LetTimesSettle();
        auto history = ChangeHistory::Load(game.app.Folder());
        ASSERT_TRUE(history) << history.error().message;
        const TrackedTarget& target = *history->Index().Target("data/c.ini");
        const auto checked = history->OriginalPieces(target);
        ASSERT_TRUE(checked) << checked.error().message;
        EXPECT_EQ(checked->text.Flat(), large ? LargeIni(text) : text);

        QFile file(history->OriginalPath(target.original));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(3));
        ASSERT_EQ(file.write("#"), 1);
        file.close();
        const auto read = history->OriginalPieces(target);
        ASSERT_FALSE(read);
        EXPECT_NE(read.error().message.find("it was changed since it was kept"), std::string::npos)
            << read.error().message;
    }
}

// What a change killed while it staged the history's files leaves under its run's staged names
// goes with the tidying; a name that no run gives was put there by someone else, and stays.
TEST(ExactUnPatch, TheTidyingKnowsTheStagedNamesOfEveryRun) {
    Game game;
    game.app.Write("data/c.ini", CrLf({"[Wall]", "HP = 10"}));
    game.Mod("One", {{"data\\c.ini", "Replace", "HP = 10", "HP = 20"}});
    ASSERT_EQ(game.Patch("One").result, CommandResult::Done);
    const std::string original = "Mods/!History/originals/" + std::string(32, 'e');
    const char* const left[] = {"Mods/!History/records/9.txt.qmm-staged",
                                "Mods/!History/records/9.txt.qmm-staged-0123abcd"};
    const char* const notOurs[] = {"Mods/!History/records/9.txt.qmm-staged-0123ABCD",
                                   "Mods/!History/records/9.txt.qmm-staged-0123abcd.bak"};
    for (const auto* name : left) game.app.Write(name, "left");
    for (const auto* name : notOurs) game.app.Write(name, "mine");
    game.app.Write(original + ".qmm-staged-89abcdef", "left");
    CollectHistoryGarbage(game.app.Folder());
    for (const auto* name : left) EXPECT_FALSE(game.app.Exists(name)) << name;
    EXPECT_FALSE(game.app.Exists(original + ".qmm-staged-89abcdef"));
    for (const auto* name : notOurs) EXPECT_EQ(game.app.Read(name), "mine") << name;
}

}  // namespace

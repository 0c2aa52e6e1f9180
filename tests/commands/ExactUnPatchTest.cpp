// UnPatch from the change history: each target gets its original with the other installed
// mods patched again, byte for byte; what cannot be worked out exactly is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <random>

#include "commands/PatchCommands.h"
#include "history/ChangeHistory.h"
#include "mods/ActiveRegistry.h"
#include "platform/TextFile.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

using Game = TestGame;

const std::string kBuildings =
    CrLf({"[Barracks]", "build_cost\t= 30", "[Granary]", "build_cost\t= 40", "[Wall]", "HP = 10"});

// One shape: the target's text, mods patched in order, one of them unpatched; what the
// target holds then, or the refusal's words.
TEST(ExactUnPatch, GivesWhatTheFileWouldHoldWithoutTheMod) {
    const struct {
        const char* label;
        std::string before;
        std::vector<std::vector<BuiltFunction>> mods;  // named M1, M2, ...
        int unpatch;                                   // 1-based
        std::string after;                             // empty: refused
        std::vector<std::string> says;                 // around the file's path
    } rows[] = {
        {"a Replace whose new text stands earlier: the granary gets its cost back",
         kBuildings,
         {{{"data\\b.ini", "Replace", "build_cost\t= 40", "build_cost\t= 30"}}},
         1,
         kBuildings,
         {}},
        {"an added line that also stands earlier as the game's own text",
         CrLf({"Armour = 5", "[Wall]", "HP = 10"}),
         {{{"data\\b.ini", "AddAfter", "[Wall]", "Armour = 5"}}},
         1,
         CrLf({"Armour = 5", "[Wall]", "HP = 10"}),
         {}},
        {"the file's own letter case comes back",
         CrLf({"[Units]", "Jeep = 1"}),
         {{{"data\\b.ini", "AddBefore", "jeep = 1", "Tank = 1"}}},
         1,
         CrLf({"[Units]", "Jeep = 1"}),
         {}},
        {"the first of two mods goes, the second is patched again on the original",
         kBuildings,
         {{{"data\\b.ini", "Replace", "build_cost\t= 40", "build_cost\t= 35"}},
          {{"data\\b.ini", "AddAfter", "[wall]", "Armour = 2"}}},
         1,
         CrLf({"[Barracks]", "build_cost\t= 30", "[Granary]", "build_cost\t= 40", "[wall]",
               "Armour = 2", "HP = 10"}),
         {}},
        {"the last of two mods goes",
         kBuildings,
         {{{"data\\b.ini", "Replace", "build_cost\t= 40", "build_cost\t= 35"}},
          {{"data\\b.ini", "AddAfter", "[wall]", "Armour = 2"}}},
         2,
         CrLf({"[Barracks]", "build_cost\t= 30", "[Granary]", "build_cost\t= 35", "[Wall]",
               "HP = 10"}),
         {}},
        {"a later mod edits text this one brought: refused, naming it",
         kBuildings,
         {{{"data\\b.ini", "AddAfter", "[Wall]", "Armour = 2"}},
          {{"data\\b.ini", "Replace", "Armour = 2", "Armour = 3"}}},
         1,
         {},
         {"UnPatch M2 first: its function 1 edits ", " in text that M1 brought"}},
        {"a later mod's text is found only because this one changed the file: refused",
         CrLf({"a = 1", "b = 1"}),
         {{{"data\\b.ini", "Replace", "a = 1", "a = 2"}},
          {{"data\\b.ini", "Replace", "a = 2", "a = 3"}}},
         1,
         {},
         {"UnPatch M2 first: its function 1 edits ", " in text that M1 brought"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Game game;
        game.app.Write("data/b.ini", row.before);
        for (std::size_t i = 0; i < row.mods.size(); ++i) {
            const auto name = "M" + std::to_string(i + 1);
            game.Mod(name, row.mods[i]);
            ASSERT_EQ(game.Patch(name).result, CommandResult::Done);
        }
        const auto patched = game.app.Read("data/b.ini");
        const auto registry = game.app.Read("Mods/!Active.txt");
        const auto name = "M" + std::to_string(row.unpatch);
        const auto outcome = game.UnPatch(name);
        if (row.after.empty()) {
            EXPECT_EQ(outcome.result, CommandResult::Refused);
            for (const auto& says : row.says)
                EXPECT_NE(Messages(outcome).find(says), std::string::npos) << Messages(outcome);
            EXPECT_EQ(game.app.Read("data/b.ini"), patched);
            EXPECT_EQ(game.app.Read("Mods/!Active.txt"), registry);
        } else {
            EXPECT_EQ(outcome.result, CommandResult::Done) << Messages(outcome);
            EXPECT_EQ(game.app.Read("data/b.ini"), row.after);
            EXPECT_EQ(FindRecord(name, game.app.Read("Mods/!Active.txt")), "");
        }
    }
}

TEST(ExactUnPatch, UsesTheDefinitionAsItWasPatched) {
    Game game;
    game.app.Write("data/b.ini", kBuildings);
    game.Mod("Walls", {{"data\\b.ini", "Replace", "HP = 10", "HP = 20"}});
    ASSERT_EQ(game.Patch("Walls").result, CommandResult::Done);
    // The download was updated meanwhile: its texts are not what is in the file.
    game.Mod("Walls", {{"data\\b.ini", "Replace", "HP = 10", "HP = 50"}});
    EXPECT_EQ(game.UnPatch("Walls").result, CommandResult::Done);
    EXPECT_EQ(game.app.Read("data/b.ini"), kBuildings);
}

TEST(ExactUnPatch, KeepsNothingOnceEveryModIsOut) {
    Game game;
    game.app.Write("data/a.ini", "x = 1");
    game.app.Write("data/b.ini", kBuildings);
    game.Mod("One", {{"data\\a.ini", "Replace", "x = 1", "x = 2"},
                     {"data\\b.ini", "Replace", "HP = 10", "HP = 20"}});
    game.Mod("Two", {{"data\\b.ini", "AddBefore", "[Wall]", "; walls"}});
    ASSERT_EQ(game.Patch("One").result, CommandResult::Done);
    ASSERT_EQ(game.Patch("Two").result, CommandResult::Done);
    EXPECT_EQ(game.Kept().size(), 4u) << "two originals and two records";
    ASSERT_EQ(game.UnPatch("One").result, CommandResult::Done);
    EXPECT_EQ(game.Kept().size(), 2u) << "a.ini is its original again";
    ASSERT_EQ(game.UnPatch("Two").result, CommandResult::Done);
    EXPECT_EQ(game.Kept(), std::vector<std::string>{});
    EXPECT_EQ(game.app.Read("data/a.ini"), "x = 1");
    EXPECT_EQ(game.app.Read("data/b.ini"), kBuildings);
}

// A file with another name outside the game folder (a hard link the manager does not replace)
// stays a live file after the rename: its original is a copy, so that an edit through that other
// name cannot change it.
TEST(ExactUnPatch, TheOriginalOfAHardLinkedFileIsACopy) {
    Game game;
    TempGameFolder elsewhere;
    game.app.Write("data/b.ini", kBuildings);
    ASSERT_EQ(::link(QFile::encodeName(game.app.Path("data/b.ini")).constData(),
                     QFile::encodeName(elsewhere.Path("other.ini")).constData()),
              0);
    game.Mod("Cheap", {{"data\\b.ini", "Replace", "build_cost\t= 40", "build_cost\t= 35"}});
    ASSERT_EQ(game.Patch("Cheap").result, CommandResult::Done);
    EXPECT_EQ(elsewhere.Read("other.ini"), kBuildings) << "a name outside keeps the old file";
    elsewhere.Write("other.ini", "edited in place");
    const auto unpatched = game.UnPatch("Cheap");
    EXPECT_EQ(unpatched.result, CommandResult::Done) << Messages(unpatched);
    EXPECT_EQ(game.app.Read("data/b.ini"), kBuildings);
}

TEST(ExactUnPatch, AModWithoutARecordIsUnpatchedAsBefore) {
    Game game;
    // Installed before the history existed: its edit is in the file, its line in the registry.
    game.app.Write("data/b.ini", CrLf({"[Wall]", "Armour = 5", "HP = 10"}));
    game.app.Write("Mods/!Active.txt", RegistryLine("Old") + "\r\n");
    game.Mod("Old", {{"data\\b.ini", "AddAfter", "[Wall]", "Armour = 5"}});
    game.Mod("New", {{"data\\b.ini", "Replace", "HP = 10", "HP = 20"}});
    ASSERT_EQ(game.Patch("New").result, CommandResult::Done);
    EXPECT_EQ(game.app.Read("data/b.ini"), CrLf({"[Wall]", "Armour = 5", "HP = 20"}));
    // Its edit is taken out of the original too, so that New's UnPatch does not bring it back.
    ASSERT_EQ(game.UnPatch("Old").result, CommandResult::Done);
    EXPECT_EQ(game.app.Read("data/b.ini"), CrLf({"[Wall]", "HP = 20"}));
    ASSERT_EQ(game.UnPatch("New").result, CommandResult::Done);
    EXPECT_EQ(game.app.Read("data/b.ini"), CrLf({"[Wall]", "HP = 10"}));
    EXPECT_EQ(game.Kept(), std::vector<std::string>{});
}

// A mod without a record comes out of the original, and a recorded mod that stood on its text
// no longer applies there: that one goes first.
TEST(ExactUnPatch, AModWithoutARecordWaitsForTheRecordedModOnItsText) {
    Game game;
    game.app.Write("data/b.ini", CrLf({"[Wall]", "Armour = 5", "HP = 10"}));
    game.app.Write("Mods/!Active.txt", RegistryLine("Old") + "\r\n");
    game.Mod("Old", {{"data\\b.ini", "AddAfter", "[Wall]", "Armour = 5"}});
    game.Mod("New", {{"data\\b.ini", "Replace", "Armour = 5", "Armour = 6"}});
    ASSERT_EQ(game.Patch("New").result, CommandResult::Done);
    const auto tree = TreeSnapshot(game.app.Root());
    const auto outcome = game.UnPatch("Old");
    EXPECT_EQ(outcome.result, CommandResult::Refused);
    for (const char* says :
         {"UnPatch New first: its function 1 no longer applies to ", " without Old"})
        EXPECT_NE(Messages(outcome).find(says), std::string::npos) << Messages(outcome);
    EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);
    ASSERT_EQ(game.UnPatch("New").result, CommandResult::Done);
    ASSERT_EQ(game.UnPatch("Old").result, CommandResult::Done);
    EXPECT_EQ(game.app.Read("data/b.ini"), CrLf({"[Wall]", "HP = 10"}));
}

std::uintmax_t Links(const QString& path) {
    return std::filesystem::hard_link_count(QFile::encodeName(path).toStdString());
}

std::uint64_t Inode(const QString& path) {
    const auto stamp = StampOf(path);
    return stamp ? stamp->inode : 0;
}

// Two hard-linked names of one file are one target, reached by one mod's two functions or by
// two mods, one a name: each edit on what the earlier left, one file tracked once, and both names
// one file again after each change, the original byte for byte once every mod is out. The other
// name may be in another folder.
TEST(ExactUnPatch, HardLinkedNamesAreOneTarget) {
    const std::string text = CrLf({"[Wall]", "Strength = 10", "build_cost\t= 40"});
    const BuiltFunction hp{"data\\b.ini", "Replace", "Strength = 10", "Strength = 20"};
    const auto cost = [](std::string other) {
        std::replace(other.begin(), other.end(), '/', '\\');
        return BuiltFunction{other, "Replace", "build_cost\t= 40", "build_cost\t= 35"};
    };
    const std::string both = CrLf({"[Wall]", "Strength = 20", "build_cost\t= 35"});
    const struct {
        const char* label;
        std::string other;                             // the second name
        std::vector<std::vector<BuiltFunction>> mods;  // named M1, M2, ...
        std::vector<int> unpatch;                      // 1-based, in order
        std::vector<std::string> between;              // after each UnPatch but the last
        bool large;
    } rows[] = {
        {"one mod, one function a name",
         "data/other.ini",
         {{hp, cost("data/other.ini")}},
         {1},
         {},
         false},
        {"two mods, one a name, the first out first",
         "data/other.ini",
         {{hp}, {cost("data/other.ini")}},
         {1, 2},
         {CrLf({"[Wall]", "Strength = 10", "build_cost\t= 35"})},
         false},
        {"two mods, one a name, the last out first",
         "data/other.ini",
         {{hp}, {cost("data/other.ini")}},
         {2, 1},
         {CrLf({"[Wall]", "Strength = 20", "build_cost\t= 40"})},
         false},
        {"a large file, mapped",
         "data/other.ini",
         {{hp}, {cost("data/other.ini")}},
         {1, 2},
         {},
         true},
        {"the other name in another folder",
         "saves/old/b.ini",
         {{hp}, {cost("saves/old/b.ini")}},
         {2, 1},
         {},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Game game;
        const std::string before = row.large ? LargeIni(text) : text;
        game.app.Write("data/b.ini", before);
        game.app.Write("saves/old/notes.txt", "kept");
        const QString other = game.app.Path(row.other);
        ASSERT_EQ(::link(QFile::encodeName(game.app.Path("data/b.ini")).constData(),
                         QFile::encodeName(other).constData()),
                  0);
        // The game's files, the manager's own aside.
        const auto gameFiles = [&] {
            auto files = TreeSnapshot(game.app.Root());
            std::erase_if(files, [](const auto& file) { return file.first.starts_with("Mods"); });
            return files;
        };
        const auto game0 = gameFiles();
        for (std::size_t m = 0; m < row.mods.size(); ++m)
            game.Mod("M" + std::to_string(m + 1), row.mods[m]);
        if (row.large) LetTimesSettle();
        for (std::size_t m = 0; m < row.mods.size(); ++m) {
            const auto patched = game.Patch("M" + std::to_string(m + 1));
            ASSERT_EQ(patched.result, CommandResult::Done) << Messages(patched);
        }
        const std::string edited = row.large ? LargeIni(both) : both;
        EXPECT_TRUE(game.app.Read("data/b.ini") == edited);
        EXPECT_TRUE(game.app.Read(row.other) == edited);
        EXPECT_EQ(Inode(game.app.Path("data/b.ini")), Inode(other));
        EXPECT_EQ(Links(game.app.Path("data/b.ini")), 2u);
        const auto history = ChangeHistory::Load(game.app.Folder());
        ASSERT_TRUE(history.has_value());
        EXPECT_EQ(history->Index().targets.size(), 1u) << "the file is tracked once";

        for (std::size_t u = 0; u < row.unpatch.size(); ++u) {
            if (row.large) LetTimesSettle();
            const auto unpatched = game.UnPatch("M" + std::to_string(row.unpatch[u]));
            ASSERT_EQ(unpatched.result, CommandResult::Done) << Messages(unpatched);
            EXPECT_EQ(Inode(game.app.Path("data/b.ini")), Inode(other));
            if (u < row.between.size()) {
                EXPECT_EQ(game.app.Read("data/b.ini"), row.between[u]);
                EXPECT_EQ(game.app.Read(row.other), row.between[u]);
            }
        }
        EXPECT_TRUE(game.app.Read("data/b.ini") == before);
        EXPECT_EQ(Links(game.app.Path("data/b.ini")), 2u) << "its two names, nothing more";
        EXPECT_EQ(gameFiles(), game0);
        EXPECT_EQ(game.Kept(), std::vector<std::string>{});
        for (const auto& [path, kind] : TreeSnapshot(game.app.Root()))
            EXPECT_EQ(path.find("qmm-staged"), std::string::npos) << path;
    }
}

// Byte for byte as the small files, also where two targets have one original (the history
// keeps it once) and a mod without a record comes out of an original: no file ends as a hard
// link of another or of the history, and the last UnPatch gives a file its very original back.
TEST(ExactUnPatch, LargeFilesComeBackExactlyAndShareNoFile) {
    Game game;
    const std::string same = LargeIni(CrLf({"[Wall]", "HP = 10"}));
    const std::string other = LargeIni(CrLf({"[Wall]", "Armour = 5", "HP = 10", "[End]"}));
    game.app.Write("data/a.ini", same);
    game.app.Write("data/b.ini", same);
    game.app.Write("data/c.ini", other);
    game.app.Write("Mods/!Active.txt", RegistryLine("Old") + "\r\n");
    game.Mod("Old", {{"data\\c.ini", "AddAfter", "[Wall]", "Armour = 5"}});
    game.Mod("One", {{"data\\a.ini", "Replace", "HP = 10\r\n", "HP = 11\r\n"},
                     {"data\\b.ini", "Replace", "[Wall]", "[Gate]"},
                     {"data\\c.ini", "Replace", "[End]", "[Last]"}});
    game.Mod("Two", {{"data\\c.ini", "AddBefore", "[Wall]", "; walls"}});
    LetTimesSettle();
    ASSERT_EQ(game.Patch("One").result, CommandResult::Done);
    ASSERT_EQ(game.Patch("Two").result, CommandResult::Done);

    LetTimesSettle();
    ASSERT_EQ(game.UnPatch("One").result, CommandResult::Done);
    EXPECT_EQ(game.app.Read("data/a.ini"), same);
    EXPECT_EQ(game.app.Read("data/b.ini"), same);
    std::string withTwo = other;
    withTwo.insert(withTwo.rfind("[Wall]"), "; walls\r\n");
    EXPECT_EQ(game.app.Read("data/c.ini"), withTwo);
    for (const char* file : {"data/a.ini", "data/b.ini", "data/c.ini"})
        EXPECT_EQ(Links(game.app.Path(file)), 1u) << file;

    LetTimesSettle();
    ASSERT_EQ(game.UnPatch("Old").result, CommandResult::Done);
    std::string original = other;
    original.erase(original.find("Armour = 5\r\n"), 12);
    std::string expected = original;
    expected.insert(expected.rfind("[Wall]"), "; walls\r\n");
    EXPECT_EQ(game.app.Read("data/c.ini"), expected);

    LetTimesSettle();
    std::vector<std::string> originals;
    for (const auto& kept : game.Kept())
        if (kept.find("originals/") != std::string::npos) originals.push_back(kept);
    ASSERT_EQ(originals.size(), 1u);
    const auto kept = Inode(game.app.Path(originals.front()));
    ASSERT_EQ(game.UnPatch("Two").result, CommandResult::Done);
    EXPECT_EQ(game.app.Read("data/c.ini"), original);
    EXPECT_EQ(Inode(game.app.Path("data/c.ini")), kept) << "the kept original, not a copy";
    EXPECT_EQ(Links(game.app.Path("data/c.ini")), 1u);
    EXPECT_EQ(game.Kept(), std::vector<std::string>{});
}

// A hand-edited history whose original is a link to a file elsewhere, of the same bytes: the
// history is not used, and the file never becomes the link, through which a later Patch would
// write out there.
TEST(ExactUnPatch, AnOriginalThatIsALinkNeverBecomesTheFile) {
    Game game;
    TempGameFolder elsewhere;
    const std::string text = LargeIni(CrLf({"[Wall]", "HP = 10"}));
    game.app.Write("data/c.ini", text);
    game.Mod("One", {{"data\\c.ini", "Replace", "HP = 10", "HP = 20"}});
    LetTimesSettle();
    ASSERT_EQ(game.Patch("One").result, CommandResult::Done);
    const auto kept = game.Kept();
    ASSERT_EQ(kept.size(), 2u);
    const QString original = game.app.Path(kept.front());
    ASSERT_NE(original.indexOf(QStringLiteral("/originals/")), -1);
    ASSERT_TRUE(QFile::rename(original, elsewhere.Path("c.ini")));
    ASSERT_TRUE(QFile::link(elsewhere.Path("c.ini"), original));
    LetTimesSettle();

    const auto outcome = game.UnPatch("One");
    ASSERT_EQ(outcome.result, CommandResult::DoneWithWarnings) << Messages(outcome);
    EXPECT_NE(Messages(outcome).find(" is a link"), std::string::npos) << Messages(outcome);
    EXPECT_FALSE(QFileInfo(game.app.Path("data/c.ini")).isSymLink());
    EXPECT_TRUE(game.app.Read("data/c.ini") == text);
    EXPECT_EQ(Links(elsewhere.Path("c.ini")), 1u);
}

TEST(ChangedOutside, PatchAndUnPatchAreRefusedAndSayHowToAdopt) {
    for (const bool unpatch : {false, true}) {
        SCOPED_TRACE(unpatch ? "UnPatch" : "Patch");
        Game game;
        game.app.Write("data/b.ini", kBuildings);
        game.Mod("Walls", {{"data\\b.ini", "Replace", "HP = 10", "HP = 20"}});
        game.Mod("Cost", {{"data\\b.ini", "Replace", "build_cost\t= 40", "build_cost\t= 45"}});
        ASSERT_EQ(game.Patch("Walls").result, CommandResult::Done);
        // A game update: same size, another byte.
        auto updated = game.app.Read("data/b.ini");
        updated.replace(updated.find("30"), 2, "31");
        game.app.Write("data/b.ini", updated);
        const auto tree = TreeSnapshot(game.app.Root());
        const auto outcome = unpatch ? game.UnPatch("Walls") : game.Patch("Cost");
        EXPECT_EQ(outcome.result, CommandResult::Refused);
        const auto said = Messages(outcome);
        EXPECT_NE(said.find(DisplayPath(game.app.Path("data/b.ini")) + " was changed outside"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("qmm adopt"), std::string::npos) << said;
        EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);
    }
}

// An edit that keeps the file's size and puts back the time the manager gave it (touch -d, a
// copy that keeps times) is still an outside change: nothing is written over it, as Patch too
// refuses it, whether UnPatch would give the file its original or build it anew.
TEST(ChangedOutside, AnEditThatKeepsSizeAndTimeIsNeverWrittenOver) {
    enum class Step { Patch, UnPatchLast, UnPatchOneOfTwo };
    for (const auto step : {Step::Patch, Step::UnPatchLast, Step::UnPatchOneOfTwo}) {
        SCOPED_TRACE(int(step));
        Game game;
        game.app.Write("data/c.ini", LargeIni(CrLf({"[Wall]", "HP = 10"})));
        game.Mod("One", {{"data\\c.ini", "Replace", "HP = 10", "HP = 20"}});
        game.Mod("Two", {{"data\\c.ini", "AddBefore", "[Wall]", "; walls"}});
        LetTimesSettle();
        ASSERT_EQ(game.Patch("One").result, CommandResult::Done);
        if (step == Step::UnPatchOneOfTwo) {
            ASSERT_EQ(game.Patch("Two").result, CommandResult::Done);
        }
        const auto path = QFile::encodeName(game.app.Path("data/c.ini")).toStdString();
        const auto time = std::filesystem::last_write_time(path);
        auto edited = game.app.Read("data/c.ini");
        edited.replace(edited.find("[Unit_7]"), 8, "[Unit_X]");
        game.app.Write("data/c.ini", edited);
        std::filesystem::last_write_time(path, time);
        LetTimesSettle();
        const auto tree = TreeSnapshot(game.app.Root());
        const auto outcome = step == Step::Patch ? game.Patch("Two") : game.UnPatch("One");
        EXPECT_EQ(outcome.result, CommandResult::Refused);
        EXPECT_NE(Messages(outcome).find(" was changed outside"), std::string::npos)
            << Messages(outcome);
        // Compared whole, not printed: the files are megabytes.
        EXPECT_TRUE(TreeSnapshot(game.app.Root()) == tree) << "something was written";
    }
}

TEST(ConflictsExplained, ARefusedPatchNamesTheModThatTookItsTextAway) {
    Game game;
    game.app.Write("data/b.ini", kBuildings);
    game.Mod("Walls", {{"data\\b.ini", "Replace", "HP = 10", "HP = 20"}});
    game.Mod("Sturdy", {{"data\\b.ini", "AddAfter", "HP = 10", "Armour = 1"}});
    ASSERT_EQ(game.Patch("Walls").result, CommandResult::Done);
    const auto outcome = game.Patch("Sturdy");
    EXPECT_EQ(outcome.result, CommandResult::Refused);
    EXPECT_NE(Messages(outcome).find("Walls changed that text in "), std::string::npos)
        << Messages(outcome);
    EXPECT_NE(Messages(outcome).find("UnPatch Walls first"), std::string::npos);
}

TEST(DamagedHistory, IsNamedAndUnPatchSearchesAsBefore) {
    const struct {
        const char* label;
        const char* file;
        std::string text;
    } rows[] = {
        {"an index of another program", "Mods/!History/Index.txt", "hello"},
        {"a target outside the folder", "Mods/!History/Index.txt",
         "Quorrin's Mod Manager change history 1\r\nnext 2\r\nmod 1 Walls\r\ntarget ../x.ini "
         "00000000000000000000000000000000 1 00000000000000000000000000000000 1 0\r\nmods 1\r\n"},
        {"a record cut short", "Mods/!History/records/1.txt",
         "Quorrin's Mod Manager change record 1\r\nmod Walls\r\ntime 1\r\ndefinition 90\r\nabc"},
        {"an original edited by hand", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Game game;
        game.app.Write("data/b.ini", kBuildings);
        game.Mod("Walls", {{"data\\b.ini", "Replace", "HP = 10", "HP = 20"}});
        ASSERT_EQ(game.Patch("Walls").result, CommandResult::Done);
        if (*row.file) {
            game.app.Write(row.file, row.text);
        } else {
            for (const auto& kept : game.Kept())
                if (kept.find("originals/") != std::string::npos) game.app.Write(kept, "other");
        }
        const auto outcome = game.UnPatch("Walls");
        EXPECT_EQ(outcome.result, CommandResult::DoneWithWarnings) << Messages(outcome);
        EXPECT_NE(Messages(outcome).find("cannot be used"), std::string::npos) << Messages(outcome);
        EXPECT_EQ(game.app.Read("data/b.ini"), kBuildings);
        EXPECT_EQ(game.app.Read("Mods/!Active.txt"), "");
        EXPECT_FALSE(game.app.Exists("x.ini"));
    }
}


// Random mods of the three types on two files, with texts that occur several times and in
// other letter case, patched and unpatched in random orders. After every step each file is
// what patching the installed mods in their order on the originals gives; at the end, every
// file is its original again and the history keeps nothing.
TEST(ExactUnPatch, PropertyEveryStepEqualsTheReplayOnTheOriginals) {
    const std::vector<std::string> texts{"x = 1", "X = 1", "[S]", "[s]", "y = 2", "x = 1\r\ny = 2"};
    const std::map<std::string, std::string> originals{
        {"data/a.ini", CrLf({"[S]", "x = 1", "y = 2", "[T]", "x = 1", "y = 2", "X = 1"})},
        {"data/B.ini", CrLf({"y = 2", "[s]", "x = 1", "[S]", "X = 1"})}};
    std::mt19937 random(1107);
    const auto pick = [&](const auto& list) { return list[random() % list.size()]; };
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Game game;
        for (const auto& [path, text] : originals) game.app.Write(path, text);
        std::map<std::string, std::vector<BuiltFunction>> mods;
        for (int m = 0; m < 6; ++m) {
            std::vector<BuiltFunction> functions;
            for (int f = 0, count = 1 + int(random() % 2); f < count; ++f)
                functions.push_back(
                    {pick(std::vector<std::string>{"data\\a.ini", "data\\b.ini"}),
                     pick(std::vector<std::string>{"AddAfter", "AddBefore", "Replace"}),
                     pick(texts), pick(texts)});
            const auto name = "Mod" + std::to_string(m);
            mods[name] = functions;
            game.Mod(name, functions);
        }
        std::vector<std::string> installed;
        const auto expected = [&](const std::vector<std::string>& order,
                                  std::map<std::string, std::string>& files) {
            files = originals;
            for (const auto& name : order)
                for (const auto& f : mods[name]) {
                    auto& text = files[f.file == "data\\a.ini" ? "data/a.ini" : "data/B.ini"];
                    if (!ReferencePatch(text, f)) return false;
                }
            return true;
        };
        for (int step = 0; step < 24; ++step) {
            const auto name = "Mod" + std::to_string(random() % 6);
            const bool on = std::find(installed.begin(), installed.end(), name) != installed.end();
            std::vector<std::string> next = installed;
            if (on)
                next.erase(std::find(next.begin(), next.end(), name));
            else
                next.push_back(name);
            std::map<std::string, std::string> want;
            const bool applies = expected(next, want);
            const auto before = TreeSnapshot(game.app.Root());
            const auto outcome = on ? game.UnPatch(name) : game.Patch(name);
            if (outcome.result == CommandResult::Refused) {
                EXPECT_EQ(TreeSnapshot(game.app.Root()), before) << Messages(outcome);
                // Refused only when a mod that stays no longer applies.
                EXPECT_FALSE(applies) << name << ": " << Messages(outcome);
                if (on) {
                    EXPECT_NE(Messages(outcome).find(" first"), std::string::npos);
                }
                continue;
            }
            // A mod that stays may now match elsewhere: the change says so.
            if (outcome.result == CommandResult::DoneWithWarnings)
                EXPECT_NE(Messages(outcome).find("now edit another place"), std::string::npos)
                    << Messages(outcome);
            else
                ASSERT_EQ(outcome.result, CommandResult::Done) << Messages(outcome);
            ASSERT_TRUE(applies) << name;
            installed = next;
            for (const auto& [path, text] : want)
                ASSERT_EQ(game.app.Read(path), text)
                    << "step " << step << ", " << name << " " << (on ? "unpatched" : "patched");
        }
        // The last one in can always go first.
        while (!installed.empty()) {
            ASSERT_EQ(game.UnPatch(installed.back()).result, CommandResult::Done);
            installed.pop_back();
        }
        for (const auto& [path, text] : originals) EXPECT_EQ(game.app.Read(path), text);
        EXPECT_EQ(game.Kept(), std::vector<std::string>{});
        EXPECT_EQ(game.app.Read("Mods/!Active.txt"), "");
    }
}

}  // namespace

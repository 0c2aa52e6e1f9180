#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>

#include "commands/HistoryCommands.h"
#include "commands/PatchCommands.h"
#include "history/ChangeHistory.h"
#include "mods/ActiveRegistry.h"
#include "platform/TextFile.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"
#include "text/TextCodec.h"

using namespace qmm;

namespace {

// Three mods on two files, two of them listed; every Patch and UnPatch here must go through.
struct Game : TestGame {
    Game() {
        app.Write("data/a.ini", CrLf({"[Bow]", "Range = 300", "Damage = 12", "", "[Sword]",
                                      "Damage = 20", "Weight = 3", "", "[Axe]", "Damage = 25"}));
        app.Write("data/b.ini", CrLf({"[Wall]", "HP = 10"}));
        Mod("Bows", {{"data\\a.ini", "Replace", "Range = 300", "Range = 400"},
                     {"data\\b.ini", "AddAfter", "[Wall]", "; bows were here"}});
        Mod("Axes", {{"data\\a.ini", "Replace", "Damage = 25", "Damage = 30"}});
        Mod("Late", {{"data\\a.ini", "AddBefore", "[Sword]\r\nDamage = 20\r\nWeight = 3", "; late"},
                     {"data\\b.ini", "AddAfter", "HP = 10", "Late = 1"}});
        app.Write("Mods/!Mods.txt", "Bows\r\nAxes");
    }
    void Patch(const std::string& name) {
        ASSERT_EQ(TestGame::Patch(name).result, CommandResult::Done) << name;
    }
    void UnPatch(const std::string& name) {
        ASSERT_EQ(TestGame::UnPatch(name).result, CommandResult::Done) << name;
    }
};

TEST(Verify, CleanAfterPatchesAndNamesEachFileChangedOutsideAndTheModsOnIt) {
    Game game;
    EXPECT_EQ(VerifyHistory(game.app.Folder()).result, CommandResult::Done) << "no history yet";
    game.Patch("Bows");
    game.Patch("Axes");
    const auto clean = VerifyHistory(game.app.Folder());
    EXPECT_EQ(clean.result, CommandResult::Done) << clean.message;

    game.Update("data/a.ini", "Weight = 3", "Weight = 4");
    const auto changed = VerifyHistory(game.app.Folder());
    EXPECT_EQ(changed.result, CommandResult::Refused);
    EXPECT_NE(changed.message.find(DisplayPath(game.app.Path("data/a.ini")) +
                                   " was changed outside the manager; it affects Bows, Axes"),
              std::string::npos)
        << changed.message;
    EXPECT_EQ(changed.message.find("b.ini"), std::string::npos) << changed.message;
    EXPECT_NE(ChangedFilesNotice(game.app.Folder()).find("a.ini"), std::string::npos);

    game.app.Write("Mods/!Active.txt", RegistryLine("Bows") + "\r\n");
    EXPECT_NE(VerifyHistory(game.app.Folder())
                  .message.find("Axes is recorded as patched but the registry"),
              std::string::npos);
}

TEST(History, ListsEveryPatchAndUnPatchNewestFirst) {
    Game game;
    game.Patch("Bows");
    game.Patch("Axes");
    game.UnPatch("Bows");
    const auto shown = ShowHistory(game.app.Folder());
    ASSERT_EQ(shown.result, CommandResult::Done);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at != std::string::npos;) {
        const auto end = shown.message.find("\r\n", at);
        auto line = shown.message.substr(at, end == std::string::npos ? end : end - at);
        lines.push_back(line.substr(line.find("  ") + 2));  // after the time
        at = end == std::string::npos ? end : end + 2;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"UnPatch  Bows  data/a.ini, data/b.ini",
                                               "Patch  Axes  data/a.ini",
                                               "Patch  Bows  data/a.ini, data/b.ini"}));
}

TEST(Restore, GivesEveryFileItsOriginalAndTakesTheRecordedModsOut) {
    Game game;
    const auto a = game.app.Read("data/a.ini");
    const auto b = game.app.Read("data/b.ini");
    // A mod from before the history: its edit is part of the original, its line stays.
    game.app.Write("Mods/!Active.txt", RegistryLine("Old") + "\r\n");
    game.Patch("Bows");
    game.Patch("Axes");

    const auto patched = TreeSnapshot(game.app.Root());
    const auto dry = RestoreOriginals(game.app.Folder(), {.dryRun = true});
    EXPECT_EQ(dry.result, CommandResult::Done) << dry.message;
    EXPECT_EQ(dry.changes.size(), 2u);
    EXPECT_EQ(TreeSnapshot(game.app.Root()), patched);

    game.Update("data/b.ini", "HP = 10", "HP = 11");
    const auto refused = RestoreOriginals(game.app.Folder());
    EXPECT_EQ(refused.result, CommandResult::Refused);
    EXPECT_NE(refused.message.find("b.ini was changed outside"), std::string::npos);
    game.Update("data/b.ini", "HP = 11", "HP = 10");

    const auto done = RestoreOriginals(game.app.Folder());
    EXPECT_EQ(done.result, CommandResult::Done) << done.message;
    EXPECT_NE(done.message.find("Took out Bows, Axes"), std::string::npos) << done.message;
    EXPECT_EQ(game.app.Read("data/a.ini"), a);
    EXPECT_EQ(game.app.Read("data/b.ini"), b);
    EXPECT_EQ(game.app.Read("Mods/!Active.txt"), RegistryLine("Old") + "\r\n");
    EXPECT_EQ(VerifyHistory(game.app.Folder()).result, CommandResult::Done);
    EXPECT_EQ(RestoreOriginals(game.app.Folder()).result, CommandResult::Refused)
        << "nothing left to restore";
}

// A file of two hard-linked names, one mod on each: verify finds it as written, and restore
// gives both names the original as one file.
TEST(Restore, HardLinkedNamesGetTheOriginalAsOneFile) {
    Game game;
    const auto b = game.app.Read("data/b.ini");
    const auto name = [&](const char* relative) {
        return QFile::encodeName(game.app.Path(relative)).toStdString();
    };
    std::filesystem::create_hard_link(name("data/b.ini"), name("data/wall.ini"));
    game.Mod("Walls", {{"data\\wall.ini", "Replace", "HP = 10", "HP = 20"}});
    game.Patch("Bows");
    game.Patch("Walls");
    const auto both = CrLf({"[Wall]", "; bows were here", "HP = 20"});
    EXPECT_EQ(game.app.Read("data/b.ini"), both);
    EXPECT_EQ(game.app.Read("data/wall.ini"), both);
    const auto verified = VerifyHistory(game.app.Folder());
    EXPECT_EQ(verified.result, CommandResult::Done) << verified.message;

    const auto restored = RestoreOriginals(game.app.Folder());
    EXPECT_EQ(restored.result, CommandResult::Done) << restored.message;
    EXPECT_EQ(game.app.Read("data/b.ini"), b);
    EXPECT_EQ(game.app.Read("data/wall.ini"), b);
    EXPECT_EQ(StampOf(game.app.Path("data/b.ini"))->inode,
              StampOf(game.app.Path("data/wall.ini"))->inode);
    EXPECT_EQ(std::filesystem::hard_link_count(name("data/b.ini")), 2u);
}

// Its size kept and the time the manager gave it put back, the file still holds an outside
// change that an original must not be written over.
TEST(Restore, RefusesAnEditThatKeepsSizeAndTime) {
    Game game;
    game.Patch("Bows");
    const auto path = QFile::encodeName(game.app.Path("data/b.ini")).toStdString();
    const auto time = std::filesystem::last_write_time(path);
    game.Update("data/b.ini", "HP = 10", "HP = 11");
    std::filesystem::last_write_time(path, time);
    const auto tree = TreeSnapshot(game.app.Root());
    const auto refused = RestoreOriginals(game.app.Folder());
    EXPECT_EQ(refused.result, CommandResult::Refused);
    EXPECT_NE(refused.message.find("b.ini was changed outside"), std::string::npos)
        << refused.message;
    EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);
}

TEST(Restore, CountsItsFilesInWords) {
    Game game;
    game.Patch("Axes");
    const auto one = RestoreOriginals(game.app.Folder(), {.dryRun = true});
    EXPECT_NE(one.message.find("Would restore 1 file to its original: data/a.ini."),
              std::string::npos)
        << one.message;
    game.Patch("Bows");
    const auto two = RestoreOriginals(game.app.Folder());
    EXPECT_NE(two.message.find("Restored 2 files to their originals: "), std::string::npos)
        << two.message;
}

TEST(Adopt, CarriesTheOutsideChangeOverAndPatchesTheModsAgain) {
    const struct {
        const char* label;
        bool asIs;
        // The outside change, on data/a.ini as the manager left it.
        std::string from;
        std::string to;
        CommandResult result;
        std::string fileAfter;      // data/a.ini afterwards
        std::string registryAfter;  // mods left in the registry
        bool late = false;          // Late patched third
    } rows[] = {
        {"a hand edit elsewhere is kept with the mods' edits", false, "Weight = 3", "Weight = 5",
         CommandResult::Done,
         CrLf({"[Bow]", "Range = 400", "Damage = 12", "", "[Sword]", "Damage = 20", "Weight = 5",
               "", "[Axe]", "Damage = 30"}),
         "BowsAxes"},
        {"an update that dropped a mod's edit: the mod is patched again", false, "Range = 400",
         "Range = 300", CommandResult::Done,
         CrLf({"[Bow]", "Range = 400", "Damage = 12", "", "[Sword]", "Damage = 20", "Weight = 3",
               "", "[Axe]", "Damage = 30"}),
         "BowsAxes"},
        {"an update that took a mod's text away: the mod goes, from its other file too", false,
         "Weight = 3", "Weight = 4", CommandResult::DoneWithWarnings,
         CrLf({"[Bow]", "Range = 400", "Damage = 12", "", "[Sword]", "Damage = 20", "Weight = 4",
               "", "[Axe]", "Damage = 30"}),
         "BowsAxes", true},
        {"an update that deleted a mod's line conflicts: left alone",
         false,
         "Range = 400\r\n",
         "",
         CommandResult::Refused,
         {},
         "BowsAxes"},
        {"an edit of the mod's own line conflicts: left alone",
         false,
         "Damage = 30",
         "Damage = 31",
         CommandResult::Refused,
         {},
         "BowsAxes"},
        {"as is: the file is the original, its mods go", true, "Damage = 30", "Damage = 31",
         CommandResult::DoneWithWarnings,
         CrLf({"[Bow]", "Range = 400", "Damage = 12", "", "[Sword]", "Damage = 20", "Weight = 3",
               "", "[Axe]", "Damage = 31"}),
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Game game;
        const auto b = game.app.Read("data/b.ini");
        game.Patch("Bows");
        game.Patch("Axes");
        const auto bowsOnly = game.app.Read("data/b.ini");
        if (row.late) game.Patch("Late");
        game.Update("data/a.ini", row.from, row.to);
        const auto changed = game.app.Read("data/a.ini");
        const auto outcome = AdoptChangedFiles(game.app.Folder(), {.asIs = row.asIs});
        EXPECT_EQ(outcome.result, row.result) << outcome.message;
        EXPECT_EQ(game.app.Read("data/a.ini"), row.fileAfter.empty() ? changed : row.fileAfter);
        std::string registry;
        for (const char* name : {"Bows", "Axes", "Late"})
            if (!FindRecord(name, game.app.Read("Mods/!Active.txt")).empty()) registry += name;
        EXPECT_EQ(registry, row.registryAfter);
        if (row.result == CommandResult::Refused) {
            EXPECT_NE(outcome.message.find("Left alone: "), std::string::npos) << outcome.message;
            continue;
        }
        if (row.asIs) {
            EXPECT_EQ(VerifyHistory(game.app.Folder()).result, CommandResult::Done);
            EXPECT_EQ(game.app.Read("data/b.ini"), b);
            continue;
        }
        EXPECT_EQ(VerifyHistory(game.app.Folder()).result, CommandResult::Done)
            << VerifyHistory(game.app.Folder()).message;
        if (row.late) {
            EXPECT_EQ(game.app.Read("data/b.ini"), bowsOnly) << "Late left its other file too";
        }
        // The adopted file is the original now: taking every mod out leaves the outside change
        // without the mods' edits.
        game.UnPatch("Axes");
        if (registry == "BowsAxes") game.UnPatch("Bows");
        auto original = game.app.Read("data/a.ini");
        EXPECT_EQ(original.find("Range = 400"), std::string::npos) << original;
        EXPECT_EQ(original.find("Damage = 30"), std::string::npos) << original;
        if (row.from == "Weight = 3") {
            EXPECT_NE(original.find(row.to), std::string::npos);
        }
    }
}

// A UTF-16 file merges line by line as its text, as an 8-bit one does: its bytes would read as
// one binary line, and every outside change as an overlap.
TEST(Adopt, MergesAUtf16FileAsItsText) {
    for (const bool littleEndian : {true, false}) {
        SCOPED_TRACE(littleEndian ? "UTF-16 LE" : "UTF-16 BE");
        Game game;
        const auto text = [](std::string_view weight, bool patched) {
            return CrLf({"[Bow]", patched ? "Range = 400" : "Range = 300", "Damage = 12", "",
                         "[Sword]", "Damage = 20", std::string(weight), "", "[Axe]",
                         patched ? "Damage = 30" : "Damage = 25"});
        };
        game.app.Write("data/a.ini", EncodeUtf16(text("Weight = 3", false), littleEndian));
        game.Patch("Bows");
        game.Patch("Axes");
        ASSERT_EQ(game.app.Read("data/a.ini"), EncodeUtf16(text("Weight = 3", true), littleEndian));
        game.app.Write("data/a.ini", EncodeUtf16(text("Weight = 5", true), littleEndian));

        const auto outcome = AdoptChangedFiles(game.app.Folder());
        EXPECT_EQ(outcome.result, CommandResult::Done) << outcome.message;
        EXPECT_EQ(game.app.Read("data/a.ini"), EncodeUtf16(text("Weight = 5", true), littleEndian));
        EXPECT_EQ(VerifyHistory(game.app.Folder()).result, CommandResult::Done);
        game.UnPatch("Axes");
        game.UnPatch("Bows");
        EXPECT_EQ(game.app.Read("data/a.ini"),
                  EncodeUtf16(text("Weight = 5", false), littleEndian));
    }
}

TEST(Conflicts, PairsOfModsChangingTheSameOrNeighbouringText) {
    Game game;
    game.Mod("Range", {{"data\\a.ini", "Replace", "range = 300", "Range = 350"}});
    game.Mod("Bowdamage", {{"data\\a.ini", "Replace", "Damage = 12", "Damage = 13"}});
    game.app.Write("Mods/!Mods.txt", "Bows\r\nAxes\r\nRange\r\nBowdamage");
    // Worked out on the originals: patching one first changes nothing.
    game.Patch("Bows");
    const auto all = ShowConflicts(game.app.Folder(), std::nullopt);
    EXPECT_EQ(all.message,
              "Bows and Range: data/a.ini\r\nBows and Bowdamage: data/a.ini\r\n"
              "Range and Bowdamage: data/a.ini")
        << all.message;
    EXPECT_EQ(ShowConflicts(game.app.Folder(), "Axes").message,
              "No other mod changes the text Axes changes.");
    EXPECT_EQ(ShowConflicts(game.app.Folder(), "Range").message,
              "Bows and Range: data/a.ini\r\nRange and Bowdamage: data/a.ini");
    // One mod in any letter case, never in conflict with itself; no mod, no answer.
    EXPECT_EQ(ShowConflicts(game.app.Folder(), "RANGE").message,
              "Bows and Range: data/a.ini\r\nRange and Bowdamage: data/a.ini");
    const auto none = ShowConflicts(game.app.Folder(), "Nope");
    EXPECT_EQ(none.result, CommandResult::Refused);
    EXPECT_EQ(none.message, "There is no mod Nope in " + DisplayPath(game.app.Path("Mods")) + ".");

    // The list and a definition saved by hand with LF line breaks read the same.
    std::string range = game.app.Read("Mods/Range.txt");
    for (auto at = range.find("\r\n"); at != std::string::npos; at = range.find("\r\n", at))
        range.erase(at, 1);
    game.app.Write("Mods/Range.txt", range);
    game.app.Write("Mods/!Mods.txt", "Bows\nAxes\nRange\nBowdamage");
    EXPECT_EQ(ShowConflicts(game.app.Folder(), std::nullopt).message, all.message);
}

}  // namespace

/*
 * Drives the history commands end to end on a small made-up game written to disk and judges them
 * by the result code, the message text and the bytes left in the tree. A test builds its own game,
 * patches mods, edits files behind the manager's back, then verifies, restores, adopts or lists
 * conflicts. A snapshot of the tree taken after the outside edit and compared after the command
 * shows that a refusal or a dry run wrote nothing. Originals are read before the first patch,
 * because that state is what a later restore has to give back.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>

#include "commands/HistoryCommands.h"
#include "commands/PatchCommands.h"
#include "history/ChangeHistory.h"
#include "mods/ActiveRegistry.h"
#include "platform/TextFile.h"
#include "support/ModBuilder.h"
#include "support/OutsideEdit.h"
#include "support/TestSupport.h"
#include "text/ContentHash.h"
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
    // Hides the base method of the same name and returns nothing, which ASSERT_EQ requires. A
    // failure ends this helper but not the calling test. Tests that expect a refusal, or need the
    // outcome itself, must call TestGame::Patch directly.
    void Patch(const std::string& name) {
        ASSERT_EQ(TestGame::Patch(name).result, CommandResult::Done) << name;
    }
    void UnPatch(const std::string& name) {
        ASSERT_EQ(TestGame::UnPatch(name).result, CommandResult::Done) << name;
    }
};

TEST(Verify, CleanAfterPatchesAndNamesEachFileChangedOutsideAndTheModsOnIt) {
    Game game;
    // With no patch made yet there is nothing to compare, and that counts as Done, not as a
    // refusal.
    EXPECT_EQ(VerifyHistory(game.app.Folder()).result, CommandResult::Done) << "no history yet";
    game.Patch("Bows");
    game.Patch("Axes");
    const auto clean = VerifyHistory(game.app.Folder());
    EXPECT_EQ(clean.result, CommandResult::Done) << clean.message;

    // Neither mod edits the Weight line. Both are still named below, since the message goes by the
    // mods on the file, not by the line that changed.
    game.Update("data/a.ini", "Weight = 3", "Weight = 4");
    const auto changed = VerifyHistory(game.app.Folder());
    EXPECT_EQ(changed.result, CommandResult::Refused);
    EXPECT_NE(changed.message.find(DisplayPath(game.app.Path("data/a.ini")) +
                                   " was changed outside the manager; it affects Bows, Axes"),
              std::string::npos)
        << changed.message;
    // Bows wrote b.ini as well, but that file still holds the manager's bytes, so it must stay out
    // of the report.
    EXPECT_EQ(changed.message.find("b.ini"), std::string::npos) << changed.message;
    EXPECT_NE(ChangedFilesNotice(game.app.Folder()).find("a.ini"), std::string::npos);

    // The registry now lists Bows alone while the history still records both mods. Verify has to
    // compare the two records as well as the files. a.ini is still changed at this point, so the
    // search is for this one sentence and not for the whole message.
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
    // Splits the message on CRLF. At the last line end is npos, so substr takes the rest and at
    // becomes npos, which stops the loop. The message must not end in a line break: that would
    // give an empty last line, and the cut below would throw on it.
    for (std::size_t at = 0; at != std::string::npos;) {
        const auto end = shown.message.find("\r\n", at);
        auto line = shown.message.substr(at, end == std::string::npos ? end : end - at);
        // Cuts through the first double space, so "<time>  Patch  Axes  data/a.ini" becomes "Patch
        // Axes  data/a.ini". This needs a time with no double space of its own.
        lines.push_back(line.substr(line.find("  ") + 2));  // after the time
        at = end == std::string::npos ? end : end + 2;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"UnPatch  Bows  data/a.ini, data/b.ini",
                                               "Patch  Axes  data/a.ini",
                                               "Patch  Bows  data/a.ini, data/b.ini"}));
}

TEST(Restore, GivesEveryFileItsOriginalAndTakesTheRecordedModsOut) {
    Game game;
    // Taken before any patch, as the bytes the restore must reproduce exactly.
    const auto a = game.app.Read("data/a.ini");
    const auto b = game.app.Read("data/b.ini");
    // A mod from before the history: its edit is part of the original, its line stays.
    game.app.Write("Mods/!Active.txt", RegistryLine("Old") + "\r\n");
    game.Patch("Bows");
    game.Patch("Axes");

    // The dry run must report the two game files it would restore and still leave the whole tree,
    // history and registry included, as it was.
    const auto patched = TreeSnapshot(game.app.Root());
    const auto dry = RestoreOriginals(game.app.Folder(), {.dryRun = true});
    EXPECT_EQ(dry.result, CommandResult::Done) << dry.message;
    EXPECT_EQ(dry.changes.size(), 2u);
    EXPECT_EQ(TreeSnapshot(game.app.Root()), patched);

    // An edit to one file is enough to refuse the whole restore. Undoing it below gives back the
    // same bytes, and the restore then goes through although the file was written twice in
    // between.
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
    // Old has a registry line but no patch in the history, so the restore has no claim on it.
    // Taking out Bows and Axes must leave that line byte for byte.
    EXPECT_EQ(game.app.Read("Mods/!Active.txt"), RegistryLine("Old") + "\r\n");
    EXPECT_EQ(VerifyHistory(game.app.Folder()).result, CommandResult::Done);
    // The first restore used up what there was to restore, so a second one is refused instead of
    // reporting an empty success.
    EXPECT_EQ(RestoreOriginals(game.app.Folder()).result, CommandResult::Refused)
        << "nothing left to restore";
}

// A file of two hard-linked names, one mod on each: verify finds it as written, and restore
// gives both names the original as one file.
TEST(Restore, HardLinkedNamesGetTheOriginalAsOneFile) {
    Game game;
    const auto b = game.app.Read("data/b.ini");
    // std::filesystem gets the path in the encoding Qt uses for file names, so both libraries mean
    // the same file.
    const auto name = [&](const char* relative) {
        return QFile::encodeName(game.app.Path(relative)).toStdString();
    };
    // The link is made before the first patch, so both names already share one file when the
    // history first records either of them.
    std::filesystem::create_hard_link(name("data/b.ini"), name("data/wall.ini"));
    // Walls reaches the shared file by its second name. Bows changes it through b.ini first, then
    // Walls replaces HP in what Bows left, so both edits must show under both names.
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
    // Equal contents would also come from two separate files. The same inode shows that the
    // restore kept the link and did not give a name a file of its own.
    EXPECT_EQ(StampOf(game.app.Path("data/b.ini"))->inode,
              StampOf(game.app.Path("data/wall.ini"))->inode);
    // Two names and no more: no further link to the file may be left behind by the patches or the
    // restore.
    EXPECT_EQ(std::filesystem::hard_link_count(name("data/b.ini")), 2u);
}

// Its size kept and the time the manager gave it put back, the file still holds an outside
// change that an original must not be written over.
TEST(Restore, RefusesAnEditThatKeepsSizeAndTime) {
    Game game;
    game.Patch("Bows");
    const auto path = QFile::encodeName(game.app.Path("data/b.ini")).toStdString();
    // Read after the patch and before the edit, so that it is the time the manager's own write
    // left. The replacement has the same length, so with this time put back neither size nor time
    // gives the edit away and the bytes have to be compared.
    const auto time = std::filesystem::last_write_time(path);
    game.Update("data/b.ini", "HP = 10", "HP = 11");
    std::filesystem::last_write_time(path, time);
    const auto tree = TreeSnapshot(game.app.Root());
    const auto refused = RestoreOriginals(game.app.Folder());
    EXPECT_EQ(refused.result, CommandResult::Refused);
    EXPECT_NE(refused.message.find("b.ini was changed outside"), std::string::npos)
        << refused.message;
    // a.ini was patched too and has no outside change, yet it must not be restored on its own when
    // b.ini is refused.
    EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);
}

TEST(Restore, CountsItsFilesInWords) {
    Game game;
    game.Patch("Axes");
    // A dry run, so Axes stays patched and the next step builds on it.
    const auto one = RestoreOriginals(game.app.Folder(), {.dryRun = true});
    EXPECT_NE(one.message.find("Would restore 1 file to its original: data/a.ini."),
              std::string::npos)
        << one.message;
    // Bows adds b.ini to the a.ini that Axes already changed: three edits in all, but two files,
    // so the plural wording is due.
    game.Patch("Bows");
    const auto two = RestoreOriginals(game.app.Folder());
    EXPECT_NE(two.message.find("Restored 2 files to their originals: "), std::string::npos)
        << two.message;
}

TEST(Adopt, CarriesTheOutsideChangeOverAndPatchesTheModsAgain) {
    // The rows turn on three texts: the original, what the manager wrote and what the outside
    // left. Range set from 400 back to 300 matches the original, so Bows can be patched again.
    // Damage set from 30 to 31 matches neither 25 nor 30, so it is a conflict. As is, no merge is
    // tried: 31 stays, and so does the Range = 400 that Bows had written, now as part of the new
    // original.
    const struct {
        const char* label;
        bool asIs;
        // The outside change, on data/a.ini as the manager left it.
        std::string from;
        std::string to;
        CommandResult result;
        // Left empty where the command refuses; the test then expects the file just as the outside
        // change left it.
        std::string fileAfter;      // data/a.ini afterwards
        // Names run together in the fixed order Bows, Axes, Late, so "BowsAxes" means those two
        // and an empty string means none of the three.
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
        // The unpatched b.ini, expected back in the as-is row, where Bows must leave its other
        // file too.
        const auto b = game.app.Read("data/b.ini");
        game.Patch("Bows");
        game.Patch("Axes");
        // Axes does not touch b.ini, so this is the file with the edit of Bows alone. It is read
        // before Late is patched, to show later that dropping Late took its line out here as well.
        const auto bowsOnly = game.app.Read("data/b.ini");
        if (row.late) game.Patch("Late");
        game.Update("data/a.ini", row.from, row.to);
        // Read back after the edit, so that a refused row can be checked for having kept the
        // outside change whole.
        const auto changed = game.app.Read("data/a.ini");
        const auto outcome = AdoptChangedFiles(game.app.Folder(), {.asIs = row.asIs});
        EXPECT_EQ(outcome.result, row.result) << outcome.message;
        EXPECT_EQ(game.app.Read("data/a.ini"), row.fileAfter.empty() ? changed : row.fileAfter);
        std::string registry;
        for (const char* name : {"Bows", "Axes", "Late"})
            if (!FindRecord(name, game.app.Read("Mods/!Active.txt")).empty()) registry += name;
        EXPECT_EQ(registry, row.registryAfter);
        // A refusal leaves the file changed and both mods registered. The checks below are for an
        // adopted file, so the row ends here.
        if (row.result == CommandResult::Refused) {
            EXPECT_NE(outcome.message.find("Left alone: "), std::string::npos) << outcome.message;
            continue;
        }
        // Both mods are out of the registry by now, so there is nothing left to unpatch. What
        // remains to check is that verify accepts the new original and that b.ini is back to its
        // first text.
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
        // The rows that get this far expect Bows to be still patched. The condition spares a
        // second failure from UnPatch when the registry check above has already failed.
        if (registry == "BowsAxes") game.UnPatch("Bows");
        auto original = game.app.Read("data/a.ini");
        EXPECT_EQ(original.find("Range = 400"), std::string::npos) << original;
        EXPECT_EQ(original.find("Damage = 30"), std::string::npos) << original;
        // Applies to the rows that changed Weight: the new value must outlive the mods. In the row
        // that dropped the edit of Bows, the outside text is the original Range line, so there is
        // no new value to look for.
        if (row.from == "Weight = 3") {
            EXPECT_NE(original.find(row.to), std::string::npos);
        }
    }
}

// A UTF-16 file merges line by line as its text, as an 8-bit one does: its bytes would read as
// one binary line, and every outside change as an overlap.
TEST(Adopt, MergesAUtf16FileAsItsText) {
    // Both byte orders run the same steps, so the encoding has to survive the patch, the merge and
    // the unpatch in the order it came in.
    for (const bool littleEndian : {true, false}) {
        SCOPED_TRACE(littleEndian ? "UTF-16 LE" : "UTF-16 BE");
        Game game;
        // Builds a.ini in any of the states the test needs. Weight stands for the outside change
        // and patched for the edits of Bows and Axes, so the two can be combined freely.
        const auto text = [](std::string_view weight, bool patched) {
            return CrLf({"[Bow]", patched ? "Range = 400" : "Range = 300", "Damage = 12", "",
                         "[Sword]", "Damage = 20", std::string(weight), "", "[Axe]",
                         patched ? "Damage = 30" : "Damage = 25"});
        };
        // Replaces the 8-bit a.ini before the first patch, so that the original kept by the
        // history is the UTF-16 text.
        game.app.Write("data/a.ini", EncodeUtf16(text("Weight = 3", false), littleEndian));
        game.Patch("Bows");
        game.Patch("Axes");
        ASSERT_EQ(game.app.Read("data/a.ini"), EncodeUtf16(text("Weight = 3", true), littleEndian));
        // The whole file is written anew with both mods' edits in place and Weight alone changed,
        // the simplest case for a merge by lines. Taken as binary it would be one line that both
        // sides had changed, hence a refusal.
        game.app.Write("data/a.ini", EncodeUtf16(text("Weight = 5", true), littleEndian));

        const auto outcome = AdoptChangedFiles(game.app.Folder());
        EXPECT_EQ(outcome.result, CommandResult::Done) << outcome.message;
        EXPECT_EQ(game.app.Read("data/a.ini"), EncodeUtf16(text("Weight = 5", true), littleEndian));
        EXPECT_EQ(VerifyHistory(game.app.Folder()).result, CommandResult::Done);
        game.UnPatch("Axes");
        game.UnPatch("Bows");
        // With both mods out, Weight = 5 must remain beside the unpatched Range and Damage: the
        // merge went into the stored original and not just into the file on disk.
        EXPECT_EQ(game.app.Read("data/a.ini"),
                  EncodeUtf16(text("Weight = 5", false), littleEndian));
    }
}

bool Has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// What a command made of an outside edit of data/b.ini: whether it saw it, and what it said.
struct Seen {
    // Worked out per command, since they show it differently: by a refusal, by a notice that is
    // not empty, or, for adopt, by going ahead.
    bool seen;
    std::string message;
};

// Every command judges a file alike: one that still holds the bytes the manager wrote is
// unchanged whatever its time; one with other bytes is changed even with its size and time put
// back. Verify and the start's notice must never call clean what Patch refuses.
TEST(OutsideEdits, EveryCommandJudgesAFileByItsBytes) {
    // changed tells whether the bytes differ from what the manager wrote, not whether the file was
    // touched. A new time or a copy in place of the file counts as unchanged.
    const struct {
        OutsideEdit edit;
        bool changed;
    } edits[] = {
        {OutsideEdit::LeftAlone, false},          {OutsideEdit::Touched, false},
        {OutsideEdit::ReplacedByACopy, false},    {OutsideEdit::EditedInPlaceKeepingTimes, true},
        {OutsideEdit::WrittenIntoSameSize, true}, {OutsideEdit::CutShort, true},
        {OutsideEdit::MadeLonger, true},
    };
    using Command = Seen (*)(Game&);
    // The lambdas capture nothing, so they convert to plain function pointers and take their game
    // as an argument. That lets one table serve a new game for each pair.
    const struct {
        const char* name;
        Command run;
        bool reads;  // only reads, or writes nothing when it sees the edit
    } commands[] = {
        {"verify",
         [](Game& g) {
             auto outcome = VerifyHistory(g.app.Folder());
             return Seen{outcome.result == CommandResult::Refused, outcome.message};
         },
         true},
        {"the start's notice",
         [](Game& g) {
             auto notice = ChangedFilesNotice(g.app.Folder());
             return Seen{!notice.empty(), notice};
         },
         true},
        {"adopt as is",
         [](Game& g) {
             auto outcome = AdoptChangedFiles(g.app.Folder(), {.asIs = true});
             // The test is the other way round here: adopt refuses when it finds nothing to adopt,
             // so any other result means that it saw the edit.
             return Seen{outcome.result != CommandResult::Refused, outcome.message};
         },
         false},
        {"patch",
         [](Game& g) {
             // Late is not patched yet and has an edit for b.ini, so the command must look at the
             // edited file. The call goes to the base method because a refusal is a valid answer
             // here.
             auto outcome = g.TestGame::Patch("Late");
             return Seen{outcome.result == CommandResult::Refused, Messages(outcome)};
         },
         true},
        {"unpatch",
         [](Game& g) {
             // Bows is the patched mod that is on b.ini. Taking out Axes would not involve the
             // edited file.
             auto outcome = g.TestGame::UnPatch("Bows");
             return Seen{outcome.result == CommandResult::Refused, Messages(outcome)};
         },
         true},
        {"restore",
         [](Game& g) {
             auto outcome = RestoreOriginals(g.app.Folder());
             return Seen{outcome.result == CommandResult::Refused, outcome.message};
         },
         true},
    };
    // Seven edits by six commands make 42 pairs. Each gets a new game, because patch, unpatch and
    // restore really change the tree when they find nothing wrong.
    for (const auto& edit : edits)
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(OutsideEditName(edit.edit)) + ", " + command.name);
            Game game;
            game.Patch("Bows");
            game.Patch("Axes");
            MakeOutsideEdit(edit.edit, game.app.Path("data/b.ini"));
            // Taken after the outside edit, so that a difference later can come from the command
            // alone.
            const auto tree = TreeSnapshot(game.app.Root());
            const auto seen = command.run(game);
            EXPECT_EQ(seen.seen, edit.changed) << seen.message;
            // On an unchanged file the command may do its work, so neither its message nor the
            // tree is held to anything further.
            if (!edit.changed) continue;
            EXPECT_TRUE(Has(seen.message, "b.ini")) << seen.message;
            if (command.reads) {
                EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);
            } else {
                EXPECT_TRUE(Has(seen.message, "Adopted data/b.ini")) << seen.message;
                // The adopted bytes are now the recorded ones, so the same file no longer counts
                // as changed.
                EXPECT_EQ(VerifyHistory(game.app.Folder()).result, CommandResult::Done);
            }
        }
}

// A tracked file deleted outside: UnPatch and plain adopt refuse and say what to do, adopt as
// is takes its mods out of the registry, the history and their other files, and restore gives
// the other files their originals.
TEST(OutsideEdits, AFileDeletedOutsideHasAWayOut) {
    // A folder in the file's place is treated as a deletion too, with the same messages and the
    // same ways out.
    for (const auto edit : {OutsideEdit::Removed, OutsideEdit::ReplacedByAFolder}) {
        SCOPED_TRACE(OutsideEditName(edit));
        const auto setUp = [&](Game& game) {
            game.Patch("Bows");
            game.Patch("Axes");
            MakeOutsideEdit(edit, game.app.Path("data/b.ini"));
        };
        // What stands at b.ini's place: nothing, or the folder; no command puts a file there.
        const auto atB = [](const Game& game) {
            const auto tree = TreeSnapshot(game.app.Root());
            const auto found = tree.find("data/b.ini");
            return found == tree.end() ? std::string("nothing") : found->second;
        };
        {
            SCOPED_TRACE("verify, the notice, unpatch and adopt say what to do");
            Game game;
            setUp(game);
            // One game serves this whole block because none of its five commands may write. The
            // single comparison at the end covers them all, the dry run of adopt as is among them.
            const auto tree = TreeSnapshot(game.app.Root());
            const auto verify = VerifyHistory(game.app.Folder());
            EXPECT_EQ(verify.result, CommandResult::Refused);
            EXPECT_TRUE(Has(verify.message,
                            "b.ini was deleted outside the manager; it affects "
                            "Bows"))
                << verify.message;
            EXPECT_TRUE(Has(verify.message, "\"qmm adopt --as-is\"")) << verify.message;
            EXPECT_TRUE(Has(ChangedFilesNotice(game.app.Folder()),
                            "Adopt changed files as they "
                            "are"));
            // Bows is also on a.ini, which is intact, but its edit must not be taken out there
            // while b.ini is missing.
            const auto unpatch = game.TestGame::UnPatch("Bows");
            EXPECT_EQ(unpatch.result, CommandResult::Refused);
            EXPECT_TRUE(Has(Messages(unpatch), "b.ini was deleted outside the manager"))
                << Messages(unpatch);
            EXPECT_TRUE(Has(Messages(unpatch), "\"qmm adopt --as-is\"")) << Messages(unpatch);
            const auto adopt = AdoptChangedFiles(game.app.Folder());
            EXPECT_EQ(adopt.result, CommandResult::Refused);
            EXPECT_TRUE(Has(adopt.message, "Left alone: ")) << adopt.message;
            EXPECT_TRUE(Has(adopt.message, "b.ini (deleted outside the manager: put it back"))
                << adopt.message;
            const auto dry = AdoptChangedFiles(game.app.Folder(), {.dryRun = true, .asIs = true});
            EXPECT_TRUE(Has(dry.message, "Would take data/b.ini out of the history"))
                << dry.message;
            EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);
        }
        {
            SCOPED_TRACE("adopt as is");
            Game game;
            // Read before the patches. The expected text after adopting is built from it, and it
            // must come back once Axes is out.
            const auto a = game.app.Read("data/a.ini");
            setUp(game);
            const auto leftAtB = atB(game);
            const auto outcome = AdoptChangedFiles(game.app.Folder(), {.asIs = true});
            EXPECT_EQ(outcome.result, CommandResult::DoneWithWarnings) << outcome.message;
            EXPECT_TRUE(Has(outcome.message, "Took data/b.ini out of the history"))
                << outcome.message;
            EXPECT_TRUE(Has(outcome.message,
                            "taken out of the registry (patch them again to "
                            "have them back): Bows"))
                << outcome.message;
            // Bows's edit is out of its other file, Axes's stays; the deleted file stays deleted.
            std::string axesOnly = a;
            // 11 is the length of "Damage = 25", so exactly that value is exchanged and the line
            // break after it stays.
            axesOnly.replace(axesOnly.find("Damage = 25"), 11, "Damage = 30");
            EXPECT_EQ(game.app.Read("data/a.ini"), axesOnly);
            EXPECT_EQ(atB(game), leftAtB);
            EXPECT_TRUE(FindRecord("Bows", game.app.Read("Mods/!Active.txt")).empty());
            EXPECT_FALSE(FindRecord("Axes", game.app.Read("Mods/!Active.txt")).empty());
            const auto history = ChangeHistory::Load(game.app.Folder());
            // Must stop the block on failure, since the lines after it read through history. The
            // size check below guards mods[0] in the same way.
            ASSERT_TRUE(history) << history.error().message;
            EXPECT_EQ(history->Index().Target("data/b.ini"), nullptr);
            ASSERT_EQ(history->Index().mods.size(), 1u);
            EXPECT_EQ(history->Index().mods[0].name, "Axes");
            EXPECT_EQ(VerifyHistory(game.app.Folder()).result, CommandResult::Done);
            // Axes must have come through with its history whole: taking it out still finds the
            // original of a.ini, now without any edit of Bows.
            game.UnPatch("Axes");
            EXPECT_EQ(game.app.Read("data/a.ini"), a);
        }
        {
            SCOPED_TRACE("restore");
            Game game;
            const auto a = game.app.Read("data/a.ini");
            setUp(game);
            const auto leftAtB = atB(game);
            const auto outcome = RestoreOriginals(game.app.Folder());
            // A warning and not a refusal: unlike an edited file, a deleted one holds no outside
            // change that could be overwritten, so the other file is still restored.
            EXPECT_EQ(outcome.result, CommandResult::DoneWithWarnings) << outcome.message;
            EXPECT_TRUE(Has(outcome.message, "Restored 1 file to its original: data/a.ini."))
                << outcome.message;
            EXPECT_TRUE(
                Has(outcome.message, "Not restored: " + DisplayPath(game.app.Path("data/b.ini")) +
                                         " (deleted outside the manager"))
                << outcome.message;
            EXPECT_EQ(game.app.Read("data/a.ini"), a);
            EXPECT_EQ(atB(game), leftAtB);
            // Both mods go, Bows too, although one of its files could not be restored. Otherwise
            // the registry would name a mod whose edits are in no file.
            EXPECT_EQ(game.app.Read("Mods/!Active.txt"), "");
            EXPECT_EQ(VerifyHistory(game.app.Folder()).result, CommandResult::Done);
        }
    }
}

// An index edited to track a path outside the game folder is refused, never followed.
TEST(OutsideEdits, ATrackedPathOutsideTheGameFolderIsRefused) {
    Game game;
    game.Patch("Bows");
    game.app.Write("outside.ini", game.app.Read("data/b.ini"));
    std::string index = game.app.Read("Mods/!History/Index.txt");
    ASSERT_TRUE(Has(index, "target data/b.ini "));
    // 18 is the length of "target data/b.ini " with its last space. The rest of the entry stays as
    // it was, so the path is the one thing that differs.
    index.replace(index.find("target data/b.ini "), 18, "target ../outside.ini ");
    // Forged whole, its check line made anew: the path itself must be refused.
    index.erase(index.rfind("check "));
    // The hash is taken over the text before the check line, which is why the old line is cut off
    // first. With a stale check line the index could be refused for its damage, and the test would
    // show nothing about the path.
    index += "check " + ContentHash(index) + "\r\n";
    game.app.Write("Mods/!History/Index.txt", index);
    const auto tree = TreeSnapshot(game.app.Root());
    // Both commands have run, restore first, before the loop body starts, so the tree comparison
    // after the loop answers for the two together.
    for (const auto& outcome : {RestoreOriginals(game.app.Folder()),
                                AdoptChangedFiles(game.app.Folder(), {.asIs = true})}) {
        EXPECT_EQ(outcome.result, CommandResult::Refused);
        EXPECT_TRUE(Has(outcome.message, "../outside.ini")) << outcome.message;
        EXPECT_TRUE(Has(outcome.message, "Nothing was changed.")) << outcome.message;
    }
    EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);
}

TEST(Conflicts, PairsOfModsWhoseOrderMatters) {
    Game game;
    game.Mod("Range", {{"data\\a.ini", "Replace", "range = 300", "Range = 350"}});
    game.Mod("Bowdamage", {{"data\\a.ini", "Replace", "Damage = 12", "Damage = 13"}});
    game.app.Write("Mods/!Mods.txt", "Bows\r\nAxes\r\nRange\r\nBowdamage");
    // Worked out on the originals: patching one first changes nothing. Bowdamage's line is next
    // to theirs, but no order of it and them changes what either does.
    game.Patch("Bows");
    // No name given asks for the pairs among the listed mods. With a name, the answer is limited
    // to that mod's pairs, and its wording for no pair names the mod.
    const auto all = ShowConflicts(game.app.Folder(), std::nullopt);
    EXPECT_EQ(all.message, "Bows and Range: data/a.ini at line 2") << all.message;
    EXPECT_EQ(ShowConflicts(game.app.Folder(), "Axes").message,
              "No other mod changes the text Axes changes.");
    EXPECT_EQ(ShowConflicts(game.app.Folder(), "Bowdamage").message,
              "No other mod changes the text Bowdamage changes.");
    EXPECT_EQ(ShowConflicts(game.app.Folder(), "Range").message,
              "Bows and Range: data/a.ini at line 2");
    // One mod in any letter case, never in conflict with itself; no mod, no answer.
    EXPECT_EQ(ShowConflicts(game.app.Folder(), "RANGE").message,
              "Bows and Range: data/a.ini at line 2");
    // An unknown name is refused, so a misspelt mod cannot be taken for one without conflicts.
    const auto none = ShowConflicts(game.app.Folder(), "Nope");
    EXPECT_EQ(none.result, CommandResult::Refused);
    EXPECT_EQ(none.message, "There is no mod Nope in " + DisplayPath(game.app.Path("Mods")) + ".");

    // The list and a definition saved by hand with LF line breaks read the same.
    std::string range = game.app.Read("Mods/Range.txt");
    // After an erase, at stands on the line feed, and the search goes on from there until no CRLF
    // is left.
    for (auto at = range.find("\r\n"); at != std::string::npos; at = range.find("\r\n", at))
        range.erase(at, 1);
    game.app.Write("Mods/Range.txt", range);
    game.app.Write("Mods/!Mods.txt", "Bows\nAxes\nRange\nBowdamage");
    EXPECT_EQ(ShowConflicts(game.app.Folder(), std::nullopt).message, all.message);
}

// Two mods are a pair when the result of both depends on their order, or one no longer applies
// when the other comes first; one line per pair, with the file and the lines of its original.
TEST(Conflicts, ThePairsTheOrderRuleGives) {
    // Line numbers in the expected messages count in this text: [Bow] is 1, Range 2, Damage 3,
    // [Wall] 5, HP 6 and Jet 7.
    const std::string ini =
        CrLf({"[Bow]", "Range = 300", "Damage = 12", "", "[Wall]", "HP = 10", "Jet = 1"});
    struct Row {
        const char* name;
        std::vector<BuiltFunction> first;
        std::vector<BuiltFunction> second;
        std::string said;
    };
    const std::string none = "No two mods change the same text.";
    const std::vector<Row> rows = {
        {"two replacing the same line",
         {{"data\\u.ini", "Replace", "Range = 300", "Range = 400"}},
         {{"data\\u.ini", "Replace", "range = 300", "Range = 350"}},
         "First and Second: data/u.ini at line 2"},
        {"replacing lines next to each other",
         {{"data\\u.ini", "Replace", "Range = 300", "Range = 400"}},
         {{"data\\u.ini", "Replace", "Damage = 12", "Damage = 13"}},
         none},
        {"one finds its text in what the other brings before its first match",
         {{"data\\u.ini", "AddAfter", "[Bow]", "Jet = 1"}},
         {{"data\\u.ini", "Replace", "Jet = 1", "Jet = 2"}},
         "First and Second: data/u.ini at lines 1 and 7"},
        {"brought after its first match, it changes nothing for it",
         {{"data\\u.ini", "AddAfter", "Jet = 1", "Range = 300"}},
         {{"data\\u.ini", "Replace", "Range = 300", "Range = 400"}},
         none},
        {"two AddAfter on one anchor: the added lines come in the order of the mods",
         {{"data\\u.ini", "AddAfter", "[Wall]", "Armour = 1"}},
         {{"data\\u.ini", "AddAfter", "[wall]", "Armour = 2"}},
         "First and Second: data/u.ini at line 5"},
        {"a Replace keeping its header and an AddAfter on that header: after it the Replace "
         "no longer applies",
         {{"data\\u.ini", "Replace", "[Bow]\r\nRange = 300", "[Bow]\r\nRange = 400"}},
         {{"data\\u.ini", "AddAfter", "[Bow]", "Vision = 2"}},
         "First and Second: data/u.ini at lines 1 to 2"},
        {"a Replace of the line under a header and an AddAfter on the header: one text either way",
         {{"data\\u.ini", "Replace", "Range = 300", "Range = 400"}},
         {{"data\\u.ini", "AddAfter", "[Bow]", "Vision = 2"}},
         none},
        {"each file named where they meet, and a file where they do not left out",
         {{"data\\u.ini", "Replace", "HP = 10", "HP = 20"},
          {"data\\v.ini", "AddBefore", "[Bow]", "; first"},
          {"data\\u.ini", "Replace", "Jet = 1", "Jet = 3"}},
         {{"data\\v.ini", "Replace", "Range = 300", "Range = 1"},
          {"data\\u.ini", "Replace", "Jet = 1", "Jet = 2"},
          {"data\\w.ini", "Replace", "HP = 10", "HP = 20"}},
         "First and Second: data/u.ini at line 7"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestGame game;
        // The three files hold the same text, so one set of line numbers serves whichever file a
        // row names.
        for (const char* file : {"data/u.ini", "data/v.ini", "data/w.ini"})
            game.app.Write(file, ini);
        game.Mod("First", row.first);
        game.Mod("Second", row.second);
        game.app.Write("Mods/!Mods.txt", "First\r\nSecond");
        const auto before = TreeSnapshot(game.app.Root());
        const auto shown = ShowConflicts(game.app.Folder(), std::nullopt);
        EXPECT_EQ(shown.result, CommandResult::Done);
        EXPECT_EQ(shown.message, row.said);
        // Listing conflicts has to try mods in both orders, but that must never reach the disk.
        EXPECT_EQ(TreeSnapshot(game.app.Root()), before);
        // The same with one of them installed: its record and the original give the same.
        ASSERT_EQ(game.Patch("Second").result, CommandResult::Done);
        // Asked by name, a mod without a pair gets another sentence, so the expected text is
        // exchanged. A pair keeps its order, First before Second, although Second is the one
        // installed.
        EXPECT_EQ(ShowConflicts(game.app.Folder(), "First").message,
                  row.said == none ? "No other mod changes the text First changes." : row.said);
    }
}

// A made-up load of mods: count of one-line Replace mods, one per line of one file.
struct LineMods : TestGame {
    // Line i of the file is the one that mod i replaces, so a line number in a message is also the
    // number of the mod. For i = 7 the mod is M007 and turns "Line007 = 0" into "Line007 = 1".
    explicit LineMods(int count) {
        std::string ini, list;
        for (int i = 1; i <= count; ++i) {
            const std::string line = "Line" + Padded(i) + " = 0";
            ini += line + "\r\n";
            Mod("M" + Padded(i), {{"data\\big.ini", "Replace", line, "Line" + Padded(i) + " = 1"}});
            list += "M" + Padded(i) + "\r\n";
        }
        app.Write("data/big.ini", ini);
        app.Write("Mods/!Mods.txt", list);
    }
    // Pads to three digits, 7 to "007" and 200 to "200". i must not pass 999: with four digits the
    // unsigned difference wraps round to a huge length.
    static std::string Padded(int i) {
        std::string text = std::to_string(i);
        return std::string(3 - text.size(), '0') + text;
    }
};

TEST(Conflicts, ModsOnNeighbouringLinesAreNoPair) {
    LineMods game(200);
    // Two neighbours are installed, so the answer has to come from recorded patches and from plain
    // definitions together, also where they border on each other.
    ASSERT_EQ(game.Patch("M100").result, CommandResult::Done);
    ASSERT_EQ(game.Patch("M101").result, CommandResult::Done);
    EXPECT_EQ(ShowConflicts(game.app.Folder(), std::nullopt).message,
              "No two mods change the same text.");
    // One more on line 100 meets that one alone.
    game.Mod("Again", {{"data\\big.ini", "Replace", "line100 = 0", "Line100 = 2"}});
    // The list already ends in a line break, so the new name gets a line of its own. It comes
    // last, which puts it second in the pair.
    game.app.Write("Mods/!Mods.txt", game.app.Read("Mods/!Mods.txt") + "Again\r\n");
    EXPECT_EQ(ShowConflicts(game.app.Folder(), std::nullopt).message,
              "M100 and Again: data/big.ini at line 100");
}

}  // namespace

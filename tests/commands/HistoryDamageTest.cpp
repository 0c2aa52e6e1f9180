// A change history that was damaged, edited by hand or linked out of the game folder is never
// built on: Patch and UnPatch work as before it existed, restore and adopt refuse, verify names
// the same damage, and nothing of it is deleted or written through a link.
#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "commands/HistoryCommands.h"
#include "commands/PatchCommands.h"
#include "history/ChangeHistory.h"
#include "mods/ActiveRegistry.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

const std::string kA = CrLf({"[Bow]", "Range = 300", "[Axe]", "Damage = 25"});
const std::string kB = CrLf({"[Wall]", "HP = 10"});

// Bows on both files and Axes on one patched with a history; Walls ready to patch.
struct Game : TestGame {
    Game() {
        app.Write("data/a.ini", kA);
        app.Write("data/b.ini", kB);
        Mod("Bows", {{"data\\a.ini", "Replace", "Range = 300", "Range = 400"},
                     {"data\\b.ini", "AddAfter", "[Wall]", "; bows"}});
        Mod("Axes", {{"data\\a.ini", "Replace", "Damage = 25", "Damage = 30"}});
        Mod("Walls", {{"data\\b.ini", "Replace", "HP = 10", "HP = 20"}});
        app.Write("Mods/!Mods.txt", "Bows\r\nAxes\r\nWalls");
        EXPECT_EQ(TestGame::Patch("Bows").result, CommandResult::Done);
        EXPECT_EQ(TestGame::Patch("Axes").result, CommandResult::Done);
    }
    std::string History(std::string_view part) const {
        return "Mods/!History/" + std::string(part);
    }
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The index's line of a target, and its fields after the key.
std::string TargetLine(const std::string& index, const std::string& key) {
    const auto start = index.find("target " + key + " ");
    return index.substr(start, index.find("\r\n", start) - start);
}

std::string WithoutCheckLine(const std::string& text) {
    return text.substr(0, text.rfind("check "));
}

void CopyFieldsOfBOntoA(const Game& game) {
    const auto index = game.app.Read(game.History("Index.txt"));
    const auto a = TargetLine(index, "data/a.ini");
    const auto b = TargetLine(index, "data/b.ini");
    const auto fieldsOfB = b.substr(std::string("target data/b.ini").size());
    game.app.Write(game.History("Index.txt"), Replaced(index, a, "target data/a.ini" + fieldsOfB));
}

// A part of the history moved outside and linked back.
void LinkOut(const Game& game, const TempGameFolder& outside, const std::string& part) {
    const auto here = QFile::encodeName(game.app.Path(game.History(part))).toStdString();
    const auto there = QFile::encodeName(outside.Path(part)).toStdString();
    std::filesystem::rename(here, there);
    std::filesystem::create_symlink(there, here);
}

enum class Command { Patch, UnPatch, Restore, Adopt, Verify };

struct Ran {
    CommandResult result;
    std::string message;
};

Ran RunCommand(Game& game, Command command) {
    switch (command) {
        case Command::Patch: {
            const auto outcome = game.Patch("Walls");
            return {outcome.result, Messages(outcome)};
        }
        case Command::UnPatch: {
            const auto outcome = game.UnPatch("Bows");
            return {outcome.result, Messages(outcome)};
        }
        case Command::Restore: {
            const auto outcome = RestoreOriginals(game.app.Folder());
            return {outcome.result, outcome.message};
        }
        case Command::Adopt: {
            // Something to adopt, which a usable history would take over.
            game.Update("data/a.ini", "[Axe]", "[Axes]");
            const auto outcome = AdoptChangedFiles(game.app.Folder());
            return {outcome.result, outcome.message};
        }
        case Command::Verify: {
            const auto outcome = VerifyHistory(game.app.Folder());
            return {outcome.result, outcome.message};
        }
    }
    return {};
}

TEST(HistoryDamage, EveryCommandLeavesADamagedHistoryAloneAndSaysSo) {
    const struct {
        const char* label;
        std::function<void(const Game&, const TempGameFolder&)> damage;
        const char* names;  // the damaged part, as the message names it
    } rows[] = {
        {"the fields of one target copied onto another's line",
         [](const Game& game, const TempGameFolder&) { CopyFieldsOfBOntoA(game); },
         "Index.txt, line "},
        {"the same without check lines, as an older version wrote it",
         [](const Game& game, const TempGameFolder&) {
             for (const auto* part : {"Index.txt", "records/1.txt", "records/2.txt"})
                 game.app.Write(game.History(part),
                                WithoutCheckLine(game.app.Read(game.History(part))));
             CopyFieldsOfBOntoA(game);
         },
         "data/a.ini"},
        {"a record edited by hand",
         [](const Game& game, const TempGameFolder&) {
             const auto record = game.History("records/2.txt");
             game.app.Write(record, Replaced(game.app.Read(record), "Damage = 30", "Damage = 99"));
         },
         "records/2.txt, line "},
        {"a record edited by hand and its check line taken out",
         [](const Game& game, const TempGameFolder&) {
             const auto record = game.History("records/2.txt");
             game.app.Write(record, WithoutCheckLine(Replaced(game.app.Read(record), "Damage = 30",
                                                              "Damage = 99")));
         },
         "records/2.txt is not as the manager wrote it"},
        {"an original damaged",
         [](const Game& game, const TempGameFolder&) {
             const auto index = game.app.Read(game.History("Index.txt"));
             const auto line = TargetLine(index, "data/a.ini");
             const auto hash = line.substr(std::string("target data/a.ini ").size(), 32);
             game.app.Write(game.History("originals/" + hash), Replaced(kA, "300", "301"));
         },
         "was changed since it was kept"},
        {"Index.txt deleted, records and originals left",
         [](const Game& game, const TempGameFolder&) {
             QFile::remove(game.app.Path(game.History("Index.txt")));
         },
         "Index.txt is missing"},
        {"Index.txt a link to a copy outside",
         [](const Game& game, const TempGameFolder& outside) {
             LinkOut(game, outside, "Index.txt");
         },
         "Index.txt is a link"},
        {"Log.txt a link to a copy outside",
         [](const Game& game, const TempGameFolder& outside) { LinkOut(game, outside, "Log.txt"); },
         "Log.txt is a link"},
        {"records a link to a folder outside",
         [](const Game& game, const TempGameFolder& outside) { LinkOut(game, outside, "records"); },
         "records is a link"},
        {"originals a link to a folder outside",
         [](const Game& game, const TempGameFolder& outside) {
             LinkOut(game, outside, "originals");
         },
         "originals is a link"},
    };
    for (const auto& row : rows) {
        // What restore says of the damage, which verify must say too.
        std::string refusal;
        for (const auto command : {Command::Restore, Command::Patch, Command::UnPatch,
                                   Command::Adopt, Command::Verify}) {
            SCOPED_TRACE(std::string(row.label) + ", command " + std::to_string(int(command)));
            Game game;
            TempGameFolder outside;
            ASSERT_EQ(VerifyHistory(game.app.Folder()).result, CommandResult::Done);
            row.damage(game, outside);
            const auto history = TreeSnapshot(game.app.Path("Mods/!History"));
            const auto kept = TreeSnapshot(outside.Root());
            const auto tree = TreeSnapshot(game.app.Root());

            auto ran = RunCommand(game, command);
            // Each game has its folder: compared, the messages name it alike.
            ran.message = Replaced(ran.message, game.app.Root().toStdString(), "<game>");
            EXPECT_NE(ran.message.find("cannot be used"), std::string::npos) << ran.message;
            EXPECT_NE(ran.message.find(row.names), std::string::npos) << ran.message;
            EXPECT_EQ(TreeSnapshot(game.app.Path("Mods/!History")), history)
                << "the history is left as it is";
            EXPECT_EQ(TreeSnapshot(outside.Root()), kept) << "nothing is written outside";
            switch (command) {
                case Command::Patch:
                    EXPECT_EQ(ran.result, CommandResult::DoneWithWarnings);
                    EXPECT_EQ(game.app.Read("data/b.ini"), CrLf({"[Wall]", "; bows", "HP = 20"}));
                    break;
                case Command::UnPatch:
                    // Taken out by its texts: what no mod wrote never comes in.
                    EXPECT_EQ(ran.result, CommandResult::DoneWithWarnings);
                    EXPECT_EQ(game.app.Read("data/a.ini"), Replaced(kA, "= 25", "= 30"));
                    EXPECT_EQ(game.app.Read("data/b.ini"), kB);
                    break;
                case Command::Restore:
                    refusal = ran.message.substr(0, ran.message.find("\r\n"));
                    [[fallthrough]];
                case Command::Adopt:
                    EXPECT_EQ(ran.result, CommandResult::Refused);
                    EXPECT_NE(ran.message.find("Move that folder away"), std::string::npos)
                        << ran.message;
                    EXPECT_NE(ran.message.find(kNothingChanged), std::string::npos);
                    if (command == Command::Restore) {
                        EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);
                    }
                    break;
                case Command::Verify:
                    EXPECT_EQ(ran.result, CommandResult::Refused);
                    EXPECT_EQ(ran.message, refusal) << "verify names what restore refuses";
                    break;
            }
        }
    }
}

// A sweep (after a change, at recovery, at the manager's start) deletes only what an intact
// history does not name: an original that is missing from its place, or not of its size, may be
// the very file that lies under another name.
TEST(HistoryDamage, NoSweepDeletesWhatADamagedHistoryMayStillNeed) {
    const struct {
        const char* label;
        bool cut;  // the original left in place, cut short
    } rows[] = {
        {"an original moved to another name", false},
        {"an original cut short, a whole copy under another name", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Game game;
        // As a change loaded it before: the sweep right after that change trusts no more.
        const auto before = ChangeHistory::Load(game.app.Folder());
        ASSERT_TRUE(before) << before.error().message;
        const auto index = game.app.Read(game.History("Index.txt"));
        const auto line = TargetLine(index, "data/a.ini");
        const auto hash = line.substr(std::string("target data/a.ini ").size(), 32);
        const auto original = game.History("originals/" + hash);
        const auto elsewhere = game.History("originals/" + std::string(32, '0'));
        ASSERT_TRUE(QFile::rename(game.app.Path(original), game.app.Path(elsewhere)));
        if (row.cut) game.app.Write(original, kA.substr(0, 4));
        const auto history = TreeSnapshot(game.app.Path("Mods/!History"));
        CollectHistoryGarbage(game.app.Folder());
        EXPECT_EQ(TreeSnapshot(game.app.Path("Mods/!History")), history);
        CollectHistoryGarbage(game.app.Folder(), *before, WrittenHistory(*before, {}));
        EXPECT_EQ(TreeSnapshot(game.app.Path("Mods/!History")), history);
        EXPECT_EQ(game.app.Read(elsewhere), kA);
        const auto verified = VerifyHistory(game.app.Folder());
        EXPECT_NE(verified.message.find("cannot be used"), std::string::npos) << verified.message;
    }
}

// A history of an older version, without check lines, is checked by the rest and used; the
// next change writes the check lines.
TEST(HistoryDamage, AHistoryWithoutCheckLinesIsUsedAndGetsThem) {
    Game game;
    for (const auto* part : {"Index.txt", "records/1.txt", "records/2.txt"})
        game.app.Write(game.History(part), WithoutCheckLine(game.app.Read(game.History(part))));
    EXPECT_EQ(VerifyHistory(game.app.Folder()).result, CommandResult::Done);
    const auto outcome = game.UnPatch("Bows");
    EXPECT_EQ(outcome.result, CommandResult::Done) << Messages(outcome);
    EXPECT_EQ(game.app.Read("data/a.ini"), Replaced(kA, "= 25", "= 30"));
    for (const auto* part : {"Index.txt", "records/2.txt"})
        EXPECT_NE(WithoutCheckLine(game.app.Read(game.History(part))),
                  game.app.Read(game.History(part)))
            << part;
    EXPECT_EQ(VerifyHistory(game.app.Folder()).result, CommandResult::Done);
}

}  // namespace

// Checked.txt lets a change take an original as checked while it keeps the stamp it had when a
// change last hashed it; an edit that keeps its size and puts its time back still shows (its
// change time moved), and a damaged or linked Checked.txt only costs the hashing.
TEST(HistoryDamage, AnOriginalEditedAfterItWasCheckedIsFoundThoughItKeptSizeAndTime) {
    const struct {
        const char* label;
        std::function<void(const Game&, const TempGameFolder&)> cache;
    } rows[] = {
        {"Checked.txt as the change wrote it", [](const Game&, const TempGameFolder&) {}},
        {"Checked.txt damaged",
         [](const Game& game, const TempGameFolder&) {
             game.app.Write(game.History("Checked.txt"), "0123 x\r\n\r\n" + std::string(40, 'f'));
         }},
        {"Checked.txt a link to a copy outside",
         [](const Game& game, const TempGameFolder& outside) {
             LinkOut(game, outside, "Checked.txt");
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Game game;
        const TempGameFolder outside;
        // A stamp vouches for bytes only once the file has stood still for a tick of any clock.
        ::usleep(1'100'000);
        ASSERT_EQ(game.Patch("Walls").result, CommandResult::Done);
        const auto index = game.app.Read(game.History("Index.txt"));
        const auto line = TargetLine(index, "data/a.ini");
        const auto hash = line.substr(std::string("target data/a.ini ").size(), 32);
        ASSERT_NE(game.app.Read(game.History("Checked.txt")).find(hash + " "), std::string::npos);
        row.cache(game, outside);

        const auto kept = TreeSnapshot(outside.Root());
        // Unchanged, the original serves: UnPatch builds on it exactly.
        ASSERT_EQ(game.UnPatch("Axes").result, CommandResult::Done);
        EXPECT_EQ(game.app.Read("data/a.ini"), Replaced(kA, "300", "400"));
        EXPECT_EQ(TreeSnapshot(outside.Root()), kept) << "nothing is written outside";

        const auto original = game.app.Path(game.History("originals/" + hash));
        const auto time = std::filesystem::last_write_time(QFile::encodeName(original).toStdString());
        game.app.Write(game.History("originals/" + hash), Replaced(kA, "300", "301"));
        std::filesystem::last_write_time(QFile::encodeName(original).toStdString(), time);
        const auto tree = TreeSnapshot(game.app.Root());
        const auto restored = RestoreOriginals(game.app.Folder());
        EXPECT_EQ(restored.result, CommandResult::Refused);
        EXPECT_NE(restored.message.find("was changed since it was kept"), std::string::npos)
            << restored.message;
        const auto verified = VerifyHistory(game.app.Folder());
        EXPECT_NE(verified.message.find("was changed since it was kept"), std::string::npos)
            << verified.message;
        EXPECT_EQ(TreeSnapshot(game.app.Root()), tree);
        // Nor does UnPatch build on it: it takes Bows out by its texts, and the edit never
        // reaches the game's file.
        const auto unpatched = game.UnPatch("Bows");
        EXPECT_NE(Messages(unpatched).find("was changed since it was kept"), std::string::npos)
            << Messages(unpatched);
        EXPECT_EQ(game.app.Read("data/a.ini"), kA);
    }
}

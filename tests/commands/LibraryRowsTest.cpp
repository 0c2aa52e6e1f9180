// The library's rows: every line of the mod list and every installed mod, each with what it is.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>

#include "commands/LibraryRows.h"
#include "commands/Loadout.h"
#include "commands/Profiles.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// Gives the first row whose name is spelled exactly so, letter case included, or null when there
// is none. The pointer points into the library's own rows, so it lives only as long as that
// library. The tests follow it without a check, so ask only for a name that must have a row.
const LibraryRow* Find(const Library& library, std::string_view name) {
    const auto found =
        std::ranges::find_if(library.rows, [&](const LibraryRow& row) { return row.name == name; });
    return found == library.rows.end() ? nullptr : &*found;
}

// Three mods on one line of one file, a fourth on a file of its own.
void ThreeOnOneLine(TestGame& game) {
    game.app.Write("data/units.ini", "[Horse]\r\nSpeed = 1\r\n");
    game.app.Write("data/walls.ini", "[Wall]\r\nArmour = 1\r\n");
    // Fast and Faster search for the same text: once either is patched, Speed = 1 is gone from
    // units.ini and the other finds nothing to replace.
    game.Mod("Fast", {{"data\\units.ini", "Replace", "Speed = 1", "Speed = 2"}});
    game.Mod("Faster", {{"data\\units.ini", "Replace", "Speed = 1", "Speed = 3"}});
    // The file is spelled in other letter case than in Fast and Faster, so the conflicts expected
    // between the three also need file names compared without regard to case.
    game.Mod("Slow", {{"Data\\Units.ini", "AddAfter", "Speed = 1", "Slow = 1"}});
    game.Mod("Walls", {{"data\\walls.ini", "Replace", "Armour = 1", "Armour = 2"}});
}

}  // namespace

// Sets up a list with each odd kind of line, patches three mods in an order that differs from the
// list, and then compares the rows field by field with a table.
TEST(LibraryRows, EveryListLineIsARowMarkedNotHidden) {
    TestGame game;
    ThreeOnOneLine(game);
    // The function is the same as before; only a name and a description are added. It has to be
    // written before Walls is patched, or the row would count as changed since its patch.
    game.app.Write("Mods/Walls.txt",
                   ModBuilder({{"data\\walls.ini", "Replace", "Armour = 1", "Armour = 2"}})
                       .Name("Stone Walls")
                       .Desc("Thicker walls")
                       .Text());
    // A blank line, a name twice in other letter case, a name without a file.
    game.app.Write("Mods/!Mods.txt", "Fast\r\n\r\nWalls\r\nwalls\r\nGhost\r\nSlow");
    // Installed, and taken off the list by hand since: still a row, or Apply would drop it.
    ASSERT_EQ(game.Patch("Slow").result, CommandResult::Done);
    // The order of these patches gives the order numbers expected below: Slow 1, Fast 2, Walls 3.
    ASSERT_EQ(game.Patch("Fast").result, CommandResult::Done);
    ASSERT_EQ(game.Patch("Walls").result, CommandResult::Done);
    // Slow can only leave the list after its patch. Its row is then the one that comes from the
    // installed mods alone, and it follows the rows of the list.
    game.app.Write("Mods/!Mods.txt", "Fast\r\n\r\nWalls\r\nwalls\r\nGhost");
    const auto before = TreeSnapshot(game.app.Root());

    const auto library = ReadLibrary(game.app.Folder());
    ASSERT_TRUE(library) << library.error().message;
    // Five lines of the list, the blank one included, and then Slow. It must stop the test when
    // wrong, as the loop below indexes the rows by position.
    ASSERT_EQ(library->rows.size(), 6u);
    struct Expected {
        std::string name;
        bool listed, blank, duplicate, installed;
        // Empty for a row that is not installed. Two rows of one mod share its number, as Walls
        // and walls both have 3.
        std::optional<std::size_t> order;
        DefinitionState definition;
    };
    const Expected expected[] = {
        {"Fast", true, false, false, true, 2, DefinitionState::Present},
        {"", true, true, false, false, std::nullopt, DefinitionState::Missing},
        {"Walls", true, false, true, true, 3, DefinitionState::Present},
        {"walls", true, false, true, true, 3, DefinitionState::Present},
        {"Ghost", true, false, false, false, std::nullopt, DefinitionState::Missing},
        {"Slow", false, false, false, true, 1, DefinitionState::Present},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& row = library->rows[i];
        const auto& want = expected[i];
        EXPECT_EQ(row.name, want.name) << i;
        EXPECT_EQ(row.listed, want.listed) << want.name;
        EXPECT_EQ(row.blank, want.blank) << want.name;
        EXPECT_EQ(row.duplicate, want.duplicate) << want.name;
        EXPECT_EQ(row.installed, want.installed) << want.name;
        EXPECT_EQ(row.order, want.order) << want.name;
        EXPECT_EQ(row.definition, want.definition) << want.name;
    }
    // Index 2 is the Walls line, since the blank line takes index 1. The title comes from the name
    // inside the definition, while the row's own name stays that of the list.
    EXPECT_EQ(library->rows[2].title, "Stone Walls");
    EXPECT_EQ(library->rows[2].description, "Thicker walls");
    EXPECT_EQ(library->rows[2].files, std::vector<std::string>{"data\\walls.ini"});
    EXPECT_EQ(TreeSnapshot(game.app.Root()), before) << "reading changes nothing";
}

// Reads the same game three times: with all definitions there, with the file of an installed mod
// gone, and with the conflicts left out.
TEST(LibraryRows, ConflictsNameTheOtherModsAndFilesAreEachOnce) {
    TestGame game;
    ThreeOnOneLine(game);
    // Two functions on one file in other spellings count as one file.
    game.Mod("Both", {{"data\\units.ini", "AddBefore", "[Horse]", ";horse"},
                      {"DATA\\UNITS.INI", "AddAfter", "[Horse]", ";more"},
                      {"data\\walls.ini", "AddBefore", "[Wall]", ";wall"}});
    game.app.Write("Mods/!Mods.txt", "Both\r\nFast\r\nFaster\r\nSlow\r\nWalls");
    // Only Fast is installed, so the conflicts below are found between an installed mod and ones
    // that are merely listed, and also between two that are not installed.
    ASSERT_EQ(game.Patch("Fast").result, CommandResult::Done);

    const auto library = ReadLibrary(game.app.Folder());
    ASSERT_TRUE(library) << library.error().message;
    EXPECT_EQ(Find(*library, "Both")->files,
              (std::vector<std::string>{"data\\units.ini", "data\\walls.ini"}));
    // Fast and Faster replace the same text; Slow adds after it, so its order with them counts.
    EXPECT_EQ(Find(*library, "Fast")->conflicts, (std::vector<std::string>{"Faster", "Slow"}));
    // Both edits units.ini too but is not named here: its functions hang on the [Horse] line, and
    // sharing a file is no conflict by itself.
    EXPECT_EQ(Find(*library, "Faster")->conflicts, (std::vector<std::string>{"Fast", "Slow"}));
    EXPECT_TRUE(Find(*library, "Walls")->conflicts.empty());
    // An installed mod whose file went is in conflict as it was patched.
    ASSERT_TRUE(QFile::remove(game.app.Path("Mods/Fast.txt")));
    // A library is a picture of the moment it was read, so the removed file shows only in a new
    // read.
    const auto gone = ReadLibrary(game.app.Folder());
    ASSERT_TRUE(gone);
    EXPECT_EQ(Find(*gone, "Fast")->definition, DefinitionState::Missing);
    EXPECT_EQ(Find(*gone, "Fast")->conflicts, (std::vector<std::string>{"Faster", "Slow"}));
    // With no definition left to read, the file still comes out as Fast was patched with it.
    EXPECT_EQ(Find(*gone, "Fast")->files, std::vector<std::string>{"data\\units.ini"});
    // Without them asked for, none are worked out.
    const auto quick = ReadLibrary(game.app.Folder(), false);
    ASSERT_TRUE(quick);
    EXPECT_TRUE(Find(*quick, "Fast")->conflicts.empty());
}

// Covers three states of a definition: edited after its patch, edited while not installed, and
// there but not readable.
TEST(LibraryRows, ADefinitionEditedSinceItsPatchIsChangedAndAnUnreadableOneSaysWhy) {
    TestGame game;
    ThreeOnOneLine(game);
    game.app.Write("Mods/!Mods.txt", "Fast\r\nSlow\r\nWalls");
    ASSERT_EQ(game.Patch("Fast").result, CommandResult::Done);
    ASSERT_EQ(game.Patch("Walls").result, CommandResult::Done);
    // Only the new text differs from what was patched; the text searched for is the same. That is
    // enough to make the row Changed.
    game.Mod("Fast", {{"data\\units.ini", "Replace", "Speed = 1", "Speed = 9"}});
    // Edited while not installed is no change of anything patched.
    game.Mod("Slow", {{"data\\units.ini", "AddAfter", "Speed = 1", "Slow = 2"}});
    // UTF-16 that is not: the file is there but cannot be read.
    game.app.Write("Mods/Walls.txt", "\xFF\xFE\x41");

    const auto library = ReadLibrary(game.app.Folder());
    ASSERT_TRUE(library) << library.error().message;
    EXPECT_EQ(Find(*library, "Fast")->definition, DefinitionState::Changed);
    EXPECT_EQ(Find(*library, "Slow")->definition, DefinitionState::Present);
    const auto* walls = Find(*library, "Walls");
    EXPECT_EQ(walls->definition, DefinitionState::Unreadable);
    // An unreadable definition does not make the whole read fail: the library is still returned,
    // and the reason stands on the one row.
    EXPECT_FALSE(walls->problem.empty());
    // Its files are those it was patched with, which stand.
    EXPECT_EQ(walls->files, std::vector<std::string>{"data\\walls.ini"});
}

// With the index unusable, whether a mod is installed can still be told, but not its place in the
// order.
TEST(LibraryRows, ADamagedHistoryIsToldAndTheRowsStillStandFromTheRegistry) {
    TestGame game;
    ThreeOnOneLine(game);
    game.app.Write("Mods/!Mods.txt", "Fast\r\nfast\r\nWalls");
    ASSERT_EQ(game.Patch("Fast").result, CommandResult::Done);
    // Written after the patch, so the registry already names Fast when the history becomes
    // unreadable.
    game.app.Write("Mods/!History/Index.txt", "not an index");
    const auto before = TreeSnapshot(game.app.Root());

    const auto library = ReadLibrary(game.app.Folder());
    ASSERT_TRUE(library) << library.error().message;
    EXPECT_FALSE(library->warning.empty());
    ASSERT_EQ(library->rows.size(), 3u);
    for (const auto& row : library->rows) {
        // True for both Fast and fast: the list's second spelling is matched to the same installed
        // mod without regard to letter case.
        EXPECT_EQ(row.installed, row.name != "Walls") << row.name;
        EXPECT_EQ(row.recordLess, row.installed) << row.name << ": no order without the history";
        EXPECT_FALSE(row.order) << row.name;
    }
    EXPECT_EQ(library->loadout.mods.size(), 1u) << "one mod, listed twice";
    EXPECT_EQ(TreeSnapshot(game.app.Root()), before) << "a damaged history is never touched";
}

// Works on a loadout made by hand and needs no game folder: the checked names become a wanted
// list, and the subject is told from the difference between the two.
TEST(LibraryRows, TheCheckedWantedListKeepsTheOrderAndAppendsTheNewOnes) {
    Loadout loadout;
    // Old differs from the others in its second and third values, yet the cases below keep it and
    // take it out just like them.
    loadout.mods = {{"A", "h", true}, {"B", "h", true}, {"C", "h", true}, {"Old", "", false}};
    struct Case {
        const char* label;
        std::vector<std::string> checked;
        std::vector<std::string> wanted;
        std::string subject;
    };
    // In the third case c, a and b match installed mods, which come first in installed order and
    // spelling as A, B, C, Old; Z and Y follow as checked. In the fourth, z is the same mod as Z
    // and the blank name is dropped. The first case shows that checking in another order is no
    // reorder: its subject is empty.
    const Case cases[] = {
        {"nothing changed", {"Old", "C", "B", "A"}, {"A", "B", "C", "Old"}, ""},
        {"one out", {"A", "C", "Old"}, {"A", "C", "Old"}, "unpatch B"},
        {"new ones in the order shown",
         {"Z", "c", "Y", "a", "b", "Old"},
         {"A", "B", "C", "Old", "Z", "Y"},
         "patch Z, Y"},
        {"a name twice and a blank", {"Z", "z", "", "A"}, {"A", "Z"}, "patch Z; unpatch B, C, Old"},
        {"all out", {}, {}, "unpatch A, B, C, Old"},
    };
    for (const auto& c : cases) {
        const auto wanted = CheckedWanted(loadout, c.checked);
        std::vector<std::string> names;
        for (const auto& mod : wanted) names.push_back(mod.name);
        EXPECT_EQ(names, c.wanted) << c.label;
        EXPECT_TRUE(std::ranges::none_of(
            wanted, [](const WantedMod& m) { return m.definition || m.definitionHash; }))
            << c.label << ": every mod as it is";
        // The subject names the mods coming in before those going out, and a part with no mods is
        // left out along with its word.
        EXPECT_EQ(CheckedSubject(loadout, wanted), c.subject) << c.label;
    }
}

TEST(LibraryRows, ProfileNamesAreTheUsableFilesInNameOrder) {
    TestGame game;
    game.app.Write("Mods/!Mods.txt", "");
    for (const char* file : {"b.txt", "A.TXT", "c.txt", "notes.md", "!bad.txt", "CON.txt"})
        game.app.Write(std::string("Mods/!Profiles/") + file, std::string(kProfileHead));
    // A.TXT counts, as the ending is matched in any letter case. Left out are another ending, a
    // name that starts with an exclamation mark, and CON, which Windows reserves for a device.
    EXPECT_EQ(ProfileNames(game.app.Folder()), (std::vector<std::string>{"A", "b", "c"}));
    // A game for which no profile was written gives an empty list.
    TestGame none;
    EXPECT_TRUE(ProfileNames(none.app.Folder()).empty());
}

/*
 * Checks profiles, which are ordered lists of mods with the hash of each definition, by saving,
 * showing, switching, exporting and importing them in throwaway game folders. The fixture installs
 * two mods, then the tests call the profile functions on that folder and compare both the returned
 * message and the exact bytes left on disk. Tests of a refusal mostly take a snapshot of the
 * folder tree first and expect the same tree afterwards. The tests of the text format skip the
 * fixture and feed hand-made bytes to the reader or parser.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "commands/Loadout.h"
#include "commands/Profiles.h"
#include "mods/ActiveRegistry.h"
#include "platform/FolderLock.h"
#include "records/SaveSystem.h"
#include "support/TestSupport.h"
#include "text/ContentHash.h"
#include "text/TextCodec.h"

using namespace qmm;

namespace {

// The three definitions touch different lines of data/units.ini, so they can be installed in any
// combination and order. Their texts also differ, so a test can put one mod's text in another
// mod's file to get a changed definition.
std::string Bows() {
    return ModBuilder({{"data/units.ini", "Replace", "Bow = 1", "Bow = 2"}}).Text();
}
// Anchored on the section header, so the new line lands directly under [units] whatever the Bow
// and Tank lines hold at that time.
std::string Walls() {
    return ModBuilder({{"data/units.ini", "AddAfter", "[units]", "Wall = 1"}}).Text();
}
std::string Tanks() {
    return ModBuilder({{"data/units.ini", "Replace", "Tank = 1", "Tank = 2"}}).Text();
}

// Three listed mods, two of them installed: "Stone Walls", then "Bows".
class ProfilesTest : public ::testing::Test {
protected:
    // The files must be there before the two installs. The install order is the order a saved
    // profile lists, and it differs on purpose from the alphabetical order of !Mods.txt, so a save
    // that took its order from the list would be caught. A failed ASSERT here makes GoogleTest
    // skip the test body.
    void SetUp() override {
        app().Write("data/units.ini", "[units]\r\nBow = 1\r\nTank = 1\r\n");
        app().Write("Mods/!Mods.txt", "Bows\r\nStone Walls\r\nTanks");
        app().Write("Mods/Bows.txt", Bows());
        app().Write("Mods/Stone Walls.txt", Walls());
        app().Write("Mods/Tanks.txt", Tanks());
        ASSERT_EQ(game.Patch("Stone Walls").result, CommandResult::Done);
        ASSERT_EQ(game.Patch("Bows").result, CommandResult::Done);
    }

    const TempGameFolder& app() const { return game.app; }
    GameFolder Folder() const { return app().Folder(); }

    // Uses EXPECT because a fatal ASSERT can't stand in a function that returns a value. After a
    // failed save the caller gets an empty string, so its own comparison of the message fails too.
    std::string Saved(std::string_view name) {
        const auto saved = SaveProfile(Folder(), name);
        EXPECT_TRUE(saved) << saved.error().message;
        return saved ? saved->message : std::string();
    }

    // The export of a profile into a folder of its own, and its bytes.
    std::string Exported(std::string_view name) {
        // The name is fixed, and the import test relies on finding the export under it again.
        const QString file = downloads.filePath("set.qmmprofile");
        // ExportProfile refuses a path that already exists, so a second export within one test
        // needs the old file gone.
        QFile::remove(file);
        const auto exported = ExportProfile(Folder(), name, file);
        EXPECT_TRUE(exported) << exported.error().message;
        QFile read(file);
        EXPECT_TRUE(read.open(QIODevice::ReadOnly));
        return read.readAll().toStdString();
    }

    // Stores the bytes unchanged, since no text mode is set that could alter line ends. Truncate
    // matters where a loop calls this repeatedly: a shorter row must not keep the tail of a longer
    // one. The file is closed when the function returns, before the caller passes the path on.
    QString Download(const std::string& bytes) const {
        const QString file = downloads.filePath("download.qmmprofile");
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes.data(), qint64(bytes.size()));
        return file;
    }

    TestGame game;
    // Kept apart from the game folder, so exports and downloads don't show up in the snapshots
    // taken of it.
    QTemporaryDir downloads;
};

// Builds the expected bytes of a profile file: the head, then one "hash name" line per mod, each
// ended by CRLF. The pairs hold the hash first, while ProfileMod holds the name first. A hash of
// "-" marks a mod whose definition is unknown, and an empty list gives a valid profile of no mods.
std::string Profile(std::initializer_list<std::pair<std::string, std::string>> mods) {
    std::string text = std::string(kProfileHead) + "\r\n";
    for (const auto& [hash, name] : mods) text += hash + " " + name + "\r\n";
    return text;
}

// One profile goes through its whole life here, and each step builds on the installs and files the
// previous one left, so the steps can't be reordered.
TEST_F(ProfilesTest, SaveListShowAndDeleteRoundTrip) {
    EXPECT_EQ(*ListProfiles(Folder()), "") << "no folder of profiles yet";
    EXPECT_EQ(Saved("Main"), "Saved the profile \"Main\": 2 mods.");
    const std::string mainText =
        Profile({{ContentHash(Walls()), "Stone Walls"}, {ContentHash(Bows()), "Bows"}});
    EXPECT_EQ(app().Read("Mods/!Profiles/Main.txt"), mainText);
    // Neither the two installs nor the save may leave a journal behind.
    EXPECT_FALSE(app().Exists("Mods/!Journal.txt"));

    // Leaves one mod installed, which also covers the singular "1 mod" in the messages.
    ASSERT_EQ(game.UnPatch("Bows").result, CommandResult::Done);
    EXPECT_EQ(Saved("Walls only"), "Saved the profile \"Walls only\": 1 mod.");
    EXPECT_EQ(*ListProfiles(Folder()), "Main: 2 mods\r\nWalls only: 1 mod");

    // Bows is not installed now, and its definition in Mods changes.
    app().Write("Mods/Bows.txt", Tanks());
    // Asked for as "main" but reported as "Main": the lookup ignores letter case and the answer
    // takes the file's spelling. Bows.txt now holds the text of Tanks, whose hash differs from the
    // one stored for Bows, hence "changed".
    EXPECT_EQ(*ShowProfile(Folder(), "main"),
              "Profile \"Main\": 2 mods\r\n"
              "Stone Walls: installed, definition as saved\r\n"
              "Bows: not installed, definition changed since the profile was saved");
    QFile::remove(app().Path("Mods/Bows.txt"));
    EXPECT_EQ(*ShowProfile(Folder(), "Main"),
              "Profile \"Main\": 2 mods\r\n"
              "Stone Walls: installed, definition as saved\r\n"
              "Bows: not installed, no definition in Mods");

    // Saved again in another letter case: the same profile, its file keeps its spelling.
    EXPECT_EQ(Saved("MAIN"),
              "Overwrote the profile \"Main\", which held 2 mods: it holds 1 mod now.");
    // The overwrite stores what is installed now, not what the profile held: Bows was removed
    // above, so only Stone Walls is left.
    EXPECT_EQ(app().Read("Mods/!Profiles/Main.txt"),
              Profile({{ContentHash(Walls()), "Stone Walls"}}));
    EXPECT_FALSE(app().Exists("Mods/!Profiles/MAIN.txt"));

    EXPECT_EQ(*DeleteProfile(Folder(), "main"), "Deleted the profile \"Main\".");
    EXPECT_FALSE(app().Exists("Mods/!Profiles/Main.txt"));
    EXPECT_EQ(*ListProfiles(Folder()), "Walls only: 1 mod");
    const auto again = DeleteProfile(Folder(), "Main");
    // Fatal, because the next line reads the error, which exists only on failure.
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, ErrorKind::NotFound);
    EXPECT_EQ(ShowProfile(Folder(), "Main").error().kind, ErrorKind::NotFound);
}

TEST_F(ProfilesTest, AModInstalledBeforeTheHistoryIsSavedWithoutAHash) {
    // Appends an entry straight to the list of active mods, so no recorded change gives a hash for
    // it. The save still succeeds but warns, and writes "-" in place of the hash. The mod comes
    // last in the profile because its entry is last here.
    app().Write("Mods/!Active.txt",
                app().Read("Mods/!Active.txt") + "<Name='Old Mod'><Data>Enabled</Data>\r\n");
    const auto saved = SaveProfile(Folder(), "Main");
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_TRUE(saved->warnings);
    EXPECT_NE(saved->message.find("\"Old Mod\" was installed before the change history"),
              std::string::npos)
        << saved->message;
    EXPECT_EQ(app().Read("Mods/!Profiles/Main.txt"), Profile({{ContentHash(Walls()), "Stone Walls"},
                                                              {ContentHash(Bows()), "Bows"},
                                                              {"-", "Old Mod"}}));
    // Takes the text after the last line break, which is the line of the third mod, Old Mod.
    EXPECT_EQ(ShowProfile(Folder(), "Main")->substr(ShowProfile(Folder(), "Main")->rfind('\n') + 1),
              "Old Mod: installed, no definition in Mods");
}

// Every row spells the same two mods differently at the byte level, so one expected list serves
// them all.
TEST(ProfileText, HandEditedProfilesRead) {
    const std::string walls = ContentHash(Walls());
    const std::string bows = ContentHash(Bows());
    const std::vector<ProfileMod> expected{{"Stone Walls", walls}, {"Bows", bows}};
    std::string upper = bows;
    // The cast keeps toupper defined for char values that would be negative. The reader has to
    // turn the hash back into the lower-case spelling ContentHash gives, or the comparison below
    // fails.
    for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // "LF only" also lacks the final line break. The row with comments puts ";" and "//" behind
    // names and indents a line: " Stone Walls   // at the start" must give "Stone Walls", with the
    // spaces before the mark dropped, and "Bows;" must give "Bows".
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"as written",
         std::string(kProfileHead) + "\r\n" + walls + " Stone Walls\r\n" + bows + " Bows\r\n"},
        {"LF only", std::string(kProfileHead) + "\n" + walls + " Stone Walls\n" + bows + " Bows"},
        {"a byte order mark", "\xEF\xBB\xBF" + std::string(kProfileHead) + "\r\n" + walls +
                                  " Stone Walls\r\n" + bows + " Bows\r\n"},
        {"comments, blank lines and spaces",
         std::string(kProfileHead) + "  ; my evening set\r\n\r\n; the walls first\r\n" + walls +
             " Stone Walls   // at the start\r\n  " + bows + " Bows;\r\n\r\n"},
        {"an upper-case hash",
         std::string(kProfileHead) + "\r\n" + walls + " Stone Walls\r\n" + upper + " Bows\r\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TempGameFolder app;
        app.Write("Mods/!Profiles/Evening.txt", row.bytes);
        // Read by a lower-case name, so the check of profile->name shows that the spelling comes
        // from the file.
        const auto profile = ReadProfile(app.Folder(), "evening");
        ASSERT_TRUE(profile) << profile.error().message;
        EXPECT_EQ(profile->name, "Evening");
        // Fatal, as the loop indexes profile->mods up to the expected size.
        ASSERT_EQ(profile->mods.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(profile->mods[i].name, expected[i].name);
            EXPECT_EQ(profile->mods[i].hash, expected[i].hash);
        }
    }

    // UTF-16, as an editor may save it.
    TempGameFolder app;
    const std::string text = ProfileText(expected);
    // The little-endian byte order mark. Each character then gets a zero high byte, so 'B' becomes
    // 42 00, which is right only while the text is plain ASCII. The braces in std::string{c, '\0'}
    // make a string of these two characters; parentheses would mean a count and a fill character.
    std::string utf16 = "\xFF\xFE";
    for (const char c : text) utf16 += std::string{c, '\0'};
    app.Write("Mods/!Profiles/Evening.txt", utf16);
    const auto profile = ReadProfile(app.Folder(), "Evening");
    ASSERT_TRUE(profile) << profile.error().message;
    EXPECT_EQ(ProfileText(profile->mods), text);
}

TEST(ProfileText, DamagedProfilesAreRefusedNamingTheLine) {
    const std::string hash = ContentHash("x");
    const std::string head = std::string(kProfileHead) + "\r\n";
    const struct {
        const char* name;
        std::string text;
        std::string why;
    } cases[] = {
        {"no head", hash + " Bows\r\n", "line 1: not a profile of this version"},
        {"empty", "", "line 1: not a profile of this version"},
        {"no name", head + hash + "\r\n", "line 2: a line that is not a hash and a mod name"},
        {"a short hash", head + "abc Bows\r\n",
         "line 2: a line that does not start with a definition's hash"},
        {"a name that climbs", head + hash + " ../Bows\r\n",
         "line 2: The mod name \"../Bows\" cannot be used"},
        {"two spaces", head + hash + "  Bows\r\n", "line 2: The mod name \" Bows\" cannot be used"},
        {"a name twice", head + hash + " Bows\r\n" + hash + " BOWS\r\n",
         "line 3: \"BOWS\" is named twice"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto parsed = ParseProfile(row.text);
        ASSERT_FALSE(parsed);
        // Compares only the start, leaving the rest of the message free to change.
        EXPECT_TRUE(parsed.error().message.starts_with(row.why)) << parsed.error().message;
    }
}

TEST_F(ProfilesTest, UnsafeProfileNamesAreRefusedAndNothingIsWritten) {
    Saved("Main");
    // Taken after the save, so the profile folder already exists and a stray file in or around it
    // would show.
    const auto before = TreeSnapshot(app().Root());
    // Covers an empty name, path separators, a Windows device name, a leading space, a trailing
    // dot, the "!" that starts the program's own files in Mods, the ";" that starts a comment in a
    // profile, a line break, a colon and an overlong name.
    for (const std::string& name :
         std::vector<std::string>{"", "../Main", "a/b", "a\\b", "CON", " Main", "Main.", "!Mods",
                                  "a;b", "x\ny", "a:b", std::string(200, 'a')}) {
        SCOPED_TRACE(name);
        const auto saved = SaveProfile(Folder(), name);
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().message.starts_with("The profile name")) << saved.error().message;
        EXPECT_FALSE(ShowProfile(Folder(), name));
        EXPECT_FALSE(DeleteProfile(Folder(), name));
        EXPECT_FALSE(ExportProfile(Folder(), name, downloads.filePath("out")));
        // SwitchProfile reports through an outcome with a result, not through an error as the
        // others do. The false asks for a real switch, not a dry run.
        EXPECT_EQ(SwitchProfile(Folder(), name, false).result, CommandResult::Refused);
    }
    EXPECT_EQ(TreeSnapshot(app().Root()), before);
    EXPECT_FALSE(QFile::exists(downloads.filePath("out")));
}

// One writer at a time: with the folder's lock held elsewhere each writer waits, then refuses.
TEST_F(ProfilesTest, TheWritersRefuseABusyFolderAndChangeNothing) {
    Saved("Main");
    // Exported before the lock is taken, so the import below has a valid file to work on.
    const QString file = Download(Exported("Main"));
    // With Main.txt still there, the import could be refused because the profile exists already,
    // and the test would not show that the lock stops it.
    QDir(app().Path("Mods/!Profiles")).rename("Main.txt", "Kept.txt");
    const auto held = FolderLock::Take(Folder());
    ASSERT_TRUE(held);
    // Taken with the lock held, so anything the lock itself puts in the folder is on both sides of
    // the comparison.
    const auto before = TreeSnapshot(app().Root());
    const std::string busy = " is busy: another change is running";
    const auto save = SaveProfile(Folder(), "Other");
    ASSERT_FALSE(save);
    EXPECT_NE(save.error().message.find(busy), std::string::npos) << save.error().message;
    const auto removed = DeleteProfile(Folder(), "Kept");
    ASSERT_FALSE(removed);
    EXPECT_NE(removed.error().message.find(busy), std::string::npos) << removed.error().message;
    const auto imported = ImportProfile(Folder(), file);
    ASSERT_FALSE(imported);
    EXPECT_NE(imported.error().message.find(busy), std::string::npos) << imported.error().message;
    EXPECT_EQ(TreeSnapshot(app().Root()), before);
}

TEST_F(ProfilesTest, AProfileFileThatIsALinkIsNotFollowed) {
    // The target holds a valid profile, so the refusal to show it comes from the link and not from
    // the content. The last check shows that a save doesn't write through the link either.
    app().Write("elsewhere.txt", Profile({}));
    QDir().mkpath(app().Path("Mods/!Profiles"));
    ASSERT_TRUE(QFile::link(app().Path("elsewhere.txt"), app().Path("Mods/!Profiles/Main.txt")));
    EXPECT_FALSE(ShowProfile(Folder(), "Main"));
    EXPECT_FALSE(SaveProfile(Folder(), "Main"));
    EXPECT_EQ(app().Read("elsewhere.txt"), Profile({}));
}

TEST_F(ProfilesTest, ASwitchIsRefusedWholeWhenAModHasNoDefinition) {
    // "Gone Mod" and "Lost" have no file in Mods, and the refusal must name both in profile order
    // instead of stopping at the first. "Tanks" has an unknown hash but does have a definition, so
    // it isn't reported.
    app().Write("Mods/!Profiles/All.txt", Profile({{ContentHash(Walls()), "Stone Walls"},
                                                   {ContentHash(Bows()), "Gone Mod"},
                                                   {"-", "Tanks"},
                                                   {ContentHash(Bows()), "Lost"}}));
    const auto before = TreeSnapshot(app().Root());
    // The dry run and the real switch must give the same refusal, word for word.
    for (const bool dryRun : {false, true}) {
        const auto outcome = SwitchProfile(Folder(), "all", dryRun);
        EXPECT_EQ(outcome.result, CommandResult::Refused);
        EXPECT_EQ(outcome.message,
                  "Cannot switch to the profile \"All\":\r\n"
                  "\"Gone Mod\" has no definition in Mods\r\n"
                  "\"Lost\" has no definition in Mods\r\n"
                  "Nothing was changed.");
    }
    const auto missing = SwitchProfile(Folder(), "Nobody", false);
    EXPECT_EQ(missing.result, CommandResult::Refused);
    EXPECT_TRUE(missing.message.starts_with("There is no profile \"Nobody\"")) << missing.message;
    EXPECT_EQ(TreeSnapshot(app().Root()), before);
}

// Once the planner lands: the profile's mods become the installed ones, in its order.
TEST_F(ProfilesTest, SwitchMakesTheProfilesModsTheInstalledOnes) {
    // From Stone Walls and Bows to Tanks and Stone Walls: one mod has to go, one has to come, and
    // the newcomer has to stand ahead of a mod that is installed already.
    app().Write("Mods/!Profiles/Tanks First.txt",
                Profile({{ContentHash(Tanks()), "Tanks"}, {ContentHash(Walls()), "Stone Walls"}}));
    const auto planned = SwitchProfile(Folder(), "tanks first", true);
    EXPECT_EQ(planned.result, CommandResult::Done) << planned.message;
    // A dry run still lists the changes it would make.
    EXPECT_FALSE(planned.changes.empty());

    const auto outcome = SwitchProfile(Folder(), "tanks first", false);
    EXPECT_EQ(outcome.result, CommandResult::Done) << outcome.message;
    const auto loadout = ReadLoadout(Folder());
    ASSERT_TRUE(loadout);
    std::vector<std::string> names;
    for (const auto& mod : loadout->mods) names.push_back(mod.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Tanks", "Stone Walls"}));
    EXPECT_FALSE(IsInstalled(Folder(), "Bows"));
    // Bow is back at 1 because Bows was removed, Tank is 2 from Tanks, and the Wall line appears
    // once, so Stone Walls was not applied twice.
    EXPECT_EQ(app().Read("data/units.ini"), "[units]\r\nWall = 1\r\nBow = 1\r\nTank = 2\r\n");
}

TEST_F(ProfilesTest, ASwitchWarnsOfADefinitionChangedSinceTheSave) {
    Saved("Main");
    // Removed before its definition changes, so the switch has to install Bows anew from the file
    // in Mods.
    ASSERT_EQ(game.UnPatch("Bows").result, CommandResult::Done);
    const std::string changed =
        ModBuilder({{"data/units.ini", "Replace", "Bow = 1", "Bow = 3"}}).Text();
    app().Write("Mods/Bows.txt", changed);
    const auto outcome = SwitchProfile(Folder(), "Main", false);
    EXPECT_EQ(outcome.result, CommandResult::DoneWithWarnings) << outcome.message;
    EXPECT_TRUE(outcome.message.starts_with(
        "Warning: the definition of \"Bows\" in Mods changed since the profile was saved"))
        << outcome.message;
    EXPECT_TRUE(IsInstalled(Folder(), "Bows"));
    // Bow = 3 rather than 2: a profile stores only the hash of a definition, so the switch
    // installs the text that is in Mods now and warns about the difference.
    EXPECT_EQ(app().Read("data/units.ini"), "[units]\r\nWall = 1\r\nBow = 3\r\nTank = 1\r\n");
}

TEST_F(ProfilesTest, ExportThenImportIntoAFreshGameFolder) {
    // A hand-saved definition travels as its bytes: LF and a byte order mark.
    std::string handMade = "\xEF\xBB\xBF" + Walls();
    // Each pass turns the first remaining CRLF into LF; the loop ends when none is found.
    for (std::size_t at; (at = handMade.find("\r\n")) != std::string::npos;)
        handMade.replace(at, 2, "\n");
    app().Write("Mods/Stone Walls.txt", handMade);
    // The hash is that of Walls() with CRLF and no byte order mark, while the file in Mods has LF
    // and a mark. ShowProfile still says "definition as saved" after the import, so these
    // differences don't count when definitions are compared.
    app().Write("Mods/!Profiles/Evening Set.txt",
                Profile({{ContentHash(Walls()), "Stone Walls"}, {ContentHash(Bows()), "Bows"}}));
    const std::string bytes = Exported("evening set");
    EXPECT_TRUE(bytes.starts_with(std::string(kProfileExportHead) + "\r\nprofile Evening Set\r\n"));
    // The length counts the raw bytes, including the three of the byte order mark, but not the
    // CRLF that follows the definition.
    EXPECT_NE(bytes.find("definition " + std::to_string(handMade.size()) + " Stone Walls\r\n" +
                         handMade + "\r\n"),
              std::string::npos);

    TempGameFolder fresh;
    fresh.Write("Mods/!Mods.txt", "Tanks");
    fresh.Write("Mods/Tanks.txt", Tanks());
    const QString file = downloads.filePath("set.qmmprofile");
    const auto imported = ImportProfile(fresh.Folder(), file);
    ASSERT_TRUE(imported) << imported.error().message;
    EXPECT_FALSE(imported->warnings);
    EXPECT_EQ(imported->message,
              "Added \"Stone Walls\" from " + DisplayPath(file) + ": Stone Walls\r\n" +
                  "Added \"Bows\" from " + DisplayPath(file) + ": Bows\r\n" +
                  "Imported the profile \"Evening Set\" with 2 mods; nothing was switched.");
    EXPECT_EQ(fresh.Read("Mods/Stone Walls.txt"), handMade);
    EXPECT_EQ(fresh.Read("Mods/Bows.txt"), Bows());
    // The added names are merged in alphabetical order, although the mods were added with Stone
    // Walls first.
    EXPECT_EQ(fresh.Read("Mods/!Mods.txt"), "Bows\r\nStone Walls\r\nTanks");
    EXPECT_EQ(fresh.Read("Mods/!Profiles/Evening Set.txt"),
              app().Read("Mods/!Profiles/Evening Set.txt"));
    EXPECT_EQ(*ShowProfile(fresh.Folder(), "Evening Set"),
              "Profile \"Evening Set\": 2 mods\r\n"
              "Stone Walls: not installed, definition as saved\r\n"
              "Bows: not installed, definition as saved");
    EXPECT_FALSE(fresh.Exists("Mods/!Active.txt")) << "nothing is switched";

    // Again: the profile is there now, so nothing changes.
    const auto before = TreeSnapshot(fresh.Root());
    const auto again = ImportProfile(fresh.Folder(), file);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message.find("there is a profile \"Evening Set\" already"),
              std::string::npos)
        << again.error().message;
    EXPECT_EQ(TreeSnapshot(fresh.Root()), before);
}

TEST_F(ProfilesTest, AnImportLeavesAModInModsAsItIsAndNamesItWhenItDiffers) {
    Saved("Main");
    const std::string bytes = Exported("Main");
    TempGameFolder other;
    other.Write("Mods/!Mods.txt", "Bows");
    // Bows gets the text of Tanks, so its name clashes with a carried mod while its definition
    // differs.
    other.Write("Mods/Bows.txt", Tanks());
    const auto imported = ImportProfile(other.Folder(), Download(bytes));
    ASSERT_TRUE(imported) << imported.error().message;
    EXPECT_TRUE(imported->warnings);
    EXPECT_NE(imported->message.find("Warning: \"Bows\" is in Mods already with another "
                                     "definition than the one carried; it was left as it is."),
              std::string::npos)
        << imported->message;
    // The clash gives a warning, not a refusal: the existing file keeps its text, while the other
    // mod and the profile are still added.
    EXPECT_EQ(other.Read("Mods/Bows.txt"), Tanks());
    EXPECT_EQ(other.Read("Mods/Stone Walls.txt"), Walls());
    EXPECT_EQ(other.Read("Mods/!Mods.txt"), "Bows\r\nStone Walls");
    EXPECT_TRUE(other.Exists("Mods/!Profiles/Main.txt"));
}

TEST_F(ProfilesTest, AnExportWarnsOfAChangedDefinitionAndNeverWritesOverAFile) {
    Saved("Main");
    const std::string changed = ModBuilder({{"data/units.ini", "Replace", "Bow = 1", "B"}}).Text();
    app().Write("Mods/Bows.txt", changed);
    const QString file = downloads.filePath("main.qmmprofile");
    const auto exported = ExportProfile(Folder(), "Main", file);
    ASSERT_TRUE(exported) << exported.error().message;
    EXPECT_TRUE(exported->warnings);
    EXPECT_TRUE(exported->message.starts_with(
        "Warning: the definition of \"Bows\" in Mods changed since the profile was saved; the "
        "export carries it as it is in Mods.\r\nExported the profile \"Main\" with 2 mods to "))
        << exported->message;
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const auto parsed = ParseProfileExport(read.readAll().toStdString());
    ASSERT_TRUE(parsed) << parsed.error().message;
    // The export carries the hash of the text it carries, not the one saved in the profile; an
    // import refuses a definition whose hash doesn't match its line. Definitions run parallel to
    // mods, and index 1 is Bows.
    EXPECT_EQ(parsed->mods[1].hash, ContentHash(changed));
    EXPECT_EQ(parsed->definitions[1], changed);
    // Closed so that an open handle plays no part in the refusal that follows.
    read.close();

    const auto over = ExportProfile(Folder(), "Main", file);
    ASSERT_FALSE(over);
    EXPECT_NE(over.error().message.find("is there already"), std::string::npos);

    // Without its text the mod can't be carried, so the export fails as a whole and creates no
    // file.
    QFile::remove(app().Path("Mods/Bows.txt"));
    const QString other = downloads.filePath("other.qmmprofile");
    const auto missing = ExportProfile(Folder(), "Main", other);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message,
              "Cannot export the profile \"Main\":\r\n\"Bows\" has no definition in Mods\r\n"
              "Nothing was written.");
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(ProfilesTest, AHostileExportIsRefusedWholeWithNothingWritten) {
    Saved("Main");
    const std::string good = Exported("Main");
    ASSERT_TRUE(ParseProfileExport(good));
    const std::string head = std::string(kProfileExportHead) + "\r\n";
    const std::string walls = ContentHash(Walls());
    // Sent below with its correct hash and length, so it gets past the checks of the export format
    // and is refused only when the mod is to be added.
    const std::string noAmount = "<Name='ModName'><Data>x</Data>\r\n";
    const auto withLength = [&](std::string length) {
        return head + "profile Evil\r\n" + walls + " Stone Walls\r\ndefinition " + length +
               " Stone Walls\r\n" + Walls() + "\r\n";
    };
    const std::string exact = withLength(std::to_string(Walls().size()));
    std::string manyMods = head + "profile Evil\r\n";
    for (int i = 0; i <= 10000; ++i) manyMods += walls + " Mod " + std::to_string(i) + "\r\n";
    // Proves that the hand-built export is accepted with the right length, so a row made by
    // withLength fails because of its length alone.
    ASSERT_TRUE(ParseProfileExport(exact));
    // A length one short leaves the last byte of the text and a CR where the closing CRLF should
    // be, so the definition counts as cut short. The 26 nines don't fit a 64-bit number and are
    // reported as no length, while 2^40 fits but exceeds the size limit. Unlike a profile in Mods,
    // an export must have CRLF line ends and may not use "-" for a hash.
    const struct {
        const char* name;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"not an export", Profile({}), "line 1: not a profile export of this version"},
        {"a length past the end", withLength(std::to_string(Walls().size() + 100)),
         "line 4: the definition of \"Stone Walls\" is cut short"},
        {"a huge length", withLength("99999999999999999999999999"),
         "line 4: a definition line without its length"},
        {"a length too large to take", withLength(std::to_string(std::size_t(1) << 40)),
         "line 4: a definition larger than a mod definition can be"},
        {"a negative length", withLength("-5"), "line 4: a definition line without its length"},
        {"the length one short", withLength(std::to_string(Walls().size() - 1)),
         "line 4: the definition of \"Stone Walls\" is cut short"},
        {"cut off at the end", exact.substr(0, exact.size() - 10),
         "line 4: the definition of \"Stone Walls\" is cut short"},
        {"a name that climbs out",
         head + "profile Evil\r\n" + walls + " ../../Stone Walls\r\ndefinition " +
             std::to_string(Walls().size()) + " ../../Stone Walls\r\n" + Walls() + "\r\n",
         "line 3: The mod name \"../../Stone Walls\" cannot be used"},
        {"a profile name that climbs out", head + "profile ../Evil\r\n",
         "line 2: The profile name \"../Evil\" cannot be used"},
        {"a hash that does not match",
         head + "profile Evil\r\n" + ContentHash(Bows()) + " Stone Walls\r\ndefinition " +
             std::to_string(Walls().size()) + " Stone Walls\r\n" + Walls() + "\r\n",
         "the definition of \"Stone Walls\" does not have the hash its profile line gives"},
        {"an unknown hash", head + "profile Evil\r\n- Stone Walls\r\n",
         "line 3: a line that does not start with a definition's hash"},
        {"a definition missing", head + "profile Evil\r\n" + walls + " Stone Walls\r\n",
         "no definition of \"Stone Walls\""},
        {"a definition of another mod",
         head + "profile Evil\r\n" + walls + " Stone Walls\r\ndefinition " +
             std::to_string(Walls().size()) + " Walls\r\n" + Walls() + "\r\n",
         "line 4: the definition of \"Stone Walls\" is not next"},
        {"more after the end", exact + "definition 0 Tanks\r\n\r\n",
         "more after the last definition"},
        {"a mod twice",
         head + "profile Evil\r\n" + walls + " Stone Walls\r\n" + walls + " stone walls\r\n",
         "line 4: \"stone walls\" is named twice"},
        {"more mods than an export carries", manyMods, "line 10003: more mods than an export"},
        {"LF line ends", head.substr(0, head.size() - 2) + "\nprofile Evil\n",
         "line 1: not a profile export of this version"},
        {"a definition that is no mod definition",
         head + "profile Evil\r\n" + ContentHash(noAmount) + " Stone Walls\r\ndefinition " +
             std::to_string(noAmount.size()) + " Stone Walls\r\n" + noAmount + "\r\n",
         "a mod it carries cannot be added\r\nRefused "},
    };
    // One target serves all rows, so it must still match the first snapshot after each of them.
    TempGameFolder target;
    target.Write("Mods/!Mods.txt", "Tanks");
    const auto before = TreeSnapshot(target.Root());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const QString file = Download(row.bytes);
        const auto imported = ImportProfile(target.Folder(), file);
        ASSERT_FALSE(imported);
        const std::string message = imported.error().message;
        EXPECT_TRUE(message.starts_with("Cannot import " + DisplayPath(file) + ": ")) << message;
        // Searched for anywhere in the message, since the path and the fixed opening come before
        // the reason.
        EXPECT_NE(message.find(row.why), std::string::npos) << message;
        EXPECT_TRUE(message.ends_with("Nothing was changed.")) << message;
        EXPECT_EQ(TreeSnapshot(target.Root()), before);
    }
}

}  // namespace

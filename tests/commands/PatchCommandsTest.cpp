/*
 * Runs the Patch and UnPatch commands on temporary game folders and checks what they leave on
 * disk, in the registry and in the window. A Commands object sets up a folder with two mods; a
 * test then overwrites what its case needs, runs a command and compares the files with the
 * expected texts. The commands return their effect on the window as a list of steps, which Apply
 * plays into a Shown so that a test can look at the end state. Folder, variables and list state
 * live as long as the Commands object, so an UnPatch works on what the Patch before it left, and
 * the order of calls within a test matters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "commands/HistoryCommands.h"
#include "commands/PatchCommands.h"
#include "mods/ActiveRegistry.h"
#include "platform/FolderLock.h"
#include "platform/TextFile.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

using Kind = WindowStep::Kind;

// A registry line as the program writes it. The rows that use RegistryLine without this stand for
// a last line without a break, or for one with other characters behind the tag.
std::string Line(const std::string& name) {
    return RegistryLine(name) + "\r\n";
}

// The status outputs as the window would show them after applying every step.
struct Shown {
    // The tests expect "Installed" or "Not Installed", so "unset" in a failure means that no
    // status step came. Both buttons start enabled, hence a false value shows that a step turned
    // the button off.
    std::string status = "unset";
    bool patch = true;
    bool unpatch = true;
    std::vector<std::string> messages;
    int refreshes = 0;
};

// For the status and the buttons the last step wins, while messages and refreshes add up. A Patch
// that disables UnPatch at its start and enables it at its end therefore gives unpatch = true, and
// the steps between are lost; a test that cares about the order has to look at the steps
// themselves.
Shown Apply(const std::vector<WindowStep>& steps) {
    Shown shown;
    for (const auto& step : steps) {
        switch (step.kind) {
            case Kind::SetModStatus:
                shown.status = step.text;
                break;
            case Kind::EnablePatchFile:
                shown.patch = step.enabled;
                break;
            case Kind::EnableUnPatchFile:
                shown.unpatch = step.enabled;
                break;
            case Kind::ShowMessage:
                shown.messages.push_back(step.message.text);
                break;
            case Kind::RefreshOverview:
                ++shown.refreshes;
                break;
        }
    }
    return shown;
}

// The folder and the state a command works on. A test makes a new one for each case of a loop, so
// that no registry or history is carried over, and keeps one where a second command has to find
// the results of the first.
struct Commands {
    TempGameFolder app;
    Veriables vars;
    ModListState state;

    // Writes no !Active.txt, so a test starts without a registry unless it adds one. Tanks has one
    // function, which puts a line into units.ini, and Other has none, so patching Other changes
    // the registry and no game file.
    Commands() {
        app.Write("Mods/!Mods.txt", "Tanks\r\nOther");
        app.Write("Mods/Tanks.txt",
                  ModBuilder({{"units.ini", "AddAfter", "[Units]", "Tank = 1"}}).Text());
        app.Write("Mods/Other.txt", ModBuilder().Text());
        app.Write("units.ini", "[Units]\r\nJeep = 1");
    }
    CommandOutcome Patch(const std::string& name) {
        return PatchMod(app.Folder(), vars, state, name);
    }
    CommandOutcome UnPatch(const std::string& name) {
        return UnPatchMod(app.Folder(), vars, state, name);
    }
};

TEST(PatchCommands, ModDefinitionPathOfATypedName) {
    TempGameFolder app;
    app.Write("Mods/Tanks.txt", "");
    // A folder with the name of a definition file is there but cannot be read as one, which has to
    // give an error other than NotFound.
    QDir(app.Root()).mkpath(QStringLiteral("Mods/Folder.txt"));
    // A row without an error expects a path. The name tanks must lead to Tanks.txt, the spelling
    // on disk, and a line break is refused even at the end of a name.
    const struct {
        const char* name;
        std::optional<ErrorKind> error;
        const char* says;  // a text the path or the message holds
    } rows[] = {
        {"Tanks", std::nullopt, "Tanks.txt"},
        {"tanks", std::nullopt, "Tanks.txt"},
        {"Gone", ErrorKind::NotFound, "Gone.txt"},
        {"Folder", ErrorKind::ReadFailed, "it is a folder"},
        {"../Tanks", ErrorKind::Unsafe, "Tanks"},
        {"Tanks\r\nOther", ErrorKind::Invalid, "line break"},
        {"Tanks\r", ErrorKind::Invalid, "line break"},
    };
    for (const auto& row : rows) {
        const auto path = ModDefinitionPath(app.Folder(), row.name);
        // Stops the test on a mismatch, because the lines below read path.error() or *row.error on
        // the strength of it.
        ASSERT_EQ(path.has_value(), !row.error) << row.name;
        const std::string said = path ? path->toStdString() : path.error().message;
        if (!path) {
            EXPECT_EQ(path.error().kind, *row.error) << row.name;
        }
        EXPECT_NE(said.find(row.says), std::string::npos) << row.name << ": " << said;
    }
}

// Installed means a record of the name, in any letter case, holds a value as FindRecord reads
// it; a registry not there or not readable records nothing.
TEST(PatchCommands, IsInstalled) {
    // The record Empty is there but holds no value, which does not count as installed.
    const std::string registry =
        Line("Tanks") + "<Name='Empty'><Data></Data>\r\n" + Line("Two words");
    // Tank is the start of a recorded name and must not match it, and the empty name matches no
    // record.
    for (const auto& [name, installed] :
         std::vector<std::pair<std::string, bool>>{{"Tanks", true},
                                                   {"Two words", true},
                                                   {"tanks", true},
                                                   {"TWO WORDS", true},
                                                   {"Empty", false},
                                                   {"Tank", false},
                                                   {"", false}}) {
        // The same question goes to both overloads, the one that takes the registry text and the
        // one that reads it from the folder, and they have to agree.
        EXPECT_EQ(IsInstalled(registry, name), installed) << name;
        TempGameFolder app;
        app.Write("Mods/!Active.txt", registry);
        EXPECT_EQ(IsInstalled(app.Folder(), name), installed) << name;
    }
    TempGameFolder app;
    EXPECT_FALSE(IsInstalled(app.Folder(), "Tanks"));
    // The registry's name now belongs to a folder, so it exists and still cannot be read.
    QDir(app.Root()).mkpath(QStringLiteral("Mods/!Active.txt"));
    EXPECT_FALSE(IsInstalled(app.Folder(), "Tanks"));
}

TEST(PatchCommands, PatchStepsInOrder) {
    Commands c;
    const auto outcome = c.Patch("Tanks");
    EXPECT_EQ(outcome.result, CommandResult::Done);
    std::vector<Kind> kinds;
    for (const auto& step : outcome.steps) kinds.push_back(step.kind);
    // Both buttons go off before the refresh. Then come the status and its two button steps, and
    // UnPatch is enabled once more at the end. The kinds alone do not show on or off, so the
    // checks below look at the first two steps and the last.
    EXPECT_EQ(kinds,
              (std::vector<Kind>{Kind::EnablePatchFile, Kind::EnableUnPatchFile,
                                 Kind::RefreshOverview, Kind::SetModStatus, Kind::EnablePatchFile,
                                 Kind::EnableUnPatchFile, Kind::EnableUnPatchFile}));
    EXPECT_FALSE(outcome.steps[0].enabled);
    EXPECT_FALSE(outcome.steps[1].enabled);
    EXPECT_TRUE(outcome.steps.back().enabled);
    EXPECT_EQ(c.app.Read("units.ini"), "[Units]\r\nTank = 1\r\nJeep = 1");
    EXPECT_EQ(c.app.Read("Mods/!Active.txt"), Line("Tanks"));
    // The overview follows the order of !Mods.txt, which here ends without a line break, and so
    // does the overview.
    EXPECT_EQ(c.state.Overview, "Tanks = On\r\nOther = Off");
    EXPECT_EQ(c.vars.WorkText, Line("Tanks")) << "ShowModStatus leaves the registry text";

    const auto undo = c.UnPatch("Tanks");
    // UnPatch mirrors Patch: it turns off its own button first and ends with a step for the other
    // one.
    EXPECT_EQ(undo.steps[0].kind, Kind::EnableUnPatchFile);
    EXPECT_EQ(undo.steps[1].kind, Kind::EnablePatchFile);
    EXPECT_EQ(undo.steps.back().kind, Kind::EnablePatchFile);
    EXPECT_EQ(c.app.Read("units.ini"), "[Units]\r\nJeep = 1");
    EXPECT_EQ(c.app.Read("Mods/!Active.txt"), "");
}

// Patch and UnPatch decide from the registry on disk, and a mod is one mod in any letter case.
TEST(PatchCommands, RegistryOutcomes) {
    const std::string tanks = Line("Tanks");
    const std::string installed = "The mod Other is already installed.";
    // A row gives the name as typed, the registry before and after the command, and what the
    // window shows at the end. The expected result follows from message: an empty one means Done,
    // any other means Refused.
    const struct {
        const char* label;
        bool patch;
        std::string name;
        std::string before;
        std::string after;
        const char* status;
        // Both buttons can end up enabled. With the records Other, Tanks, Other, UnPatch takes the
        // first Other and the status still reads Installed; that turns Patch off, and the closing
        // step of UnPatch turns it on again.
        bool patchEnabled;
        bool unpatchEnabled;
        std::string message;  // a refusal; the empty text for a run that went through
    } rows[] = {
        {"patch adds a line", true, "Other", tanks, tanks + Line("Other"), "Installed", false, true,
         ""},
        {"patch spells the name as the mod list does", true, "OTHER", tanks, tanks + Line("Other"),
         "Installed", false, true, ""},
        {"patch after a last line without CR LF", true, "Other", RegistryLine("Tanks"),
         tanks + Line("Other"), "Installed", false, true, ""},
        {"patch of an installed mod is refused", true, "Other", Line("Other"), Line("Other"),
         "Installed", false, true, installed},
        {"installed in other letter case is installed", true, "Other", Line("oTHER"), Line("oTHER"),
         "Installed", false, true, installed},
        {"unpatch, none left", false, "Other", tanks + Line("Other"), tanks, "Not Installed", true,
         false, ""},
        {"unpatch, one left", false, "Other", Line("Other") + tanks + Line("Other"),
         tanks + Line("Other"), "Installed", true, true, ""},
        {"unpatch ignores letter case", false, "Other", Line("OTHER") + tanks, tanks,
         "Not Installed", true, false, ""},
        {"a name in other letter case is the same mod", false, "other", Line("Other"), "",
         "Not Installed", true, false, ""},
        {"unpatch of a mod not installed is refused", false, "Other", tanks, tanks, "Not Installed",
         true, false, "The mod Other is not installed."},
        {"unpatch takes a last line without CR LF", false, "Other", tanks + RegistryLine("Other"),
         tanks, "Not Installed", true, false, ""},
        {"empty registry", false, "Other", "", "", "Not Installed", true, false,
         "The mod Other is not installed."},
        {"unpatch takes a line with blanks after its tag", false, "Other",
         RegistryLine("Other") + " \t\r\n" + tanks, tanks, "Not Installed", true, false, ""},
        {"unpatch takes a last line with blanks and no CR LF", false, "Other",
         tanks + RegistryLine("Other") + "\t", tanks, "Not Installed", true, false, ""},
        {"patch rewrites an LF registry in CR LF", true, "Other", RegistryLine("Tanks") + "\n",
         tanks + Line("Other"), "Installed", false, true, ""},
        {"unpatch rewrites an LF registry in CR LF", false, "Other",
         RegistryLine("Other") + "\n" + RegistryLine("Tanks") + "\n", tanks, "Not Installed", true,
         false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Commands c;
        // Where the file system tells letter case apart, this is a second definition beside the
        // fixture's Other.txt. The typed name other then fits a file exactly, and still the record
        // Other has to count as the same mod.
        c.app.Write("Mods/other.txt", ModBuilder().Text());
        // Written even when the text is empty, so the empty registry row tests a file without
        // content and not one that is absent.
        c.app.Write("Mods/!Active.txt", row.before);
        const auto outcome = row.patch ? c.Patch(row.name) : c.UnPatch(row.name);
        EXPECT_EQ(outcome.result,
                  row.message.empty() ? CommandResult::Done : CommandResult::Refused);
        EXPECT_EQ(c.app.Read("Mods/!Active.txt"), row.after);
        const auto shown = Apply(outcome.steps);
        EXPECT_EQ(shown.status, row.status);
        EXPECT_EQ(shown.patch, row.patchEnabled);
        EXPECT_EQ(shown.unpatch, row.unpatchEnabled);
        // Compares the whole list, so a run that went through may show no message and a refusal
        // must show exactly one.
        EXPECT_EQ(shown.messages, row.message.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{row.message});
    }
}

// A new registry line spells the name as the mod list does, else as the definition file is
// named on disk, so the mod reads as installed however it is typed later.
TEST(PatchCommands, ANewRegistryLineSpellsTheNameAsFound) {
    // In the first row STONE WALLS fits both list entries when letter case is ignored, and the
    // earlier one is taken. In the second an exact match wins although it stands later. In the
    // third the list has no such name, and the spelling comes from the file Stone Walls.txt.
    const struct {
        const char* label;
        std::string list;
        std::string typed;
        std::string recorded;
    } rows[] = {
        {"as the list has it", "stone walls\r\nStone Walls", "STONE WALLS", "stone walls"},
        {"the exact entry first", "stone walls\r\nStone Walls", "Stone Walls", "Stone Walls"},
        {"as the file is named", "Tanks", "stone WALLS", "Stone Walls"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Commands c;
        c.app.Write("Mods/!Mods.txt", row.list);
        c.app.Write("Mods/Stone Walls.txt", ModBuilder().Text());
        EXPECT_EQ(c.Patch(row.typed).result, CommandResult::Done);
        EXPECT_EQ(c.app.Read("Mods/!Active.txt"), Line(row.recorded));
        // A spelling used nowhere else finds the record, a second Patch is refused, and UnPatch in
        // lower case takes the line out, whichever spelling was recorded.
        EXPECT_EQ(Apply(ShowModStatus(c.app.Folder(), c.vars, "sTONE wALLS")).status, "Installed");
        EXPECT_EQ(c.Patch("Stone Walls").result, CommandResult::Refused);
        EXPECT_EQ(c.UnPatch("stone walls").result, CommandResult::Done);
        EXPECT_EQ(c.app.Read("Mods/!Active.txt"), "");
    }
}

// The window's buttons are a view: whatever they show, the commands go by the disk under the
// lock, and a refusal shows the truth.
TEST(PatchCommands, AStaleWindowIsRefusedByTheDisk) {
    Commands c;
    ASSERT_EQ(c.Patch("Tanks").result, CommandResult::Done);
    // Another program unpatched it meanwhile; this window still offers UnPatch.
    c.app.Write("Mods/!Active.txt", "");
    // Patch had put the Tank line into units.ini, so the other program's UnPatch has to be played
    // on this file as well as on the registry.
    c.app.Write("units.ini", "[Units]\r\nJeep = 1");
    const auto outcome = c.UnPatch("Tanks");
    EXPECT_EQ(outcome.result, CommandResult::Refused);
    const auto shown = Apply(outcome.steps);
    EXPECT_EQ(shown.messages, std::vector<std::string>{"The mod Tanks is not installed."});
    EXPECT_EQ(shown.status, "Not Installed");
    EXPECT_TRUE(shown.patch);
    EXPECT_FALSE(shown.unpatch);
    // The refused command must not touch the game file, although the definition would tell it what
    // to take out.
    EXPECT_EQ(c.app.Read("units.ini"), "[Units]\r\nJeep = 1");
}

// A registry that lost the line of a patched mod (deleted or edited by hand) does not get it
// patched a second time over its own edits: the history still knows it.
TEST(PatchCommands, AModTheHistoryHoldsIsNotPatchedTwice) {
    // The second spelling checks that the history, like the registry, is searched without regard
    // to letter case.
    for (const char* typed : {"Tanks", "tANKS"}) {
        SCOPED_TRACE(typed);
        Commands c;
        ASSERT_EQ(c.Patch("Tanks").result, CommandResult::Done);
        // Kept as the measure for the rest of the loop. A second Patch on top of it would add the
        // Tank line again, and the text would hold "Tank = 1" twice.
        const auto patched = c.app.Read("units.ini");
        QFile::remove(c.app.Path("Mods/!Active.txt"));
        const auto outcome = c.Patch(typed);
        EXPECT_EQ(outcome.result, CommandResult::Refused);
        const auto shown = Apply(outcome.steps);
        ASSERT_EQ(shown.messages.size(), 1u);
        EXPECT_NE(shown.messages[0].find("qmm restore"), std::string::npos) << shown.messages[0];
        EXPECT_EQ(c.app.Read("units.ini"), patched);
        // A refusal does not bring the deleted registry back either.
        EXPECT_FALSE(c.app.Exists("Mods/!Active.txt"));
        // The way out it names.
        EXPECT_EQ(RestoreOriginals(c.app.Folder()).result, CommandResult::Done);
        EXPECT_EQ(c.Patch(typed).result, CommandResult::Done);
        EXPECT_EQ(c.app.Read("units.ini"), patched);
    }
}

// One writer at a time: with the folder's lock held elsewhere the command waits, then refuses
// and changes nothing.
TEST(PatchCommands, ABusyFolderIsRefused) {
    Commands c;
    // The lock has to be held while the command runs, so held must stay in scope; a temporary
    // would be gone before Patch is called.
    const auto held = FolderLock::Take(c.app.Folder());
    ASSERT_TRUE(held);
    // Taken after the lock, so that anything the lock itself puts into the folder is in both
    // snapshots and does not count as a change.
    const auto before = TreeSnapshot(c.app.Root());
    const auto outcome = c.Patch("Tanks");
    EXPECT_EQ(outcome.result, CommandResult::Refused);
    const auto shown = Apply(outcome.steps);
    ASSERT_EQ(shown.messages.size(), 1u);
    // The message names the process that holds the lock. Here the test holds it, so the number is
    // its own process id.
    EXPECT_EQ(shown.messages[0], DisplayPath(c.app.Path("Mods")) +
                                     " is busy: another change is running (process " +
                                     std::to_string(::getpid()) + ").\r\nNothing was changed.");
    EXPECT_EQ(shown.status, "Not Installed");
    EXPECT_EQ(TreeSnapshot(c.app.Root()), before);
}

TEST(PatchCommands, InvalidModNamesChangeNothing) {
    // The name ../Mods/Tanks leads back to a definition that exists, and it is refused all the
    // same, because a mod name must not be a path. Folder stands for a definition file that is a
    // folder, and the empty text for nothing typed.
    for (const std::string name : {"Missing", "../Mods/Tanks", "/tmp/x", "C:x", "Folder", ""}) {
        Commands c;
        QDir(c.app.Path("Mods")).mkpath(QStringLiteral("Folder.txt"));
        // With Tanks recorded as installed, an UnPatch that accepted ../Mods/Tanks would have a
        // line to take out, and the last check of the loop would show it.
        c.app.Write("Mods/!Active.txt", Line("Tanks"));
        for (const bool patch : {true, false}) {
            const auto outcome = patch ? c.Patch(name) : c.UnPatch(name);
            EXPECT_EQ(outcome.result, CommandResult::Refused) << name;
            // These names are refused before the command touches the window: one message, and no
            // button, status or refresh step.
            ASSERT_EQ(outcome.steps.size(), 1u) << name;
            EXPECT_EQ(outcome.steps[0].kind, Kind::ShowMessage);
            EXPECT_EQ(outcome.steps[0].message.text,
                      "Invalid Mod Name (You type something wrong?)");
            EXPECT_EQ(outcome.steps[0].message.icon, MessageIcon::None);
        }
        EXPECT_EQ(c.app.Read("Mods/!Active.txt"), Line("Tanks")) << name;
    }
}

// Old fault: the registry recorded a mod as installed although a target was missing.
TEST(PatchCommands, RefusedPatchLeavesFilesAndRegistryAndMatchesTheButtons) {
    Commands c;
    // The first function could be applied and the second has no target. Patch is all or nothing,
    // so units.ini must stay as it was even though its own edit would work.
    c.app.Write("Mods/Tanks.txt", ModBuilder({{"units.ini", "AddAfter", "[Units]", "Tank = 1"},
                                              {"missing.ini", "AddAfter", "[Units]", "Tank = 1"}})
                                      .Text());
    const auto outcome = c.Patch("Tanks");
    EXPECT_EQ(outcome.result, CommandResult::Refused);
    EXPECT_EQ(c.app.Read("units.ini"), "[Units]\r\nJeep = 1");
    EXPECT_FALSE(c.app.Exists("Mods/!Active.txt"));
    const auto shown = Apply(outcome.steps);
    ASSERT_EQ(shown.messages.size(), 1u);
    EXPECT_NE(shown.messages[0].find(MissingFileMessage(DisplayPath(c.app.Path("missing.ini")))),
              std::string::npos);
    EXPECT_EQ(shown.status, "Not Installed");
    EXPECT_TRUE(shown.patch);
    EXPECT_FALSE(shown.unpatch);
    // Nothing changed on disk, so the overview needs no refresh; the status step alone brings the
    // buttons back.
    EXPECT_EQ(shown.refreshes, 0);
}

TEST(PatchCommands, PartlyRevertedUnPatchRemovesTheLineAndSaysWhatStayed) {
    Commands c;
    c.app.Write("Mods/Tanks.txt", ModBuilder({{"gone.ini", "Replace", "a", "b"},
                                              {"units.ini", "AddAfter", "[Units]", "Tank = 1"}})
                                      .Text());
    // The patched state is made by hand and not by Patch, which would refuse this mod because
    // gone.ini is missing. UnPatch is less strict: it takes back what it can, removes the registry
    // line and reports the rest.
    c.app.Write("units.ini", "[Units]\r\nTank = 1\r\nJeep = 1");
    c.app.Write("Mods/!Active.txt", Line("Tanks"));
    const auto outcome = c.UnPatch("Tanks");
    EXPECT_EQ(outcome.result, CommandResult::PartlyReverted);
    EXPECT_EQ(c.app.Read("units.ini"), "[Units]\r\nJeep = 1");
    EXPECT_EQ(c.app.Read("Mods/!Active.txt"), "");
    const auto shown = Apply(outcome.steps);
    ASSERT_EQ(shown.messages.size(), 1u);
    EXPECT_NE(shown.messages[0].find("Function 1 (gone.ini): Error file doesnt exist"),
              std::string::npos);
    // Steps 0 and 1 turn the buttons off, as in a run without a message.
    EXPECT_EQ(outcome.steps[2].kind, Kind::ShowMessage) << "the message comes before the refresh";
    EXPECT_EQ(shown.status, "Not Installed");
}

// Old fault: a function of type "replace" was skipped without a word and Patch said nothing.
TEST(PatchCommands, SkippedTypesAreOneWarningAndRefuseNothing) {
    Commands c;
    // The "replace" function's Find and Replace records are there, and not read.
    c.app.Write("Mods/Tanks.txt", ModBuilder({{"units.ini", "replace", "Jeep = 1", "Jeep = 2"},
                                              {"units.ini", "AddAfter", "[Units]", "Tank = 1"}})
                                      .WithRecordsOfOtherTypes()
                                      .Text());
    // The order matters: UnPatch runs on the same folder and needs the registry line and the Tank
    // line that the Patch before it wrote.
    for (const bool patch : {true, false}) {
        SCOPED_TRACE(patch ? "Patch" : "UnPatch");
        const auto outcome = patch ? c.Patch("Tanks") : c.UnPatch("Tanks");
        EXPECT_EQ(outcome.result, CommandResult::DoneWithWarnings);
        // Jeep = 1 stays in both directions. The type replace in lower case is not Replace, so its
        // function changes nothing, while the second function still runs.
        EXPECT_EQ(c.app.Read("units.ini"),
                  patch ? "[Units]\r\nTank = 1\r\nJeep = 1" : "[Units]\r\nJeep = 1");
        EXPECT_EQ(c.app.Read("Mods/!Active.txt"), patch ? Line("Tanks") : "");
        const auto shown = Apply(outcome.steps);
        ASSERT_EQ(shown.messages.size(), 1u);
        ApplyOutcome skippedReplace;
        // Functions are numbered from 1, so this is the first function of the definition. The
        // expected text comes from DescribeSkipped itself, and the test does not depend on its
        // wording.
        skippedReplace.skipped = {{1, "units.ini", "replace"}};
        EXPECT_EQ(shown.messages[0], DescribeSkipped(skippedReplace));
        // Shown keeps the texts of the messages and not their icons, so the steps have to be
        // searched for the icon.
        for (const auto& step : outcome.steps) {
            if (step.kind == Kind::ShowMessage) {
                EXPECT_EQ(step.message.icon, MessageIcon::Warning);
            }
        }
        EXPECT_EQ(shown.status, patch ? "Installed" : "Not Installed");
    }
}

TEST(PatchCommands, SkippedTypesJoinTheOtherReportInOneMessage) {
    Commands c;
    c.app.Write(
        "Mods/Tanks.txt",
        ModBuilder({{"units.ini", "Replace", "gone", "x"}, {"units.ini", "Add", "a", "b"}}).Text());
    // Function 1 looks for a text that units.ini does not hold, and function 2 has a type that is
    // not known. The first is why Patch refuses; the second alone would be a warning.
    const auto refused = c.Patch("Tanks");
    EXPECT_EQ(refused.result, CommandResult::Refused);
    // The refused Patch recorded nothing, and without this line UnPatch would stop at "not
    // installed" before it came to the functions.
    c.app.Write("Mods/!Active.txt", Line("Tanks"));
    const auto unpatched = c.UnPatch("Tanks");
    EXPECT_EQ(unpatched.result, CommandResult::PartlyReverted);
    for (const auto* outcome : {&refused, &unpatched}) {
        const auto shown = Apply(outcome->steps);
        ASSERT_EQ(shown.messages.size(), 1u);
        // The text is cut after "the text to " so that one check fits the reports of both
        // commands. The line break in the next check shows that the skipped functions follow the
        // other report within the same message.
        EXPECT_NE(shown.messages[0].find("Function 1 (units.ini): the text to "),
                  std::string::npos);
        EXPECT_NE(shown.messages[0].find("\r\nThese functions were skipped"), std::string::npos)
            << shown.messages[0];
        EXPECT_NE(shown.messages[0].find("Function 2 (units.ini): type \"Add\""),
                  std::string::npos);
    }
}

TEST(PatchCommands, DryRunWritesNothingAndReturnsTheChanges) {
    Commands c;
    const auto outcome = PatchMod(c.app.Folder(), c.vars, c.state, "Tanks", {.dryRun = true});
    EXPECT_EQ(outcome.result, CommandResult::Done);
    // The registry line that a real Patch would add is not among the changes; the one entry is
    // units.ini, with its full new text.
    ASSERT_EQ(outcome.changes.size(), 1u);
    EXPECT_EQ(outcome.changes[0].newText, "[Units]\r\nTank = 1\r\nJeep = 1");
    EXPECT_EQ(c.app.Read("units.ini"), "[Units]\r\nJeep = 1");
    EXPECT_FALSE(c.app.Exists("Mods/!Active.txt"));
}

TEST(PatchCommands, AFileUnderTwoNamesIsWrittenOnceWithEveryEdit) {
    Commands c;
    // The target is relative, so the link points to the units.ini beside it, wherever the
    // temporary folder is.
    ASSERT_TRUE(QFile::link(QStringLiteral("units.ini"), c.app.Path("link.ini")));
    // The two functions reach one file under two names. Were these two files to the command, each
    // would start from the text on disk, and the later write would drop the edit of the earlier
    // one.
    c.app.Write("Mods/Tanks.txt", ModBuilder({{"units.ini", "AddAfter", "[Units]", "Tank = 1"},
                                              {"link.ini", "Replace", "Jeep = 1", "Jeep = 2"}})
                                      .Text());
    const auto dry = PatchMod(c.app.Folder(), c.vars, c.state, "Tanks", {.dryRun = true});
    ASSERT_EQ(dry.changes.size(), 1u);
    EXPECT_EQ(dry.changes[0].newText, "[Units]\r\nTank = 1\r\nJeep = 2");

    EXPECT_EQ(c.Patch("Tanks").result, CommandResult::Done);
    EXPECT_EQ(c.app.Read("units.ini"), "[Units]\r\nTank = 1\r\nJeep = 2");
    // The write has to go through the link; putting a new file in its place would cut link.ini off
    // from units.ini.
    EXPECT_TRUE(QFileInfo(c.app.Path("link.ini")).isSymLink());
    EXPECT_EQ(c.UnPatch("Tanks").result, CommandResult::Done);
    EXPECT_EQ(c.app.Read("units.ini"), "[Units]\r\nJeep = 1");
}

// The registry change goes on top of the mod's own edit of the registry, whatever name the
// mod gives it.
TEST(PatchCommands, AModThatEditsTheRegistryUnderAnotherNameKeepsBothChanges) {
    // Four ways to the same registry: its plain name, another letter case with a backslash, a link
    // to the file and a link to its folder.
    for (const char* name :
         {"Mods/!Active.txt", "mods\\!ACTIVE.txt", "reg.txt", "alias/!Active.txt"}) {
        SCOPED_TRACE(name);
        Commands c;
        ASSERT_TRUE(QFile::link(QStringLiteral("Mods/!Active.txt"), c.app.Path("reg.txt")));
        ASSERT_TRUE(QFile::link(QStringLiteral("Mods"), c.app.Path("alias")));
        // The record of Other gives AddBefore the text to find, and it must come through both
        // commands unchanged.
        c.app.Write("Mods/!Active.txt", Line("Other"));
        c.app.Write("Mods/Tanks.txt", ModBuilder({{name, "AddBefore", "<Name='Other'>", "; mine"},
                                                  {"units.ini", "AddAfter", "[Units]", "Tank = 1"}})
                                          .Text());
        EXPECT_EQ(c.Patch("Tanks").result, CommandResult::Done);
        // The mod's edit puts "; mine" in front of Other, and the line of Tanks is added at the
        // end of that result. If the command added its line to the text it had read before the
        // edit, the "; mine" line would be lost.
        EXPECT_EQ(c.app.Read("Mods/!Active.txt"), "; mine\r\n" + Line("Other") + Line("Tanks"));
        EXPECT_TRUE(QFileInfo(c.app.Path("reg.txt")).isSymLink());
        EXPECT_EQ(c.UnPatch("Tanks").result, CommandResult::Done);
        EXPECT_EQ(c.app.Read("Mods/!Active.txt"), Line("Other"));
        EXPECT_EQ(c.app.Read("units.ini"), "[Units]\r\nJeep = 1");
    }
}

// The commit writes the history itself and the lock guards it: a mod's edit of them would be
// lost under the commit's own write, or would break the lock.
TEST(PatchCommands, AModThatEditsTheManagersWorkingFilesIsRefused) {
    for (const char* name : {"Mods/!History/Index.txt", "mods\\!history\\LOG.TXT", "Mods/!Lock.txt",
                             "alias/!History/Index.txt"}) {
        SCOPED_TRACE(name);
        Commands c;
        ASSERT_TRUE(QFile::link(QStringLiteral("Mods"), c.app.Path("alias")));
        // One full round creates the history files, so that the mod has something to edit and the
        // test has contents to compare with afterwards.
        ASSERT_EQ(c.Patch("Tanks").result, CommandResult::Done);
        ASSERT_EQ(c.UnPatch("Tanks").result, CommandResult::Done);
        const auto index = c.app.Read("Mods/!History/Index.txt");
        const auto log = c.app.Read("Mods/!History/Log.txt");
        // The second function is harmless and would work by itself; that units.ini stays unchanged
        // shows that one forbidden target refuses the whole mod.
        c.app.Write("Mods/Tanks.txt", ModBuilder({{name, "AddAfter", "e", "; mine"},
                                                  {"units.ini", "AddAfter", "[Units]", "Tank = 1"}})
                                          .Text());
        const auto outcome = c.Patch("Tanks");
        EXPECT_EQ(outcome.result, CommandResult::Refused);
        const auto shown = Apply(outcome.steps);
        ASSERT_EQ(shown.messages.size(), 1u);
        // The wording matters here: a refusal because a file or the searched text was missing
        // would also give Refused, and would not prove that the name was recognised.
        EXPECT_NE(shown.messages[0].find("the manager's own"), std::string::npos)
            << shown.messages[0];
        EXPECT_EQ(c.app.Read("Mods/!History/Index.txt"), index);
        EXPECT_EQ(c.app.Read("Mods/!History/Log.txt"), log);
        EXPECT_EQ(c.app.Read("units.ini"), "[Units]\r\nJeep = 1");
        // No lock file may be left behind, neither by the command's own locking nor by the mod's
        // edit.
        EXPECT_FALSE(QFileInfo::exists(c.app.Path("Mods/!Lock.txt")));
    }
}

}  // namespace

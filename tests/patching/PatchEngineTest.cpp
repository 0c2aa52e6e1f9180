/*
 * Runs whole mods through ApplyMod on a temporary application folder and checks the plan that
 * comes back. The Apply helpers write the mod to Mods/M.txt, run it in one mode and return the
 * outcome, from which the tests read planned writes, problems, skipped functions and the messages
 * made of them. The engine plans without writing, so a target keeps its old text after a run, and
 * a test that needs the patched state must write it first. A failed function refuses a Patch
 * whole, while an UnPatch can go on past it and list it.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "patching/PatchEngine.h"
#include "platform/TextFile.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// Overwrites Mods/M.txt on each call, so one folder can serve several mods in turn.
ApplyOutcome Apply(const TempGameFolder& app, const ModBuilder& mod, const char* mode) {
    const auto text = mod.Text();
    app.Write("Mods/M.txt", text);
    Veriables vars;
    auto outcome = ApplyMod(app.Folder(), vars, app.Path("Mods/M.txt"), mode);
    // After the run, WorkText must hold the mod's text exactly as it was written to the file, in
    // both modes and for refused runs too.
    EXPECT_EQ(vars.WorkText, text);
    return outcome;
}

// Without an amount the builder's own stays in place. Passing one lets a test claim more, fewer or
// unreadable counts of functions.
ApplyOutcome Apply(const TempGameFolder& app, std::vector<BuiltFunction> functions,
                   const char* mode, std::optional<std::string> amount = {}) {
    ModBuilder mod(std::move(functions));
    if (amount) mod.Amount(*amount);
    return Apply(app, mod, mode);
}

// The text a single-file outcome would write, or the untouched text when it writes nothing.
std::string Result(const ApplyOutcome& outcome, const std::string& before) {
    // Only the first write is looked at, so a second target would go unseen without this check.
    EXPECT_LE(outcome.writes.size(), 1u);
    return outcome.writes.empty() ? before : outcome.writes[0].newText.Flat();
}

TEST(PatchEngine, EditTable) {
    // Matching ignores letter case, and the rows fix whose spelling survives. A Patch puts in Find
    // as the mod spells it: "[Units]" becomes "[units]" with "Tank = 1" below it. An UnPatch of an
    // insertion cuts out just the added part: from "[UNITS]", "tank = 1", "b" it takes the line
    // break and "tank = 1", and "[UNITS]" stays as the file has it. An UnPatch of a Replace has no
    // such original to keep, so it writes the mod's Find.
    const struct {
        const char* label;
        const char* type;
        const char* mode;
        std::string find;
        // Serves as the Add text of an insertion or the Replace text of a Replace.
        std::string custom;
        std::string before;
        std::string after;
    } rows[] = {
        {"AddAfter patch takes the mod's spelling", "AddAfter", "Patch", "[units]", "Tank = 1",
         "a\r\n[Units]\r\nb", "a\r\n[units]\r\nTank = 1\r\nb"},
        {"AddBefore patch", "AddBefore", "Patch", "[Units]", "; tanks", "a\r\n[UNITS]\r\nb",
         "a\r\n; tanks\r\n[Units]\r\nb"},
        {"Replace patch, first occurrence only", "Replace", "Patch", "speed = 1", "Speed = 2",
         "Speed = 1\r\nSpeed = 1", "Speed = 2\r\nSpeed = 1"},
        {"Replace with an empty text deletes", "Replace", "Patch", "x = 1\r\n", "",
         "x = 1\r\ny = 2", "y = 2"},
        {"AddAfter patch twice inserts again after Find", "AddAfter", "Patch", "[u]", "t",
         "[u]\r\nt\r\n", "[u]\r\nt\r\nt\r\n"},
        {"AddAfter unpatch keeps Find as the file spells it", "AddAfter", "UnPatch", "[units]",
         "Tank = 1", "[UNITS]\r\ntank = 1\r\nb", "[UNITS]\r\nb"},
        {"AddBefore unpatch", "AddBefore", "UnPatch", "[Units]", "; tanks",
         "a\r\n; TANKS\r\n[Units]", "a\r\n[Units]"},
        {"AddAfter unpatch falls back to CR LF + Add anywhere", "AddAfter", "UnPatch", "[gone]",
         "Tank = 1", "x\r\nTank = 1\r\ny", "x\r\ny"},
        {"AddBefore unpatch falls back to Add + CR LF", "AddBefore", "UnPatch", "", "Tank = 1",
         "x\r\nTank = 1\r\ny", "x\r\ny"},
        {"Replace unpatch puts Find back as the mod spells it", "Replace", "UnPatch", "speed = 1",
         "Speed = 2", "a\r\nSPEED = 2", "a\r\nspeed = 1"},
        {"any mode text but Patch unpatches", "Replace", "patch", "a", "b", "b", "a"},
    };
    for (const auto& row : rows) {
        // A new folder for each row, so that no target is left over from the row before.
        TempGameFolder app;
        app.Write("t.ini", row.before);
        const auto outcome = Apply(app, {{"t.ini", row.type, row.find, row.custom}}, row.mode);
        EXPECT_FALSE(outcome.refused) << row.label << ": " << DescribeOutcome(outcome);
        EXPECT_TRUE(outcome.problems.empty()) << row.label;
        EXPECT_EQ(Result(outcome, row.before), row.after) << row.label;
        EXPECT_EQ(app.Read("t.ini"), row.before) << row.label << ": the engine writes nothing";
    }
}

TEST(PatchEngine, LaterFunctionsSeeEarlierResultsAndEachTargetIsPlannedOnce) {
    TempGameFolder app;
    app.Write("data/Weapon.ini", "[Gun]\r\nDamage = 5");
    app.Write("other.ini", "keep");
    // The third function names the first one's file in other letters and searches for "DAMAGE =
    // 9", which exists only once the first has run. Its own spelling of that line ends up in the
    // result. The second function replaces "keep" with itself, so its target must not appear among
    // the writes.
    const auto outcome = Apply(app,
                               {{"data\\weapon.ini", "Replace", "damage = 5", "Damage = 9"},
                                {"other.ini", "Replace", "keep", "keep"},
                                {"DATA/WEAPON.INI", "AddAfter", "DAMAGE = 9", "Range = 3"}},
                               "Patch");
    ASSERT_FALSE(outcome.refused) << DescribeOutcome(outcome);
    ASSERT_EQ(outcome.writes.size(), 1u) << "an unchanged target is not rewritten";
    EXPECT_EQ(outcome.writes[0].path, app.Path("data/Weapon.ini"));
    // The text as read from the disk, not the state between two functions.
    EXPECT_EQ(outcome.writes[0].oldText, "[Gun]\r\nDamage = 5");
    EXPECT_EQ(outcome.writes[0].newText, "[Gun]\r\nDAMAGE = 9\r\nRange = 3");
}

// Old fault: two names of one file were two targets, and the second write undid the first.
TEST(PatchEngine, NamesThatReachOneFileAreOneTarget) {
    TempGameFolder app;
    app.Write("data/Weapon.ini", "[Gun]\r\nDamage = 5");
    // A link target without a folder is taken from the link's own folder, so this points to
    // data/Weapon.ini.
    ASSERT_TRUE(QFile::link(QStringLiteral("Weapon.ini"), app.Path("data/link.ini")));
    ASSERT_TRUE(QFile::link(QStringLiteral("data"), app.Path("alias")));
    // The four names differ by separator, letter case, dot segments and links, yet each function
    // works on what the others left: the second finds the "Damage = 9" of the first, and the last,
    // which goes through both links, inserts "Speed = 1" above that line. Were any name a target
    // of its own, there would be more than one write.
    const auto outcome = Apply(app,
                               {{"data\\weapon.ini", "Replace", "damage = 5", "Damage = 9"},
                                {"data/link.ini", "AddAfter", "Damage = 9", "Range = 3"},
                                {"alias/./Weapon.ini", "Replace", "[gun]", "[Bow]"},
                                {"data/../alias\\LINK.ini", "AddBefore", "Damage", "Speed = 1"}},
                               "Patch");
    ASSERT_FALSE(outcome.refused) << DescribeOutcome(outcome);
    ASSERT_EQ(outcome.writes.size(), 1u);
    EXPECT_EQ(outcome.writes[0].path, app.Path("data/Weapon.ini")) << "the first name";
    // file keeps the name as the first function wrote it, while path above has the spelling on the
    // disk.
    EXPECT_EQ(outcome.writes[0].file, "data\\weapon.ini");
    EXPECT_EQ(outcome.writes[0].newText, "[Bow]\r\nSpeed = 1\r\nDamage = 9\r\nRange = 3");
}

TEST(PatchEngine, FunctionTenIsNotFunctionOne) {
    TempGameFolder app;
    app.Write("t.ini", "one ten");
    // Functions 2 to 9 have a type that is skipped, so only the two set below can change the text.
    // If function 10 were read from the records of function 1, it would search for "one", which is
    // gone by then, and "ten" would stay.
    std::vector<BuiltFunction> functions(10, {"t.ini", "Skip", "", ""});
    functions[0] = {"t.ini", "Replace", "one", "1"};
    functions[9] = {"t.ini", "Replace", "ten", "10"};
    EXPECT_EQ(Result(Apply(app, functions, "Patch"), ""), "1 10");
}

TEST(PatchEngine, OtherTypesAreSkippedButTheirTargetMustExist) {
    TempGameFolder app;
    app.Write("t.ini", "a");
    // Their Find, Add and Replace records are there, and not read.
    const auto skipped = Apply(app,
                               ModBuilder({{"t.ini", "replace", "a", "b"},
                                           {"t.ini", "", "a", "b"},
                                           {"t.ini", "ADDAFTER", "a", "b"},
                                           {"t.ini", "Replace", "a", "c"}})
                                   .WithRecordsOfOtherTypes(),
                               "Patch");
    EXPECT_FALSE(skipped.refused);
    // Also shows that the first three did not run: had "replace" been taken as Replace, "a" would
    // be "b" by the time the fourth function looks for it, and the Patch would be refused.
    EXPECT_EQ(Result(skipped, "a"), "c");
    ASSERT_EQ(skipped.skipped.size(), 3u);
    EXPECT_EQ(skipped.skipped[0].number, 1u);
    EXPECT_EQ(skipped.skipped[1].type, "");
    EXPECT_EQ(skipped.skipped[2].type, "ADDAFTER");
    EXPECT_EQ(DescribeSkipped(skipped),
              "These functions were skipped: their type is not \"AddAfter\", \"AddBefore\" or "
              "\"Replace\" (letter case counts), so they change nothing:\r\n"
              "Function 1 (t.ini): type \"replace\"\r\n"
              "Function 2 (t.ini): type \"\"\r\n"
              "Function 3 (t.ini): type \"ADDAFTER\"");
    EXPECT_TRUE(DescribeOutcome(skipped).empty()) << "a skip is no failure";

    // The missing target belongs to a function that would change nothing anyway. It still refuses
    // the Patch, and the good function after it is not planned either.
    const auto missing =
        Apply(app, {{"gone.ini", "Other", "", ""}, {"t.ini", "Replace", "a", "c"}}, "Patch");
    EXPECT_TRUE(missing.refused);
    EXPECT_TRUE(missing.writes.empty());
    EXPECT_NE(DescribeOutcome(missing).find(MissingFileMessage(DisplayPath(app.Path("gone.ini")))),
              std::string::npos);
}

// A hostile mod's skipped functions make a message of bounded size.
TEST(PatchEngine, TheSkipWarningStaysShort) {
    TempGameFolder app;
    app.Write("t.ini", "a");
    std::vector<BuiltFunction> functions(25, {"t.ini", "x", "", ""});
    // The line break is shown as two spaces, so the type cannot start a new line in the message.
    // Counted in bytes, 30 + 2 + 6 + 2 makes 40 up to the end of the accented letter. The
    // three-byte character after it is dropped whole, so the shortened text stays valid UTF-8.
    functions[0].type =
        std::string(30, 'y') + "\r\n" + std::string(6, 'z') + "\xC3\xA9\xE2\x82\xAC!";
    functions[1].type = std::string(1 << 20, 't');
    // About 200,000 bytes of "./" that still lead to t.ini, so a long file name has to be
    // shortened like a long type.
    functions[2].file.clear();
    for (int i = 0; i < 100000; ++i) functions[2].file += "./";
    functions[2].file += "t.ini";
    const auto text = DescribeSkipped(Apply(app, functions, "UnPatch"));
    EXPECT_NE(
        text.find("Function 1 (t.ini): type \"" + std::string(30, 'y') + "  zzzzzz\xC3\xA9...\""),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("Function 20 (t.ini)"), std::string::npos);
    EXPECT_EQ(text.find("Function 21 (t.ini)"), std::string::npos);
    // Of the 25 skipped functions 20 are listed, and the other 5 are only counted.
    EXPECT_TRUE(text.ends_with("\r\nand 5 more")) << text;
    EXPECT_NE(text.find("Function 3 (./././"), std::string::npos);
    EXPECT_LT(text.size(), 5000u);
}

TEST(PatchEngine, AmountZeroOrNegativeTouchesNothing) {
    TempGameFolder app;
    // The target does not exist, so an outcome without problems shows that no function was looked
    // at. Spaces around the number are accepted.
    for (const char* amount : {"0", "-3", " 0 "}) {
        const auto outcome = Apply(app, {{"gone.ini", "Replace", "a", "b"}}, "Patch", amount);
        EXPECT_FALSE(outcome.refused) << amount;
        EXPECT_TRUE(outcome.problems.empty()) << amount;
        EXPECT_TRUE(outcome.writes.empty()) << amount;
    }
}

// Old fault: functions ran one by one and wrote as they went, so a failure left half a mod.
TEST(PatchEngine, PatchIsRefusedWholeAndNamesEveryFailedFunction) {
    TempGameFolder app;
    app.Write("a.ini", "x = 1");
    // The engine must go on after a failure, so that one message names every bad function. The
    // last function proves it: it finds "x = 2" only because the edit of the first was kept in
    // memory past four failures. Neither of the two is reported, and neither is written.
    const auto outcome = Apply(app,
                               {{"a.ini", "Replace", "x = 1", "x = 2"},
                                {"a.ini", "Replace", "", "y"},
                                {"missing.ini", "AddAfter", "x", "y"},
                                {"a.ini", "AddBefore", "absent", "y"},
                                {"../escape.ini", "Replace", "x", "y"},
                                {"a.ini", "Replace", "x = 2", "x = 3"}},
                               "Patch");
    EXPECT_TRUE(outcome.refused);
    EXPECT_TRUE(outcome.writes.empty());
    const auto message = DescribeOutcome(outcome);
    EXPECT_TRUE(message.starts_with("Nothing was changed.")) << message;
    for (const std::string& part :
         std::vector<std::string>{"Function 2 (a.ini): the text to find is empty",
                                  "Function 3 (missing.ini): " +
                                      MissingFileMessage(DisplayPath(app.Path("missing.ini"))),
                                  "Function 4 (a.ini): the text to find is not in",
                                  "Function 5 (../escape.ini): Refused"})
        EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
    EXPECT_EQ(message.find("Function 1 "), std::string::npos);
    EXPECT_EQ(message.find("Function 6 "), std::string::npos);
}

// Old fault: UnPatch stopped at the first missing target and left the rest applied.
TEST(PatchEngine, UnPatchRevertsWhatItCanAndListsTheRest) {
    TempGameFolder app;
    app.Write("a.ini", "x = 2\r\n[u]\r\nt = 1");
    // Functions 2 and 4 can be reverted: "x = 2" goes back to "x = 1", and "t = 1" leaves together
    // with the line break before it. The last one has an empty Replace text, so there is nothing
    // to search for to show where its Find once stood.
    const auto outcome = Apply(app,
                               {{"missing.ini", "Replace", "x", "y"},
                                {"a.ini", "Replace", "x = 1", "x = 2"},
                                {"a.ini", "Replace", "z", "not there"},
                                {"a.ini", "AddAfter", "[u]", "t = 1"},
                                {"a.ini", "Replace", "q", ""}},
                               "UnPatch");
    EXPECT_FALSE(outcome.refused);
    ASSERT_EQ(outcome.writes.size(), 1u);
    EXPECT_EQ(outcome.writes[0].newText, "x = 1\r\n[u]");
    // The problems come in the order of the functions: 1, 3 and 5.
    ASSERT_EQ(outcome.problems.size(), 3u);
    EXPECT_EQ(outcome.problems[0].problem, FunctionProblem::MissingTarget);
    EXPECT_EQ(outcome.problems[1].problem, FunctionProblem::NotFound);
    EXPECT_EQ(outcome.problems[2].problem, FunctionProblem::EmptySearch);
    const auto message = DescribeOutcome(outcome);
    EXPECT_NE(message.find("Function 1 (missing.ini): " +
                           MissingFileMessage(DisplayPath(app.Path("missing.ini")))),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("Function 3 (a.ini): the text to take out is not in"),
              std::string::npos);

    // An unsafe target refuses the whole run: nothing can be judged about it.
    const auto unsafe =
        Apply(app, {{"a.ini", "Replace", "x = 1", "x = 2"}, {"/etc/hosts", "Replace", "a", "b"}},
              "UnPatch");
    EXPECT_TRUE(unsafe.refused);
    EXPECT_TRUE(unsafe.writes.empty());
    EXPECT_NE(DescribeOutcome(unsafe).find("Function 2 (/etc/hosts): Refused unsafe path"),
              std::string::npos)
        << DescribeOutcome(unsafe);
}

// Old fault: UnPatch removed the first CR LF + Add anywhere, and a lone CR LF for an empty Add.
TEST(PatchEngine, UnPatchOfAnInsertionRemovesThatInsertionOnly) {
    // The insertion is first looked for beside Find, as Patch left it. In the first row "[Units]",
    // a line break and "Tank = 1" match as one piece, so the equal line below "[Old]" stays. With
    // an empty Add the piece is just Find and a line break: "[u]", an empty line and "b" become
    // "[u]" and "b". When Find is absent as well, a lone line break would be all that is left to
    // search for, so this counts as not found.
    const struct {
        const char* label;
        const char* type;
        std::string find;
        std::string add;
        std::string before;
        std::string after;  // empty: nothing found, file unchanged
    } rows[] = {
        {"AddAfter: the earlier equal line stays", "AddAfter", "[Units]", "Tank = 1",
         "[Old]\r\nTank = 1\r\n[Units]\r\nTank = 1\r\nb", "[Old]\r\nTank = 1\r\n[Units]\r\nb"},
        {"AddBefore: the later equal line stays", "AddBefore", "[Units]", "Tank = 1",
         "Tank = 1\r\n[Units]\r\nx\r\nTank = 1\r\n", "[Units]\r\nx\r\nTank = 1\r\n"},
        {"empty Add never takes a lone line break", "AddAfter", "[gone]", "", "a\r\nb\r\nc", ""},
        {"empty Add and Find", "AddBefore", "", "", "a\r\nb", ""},
        {"empty Add beside Find takes the break Patch put there", "AddAfter", "[u]", "",
         "[u]\r\n\r\nb", "[u]\r\nb"},
    };
    for (const auto& row : rows) {
        TempGameFolder app;
        app.Write("t.ini", row.before);
        const auto outcome = Apply(app, {{"t.ini", row.type, row.find, row.add}}, "UnPatch");
        EXPECT_FALSE(outcome.refused) << row.label;
        // A row without an expected text must give a reported problem as well as no write, so the
        // failure does not pass in silence.
        if (row.after.empty()) {
            EXPECT_TRUE(outcome.writes.empty()) << row.label;
            EXPECT_EQ(outcome.problems.size(), 1u) << row.label;
        } else {
            EXPECT_EQ(Result(outcome, row.before), row.after) << row.label;
        }
    }
}

TEST(PatchEngine, TargetsMustStayInsideTheApplicationFolder) {
    TempGameFolder app;
    app.Write("inside.ini", "a");
    // Paths from the root, with a drive letter, to a network share, and ones that climb out. The
    // Windows forms are refused on every platform. "c:x" has no slash but still names a drive, and
    // "data/../../outside.ini" climbs out only at its second step.
    for (const char* file :
         {"/etc/hosts", "\\Windows\\win.ini", "C:\\boot.ini", "c:x", "\\\\server\\share\\x.ini",
          "../outside.ini", "data/../../outside.ini"}) {
        for (const char* mode : {"Patch", "UnPatch"}) {
            // The first function is sound and comes first, so an empty plan shows that its edit
            // was dropped along with the bad one.
            const auto outcome = Apply(
                app, {{"inside.ini", "Replace", "a", "b"}, {file, "Replace", "a", "b"}}, mode);
            EXPECT_TRUE(outcome.refused) << file << " " << mode;
            EXPECT_TRUE(outcome.writes.empty()) << file;
            EXPECT_NE(DescribeOutcome(outcome).find("Function 2 (" + std::string(file) + "): "),
                      std::string::npos)
                << DescribeOutcome(outcome);
        }
    }
    // Climbing and coming back down stays inside.
    EXPECT_FALSE(Apply(app, {{"data/../inside.ini", "Replace", "a", "b"}}, "Patch").refused);
}

TEST(PatchEngine, BadAmountRefusesBothModes) {
    TempGameFolder app;
    app.Write("t.ini", "a");
    // Text that is not a whole number is an error, unlike zero or a negative number, which are
    // read and mean that there is nothing to do.
    for (const char* amount : {"", "two", "2x", "1.5"}) {
        for (const char* mode : {"Patch", "UnPatch"}) {
            const auto outcome = Apply(app, {{"t.ini", "Replace", "a", "b"}}, mode, amount);
            EXPECT_TRUE(outcome.refused);
            EXPECT_TRUE(outcome.writes.empty());
            // Compared in full: the bad count is the whole message, with no function listed,
            // although the one function present could run.
            EXPECT_EQ(DescribeOutcome(outcome),
                      "The Amount of " + DisplayPath(app.Path("Mods/M.txt")) + " is \"" + amount +
                          "\", not a whole number.\r\nNothing was changed.");
        }
    }
    // An absent Amount record reads as the empty text.
    app.Write("Mods/M.txt", "<Name='File1'><Data>t.ini</Data>");
    Veriables vars;
    EXPECT_TRUE(ApplyMod(app.Folder(), vars, app.Path("Mods/M.txt"), "Patch").refused);
}

// A count far beyond the functions present is one report, not billions of look-ups.
TEST(PatchEngine, HugeAmountWithAbsentFunctionsIsOneReport) {
    TempGameFolder app;
    app.Write("t.ini", "a = 1");
    const std::vector<BuiltFunction> functions{{"t.ini", "Replace", "a = 1", "a = 2"}};
    // Larger than the largest unsigned 64-bit number, so reading it saturates instead of wrapping
    // round to some small count.
    const std::string huge = "99999999999999999999";

    const auto patch = Apply(app, functions, "Patch", huge);
    EXPECT_TRUE(patch.refused);
    ASSERT_EQ(patch.problems.size(), 1u);
    // The largest count the Amount saturates to is no number to show.
    EXPECT_NE(DescribeOutcome(patch).find(
                  "Functions from 2 on (no records): the Amount is beyond any count of functions "
                  "a mod can hold; the file holds functions 1 to 1"),
              std::string::npos)
        << DescribeOutcome(patch);
    EXPECT_EQ(DescribeOutcome(patch).find("18446744073709551615"), std::string::npos);

    // The Patch above was refused and wrote nothing, so the patched state is put in place by hand.
    app.Write("t.ini", "a = 2");
    const auto unpatch = Apply(app, functions, "UnPatch", "1000000000000");
    // In this mode the absent functions are a problem to list, not a reason to stop, so function 1
    // is still reverted.
    EXPECT_FALSE(unpatch.refused);
    EXPECT_EQ(Result(unpatch, ""), "a = 1");
    ASSERT_EQ(unpatch.problems.size(), 1u);
    // One problem covers a range of function numbers, from the first without records to the
    // Amount. This count fits in 64 bits, so the end of the range is the number as given.
    EXPECT_EQ(unpatch.problems[0].first, 2u);
    EXPECT_EQ(unpatch.problems[0].last, 1000000000000u);
}

}  // namespace

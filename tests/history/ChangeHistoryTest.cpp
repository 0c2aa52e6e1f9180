/*
 * Tests the text formats of the change history: the index, the change records, the log and the
 * undo lists. Valid data is written, parsed and written again, and the two texts are compared.
 * Damaged texts are then built by hand or by editing a good one, and the parser has to refuse them
 * with a message naming the problem or the line. The log differs: it drops a line it cannot read
 * and keeps the rest. Index, record and undo texts end in a check line computed from what stands
 * before it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "history/ChangeHistory.h"
#include "text/ContentHash.h"

using namespace qmm;

namespace {

TEST(HistoryFormat, EveryByteRoundTrips) {
    // Holds the bytes that could break a line-based format: space, percent, CR, LF, tab, DEL and
    // NUL. The explicit length keeps what follows the NUL.
    const std::string odd("a b%c\r\nd\te\x7f\0f'>", 15);
    HistoryIndex index;
    // Has to be above every mod number in use, here 3 and 7; a mod numbered at or past next is
    // refused.
    index.next = 8;
    index.mods = {{3, odd}, {7, ""}};
    // The second target has no mods and the first a negative time, so the empty list and the sign
    // are covered too.
    index.targets = {
        {"data/a b.ini", std::string(32, 'a'), 12, std::string(32, 'f'), 0, -5, {3, 7}},
        {"x%y", std::string(32, '0'), 0, std::string(32, '1'), 1, 99, {}}};
    const auto text = IndexText(index);
    EXPECT_EQ(text.find('\t'), std::string::npos) << "fields stay on their line";
    const auto back = ParseIndex(text);
    ASSERT_TRUE(back) << back.error().message;
    // Comparing the rewritten text covers all the fields that are written, without comparing the
    // structures one by one.
    EXPECT_EQ(IndexText(*back), text);
    EXPECT_EQ(back->mods[0].name, odd);
    EXPECT_EQ(back->targets[0].writtenTime, -5);

    // The definition holds line breaks of its own, and one edit inserts nothing while the other
    // removes nothing.
    const ChangeRecord record{odd,
                              "2024-06-11T10:00:00Z",
                              "def\r\ninition\n" + odd,
                              {{2, "data/a b.ini", 40, odd, ""}, {10, "k", 0, "", odd + odd}}};
    const auto recordText = RecordText(record);
    const auto recordBack = ParseRecord(recordText);
    ASSERT_TRUE(recordBack) << recordBack.error().message;
    EXPECT_EQ(RecordText(*recordBack), recordText);
    EXPECT_EQ(recordBack->definition, record.definition);
    EXPECT_EQ(recordBack->edits[1].inserted, odd + odd);

    const LogEntry entry{"t", "Patch", odd, {"a b", ""}};
    // The unreadable line stands between two good ones, so the parser has to go on after it and
    // not just stop.
    const auto log = ParseLog(LogLine(entry) + "broken %Z line\r\n" + LogLine(entry));
    ASSERT_EQ(log.size(), 2u) << "a line it cannot read is left out";
    EXPECT_EQ(log[0].mod, odd);
    EXPECT_EQ(log[0].files, (std::vector<std::string>{"a b", ""}));
}

TEST(HistoryFormat, DamagedTextsAreRefusedWithTheLine) {
    const std::string head = "Quorrin's Mod Manager change history 1\r\n";
    const std::string hash(32, 'a');
    const struct {
        const char* label;
        std::string text;
        const char* says;
    } rows[] = {
        {"empty", "", "line 1"},
        {"another version", "Quorrin's Mod Manager change history 2\r\nnext 1\r\n", "version"},
        {"no next", head, "no next"},
        {"next of zero", head + "next 0\r\n", "line 2"},
        {"a mod twice", head + "next 9\r\nmod 2 a\r\nmod 2 b\r\n", "named twice"},
        {"a target's mods out of the load order",
         head + "next 9\r\nmod 2 a\r\nmod 1 b\r\ntarget a " + hash + " 1 " + hash +
             " 1 0\r\nmods 1 2\r\n",
         "not recorded"},
        {"a record at next", head + "next 2\r\nmod 2 a\r\n", "beyond"},
        {"a broken escape", head + "next 2\r\nmod 1 a%4\r\n", "line 3"},
        {"a short hash", head + "next 2\r\ntarget a abc 1 " + hash + " 1 0\r\nmods\r\n", "line 3"},
        {"a target without mods line",
         head + "next 2\r\ntarget a " + hash + " 1 " + hash + " 1 0\r\n", "mods line"},
        {"a target of an unknown mod",
         head + "next 2\r\ntarget a " + hash + " 1 " + hash + " 1 0\r\nmods 1\r\n", "not recorded"},
        {"a target twice",
         head + "next 2\r\ntarget a " + hash + " 1 " + hash + " 1 0\r\nmods\r\ntarget a " + hash +
             " 1 " + hash + " 1 0\r\nmods\r\n",
         "twice"},
        {"a size with a sign",
         head + "next 2\r\ntarget a " + hash + " +1 " + hash + " 1 0\r\nmods\r\n", "line 3"},
        {"a stray line", head + "next 2\r\nhello\r\n", "not part"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto parsed = ParseIndex(row.text);
        ASSERT_FALSE(parsed);
        EXPECT_NE(parsed.error().message.find(row.says), std::string::npos)
            << parsed.error().message;
    }
    const std::string recordHead = "Quorrin's Mod Manager change record 1\r\nmod a\r\ntime t\r\n";
    // In turn: a definition shorter than its stated length, one with a letter where its line
    // should end, an edit claiming far more bytes than the text has, an edit without a closing
    // line break, and a record with no definition.
    for (const std::string& text :
         {recordHead + "definition 5\r\nabc", recordHead + "definition 3\r\nabcX",
          recordHead + "definition 0\r\n\r\nedit 1 k 0 9999999999999 0\r\n",
          recordHead + "definition 0\r\n\r\nedit 1 k 0 1 1\r\nab", recordHead}) {
        EXPECT_FALSE(ParseRecord(text)) << text;
    }
}

// The check line ends what the manager wrote: any byte changed before it, or a line added
// after it, is a hand edit or damage. Without one the text is of an older version, and read.
TEST(HistoryFormat, TheCheckLineFindsAnyEdit) {
    HistoryIndex index;
    index.next = 3;
    index.mods = {{1, "Walls"}, {2, "Bows"}};
    index.targets = {{"data/b.ini", std::string(32, 'a'), 9, std::string(32, 'b'), 12, 5, {1, 2}}};
    const auto text = IndexText(index);
    const ChangeRecord record{
        "Walls", "t", "definition", {{1, "data/b.ini", 7, "HP = 10", "HP = 20"}}};
    const auto recordText = RecordText(record);
    // Searches from the end, so the word check inside a definition or a name is not taken for the
    // check line.
    const auto checkAt = [](const std::string& t) { return t.rfind("check "); };
    ASSERT_NE(checkAt(text), std::string::npos);
    ASSERT_NE(checkAt(recordText), std::string::npos);
    EXPECT_TRUE(ParseIndex(text.substr(0, checkAt(text)))) << "an older index";
    EXPECT_TRUE(ParseRecord(recordText.substr(0, checkAt(recordText)))) << "an older record";
    // Works on its own copy and replaces the first match. The searched text must occur, because
    // replace throws when find has returned npos.
    const auto edited = [](std::string t, std::string_view from, std::string_view to) {
        return t.replace(t.find(from), from.size(), to);
    };
    // The first two edits leave a well-formed index, so only the check line can tell. The third
    // adds a line after it, and the fourth changes the check line itself.
    for (const auto& bad : {edited(text, "mods 1 2", "mods 2"), edited(text, "aaaa", "aaab"),
                            text + "mod 4 Late\r\n", edited(text, "check ", "check 0")}) {
        const auto parsed = ParseIndex(bad);
        EXPECT_FALSE(parsed) << bad;
    }
    for (const auto& bad :
         {edited(recordText, "HP = 20", "HP = 99"), edited(recordText, "HP = 10", "HP = 11"),
          recordText + "edit 1 data/b.ini 7 0 0\r\n\r\n"}) {
        const auto parsed = ParseRecord(bad);
        EXPECT_FALSE(parsed) << bad;
    }
    // The message should name the cause, so the user knows the file was changed outside the
    // manager.
    EXPECT_NE(ParseIndex(edited(text, "mods 1 2", "mods 2")).error().message.find("edited by hand"),
              std::string::npos);
}

// The undo lists: every byte of a name round trips, the stacks keep their order, and a text
// edited or cut anywhere is refused with its line.
TEST(HistoryFormat, UndoListsRoundTripAndRefuseDamage) {
    const std::string odd("a b%c\r\n\x7f\0'>", 12);
    const std::string a(32, 'a'), b(32, 'b');
    // Two undo entries and one redo entry, with and without mods, so a mix-up between the stacks
    // or in their order would show.
    const UndoLists lists{
        {{"Patch", odd, false, {}}, {"Adopt", "", true, {{odd, a}, {"Walls", b}}}},
        {{"UnPatch", "Walls, Bows", false, {{"Walls", b}}}}};
    const auto text = UndoText(lists);
    const auto back = ParseUndo(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(UndoText(*back), text);
    ASSERT_EQ(back->undo.size(), 2u);
    ASSERT_EQ(back->redo.size(), 1u);
    EXPECT_EQ(back->undo[0].subject, odd);
    EXPECT_TRUE(back->undo[1].adopted);
    EXPECT_EQ(back->undo[1].mods, (std::vector<UndoMod>{{odd, a}, {"Walls", b}}));
    // Having nothing to undo or redo is a valid state and must be readable.
    EXPECT_TRUE(ParseUndo(UndoText({})));

    const auto edited = [&](std::string_view from, std::string_view to) {
        auto t = text;
        return t.replace(t.find(from), from.size(), to);
    };
    // Adds a correct check line to a made-up text, so the parser gets past the check and reaches
    // the rule the row is about.
    const auto checked = [](std::string t) { return t + "check " + ContentHash(t) + "\r\n"; };
    const std::string head = "Quorrin's Mod Manager undo lists 1\r\n";
    // Unlike an index, an undo text without its check line is refused. The rows also show that mod
    // names are compared without regard to case, a and A being the same mod, and that an adopt
    // mark of 2 is refused.
    const struct {
        const char* label;
        std::string text;
        const char* says;
    } rows[] = {
        {"empty", "", "line 1"},
        {"edited", edited("Walls", "Wells"), "edited by hand"},
        {"no check line", text.substr(0, text.rfind("check ")), "no check line"},
        {"a line after the check", text + "undo Patch a 0\r\n", "after the check"},
        {"a mod before any list", checked(head + "mod a " + a + "\r\n"), "line 2"},
        {"an undo list after a redo list", checked(head + "redo Patch a 0\r\nundo Patch a 0\r\n"),
         "after a redo"},
        {"a short hash", checked(head + "undo Patch a 0\r\nmod a abc\r\n"), "line 3"},
        {"a mod twice in a list",
         checked(head + "undo Patch a 0\r\nmod a " + a + "\r\nmod A " + b + "\r\n"), "twice"},
        {"a bad adopt mark", checked(head + "undo Patch a 2\r\n"), "line 2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto parsed = ParseUndo(row.text);
        ASSERT_FALSE(parsed);
        EXPECT_NE(parsed.error().message.find(row.says), std::string::npos)
            << parsed.error().message;
    }
}

// A damaged record names the line an editor shows, past a definition and edits of many lines.
TEST(HistoryFormat, ARecordNamesTheLineAsAnEditorCountsIt) {
    const ChangeRecord record{"Walls",
                              "t",
                              "one\r\ntwo\r\nthree",
                              {{1, "data/b.ini", 7, "HP = 10\r\n", "HP = 20\r\nArmor = 1\r\n"}}};
    const auto text = RecordText(record);
    const auto lineOf = [](const std::string& t, std::size_t at) {
        return "line " + std::to_string(std::count(t.begin(), t.begin() + long(at), '\n') + 1) +
               ":";
    };
    // A line break is added if the text lacks one at its end, so the stray text stands on a line
    // of its own.
    const std::string added = text + (text.ends_with('\n') ? "" : "\r\n") + "stray\r\n";
    const std::string noEdit = [&] {
        auto t = text;
        // The new word has the same length as the old, so no other position moves. The check line
        // no longer fits either, yet the message has to name this line.
        return t.replace(t.find("edit 1"), 4, "tide");
    }();
    const struct {
        const char* label;
        std::string text;
        std::size_t at;
    } rows[] = {
        {"a line after the check line", added, added.find("stray")},
        {"a line that is not an edit", noEdit, noEdit.find("tide")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto parsed = ParseRecord(row.text);
        ASSERT_FALSE(parsed);
        EXPECT_NE(parsed.error().message.find(lineOf(row.text, row.at)), std::string::npos)
            << parsed.error().message << ", not " << lineOf(row.text, row.at);
    }
}

}  // namespace

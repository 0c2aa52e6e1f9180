/*
 * Checks which pairs of mods FindOrderConflicts reports as giving another result when their order
 * is swapped, and on which lines. One test pins hand-made edge cases with their line ranges;
 * another builds many mods and compares the reported pairs with PatchedInOrder, a slow replay that
 * patches the whole text in both orders. The last two cover the search limited to one mod and the
 * wording of line ranges.
 */
#include <gtest/gtest.h>

#include <set>

#include "patching/OrderConflicts.h"
#include "patching/PatchEngine.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// The custom text goes into the field that the type uses: replace for a Replace, add for the two
// insertions. The other field stays empty.
ModFunction Fn(std::string type, std::string find, std::string custom) {
    ModFunction function;
    function.type = std::move(type);
    function.find = std::move(find);
    (function.type == kReplace ? function.replace : function.add) = std::move(custom);
    return function;
}

// A text patched with the mods one by one, each whole or not at all, as Patch would: on the
// whole text, with no window.
struct Replayed {
    std::string text;
    // Indexed by the mod's place in mods, not by its turn in the order. A mod left out of the
    // order stays false.
    std::vector<bool> applied;  // by mod
};
Replayed PatchedInOrder(std::string text, const std::vector<ModOnText>& mods,
                        const std::vector<std::size_t>& order) {
    Replayed replayed{std::move(text), std::vector<bool>(mods.size())};
    for (const auto mod : order) {
        // The functions edit a copy, so that a mod whose second function fails also loses the edit
        // of its first.
        std::string work = replayed.text;
        // Starts from the mod's own flag: one marked as not applying can have every function match
        // and still leaves the text alone.
        bool applies = mods[mod].applies;
        for (const auto& function : mods[mod].functions) {
            const auto edit = PatchEdit(std::string_view(work), function, "\r\n");
            if (!edit) {
                applies = false;
                break;
            }
            // Applied before the next function is looked up, since that one must search the text
            // this edit leaves, and its offset counts in that text.
            work.replace(edit->offset, edit->removed, edit->inserted);
        }
        if (applies) replayed.text = std::move(work);
        replayed.applied[mod] = applies;
    }
    return replayed;
}

TEST(OrderConflicts, EdgesOfTheRule) {
    const std::string ini = CrLf({"[Bow]", "Range = 300", "Damage = 12", "", "[Axe]", "aaa"});
    struct Row {
        const char* name;
        std::vector<ModOnText> mods;   // two
        std::vector<LineRange> lines;  // empty: no conflict
    };
    const std::vector<Row> rows = {
        {"a match taken away that occurs again later: both orders give one text",
         {{{Fn("Replace", "aa", "a")}}, {{Fn("Replace", "aa", "a")}}},
         {}},
        {"the same AddAfter twice: the same text either way",
         {{{Fn("AddAfter", "[Axe]", "x")}}, {{Fn("AddAfter", "[Axe]", "x")}}},
         {}},
        {"the same Replace twice: the second no longer applies",
         {{{Fn("Replace", "Damage = 12", "Damage = 9")}},
          {{Fn("Replace", "Damage = 12", "Damage = 9")}}},
         {{3, 3}}},
        {"an edit that joins two lines makes the other's text to find across its seam",
         {{{Fn("Replace", "\r\n\r\n", "")}}, {{Fn("Replace", "12[axe]", "12 [Axe]")}}},
         {{3, 5}}},
        {"text brought after the other's first match changes nothing",
         {{{Fn("AddAfter", "aaa", "Range = 300")}}, {{Fn("Replace", "Range = 300", "Range = 1")}}},
         {}},
        {"text brought before it takes the other's match",
         {{{Fn("AddBefore", "[Bow]", "Damage = 12")}},
          {{Fn("Replace", "damage = 12", "Damage = 1")}}},
         {{1, 1}, {3, 3}}},
        {"one that applies nowhere, brought nothing to find, is in no conflict",
         {{{Fn("Replace", "Speed = 1", "Speed = 2")}}, {{Fn("Replace", "Range", "Reach")}}},
         {}},
        {"one that applies only on the text the other brings",
         {{{Fn("Replace", "Speed = 1", "Speed = 2")}}, {{Fn("Replace", "Range", "Speed = 1")}}},
         {{2, 2}}},
        {"an empty text to find applies nowhere",
         {{{Fn("Replace", "", "x")}}, {{Fn("Replace", "Range", "Reach")}}},
         {}},
        {"a mod whose texts the file cannot hold applies nowhere",
         {{{Fn("Replace", "Range", "x")}, false}, {{Fn("Replace", "Range", "Reach")}}},
         {}},
        {"functions of one mod apart from the other's: none",
         {{{Fn("Replace", "[Bow]", "[Bow2]"), Fn("Replace", "aaa", "bbb")}},
          {{Fn("Replace", "Damage = 12", "Damage = 13")}}},
         {}},
        {"the other finds what the mod's second function brought",
         {{{Fn("Replace", "[Bow]", "[Bow2]"), Fn("Replace", "aaa", "Mana = 1")}},
          {{Fn("AddAfter", "mana = 1", "Mana = 2")}}},
         {{6, 6}}},
        {"the mod's second function finds what its first brought, and the other takes it",
         {{{Fn("Replace", "[Axe]", "[Pike]"), Fn("AddAfter", "[Pike]", "Reach = 2")}},
          {{Fn("Replace", "[axe]", "[Club]")}}},
         {{5, 5}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto found = FindOrderConflicts(PieceText(ini), "\r\n", row.mods);
        // Two mods make one pair, so there is one conflict at most, however many line ranges it
        // holds.
        ASSERT_EQ(found.size(), row.lines.empty() ? 0u : 1u);
        if (!found.empty()) {
            EXPECT_EQ(found[0].first, 0u);
            EXPECT_EQ(found[0].second, 1u);
            EXPECT_EQ(found[0].lines, row.lines);
        }
    }
}

// Many mods on one text against a plain replay of every pair on the whole text: the windows
// around the edits must find every pair that replay finds, and no other.
TEST(OrderConflicts, AgreesWithAWholeTextReplayOfEveryPair) {
    // The keys repeat every 5 lines and the values every 3, so the same line comes back after 15.
    // In 40 lines each combination stands two or three times, and an edit to the first match
    // leaves a later one to be found.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += (i ? "\r\n" : "") + ("Key" + std::to_string(i % 5) + " = " + std::to_string(i % 3));
    std::vector<ModOnText> mods;
    const char* types[] = {"Replace", "AddAfter", "AddBefore"};
    for (int i = 0; i < 30; ++i) {
        // Some of them bring what others look for; the keys recur, so first matches move.
        const auto key = "key" + std::to_string((i * 2) % 5) + " = " + std::to_string(i % 3);
        // Every fourth mod brings just what the next one looks for. Mod 4 brings "Key0 = 2", and
        // mod 5 searches for "key0 = 2".
        const auto brought = i % 4 == 0 ? "Key" + std::to_string((i * 2 + 2) % 5) + " = " +
                                              std::to_string((i + 1) % 3)
                                        : "New" + std::to_string(i);
        mods.push_back({{Fn(types[i % 3], key, brought)}});
    }
    // Its first search runs across a line break, so an edit on either of the two lines can take
    // the match away.
    mods.push_back(
        {{Fn("Replace", "Key1 = 1\r\nKey2", "X"), Fn("AddAfter", "Key3 = 3", "Key4 = 4")}});
    // Removes the first two line breaks, one after the other, which joins the first three lines
    // into one.
    mods.push_back({{Fn("Replace", "\r\n", ""), Fn("Replace", "\r\n", "")}});
    // A chain within one mod: the first function turns the first "Key1 = 1" into "Key2 = 2", which
    // then stands above the file's own "Key2 = 2" and is what the second function finds.
    mods.push_back({{Fn("Replace", "Key1 = 1", "Key2 = 2"), Fn("AddBefore", "key2 = 2", "Key0 = 0"),
                     Fn("Replace", "Key4 = 1", "Key3 = 2")}});
    std::set<std::pair<std::size_t, std::size_t>> found;
    for (const auto& conflict : FindOrderConflicts(PieceText(text), "\r\n", mods))
        found.insert({conflict.first, conflict.second});
    std::size_t pairs = 0;
    for (std::size_t a = 0; a < mods.size(); ++a)
        for (std::size_t b = a + 1; b < mods.size(); ++b) {
            const std::vector<ModOnText> two{mods[a], mods[b]};
            const auto alone0 = PatchedInOrder(text, two, {0});
            const auto alone1 = PatchedInOrder(text, two, {1});
            const auto ab = PatchedInOrder(text, two, {0, 1});
            const auto ba = PatchedInOrder(text, two, {1, 0});
            // Equal texts are not enough. When both mods replace "Damage = 12" with "Damage = 9",
            // either order gives the same text, but the mod that comes second no longer applies
            // although it would alone. In the two-mod list, a is mod 0 and b is mod 1, so ba shows
            // whether a survives b, and ab whether b survives a.
            const bool expected = ab.text != ba.text || (alone0.applied[0] && !ba.applied[0]) ||
                                  (alone1.applied[1] && !ab.applied[1]);
            EXPECT_EQ(found.contains({a, b}), expected) << a << " and " << b;
            pairs += expected;
        }
    // Keeps the comparison from passing on empty ground. The 33 mods make 528 pairs, and some must
    // conflict while others must not.
    EXPECT_GT(pairs, 20u) << "the text must give conflicts to compare";
    EXPECT_LT(pairs, mods.size() * (mods.size() - 1) / 2) << "and pairs that are none";
}

TEST(OrderConflicts, OnlyThePairsOfOneMod) {
    const std::string text = CrLf({"a", "b"});
    const std::vector<ModOnText> mods = {
        {{Fn("Replace", "a", "1")}}, {{Fn("Replace", "a", "2")}}, {{Fn("Replace", "a", "3")}}};
    EXPECT_EQ(FindOrderConflicts(PieceText(text), "\r\n", mods).size(), 3u);
    // The last argument keeps the pairs that mod 2 is part of: 0 with 2 and 1 with 2, but not 0
    // with 1. The lower index comes first in a pair, so mod 2 is the second in both.
    const auto of2 = FindOrderConflicts(PieceText(text), "\r\n", mods, 2);
    ASSERT_EQ(of2.size(), 2u);
    EXPECT_EQ(of2[0].second, 2u);
    EXPECT_EQ(of2[1].second, 2u);
}

TEST(OrderConflicts, LinesText) {
    // The plural goes by lines, not by ranges: a single range from 4 to 6 already reads "lines".
    // Ranges are parted by commas, with "and" before the last.
    const struct {
        std::vector<LineRange> lines;
        const char* text;
    } rows[] = {
        {{{4, 4}}, "line 4"},
        {{{4, 6}}, "lines 4 to 6"},
        {{{2, 2}, {9, 9}}, "lines 2 and 9"},
        {{{2, 2}, {4, 6}, {9, 9}}, "lines 2, 4 to 6 and 9"},
    };
    for (const auto& row : rows) EXPECT_EQ(LinesText(row.lines), row.text);
}

}  // namespace

/*
 * Checks four line-cleaning functions against tables of inputs and expected results, where a
 * failing row prints its input and the later rows still run. RemoveEnterD is also compared with a
 * separate arithmetic formula on random text, which reaches mixes of breaks the table does not
 * list.
 */
#include <gtest/gtest.h>

#include <random>

#include "records/RemoveComment.h"
#include "records/RemoveEnterD.h"
#include "records/RemoveSpaces.h"

using namespace qmm;

namespace {

struct Case {
    std::string input;
    std::string expected;
};

TEST(LineCleaning, RemoveEnterDTable) {
    const Case rows[] = {
        {"abc\r\n", "abc"},
        {"\nabc\r\n", "abc"},
        {"\r\n\r\nabc\r\n", "abc"},
        {"\n\n\nX\n", "X"},
        {"abc\n\n\n\n", "abc\n\n"},
        {"\n\n\n\nabc", "\n\nabc"},
        {"\n", ""},
        {"\r\n", ""},
        {"", ""},
        {"a", "a"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RemoveEnterD(row.input), row.expected) << testing::PrintToString(row.input);
}

// min(F, m + 2) off the front and min(L, m + 2) off the back, m = min(F, L).
std::string ClosedForm(const std::string& text) {
    const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    std::size_t f = 0;
    while (f < text.size() && isBreak(text[f])) ++f;
    // Empty text and text of breaks alone end here, so the backward loop needs no bound: some
    // other character stops it.
    if (f == text.size()) return "";
    std::size_t l = 0;
    while (isBreak(text[text.size() - 1 - l])) ++l;
    // "\n\n\n\nabc" has f = 4 and l = 0, so m = 0: two breaks go and two stay. "\r\n\r\nabc\r\n"
    // has 4 and 2, so m = 2 and all go. As f + l is below the size, the length cannot wrap.
    const auto m = std::min(f, l);
    const auto front = std::min(f, m + 2);
    const auto back = std::min(l, m + 2);
    return text.substr(front, text.size() - front - back);
}

TEST(LineCleaning, RemoveEnterDMatchesClosedForm) {
    // The fixed seed repeats the same texts on every run. Lengths are 0 to 13 and half the
    // alphabet is breaks, so long runs at both ends are common.
    std::mt19937 rng(7);
    const char alphabet[] = {'\r', '\n', 'a', 'b'};
    for (int trial = 0; trial < 20000; ++trial) {
        std::string text;
        const int length = static_cast<int>(rng() % 14);
        for (int i = 0; i < length; ++i) text += alphabet[rng() % 4];
        ASSERT_EQ(RemoveEnterD(text), ClosedForm(text)) << testing::PrintToString(text);
    }
}

TEST(LineCleaning, RemoveSpacesTrimsSpacesOnly) {
    const Case rows[] = {
        {"", ""},           {"   ", ""},      {"  spaced mod  ", "spaced mod"},
        {"\tx\t", "\tx\t"}, {" a b ", "a b"},
    };
    for (const auto& row : rows) EXPECT_EQ(RemoveSpaces(row.input), row.expected) << row.input;
}

TEST(LineCleaning, RemoveCommentTable) {
    // A single slash at the end goes as well, even one bared by the semicolon cut: "a/;b" gives
    // "a". Spaces before the cut stay.
    const Case rows[] = {
        {"abc//x", "abc"}, {"//x", ""},          {"a/", "a"},
        {"/", ""},         {"a///", "a"},        {"x/y", "x/y"},
        {"a;b", "a"},      {"a;", "a"},          {";x", ""},
        {";", ""},         {"a/;b", "a"},        {"ab/;c/", "ab"},
        {"a;b//c", "a"},   {"x ; y // z", "x "}, {"name//x", "name"},
        {"", ""},          {"//", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(RemoveComment(row.input), row.expected) << row.input;
}

TEST(LineCleaning, CutAtSemicolonTable) {
    // Here "//" starts no comment: "a//" loses just its last slash.
    const Case rows[] = {
        {"", ""}, {"a;b", "a"}, {";", ""}, {"a/;", "a"}, {"a//", "a/"}, {"ab", "ab"},
    };
    for (const auto& row : rows) EXPECT_EQ(CutAtSemicolon(row.input), row.expected) << row.input;
}

}  // namespace

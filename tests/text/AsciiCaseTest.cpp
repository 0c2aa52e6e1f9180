/*
 * Checks that folding, equality and ordering give case to the ASCII letters alone and leave every
 * other byte as it is, NUL and bytes above 0x7F included.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/AsciiCase.h"

using namespace qmm;

namespace {

TEST(AsciiCase, OnlyAsciiLettersFold) {
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<unsigned char>(i);
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        EXPECT_EQ(FoldAscii(c), upper ? c + 32 : c) << i;
        EXPECT_EQ(IsAsciiLetter(c), upper || lower) << i;
    }
    EXPECT_EQ(FoldAscii(std::string_view("Data\\INI\\Weapon.ini \xC9\xE9")),
              "data\\ini\\weapon.ini \xC9\xE9");
}

TEST(AsciiCase, EqualNoCase) {
    const struct {
        const char* label;
        // Strings rather than char pointers, so that the last row can give its length: a pointer
        // would end at the NUL and compare just "a" with "A".
        std::string a, b;
        bool equal;
    } rows[] = {
        {"both empty", "", "", true},
        {"letters of either case", "Mods\\Weapon", "mODS\\wEAPON", true},
        {"lengths differ", "a", "ab", false},
        {"Latin-1 letters stay apart", "\xC9", "\xE9", false},
        {"UTF-8 letters stay apart", "\xC3\x89", "\xC3\xA9", false},
        {"bit 5 apart, not letters", "@[", "`{", false},
        {"NUL bytes compare exactly", std::string("a\0B", 3), std::string("A\0b", 3), true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(EqualNoCase(row.a, row.b), row.equal) << row.label;
        EXPECT_EQ(EqualNoCase(row.b, row.a), row.equal) << row.label;
    }
}

TEST(AsciiCase, CompareNoCaseIsCLocaleStrcasecmp) {
    EXPECT_EQ(CompareNoCase("abc", "ABC"), 0);
    EXPECT_LT(CompareNoCase("", "a"), 0);
    EXPECT_LT(CompareNoCase("a", "ab"), 0);
    EXPECT_GT(CompareNoCase("Z", "_"), 0);  // folded to 'z', after '_'
    EXPECT_LT(CompareNoCase("[", "a"), 0);
    // Holds only when bytes are ordered as unsigned: 0xE9 is 233, above 'z' at 122, but would be
    // negative as a signed char.
    EXPECT_GT(CompareNoCase("\xe9", "z"), 0);
}

}  // namespace

/*
 * Checks the one-line form of a text: each control byte becomes one "?", so CR LF gives two, and a
 * text over the limit ends in "...". The limit counts the bytes kept before the dots, so "abcdef"
 * cut at 5 shows 8 characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/OneLineText.h"

using namespace qmm;

namespace {

TEST(OneLineText, ControlsBecomeMarksAndLongTextsAreCut) {
    const struct {
        const char* label;
        std::string text;
        std::size_t limit;
        std::string shown;
    } rows[] = {
        {"plain text stays", "Data\\Weapon.ini", 60, "Data\\Weapon.ini"},
        {"line breaks, tab, NUL, ESC and DEL", std::string("a\r\nb\tc\0d\x1B[2Je\x7F", 14), 60,
         "a??b?c?d?[2Je?"},
        {"bytes above DEL stay", "\xC3\xA9\x80\xFF", 60, "\xC3\xA9\x80\xFF"},
        {"exactly the limit is not cut", "abcde", 5, "abcde"},
        {"one byte over is cut", "abcdef", 5, "abcde..."},
        {"controls in the cut part are gone", "abc\r\n", 3, "abc..."},
        {"no limit", std::string(300, 'x'), std::string_view::npos, std::string(300, 'x')},
    };
    for (const auto& row : rows)
        EXPECT_EQ(OneLineText(row.text, row.limit), row.shown) << row.label;
}

}  // namespace

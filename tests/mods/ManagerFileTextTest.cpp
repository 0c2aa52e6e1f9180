/*
 * Turns the bytes of a manager file into the text the rest of the program works on, with CR LF
 * line breaks and no byte order mark, and checks each step by tables of bytes and results. UTF-16
 * is recognised by its mark and comes out as UTF-8, while bytes without a mark keep their values.
 * The last test reads through the file system, where errors also have to name the path.
 */
#include <gtest/gtest.h>

#include <string>

#include "mods/ManagerFileText.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// Takes numbers, so that zero bytes and values above 127 can be written plainly. A string literal
// would end at its first zero when made into a std::string.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (const int b : bytes) text += static_cast<char>(b);
    return text;
}

TEST(ManagerFileText, Forms) {
    // In the mixed row, "d\r\r\ne" has a lone CR followed by a CR LF, which makes two breaks, and
    // the closing "\n\r" is two lone breaks as well. Rows with a NUL give their length, 6 or 2, or
    // the string would stop there. Some literals are split so that the letter a is not read as
    // part of the hex escape before it.
    const struct {
        const char* label;
        std::string bytes;
        std::string text;
    } rows[] = {
        {"empty", "", ""},
        {"CR LF stays", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"CR LF quirks stay: blank lines, no last break", "\r\n\r\na\r\n\r\nb",
         "\r\n\r\na\r\n\r\nb"},
        {"8-bit bytes and NUL stay", std::string("\xE9\0\xFF\r\nx", 6),
         std::string("\xE9\0\xFF\r\nx", 6)},
        {"LF only", "a\nb\n", "a\r\nb\r\n"},
        {"lone CR", "a\rb\r", "a\r\nb\r\n"},
        {"blank lines in LF", "\n\na\n\nb", "\r\n\r\na\r\n\r\nb"},
        {"mixed: each lone break is one", "a\nb\r\nc\rd\r\r\ne\n\r",
         "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\n"},
        {"UTF-8 BOM", "\xEF\xBB\xBFname\r\n", "name\r\n"},
        {"UTF-8 BOM alone", "\xEF\xBB\xBF", ""},
        {"UTF-8 BOM and LF",
         "\xEF\xBB\xBF"
         "a\nb",
         "a\r\nb"},
        {"only the first BOM goes",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "a",
         "\xEF\xBB\xBF"
         "a"},
        {"UTF-16 LE", Bytes({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 0xE9, 0}), "a\r\n\xC3\xA9"},
        {"UTF-16 BE", Bytes({0xFE, 0xFF, 0, 'a', 0, '\n', 0, 'b'}), "a\r\nb"},
        {"UTF-16 BOM alone", Bytes({0xFF, 0xFE}), ""},
        {"UTF-16 surrogate pair", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80"},
        {"UTF-16 NUL stays", Bytes({0xFE, 0xFF, 0, 0, 0, 'x'}), std::string("\0x", 2)},
    };
    for (const auto& row : rows) {
        const auto text = ManagerFileText(row.bytes);
        ASSERT_TRUE(text) << row.label << ": " << text.error().message;
        EXPECT_EQ(*text, row.text) << row.label;
    }
}

TEST(ManagerFileText, InvalidUtf16IsRefused) {
    // Byte positions count from the start of the file, mark included: in FE FF 00 61 D8 3D the
    // lone surrogate is at byte 4. A surrogate is an error whether its partner is missing or
    // replaced by another character.
    const struct {
        const char* label;
        std::string bytes;
        const char* says;
    } rows[] = {
        {"odd byte count", Bytes({0xFF, 0xFE, 'a', 0, 'b'}), "odd number of bytes"},
        {"lone high surrogate", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 'a', 0}), "unpaired surrogate"},
        {"high surrogate at the end", Bytes({0xFE, 0xFF, 0, 'a', 0xD8, 0x3D}),
         "unpaired surrogate at byte 4"},
        {"lone low surrogate", Bytes({0xFE, 0xFF, 0xDE, 0x00}), "unpaired surrogate at byte 2"},
    };
    for (const auto& row : rows) {
        const auto text = ManagerFileText(row.bytes);
        ASSERT_FALSE(text) << row.label;
        EXPECT_EQ(text.error().kind, ErrorKind::Invalid) << row.label;
        EXPECT_NE(text.error().message.find("not valid UTF-16"), std::string::npos) << row.label;
        EXPECT_NE(text.error().message.find(row.says), std::string::npos)
            << row.label << ": " << text.error().message;
    }
}

TEST(ManagerFileText, ReadOwnFileNamesThePath) {
    TempGameFolder app;
    // Three bytes: the mark and half a character, so the conversion fails although the file itself
    // can be read.
    app.Write("Mods/bad.txt", Bytes({0xFF, 0xFE, 'a'}));
    const auto bad = ReadManagerFile(app.Path("Mods/bad.txt"));
    ASSERT_FALSE(bad);
    // rfind with position 0 can match only at the start, so the message has to begin with the
    // path.
    EXPECT_EQ(bad.error().message.rfind("Cannot read " + DisplayPath(app.Path("Mods/bad.txt")), 0),
              0u)
        << bad.error().message;
    EXPECT_EQ(ReadManagerFile(app.Path("Mods/none.txt")).error().kind, ErrorKind::NotFound);
    app.Write("Mods/lf.txt", "a\nb");
    // A failed read would give "?" and show up as a difference.
    EXPECT_EQ(ReadManagerFile(app.Path("Mods/lf.txt")).value_or("?"), "a\r\nb");
}

}  // namespace

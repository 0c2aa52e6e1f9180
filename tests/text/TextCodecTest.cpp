/*
 * Checks the conversions between a file's bytes and the raw text of an edit box, where a line
 * break is one U+2029. AsRawText reads bytes, and WithCrLf followed by EncodeText goes back.
 * ByteOffset maps a count of UTF-16 units to a place in the bytes. Spliced builds on these
 * relations: it takes the old bytes, their raw text and the edited text, and gives new bytes in
 * which untouched line breaks keep their form.
 */
#include <gtest/gtest.h>

#include <optional>

#include "text/TextCodec.h"

using namespace qmm;

namespace {

const QChar kBreak(QChar::ParagraphSeparator);

QString Raw(const char16_t* text) {
    QString raw = QString::fromUtf16(text);
    raw.replace(QChar(u'|'), kBreak);  // "|" stands for a line break of the box
    return raw;
}

// CR LF, a lone LF and a lone CR each read as one break, so "\r\r\n" gives two. U+2028 is no line
// break here and stays a character.
TEST(TextCodec, RawTextHasOneSeparatorPerLineBreak) {
    const struct {
        const char* bytes;
        TextEncoding encoding;
        const char16_t* raw;
    } rows[] = {
        {"a\r\nb", TextEncoding::Utf8, u"a|b"},
        {"a\nb\rc\r\r\nd", TextEncoding::Utf8, u"a|b|c||d"},
        {"\r\n", TextEncoding::Utf8, u"|"},
        {"caf\xC3\xA9\xE2\x80\xA8", TextEncoding::Utf8, u"caf\u00E9\u2028"},
        {"caf\xE9\r\n", TextEncoding::Latin1, u"caf\u00E9|"},
        {"", TextEncoding::Utf8, u""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(AsRawText(row.bytes, row.encoding), Raw(row.raw)) << row.bytes;
        // And back: the box's lines joined with CR LF read as the same raw text.
        EXPECT_EQ(AsRawText(EncodeText(WithCrLf(Raw(row.raw)), row.encoding), row.encoding),
                  Raw(row.raw))
            << row.bytes;
    }
}

// Every prefix of the raw text stands for the bytes ByteOffset names, pairs and CR LF whole.
TEST(TextCodec, ByteOffsetMatchesEveryPrefixOfTheRawText) {
    const struct {
        std::string bytes;
        TextEncoding encoding;
    } rows[] = {
        {"a\r\nb\nc\r", TextEncoding::Utf8},
        {"x\xF0\x9F\x98\x80y\xC3\xA9\xE2\x82\xAC", TextEncoding::Utf8},
        {"caf\xE9\r\n\xFF", TextEncoding::Latin1},
    };
    for (const auto& row : rows) {
        const QString raw = AsRawText(row.bytes, row.encoding);
        for (qsizetype units = 0; units <= raw.size(); ++units) {
            // A prefix ending between the halves of a surrogate pair matches no whole character in
            // the bytes. In the second row 2 units are skipped, while 3 units give byte 5: one for
            // x and four for the pair.
            if (units > 0 && raw[units - 1].isHighSurrogate()) continue;
            const auto at = ByteOffset(row.bytes, row.encoding, units);
            EXPECT_EQ(AsRawText(std::string_view(row.bytes).substr(0, at), row.encoding),
                      raw.left(units))
                << row.bytes << " at " << units;
        }
        // A count past the end gives the size of the bytes.
        EXPECT_EQ(ByteOffset(row.bytes, row.encoding, raw.size() + 5), row.bytes.size());
    }
}

// An edit of a box re-encodes the stretch it changed and keeps every other byte.
TEST(TextCodec, SplicedKeepsTheBytesAnEditLeftAlone) {
    const struct {
        const char* label;
        std::string bytes;
        TextEncoding encoding;
        const char16_t* now;  // the box's raw text after the edit
        // Empty when the edit cannot be written: a character the encoding lacks, or a bare LF in
        // the raw text.
        std::optional<std::string> spliced;
    } rows[] = {
        {"no edit", "a\nb\r\nc", TextEncoding::Utf8, u"a|b|c", "a\nb\r\nc"},
        {"typed at the end keeps a lone LF", "a\nb", TextEncoding::Utf8, u"a|b!", "a\nb!"},
        {"a new line is CR LF", "a\nb", TextEncoding::Utf8, u"a|b|c", "a\nb\r\nc"},
        {"a lone CR before a new line stays", "a\rb", TextEncoding::Utf8, u"a||b", "a\r\r\nb"},
        {"a deleted CR LF", "a\r\nb", TextEncoding::Utf8, u"ab", "ab"},
        {"everything deleted", "a\nb", TextEncoding::Utf8, u"", ""},
        {"typed into empty", "", TextEncoding::Utf8, u"x|y", "x\r\ny"},
        {"U+00A0 and U+2028 untouched", "\xC2\xA0x\xE2\x80\xA8", TextEncoding::Utf8,
         u"\u00A0xy\u2028", "\xC2\xA0xy\xE2\x80\xA8"},
        {"a pair changed in its low half", "x\xF0\x9F\x98\x80y", TextEncoding::Utf8,
         u"x\U0001F601y", "x\xF0\x9F\x98\x81y"},
        {"Latin-1 stays Latin-1", "caf\xE9 \xA0", TextEncoding::Latin1, u"caf\u00E9s \u00A0",
         "caf\xE9s \xA0"},
        {"Latin-1 keeps a lone LF on another line", "caf\xE9\nx", TextEncoding::Latin1,
         u"caf\u00E9|xy", "caf\xE9\nxy"},
        {"Latin-1 cannot hold the euro sign", "caf\xE9", TextEncoding::Latin1, u"caf\u20AC",
         std::nullopt},
        {"a bare LF is no text of the box", "ab", TextEncoding::Utf8, u"a\nb", std::nullopt},
    };
    for (const auto& row : rows) {
        // The raw text must come from these same bytes in the same encoding, as Spliced compares
        // it with the edited text to find what changed.
        const QString before = AsRawText(row.bytes, row.encoding);
        EXPECT_EQ(Spliced(row.bytes, before, row.encoding, Raw(row.now)), row.spliced) << row.label;
    }
}

}  // namespace

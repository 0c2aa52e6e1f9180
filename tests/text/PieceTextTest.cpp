/*
 * Checks a text held as pieces against a std::string that gets the same edits. Fixed and random
 * splices go through one helper that compares size, flat text, spans and short substrings. The
 * other tests look at what the pieces are for: a copy shares its bytes with the original, an edit
 * leaves the original alone, and SharedWith reports which stretches are still held in common.
 */
#include <gtest/gtest.h>

#include <random>

#include "text/PieceText.h"

using namespace qmm;

namespace {

// Edits apply in order, so at is a position in the text the earlier edits left, not in the base.
struct Edit {
    std::size_t at;
    std::size_t length;
    std::string replacement;
};

// The edits made on a PieceText and on a plain string, which must read the same.
void ExpectAsString(const std::string& base, const std::vector<Edit>& edits,
                    const std::string& label) {
    PieceText pieces(base);
    std::string plain = base;
    for (const auto& edit : edits) {
        pieces.Splice(edit.at, edit.length, edit.replacement);
        // std::string::replace throws for a position past the end, hence the min; it cuts a length
        // that runs too far by itself.
        plain.replace(std::min(edit.at, plain.size()), edit.length, edit.replacement);
    }
    EXPECT_EQ(pieces.size(), plain.size()) << label;
    EXPECT_EQ(pieces.Flat(), plain) << label;
    EXPECT_TRUE(pieces == plain) << label;
    std::string joined;
    for (const auto span : pieces.Spans()) {
        EXPECT_FALSE(span.empty()) << label;
        joined += span;
    }
    EXPECT_EQ(joined, plain) << label;
    // Goes up to the end itself, where the substring is empty. Three bytes from every position
    // make some reads cross from one piece into the next.
    for (std::size_t at = 0; at <= plain.size(); ++at)
        EXPECT_EQ(pieces.Substr(at, 3), plain.substr(at, 3)) << label << " at " << at;
}

TEST(PieceText, SplicesReadAsTheSameEditsOfAString) {
    const struct {
        const char* label;
        std::string base;
        std::vector<Edit> edits;
    } rows[] = {
        {"nothing", "abc", {}},
        {"empty text", "", {{0, 0, "x"}}},
        {"replace in the middle", "[Gun]\r\nDamage = 5\r\n", {{7, 6, "DAMAGE"}}},
        {"insert at the start", "abc", {{0, 0, "xy"}}},
        {"insert at the end", "abc", {{3, 0, "xy"}}},
        {"remove everything", "abc", {{0, 3, ""}}},
        {"length past the end is cut", "abc", {{1, 99, "Z"}}},
        {"an edit inside an inserted text", "abcdef", {{2, 2, "XYZ"}, {3, 1, "-"}}},
        {"an edit across pieces", "abcdef", {{1, 1, "X"}, {3, 1, "Y"}, {0, 5, "q"}}},
        {"many edits from the end", "0123456789", {{9, 1, "a"}, {6, 2, ""}, {2, 0, "bb"}}},
    };
    for (const auto& row : rows) ExpectAsString(row.base, row.edits, row.label);
}

TEST(PieceText, RandomSplicesReadAsTheSameEditsOfAString) {
    std::mt19937 random(13);
    for (int round = 0; round < 300; ++round) {
        std::string base(random() % 40, 'a');
        for (auto& c : base) c = char('a' + random() % 26);
        std::vector<Edit> edits;
        std::size_t size = base.size();
        for (int i = int(random() % 8); i > 0; --i) {
            const std::size_t at = random() % (size + 1);
            const std::size_t length = random() % 5;
            const std::string replacement(random() % 4, char('A' + random() % 26));
            edits.push_back({at, length, replacement});
            // Follows the length without making the edit, so that the next position falls inside
            // the text. The removal is clipped as a splice clips it: size 4, at 3, length 4 and
            // two new bytes give 4 - 1 + 2 = 5.
            size = size - std::min(length, size - at) + replacement.size();
        }
        ExpectAsString(base, edits, "round " + std::to_string(round));
    }
}

TEST(PieceText, CopiesShareTheBytesAndEditsDoNotReachTheOriginal) {
    PieceText original(std::string("[Bow]\r\nRange = 200\r\n"));
    PieceText edited = original;
    edited.Splice(15, 3, "300");
    EXPECT_EQ(original, "[Bow]\r\nRange = 200\r\n");
    EXPECT_EQ(edited, "[Bow]\r\nRange = 300\r\n");
    EXPECT_NE(edited, original);
    // The unchanged bytes are the original's own, not a copy of them.
    EXPECT_EQ(edited.Spans().front().data(), original.Contiguous()->data());
    EXPECT_FALSE(edited.Contiguous());
    // Equal bytes in other buffers and other cuts are equal texts.
    PieceText again(std::string("[Bow]\r\nRange = 300\r\n"));
    EXPECT_EQ(edited, again);
    // Puts an "o" in place of the same "o": the text stays equal while its cuts change.
    again.Splice(2, 1, "o");
    EXPECT_EQ(edited, again);
}

TEST(PieceText, SharedWithNamesTheBytesAnEditKept) {
    const PieceText base(std::string("0123456789"));
    PieceText text = base;
    text.Splice(7, 1, "xy");  // 0123456xy89
    text.Splice(2, 2, "");    // 01456xy89
    const auto shared = text.SharedWith(base);
    // Stops the test on a wrong count, since the loop below uses the same index for expected.
    ASSERT_EQ(shared.size(), 3u);
    // Each entry is the position in base, the position in text and the size: "456" lies at 4 in
    // base and at 2 in text.
    const std::vector<std::array<std::size_t, 3>> expected = {{0, 0, 2}, {4, 2, 3}, {8, 7, 2}};
    for (std::size_t i = 0; i < shared.size(); ++i) {
        EXPECT_EQ(shared[i].basePos, expected[i][0]) << i;
        EXPECT_EQ(shared[i].pos, expected[i][1]) << i;
        EXPECT_EQ(shared[i].size, expected[i][2]) << i;
    }
    // Equal bytes of another buffer are not shared.
    EXPECT_TRUE(PieceText(std::string("0123456789")).SharedWith(base).empty());
}

}  // namespace

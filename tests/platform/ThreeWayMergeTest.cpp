#include <gtest/gtest.h>

#include "platform/ThreeWayMerge.h"

using namespace qmm;

namespace {

// Adopt merges with base = what the manager wrote, ours = the file changed outside, theirs = the
// original: the result is the outside change without the mods' edits, in the file's own bytes.
TEST(ThreeWayMerge, CarriesBothSidesOverOrFindsTheOverlap) {
    const struct {
        const char* label;
        std::string base;
        std::string ours;
        std::string theirs;
        std::optional<std::string> merged;  // nothing: the changes overlap
    } rows[] = {
        {"changes to different lines, CR LF kept", "a = 1\r\nb = 2\r\nc = 3\r\nd = 4\r\n",
         "a = 1\r\nb = 2\r\nc = 3\r\nd = 5\r\n", "a = 0\r\nb = 2\r\nc = 3\r\nd = 4\r\n",
         "a = 0\r\nb = 2\r\nc = 3\r\nd = 5\r\n"},
        {"a lone CR and a last line without a break stay", "x\ry\r\n1\r\n2\r\n3\r\nend",
         "x\ry\r\n1\r\n2\r\n3\r\nEND", "X\ry\r\n1\r\n2\r\n3\r\nend", "X\ry\r\n1\r\n2\r\n3\r\nEND"},
        {"one side unchanged gives the other", "a\r\nb\r\n", "a\r\nb\r\n", "a\r\nB\r\n",
         "a\r\nB\r\n"},
        {"the same change on both sides", "a\r\nb\r\n", "a\r\nB\r\n", "a\r\nB\r\n", "a\r\nB\r\n"},
        {"both change the same line", "a\r\nb\r\nc\r\n", "a\r\nb1\r\nc\r\n", "a\r\nb2\r\nc\r\n",
         std::nullopt},
        {"one deletes the line the other changes", "a\r\nb\r\nc\r\n", "a\r\nc\r\n",
         "a\r\nb2\r\nc\r\n", std::nullopt},
        {"empty texts", "", "", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto merged = MergeThreeWay(row.base, row.ours, row.theirs);
        ASSERT_TRUE(merged) << merged.error().message;
        EXPECT_EQ(*merged, row.merged);
    }
}

}  // namespace

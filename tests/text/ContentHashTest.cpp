#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/ContentHash.h"
#include "text/PieceText.h"

using namespace qmm;

namespace {

constexpr std::size_t kMiB = HashMarks::kEvery;

// A large text hashed whole keeps marks along its bytes; an edit of it is then hashed on from
// the last mark before the edit. Whatever the place of the edits, the hash is the one of the
// edited bytes themselves, also where the marks were made while streaming them in pieces.
TEST(ContentHash, AnEditOfAMarkedTextHashesAsItsBytes) {
    std::string base(3 * kMiB + 12345, ' ');
    for (std::size_t i = 0; i < base.size(); ++i) base[i] = char('a' + i * 7 % 26);
    const struct {
        const char* label;
        std::vector<std::pair<std::size_t, std::string>> edits;  // at, one byte replaced by
    } rows[] = {
        {"nothing edited", {}},
        {"the first byte", {{0, "#"}}},
        {"within the first mark", {{kMiB - 1, "#"}}},
        {"just at a mark", {{kMiB, "#"}}},
        {"just past a mark", {{2 * kMiB + 1, "##"}}},
        {"near the end", {{base.size() - 2, ""}}},
        {"two places", {{kMiB + 5, "x"}, {3 * kMiB + 7, "yy"}}},
    };
    for (const bool streamed : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.label) + (streamed ? ", marks streamed" : ""));
            const PieceText text{std::string(base)};
            if (streamed) {
                ContentHasher hasher(true);
                for (std::size_t at = 0; at < base.size(); at += 100000)
                    hasher.Add(std::string_view(base).substr(at, 100000));
                ASSERT_EQ(hasher.Hash(), ContentHash(std::string_view(base)));
                text.KeepHash(hasher.Hash());
                text.KeepMarks(hasher.Marks());
            } else {
                ASSERT_EQ(ContentHash(text), ContentHash(std::string_view(base)));
            }
            PieceText edited = text;
            std::string plain = base;
            for (auto it = row.edits.rbegin(); it != row.edits.rend(); ++it) {
                edited.Splice(it->first, 1, it->second);
                plain.replace(it->first, 1, it->second);
            }
            EXPECT_EQ(ContentHash(edited), ContentHash(std::string_view(plain)));
            PieceText again = text;
            for (auto it = row.edits.rbegin(); it != row.edits.rend(); ++it)
                again.Splice(it->first, 1, it->second);
            EXPECT_EQ(ContentHashes(text, again).second, ContentHash(std::string_view(plain)));
        }
    }
}

// Marks belong to the bytes they were made of: a text that no longer begins with them (an
// edit of its first byte, a slice from further on) is hashed from its start.
TEST(ContentHash, MarksAreNotUsedForOtherBytes) {
    std::string base(3 * kMiB, 'm');
    base[10] = 'x';
    const PieceText text{std::string(base)};
    (void)ContentHash(text);
    PieceText front = text;
    front.Splice(0, 1, "Z");
    EXPECT_EQ(ContentHash(front), ContentHash("Z" + base.substr(1)));
    const PieceText tail = text.Slice(1, text.size() - 1);
    EXPECT_EQ(ContentHash(tail), ContentHash(std::string_view(base).substr(1)));
}

}  // namespace

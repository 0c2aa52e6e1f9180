/*
 * Checks the case-blind search against a byte-by-byte search simple enough to be trusted as the
 * expected answer. Fixed rows pin the edge cases, and seeded random texts look for disagreements
 * the rows do not foresee. FindNoCase and FindNoCasePortable get the same input and must return
 * the same position, while texts in pieces are compared through their flat copy. The long
 * repetitive texts are there for searches that change their method midway, where a match could be
 * skipped at the change.
 */
#include <gtest/gtest.h>

#include <random>

#include "text/NoCaseSearch.h"

using namespace qmm;

namespace {

constexpr auto npos = std::string_view::npos;

// Kept apart from the library's own folding, so that an error there cannot also hide in the
// expected result. Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61); the range check keeps '@'
// from becoming a backquote.
char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
}

// Tries each start in turn and returns the first that matches. The bound adds to i instead of
// subtracting sizes, so a needle longer than the text, or a start past its end, skips the loop
// rather than wrapping around. An empty needle is never found.
std::size_t Reference(std::string_view h, std::string_view n, std::size_t from) {
    if (n.empty()) return npos;
    for (std::size_t i = from; i + n.size() <= h.size(); ++i) {
        std::size_t j = 0;
        while (j < n.size() && Fold(h[i + j]) == Fold(n[j])) ++j;
        if (j == n.size()) return i;
    }
    return npos;
}

void ExpectBoth(std::string_view h, std::string_view n, std::size_t from, std::size_t want,
                const std::string& label) {
    EXPECT_EQ(FindNoCase(h, n, from), want) << label;
    EXPECT_EQ(FindNoCasePortable(h, n, from), want) << label;
}

TEST(NoCaseSearch, Cases) {
    struct Row {
        const char* label;
        std::string haystack;
        std::string needle;
        std::size_t from;
        std::size_t want;
    };
    // 209 bytes: the needle of 100 y's must be found at 109, the last place it fits, and "Speed =
    // 1" at 100.
    const std::string longText = std::string(100, 'x') + "Speed = 1" + std::string(100, 'y');
    const Row rows[] = {
        {"empty needle is never found", "abc", "", 0, npos},
        {"empty haystack", "", "a", 0, npos},
        {"needle longer than text", "ab", "abc", 0, npos},
        {"letter case folded", "Hello World", "WORLD", 0, 6},
        {"first of two", "ab AB ab", "Ab", 0, 0},
        {"from skips the first", "ab AB ab", "Ab", 1, 3},
        {"from past the end", "ab", "a", 3, npos},
        {"only ASCII letters fold", "[x] {x}", "{X}", 0, 4},
        {"at symbol is not a backquote", "`a @a", "@A", 0, 3},
        {"high bytes exact", "\xC4h \xE4h", "\xE4H", 0, 3},
        {"NUL bytes", std::string("a\0b\0B", 5), std::string("\0b", 2), 0, 1},
        {"match at the very end", longText, "Y" + std::string(99, 'y'), 0, longText.size() - 100},
        {"in a long text", longText, "speed = 1", 0, 100},
        {"same first and last byte", "aXa aba", "aba", 0, 4},
        {"one letter", std::string(70, '.') + "Q", "q", 0, 70},
    };
    for (const auto& row : rows)
        ExpectBoth(row.haystack, row.needle, row.from, row.want, row.label);
}

TEST(NoCaseSearch, AgreesWithAPlainSearchOnRandomTexts) {
    // A fixed seed repeats the same texts on each run, so the round number in a failure is enough
    // to find it again.
    std::mt19937 random(7);
    // Few letters, in both cases, make matches and near misses frequent; a wide alphabet would
    // give mostly absent needles.
    const std::string alphabet = "aAbB\r\n=";
    for (int round = 0; round < 3000; ++round) {
        std::string h(random() % 300, ' ');
        for (auto& c : h) c = alphabet[random() % alphabet.size()];
        std::string n(1 + random() % 6, ' ');
        for (auto& c : n) c = alphabet[random() % alphabet.size()];
        // From 0 to one past the end, so starts at which nothing can match are tried too.
        const std::size_t from = random() % (h.size() + 2);
        ExpectBoth(h, n, from, Reference(h, n, from), "round " + std::to_string(round));
    }
}

// A text in pieces is searched as the same bytes in one piece, matches across pieces included.
TEST(NoCaseSearch, PiecesAgreeWithOneText) {
    std::mt19937 random(11);
    const std::string alphabet = "aAbB\r\n";
    const auto any = [&](std::size_t size) {
        std::string text(size, ' ');
        for (auto& c : text) c = alphabet[random() % alphabet.size()];
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        PieceText pieces(any(random() % 60));
        // Up to nine small splices cut the text into pieces shorter than many needles. The + 1
        // allows an insert at the end and avoids a modulo by zero when the text is empty.
        for (int i = int(random() % 10); i > 0; --i)
            pieces.Splice(random() % (pieces.size() + 1), random() % 3, any(random() % 4));
        const std::string flat = pieces.Flat();
        const std::string needle = any(1 + random() % 7);
        const std::size_t from = random() % (flat.size() + 2);
        EXPECT_EQ(FindNoCase(pieces, needle, from), Reference(flat, needle, from))
            << "round " << round;
    }
    EXPECT_EQ(FindNoCase(PieceText("abc"), ""), npos);
}

TEST(NoCaseSearch, RepetitiveTextsHandOverToTheLinearSearchAndStillFindTheMatch) {
    // Every position passes the two-byte filter, so checking candidates would be quadratic.
    const std::string needle = std::string(300, 'a') + "B" + std::string(300, 'a');
    // The first start, one further on, and 29999, which leaves a single 'A' behind the match.
    for (const std::size_t at : {std::size_t{0}, std::size_t{5000}, std::size_t{29999}}) {
        std::string h(30000 + needle.size(), 'A');
        h.replace(at, needle.size(), needle);
        // The needle has 'B' here and the text now 'b', so the one byte that tells the match from
        // its surroundings also needs folding.
        h[at + 300] = 'b';
        ExpectBoth(h, needle, 0, Reference(h, needle, 0), "at " + std::to_string(at));
    }
    ExpectBoth(std::string(40000, 'a'), needle, 0, npos, "absent");
}

// Lines alike but for a byte pass the first probes on every line: the search probes where they
// miss instead, again for lines that miss elsewhere, and hands over to the linear search when
// the misses keep moving. Each finds what a plain search finds.
TEST(NoCaseSearch, LikeLinesAreFoundAsByAPlainSearch) {
    const auto lines = [](std::initializer_list<const char*> kinds, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += *(kinds.begin() + i % kinds.size());
        return text;
    };
    const std::string rate = lines({"Rate = 10\r\n"}, 20000);
    // Nine kinds of line, each differing from "rate = 30" in one byte after folding, at offsets 7,
    // 0, 1, 2, 5, 6, 3, 8 and 3 in turn. No single probe offset rules out all of them.
    const std::string moving =
        lines({"Rate = 10\r\n", "Bate = 30\r\n", "Rxte = 30\r\n", "Rage = 30\r\n", "RATE - 30\r\n",
               "Rate =_30\r\n", "Ratf = 30\r\n", "Rate = 3O\r\n", "Rat  = 30\r\n"},
              30000);
    const struct {
        const char* label;
        std::string text;
        std::size_t at;  // where "RATE = 30" goes, or npos for nowhere
        std::size_t from;
    } rows[] = {
        {"like lines, absent", rate, npos, 0},
        {"like lines, near the start", rate, 33, 0},
        {"like lines, after the probe moved", rate, 11 * 900, 0},
        {"like lines, at the end", rate, rate.size() - 11, 0},
        {"like lines, from past it", rate, 11 * 900, 11 * 900 + 1},
        {"misses that move, absent", moving, npos, 0},
        {"misses that move, far on", moving, 11 * 25000, 0},
        {"misses that move, from beside it", moving, 11 * 25000, 11 * 25000 - 3},
    };
    for (const auto& row : rows) {
        std::string h = row.text;
        // The text put in is 9 bytes like the part it replaces, and each line is 11 bytes, so
        // multiples of 11 stay line starts.
        if (row.at != npos) h.replace(row.at, 9, "RATE = 30");
        ExpectBoth(h, "rate = 30", row.from, Reference(h, "rate = 30", row.from), row.label);
    }
}

// The replacement goes in exactly as given and only at the first match: the second line would
// match as well but keeps its 1. A failed call returns false and leaves the text alone.
TEST(NoCaseSearch, ReplaceFirstKeepsTheModsSpelling) {
    std::string text = "Speed = 1\r\nspeed = 1";
    EXPECT_TRUE(ReplaceFirstNoCase(text, "SPEED = 1", "speed = 2"));
    EXPECT_EQ(text, "speed = 2\r\nspeed = 1");
    EXPECT_FALSE(ReplaceFirstNoCase(text, "", "x"));
    EXPECT_FALSE(ReplaceFirstNoCase(text, "absent", "x"));
    EXPECT_EQ(text, "speed = 2\r\nspeed = 1");
}

}  // namespace

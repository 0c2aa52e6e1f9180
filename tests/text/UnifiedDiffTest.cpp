#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "text/UnifiedDiff.h"

using namespace qmm;

namespace {

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const auto lf = text.find('\n', start);
        const auto end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Applies a unified diff of LF texts to old, checking every context and removed line.
std::string Apply(std::string_view old, const std::string& diff) {
    const auto oldLines = Lines(old);
    std::vector<std::string> out;
    std::size_t next = 0;  // the next old line not yet taken
    std::istringstream in(diff);
    std::string line;
    std::getline(in, line);  // --- a/
    std::getline(in, line);  // +++ b/
    std::string* last = nullptr;
    while (std::getline(in, line)) {
        if (line.starts_with("@@ -")) {
            std::size_t start = std::stoul(line.substr(4));
            const std::size_t count = std::stoul(line.substr(line.find(',') + 1));
            if (count > 0) --start;
            EXPECT_GE(start, next) << line;
            while (next < start) out.push_back(oldLines.at(next++));
            continue;
        }
        if (line == "\\ No newline at end of file") {
            if (last && !last->empty() && last->back() == '\n') last->pop_back();
            continue;
        }
        const std::string text = line.substr(1) + "\n";
        if (line[0] == '+') {
            out.push_back(text);
            last = &out.back();
            continue;
        }
        std::string have = oldLines.at(next++);
        EXPECT_EQ(have.ends_with('\n') ? have : have + "\n", text) << line;
        if (line[0] == ' ') {
            out.push_back(have);
            last = &out.back();
        } else {
            last = nullptr;
        }
    }
    while (next < oldLines.size()) out.push_back(oldLines[next++]);
    std::string joined;
    for (const auto& l : out) joined += l;
    return joined;
}

std::string Numbered(std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) text += "Value" + std::to_string(i) + " = 1\n";
    return text;
}

// Edits as the patch engine makes them: a place replaced by texts of its own, in pieces of the
// old text. The diff of the pieces reads as the diff of the whole texts.
TEST(UnifiedDiff, PiecesDiffAsTheWholeTexts) {
    const std::string base = Numbered(400);
    const struct {
        const char* label;
        std::vector<std::tuple<std::size_t, std::size_t, std::string>> edits;
    } rows[] = {
        {"one line replaced", {{base.find("Value200"), 8, "Changed"}}},
        {"a line added at the start", {{0, 0, "First\n"}}},
        {"the end without its line break", {{base.size() - 1, 1, ""}}},
        {"a line added at the end", {{base.size(), 0, "Last"}}},
        {"two places six lines apart, one hunk",
         {{base.find("Value100"), 8, "A"}, {base.find("Value107"), 8, "B"}}},
        {"two places seven lines apart, two hunks",
         {{base.find("Value100"), 8, "A"}, {base.find("Value108"), 8, "B"}}},
        {"lines removed",
         {{base.find("Value10 "), base.find("Value20 ") - base.find("Value10 "), ""}}},
        {"many lines brought", {{base.find("Value300"), 0, Numbered(30)}}},
        {"nothing changed in effect", {{base.find("Value5 "), 6, "Value5"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const PieceText old{std::string(base)};
        PieceText edited = old;
        std::string flat = base;
        // From the back, so that each place is where the base has it.
        for (auto it = row.edits.rbegin(); it != row.edits.rend(); ++it) {
            const auto& [at, removed, inserted] = *it;
            edited.Splice(at, removed, inserted);
            flat.replace(at, removed, inserted);
        }
        const auto diff = UnifiedDiff(old, edited, "data/units.ini");
        EXPECT_EQ(diff,
                  UnifiedDiff(std::string_view(base), std::string_view(flat), "data/units.ini"));
        EXPECT_EQ(Apply(base, diff), flat);
    }
}

// Texts built apart (UnPatch builds on the original, not on the file) share no pieces: their
// diff is still the one of the whole texts, and it says nothing when they are equal.
TEST(UnifiedDiff, TextsBuiltApartDiffAsTheWholeTexts) {
    const std::string base = Numbered(400);
    const std::size_t middle = base.find("Value200");
    const struct {
        const char* label;
        std::size_t at, removed;
        std::string inserted;
    } rows[] = {
        {"the same bytes", 0, 0, ""},
        {"one line replaced", middle, 8, "Changed"},
        {"the first byte", 0, 1, "#"},
        {"the last byte", base.size() - 1, 1, ""},
        {"a line added at the end", base.size(), 0, "Last\n"},
        {"a repeated line added beside its twin", middle, 0, base.substr(middle, 9)},
        {"everything", 0, base.size(), "other\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::string flat = base;
        flat.replace(row.at, row.removed, row.inserted);
        // In pieces of their own, as a mapped file and a replay of the original are.
        PieceText old{std::string(base)};
        old.Splice(0, 0, "");
        PieceText built{std::string(flat.substr(0, flat.size() / 2))};
        built.Splice(built.size(), 0, flat.substr(flat.size() / 2));
        ASSERT_TRUE(built.SharedWith(old).empty());
        const auto diff = UnifiedDiff(old, built, "data/units.ini");
        EXPECT_EQ(diff,
                  UnifiedDiff(std::string_view(base), std::string_view(flat), "data/units.ini"));
        EXPECT_EQ(Apply(base, diff), flat);
    }
}

// A large text is counted and compared in blocks: an edit on either side of a block's edge, in
// lines of any length (a run of empty lines fills every counter), still gives the whole texts'
// diff, for an edit of the text and for a text built apart.
TEST(UnifiedDiff, LargeTextsDiffAsTheWholeTexts) {
    const std::string numbered = Numbered(20000);
    const std::string empties = std::string(40000, '\n') + "x\n" + std::string(40000, '\n');
    for (const std::string* base : {&numbered, &empties}) {
        const std::size_t n = base->size();
        for (const std::size_t at : {std::size_t(0), std::size_t(4079), std::size_t(4080),
                                     std::size_t(4095), std::size_t(4096), std::size_t(4097),
                                     std::size_t(65536), n / 2, n - 4097, n - 4096, n - 1}) {
            SCOPED_TRACE(testing::Message() << "at " << at << " of " << n);
            std::string flat = *base;
            flat.replace(at, 1, "#");
            const PieceText old{std::string(*base)};
            PieceText edited = old;
            edited.Splice(at, 1, "#");
            PieceText built{flat.substr(0, 7)};
            built.Splice(built.size(), 0, flat.substr(7));
            const auto whole =
                UnifiedDiff(std::string_view(*base), std::string_view(flat), "data/units.ini");
            EXPECT_EQ(UnifiedDiff(old, edited, "data/units.ini"), whole);
            EXPECT_EQ(UnifiedDiff(old, built, "data/units.ini"), whole);
        }
    }
}

// Repeated lines let a diff pair lines in more than one way; every diff must still turn the
// old text into the new one.
TEST(UnifiedDiff, PiecesOfRepetitiveTextsStillMakeTheNewText) {
    std::mt19937 random(5);
    const char* kinds[] = {"a\n", "b\n", "[S]\n", "\n"};
    for (int round = 0; round < 500; ++round) {
        std::string base;
        for (int i = int(random() % 80); i > 0; --i) base += kinds[random() % 4];
        if (random() % 3 == 0) base += "tail";
        PieceText edited{std::string(base)};
        const PieceText old = edited;
        for (int i = 1 + int(random() % 4); i > 0; --i) {
            std::string inserted;
            for (int j = int(random() % 4); j > 0; --j) inserted += kinds[random() % 4];
            edited.Splice(random() % (edited.size() + 1), random() % 6, inserted);
        }
        const auto diff = UnifiedDiff(old, edited, "f");
        EXPECT_EQ(Apply(base, diff), edited.Flat()) << "round " << round << "\n" << diff;
        EXPECT_EQ(diff.empty(), edited == old) << "round " << round;
    }
}

}  // namespace

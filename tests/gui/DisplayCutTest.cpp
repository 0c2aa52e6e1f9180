/*
 * Pins down how CutForDisplay shortens text under two limits, one per line and one for the whole
 * text, and how the note replacing the hidden part counts it. A table covers small limits; a
 * second test uses the default ones.
 */
#include <gtest/gtest.h>

#include "gui/DisplayCut.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// Spells the note out separately from CutNote, so a change of wording there fails these tests.
QString Note(int characters) {
    return QStringLiteral("\u2026 (%1 more characters not shown)").arg(characters);
}

TEST(DisplayCut, CutsLongLinesAndLongTextsWithANote) {
    const QString smile = QStringLiteral("\U0001F600");
    const struct {
        const char* name;
        QString text;
        // Both count a surrogate pair as one character. textLimit counts line breaks but not
        // characters the line limit hid: in "both at once", "ab", the break and "gh" make 5.
        qsizetype lineLimit, textLimit;
        QString shown;
    } rows[] = {
        {"empty", "", 3, 10, ""},
        {"lines at the limit", "abc\ndef\n", 3, 8, "abc\ndef\n"},
        {"one long line", "abcdef", 3, 100, "abc" + Note(3)},
        {"the next line stays", "abcdef\nxy", 3, 100, "abc" + Note(3) + "\nxy"},
        {"every break ends a line", "ab\rcdefg\u2028hi\u2029jklm", 3, 100,
         "ab\rcde" + Note(2) + "\u2028hi\u2029jkl" + Note(1)},
        {"a pair is one character", "a" + smile + smile + "b", 2, 100, "a" + smile + Note(2)},
        {"a pair stays whole at the cut", smile + smile + smile, 2, 100, smile + smile + Note(1)},
        {"the whole inside a line", "ab\ncd\nef", 10, 4, "ab\nc" + Note(4)},
        {"the whole at a line end", "ab\ncd", 10, 2, "ab\n" + Note(2)},
        {"the whole at the limit", "abcd", 10, 4, "abcd"},
        {"a break after the whole", "ab\n", 10, 2, "ab\n"},
        {"both at once", "abcdef\nghij", 2, 5, "ab" + Note(4) + "\ngh" + Note(2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CutForDisplay(row.text, row.lineLimit, row.textLimit), row.shown);
    }
}

TEST(DisplayCut, AnUncutTextIsNotCopiedAndAMegabyteLineShowsItsStart) {
    const QString text = QStringLiteral("short\nlines\n");
    // Equal pointers prove the result shares the QString's buffer; equal contents alone would not.
    EXPECT_EQ(CutForDisplay(text).constData(), text.constData());

    const QString line(1'000'000, QChar(u'x'));
    const QString shown = CutForDisplay(line);
    EXPECT_EQ(shown, QString(kShownLineLimit, QChar(u'x')) + Note(1'000'000 - kShownLineLimit));
    EXPECT_EQ(CutNote(990'000), Note(990'000));
}

}  // namespace

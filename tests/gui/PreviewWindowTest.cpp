/*
 * Tests PreviewWindow, which shows a message and a diff and lets the user confirm or cancel a
 * change. A preview is given as the message, the diff and whether the change can be made. The
 * tests build a window, click its buttons and watch the Confirmed signal with a QSignalSpy, which
 * has to be connected before the click. The diff's colours are read back from the text layout
 * through LookOf.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "gui/DisplayCut.h"
#include "gui/PreviewWindow.h"

using namespace qmm;

namespace {

// The kinds of line the tests tell apart, by weight and dominant colour rather than exact shades,
// so a change of shade does not break them.
enum class Look { Plain, Added, Removed, Header, Hunk };

// How the highlighter drew a line of the diff box.
Look LookOf(const QTextBlock& block) {
    // A syntax highlighter puts its formats on the block's layout and leaves the document's own
    // formats alone, so they have to be read here. No formats means the line was left as it is.
    const auto formats = block.layout()->formats();
    if (formats.isEmpty()) return Look::Plain;
    const QTextCharFormat& format = formats.front().format;
    // Weight is tested before colour, so a bold line counts as a header whatever its colour.
    if (format.fontWeight() == QFont::Bold) return Look::Header;
    const QColor colour = format.foreground().color();
    // Green has to beat both other channels: (0,128,0) is Added. Next, more red than green, as in
    // (200,0,0), is Removed. What is left, such as (0,0,200), is Hunk.
    if (colour.green() > colour.red() && colour.green() > colour.blue()) return Look::Added;
    if (colour.red() > colour.green()) return Look::Removed;
    return Look::Hunk;
}

TEST(PreviewWindow, ShowsTheDiffMonospaceWithAddedLinesGreenAndRemovedLinesRed) {
    // Mixes CR LF and bare LF endings. The last lines start like file headers but stand inside the
    // hunk, so a highlighter that looked at the prefix alone would colour them wrongly.
    const std::string diff =
        "--- a/data/units.ini\n+++ b/data/units.ini\n@@ -1,3 +1,3 @@\n [Horse]\r\n"
        "-Speed = 1\r\n+Speed = 2\r\n ---- a rule, kept\r\n-- removed\n++ added\n";
    PreviewWindow window(nullptr, QStringLiteral("Preview"), QStringLiteral("Patch"),
                         {"", diff, true});
    window.show();
    QPlainTextEdit* box = window.DiffBox();
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_TRUE(box->font().fixedPitch());
    const std::pair<const char*, Look> lines[] = {
        {"--- a/data/units.ini", Look::Header},
        {"+++ b/data/units.ini", Look::Header},
        {"@@ -1,3 +1,3 @@", Look::Hunk},
        {" [Horse]", Look::Plain},
        {"-Speed = 1", Look::Removed},
        {"+Speed = 2", Look::Added},
        {" ---- a rule, kept", Look::Plain},
        // A removed line "- removed" and an added "+ added" are no headers.
        {"-- removed", Look::Removed},
        {"++ added", Look::Added},
    };
    QTextBlock block = box->document()->firstBlock();
    for (const auto& [text, look] : lines) {
        ASSERT_TRUE(block.isValid()) << text;
        // A CR is taken out before comparing, so the check is about the visible text and not the
        // line ending.
        EXPECT_EQ(block.text().remove(QLatin1Char('\r')), QLatin1String(text));
        EXPECT_EQ(LookOf(block), look) << text;
        block = block.next();
    }
    // Nothing said: no box for it.
    EXPECT_TRUE(window.SaidBox()->isHidden());
}

TEST(PreviewWindow, TheButtonMakesTheChangeOnlyWhenItCanBeMade) {
    // One preview with the state the window should show for it; said is the expected message, and
    // an empty one means the message box is hidden.
    struct Case {
        const char* name;
        PreviewWindow::Preview preview;
        bool enabled;
        QString said;
    };
    const Case cases[] = {
        {"a change", {"", "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n", true}, true, {}},
        {"a warning",
         {"Function 2 was skipped", "--- a/x\n", true},
         true,
         QStringLiteral("Function 2 was skipped")},
        {"a refusal",
         {"Caf\xE9 does not apply", "", false},
         false,
         QStringLiteral("Caf\u00E9 does not apply")},
    };
    for (const auto& c : cases) {
        PreviewWindow window(nullptr, QStringLiteral("Preview"), QStringLiteral("Patch"),
                             c.preview);
        window.show();
        QSignalSpy confirmed(&window, &PreviewWindow::Confirmed);
        EXPECT_EQ(window.ActionButton()->text(), QStringLiteral("Patch")) << c.name;
        EXPECT_EQ(window.ActionButton()->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(window.SaidBox()->isHidden(), c.said.isEmpty()) << c.name;
        EXPECT_EQ(window.SaidBox()->toPlainText(), c.said) << c.name;
        if (c.preview.diff.empty()) {
            // An empty diff is replaced by a sentence, so the box is not left blank.
            EXPECT_EQ(window.DiffBox()->toPlainText(), QStringLiteral("No file would change."));
        }
        EXPECT_TRUE(window.OptionBox()->isHidden()) << c.name;
        // The click is sent to a disabled button too. It must have no effect there: no signal, and
        // the window stays open. Where the button is enabled, one signal is sent and the window
        // closes.
        QTest::mouseClick(window.ActionButton(), Qt::LeftButton);
        EXPECT_EQ(confirmed.size(), c.enabled ? 1 : 0) << c.name;
        EXPECT_EQ(window.isVisible(), !c.enabled) << c.name;
    }
}

TEST(PreviewWindow, CancelMakesNoChange) {
    PreviewWindow window(nullptr, QStringLiteral("Preview"), QStringLiteral("Restore"),
                         {"Would restore 1 file", "--- a/x\n", true});
    window.show();
    QSignalSpy confirmed(&window, &PreviewWindow::Confirmed);
    auto* cancel = window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->accessibleName().isEmpty());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(confirmed.size(), 0);
}

// The option shows its own preview and the button says which way was chosen.
TEST(PreviewWindow, AnOptionShowsItsOwnPreviewAndGoesWithTheChange) {
    // Run once with the option off at first and once with it on. Both ways end with the option
    // checked, so the checks after the branch are shared.
    for (const bool checkFirst : {false, true}) {
        // The window's own preview cannot be made while the option's can, so the button's state
        // shows which of the two is in force.
        PreviewWindow window(nullptr, QStringLiteral("Adopt"), QStringLiteral("Adopt"),
                             {"merge conflicts", "", false});
        window.AddOption(QStringLiteral("Take the files as they are"),
                         {"Would take x", "--- a/x\n", true}, checkFirst);
        window.show();
        QCheckBox* option = window.OptionBox();
        ASSERT_TRUE(option->isVisible());
        EXPECT_EQ(option->text(), QStringLiteral("Take the files as they are"));
        EXPECT_EQ(option->accessibleName(), option->text());
        EXPECT_EQ(option->isChecked(), checkFirst);
        EXPECT_EQ(window.SaidBox()->toPlainText(),
                  checkFirst ? QStringLiteral("Would take x") : QStringLiteral("merge conflicts"));
        if (!checkFirst) {
            EXPECT_FALSE(window.ActionButton()->isEnabled());
            option->click();
        }
        EXPECT_EQ(window.SaidBox()->toPlainText(), QStringLiteral("Would take x"));
        EXPECT_EQ(window.DiffBox()->toPlainText(), QStringLiteral("--- a/x\n"));
        ASSERT_TRUE(window.ActionButton()->isEnabled());
        QSignalSpy confirmed(&window, &PreviewWindow::Confirmed);
        window.ActionButton()->click();
        ASSERT_EQ(confirmed.size(), 1);
        // The first argument of the first signal says whether the option was checked.
        EXPECT_TRUE(confirmed[0][0].toBool());
    }
    // Unchecked again, the first way is shown and chosen.
    PreviewWindow window(nullptr, QStringLiteral("Adopt"), QStringLiteral("Adopt"),
                         {"Would adopt x", "", true});
    // The option starts checked here, so the one click below unchecks it and brings back the
    // window's own preview.
    window.AddOption(QStringLiteral("Take the files as they are"), {"Would take x", "", true},
                     true);
    window.OptionBox()->click();
    EXPECT_EQ(window.SaidBox()->toPlainText(), QStringLiteral("Would adopt x"));
    QSignalSpy confirmed(&window, &PreviewWindow::Confirmed);
    window.ActionButton()->click();
    ASSERT_EQ(confirmed.size(), 1);
    EXPECT_FALSE(confirmed[0][0].toBool());
}

// A line of a megabyte would keep the box blank for minutes: it is cut for the eye, and says so.
TEST(PreviewWindow, CutsAVeryLongLineWithANote) {
    // The added line is the plus sign and limit + 5 letters, limit + 6 characters in all, so the
    // note has to report 6 cut.
    const std::string diff =
        "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+" + std::string(kShownLineLimit + 5, 'b') + "\n";
    PreviewWindow window(nullptr, QStringLiteral("Preview"), QStringLiteral("Patch"),
                         {"", diff, true});
    // Blocks count from 0, so number 4 is the fifth line, the added one.
    const QTextBlock added = window.DiffBox()->document()->findBlockByNumber(4);
    EXPECT_TRUE(added.text().startsWith(QStringLiteral("+bbb")));
    EXPECT_TRUE(added.text().endsWith(CutNote(6))) << added.text().right(60).toStdString();
}

}  // namespace

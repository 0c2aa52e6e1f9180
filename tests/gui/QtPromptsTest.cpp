/*
 * Tests QtPrompts against real message boxes, together with NameFilters and the ModalAnswer helper
 * itself. A prompt call blocks in its dialog, so a ModalAnswer is created first and its callback
 * reads the box and presses a key or button. Values needed later are copied out in the callback
 * and compared once the call has returned. Each answer lives in a scope of its own, so it is gone
 * before the next prompt opens.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <memory>

#include "gui/Common.h"
#include "gui/DisplayCut.h"
#include "gui/QtPrompts.h"
#include "support/ModalAnswer.h"

using namespace qmm;

namespace {

// The input is a run of label and pattern pairs, each part ended by a NUL. Semicolons between
// patterns become spaces, and *.* becomes *, because Qt would take *.* to need a dot in the name.
TEST(QtPrompts, FilterPairsBecomeNameFilters) {
    EXPECT_EQ(NameFilters(kAllFilesFilter), QStringList{QStringLiteral("All Files (*.*) (*)")});
    using namespace std::string_view_literals;
    // The sv suffix keeps the length of the whole literal; as a plain C string the text would end
    // at the first NUL.
    EXPECT_EQ(NameFilters("Mods\0*.txt;*.ini\0Any\0*.*\0"sv),
              (QStringList{QStringLiteral("Mods (*.txt *.ini)"), QStringLiteral("Any (*)")}));
    // An empty label ends the list, so the pair after it is not used.
    EXPECT_EQ(NameFilters("Mods\0*.txt\0\0Never\0*\0"sv),
              QStringList{QStringLiteral("Mods (*.txt)")});
    EXPECT_TRUE(NameFilters(""sv).isEmpty());
}

// A message as passed in, and the text and icon the box should show for it.
struct MessageRow {
    const char* label;
    std::string text;
    MessageIcon icon;
    QString shown;
    QMessageBox::Icon qtIcon;
};

TEST(QtPrompts, AMessageBoxShowsLineBreaksTheIconAndAnOkButton) {
    // A mod name of a megabyte in a message: word wrap would take minutes over it. A message
    // shows 2,000 characters of a line.
    const std::string name(1 << 20, 'n');
    // "The mod " has 8 characters and " is not installed." has 18. The shown line keeps 2000, the
    // 8 and 1992 of the name, and the note reports the rest: 1048602 - 2000 = 1046602.
    const qsizetype longLine = qsizetype(8 + name.size() + 18);
    const MessageRow rows[] = {
        {"a huge line is cut", "The mod " + name + " is not installed.\r\nNothing was changed.",
         MessageIcon::None,
         "The mod " + QString(1992, u'n') + CutNote(longLine - 2000) + "\nNothing was changed.",
         QMessageBox::NoIcon},
        {"CR LF is a line break", "Nothing\r\nwas changed.", MessageIcon::Warning,
         QStringLiteral("Nothing\nwas changed."), QMessageBox::Warning},
        {"no icon", "plain", MessageIcon::None, QStringLiteral("plain"), QMessageBox::NoIcon},
        {"Latin-1 bytes", "caf\xE9", MessageIcon::Question, QStringLiteral("caf\u00E9"),
         QMessageBox::Question},
        {"markup stays text", "<b>x</b>", MessageIcon::Critical, QStringLiteral("<b>x</b>"),
         QMessageBox::Critical},
    };
    for (const auto& row : rows) {
        QtPrompts prompts;
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Starts as a value other than the expected PlainText, so the check cannot pass unless the
        // box was read.
        Qt::TextFormat format = Qt::AutoText;
        QList<QAbstractButton*> buttons;
        const ModalAnswer answer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr) << row.label;
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            format = box->textFormat();
            buttons = box->buttons();
            box->button(QMessageBox::Ok)->click();
        });
        prompts.ShowMessage(nullptr, row.text, row.icon);
        EXPECT_GT(answer.Tries(), 0) << row.label;
        EXPECT_EQ(text, row.shown) << row.label;
        EXPECT_EQ(title, kAppTitle) << row.label;
        EXPECT_EQ(icon, row.qtIcon) << row.label;
        EXPECT_EQ(format, Qt::PlainText) << row.label;
        // The pointers are counted after the call but not followed, since the box need not exist
        // any more.
        EXPECT_EQ(buttons.size(), 1) << row.label;
    }
}

// Return takes the default: No for a question about something the user did not ask for, Yes
// for an offer of the step just asked for, Save before work is lost.
TEST(QtPrompts, ReturnTakesEachQuestionsDefault) {
    QtPrompts prompts;
    const auto pressReturn = [](QWidget* modal) {
        // A try that comes before the box is visible does nothing, and a later one sends the key.
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible())
            QTest::keyClick(box, Qt::Key_Return);
    };
    {
        const ModalAnswer answer(pressReturn);
        EXPECT_FALSE(prompts.Ask(nullptr, "Remove it?"));
    }
    {
        const ModalAnswer answer(pressReturn);
        EXPECT_TRUE(prompts.Offer(nullptr, "Add it to the mod list?"));
    }
    QString text;
    QList<QMessageBox::StandardButton> buttons;
    {
        const ModalAnswer answer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || !box->isVisible()) return;
            text = box->text();
            for (auto* button : box->buttons()) buttons << box->standardButton(button);
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(prompts.AskSaveChanges(nullptr, QStringLiteral("\"Long Bows\"")),
                  UnsavedAnswer::Save);
    }
    EXPECT_EQ(text, QStringLiteral("Save changes to \"Long Bows\"?"));
    // The order of buttons in a box depends on the platform, so they are sorted by enum value
    // before comparing: Save, Cancel, Discard.
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Save, QMessageBox::Cancel,
                                                           QMessageBox::Discard}));
    const struct {
        QMessageBox::StandardButton click;
        UnsavedAnswer answer;
    } clicks[] = {{QMessageBox::Discard, UnsavedAnswer::Discard},
                  {QMessageBox::Cancel, UnsavedAnswer::Cancel}};
    for (const auto& row : clicks) {
        const ModalAnswer answer([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(row.click)->click();
        });
        EXPECT_EQ(prompts.AskSaveChanges(nullptr, QStringLiteral("x")), row.answer);
    }
    {
        // Escape has to mean Cancel, so closing the question by reflex neither saves nor discards.
        const ModalAnswer answer([](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible())
                QTest::keyClick(box, Qt::Key_Escape);
        });
        EXPECT_EQ(prompts.AskSaveChanges(nullptr, QStringLiteral("x")), UnsavedAnswer::Cancel);
    }
}

TEST(QtPrompts, TheWelcomeSaysWhatAGameFolderIsAndOffersToChooseOne) {
    // The box is examined without being shown; the caller owns it, hence the unique_ptr.
    const std::unique_ptr<QMessageBox> box(NewWelcomeBox(nullptr));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Welcome to Quorrin's Mod Manager"));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("game folder is the folder")));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("Mods")));
    auto* choose = box->findChild<QPushButton*>(QStringLiteral("ChooseGameFolder"));
    ASSERT_NE(choose, nullptr);
    // As the default button it takes Return, which the first row below relies on.
    EXPECT_EQ(box->defaultButton(), choose);

    QtPrompts prompts;
    const struct {
        const char* name;
        Qt::Key key;  // Key_unknown: click Cancel
        bool chosen;
    } rows[] = {{"Return chooses", Qt::Key_Return, true},
                {"Escape does not", Qt::Key_Escape, false},
                {"Cancel does not", Qt::Key_unknown, false}};
    for (const auto& row : rows) {
        const ModalAnswer answer([&](QWidget* modal) {
            auto* shown = qobject_cast<QMessageBox*>(modal);
            if (!shown || !shown->isVisible()) return;
            // Rows with a key press it; the Key_unknown row falls through to the click.
            if (row.key != Qt::Key_unknown) return QTest::keyClick(shown, row.key);
            shown->button(QMessageBox::Cancel)->click();
        });
        EXPECT_EQ(prompts.Welcome(nullptr), row.chosen) << row.name;
    }
}

// The callback does nothing, so the box stays open until the limit of 100 ms closes it and records
// a failure. Without that limit ShowMessage would block the whole test run.
void ShowAMessageNobodyAnswers() {
    QtPrompts prompts;
    const ModalAnswer answer([](QWidget*) {}, std::chrono::milliseconds(100));
    prompts.ShowMessage(nullptr, "nobody reads this", MessageIcon::None);
}

// The bound itself: a dialog the test cannot answer is closed and the test fails.
TEST(ModalAnswer, ClosesADialogItCannotAnswerAndFailsTheTest) {
    // Passes when the call records exactly one non-fatal failure containing this text, so the
    // expected failure does not count against this test.
    EXPECT_NONFATAL_FAILURE(ShowAMessageNobodyAnswers(), "was still open after 100 ms");
    // The box must really be closed and not just reported, or it would block the tests that
    // follow.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include "gui/Common.h"
#include "gui/DisplayCut.h"
#include "gui/QtPrompts.h"
#include "support/ModalAnswer.h"

using namespace qmm;

namespace {

TEST(QtPrompts, FilterPairsBecomeNameFilters) {
    EXPECT_EQ(NameFilters(kAllFilesFilter), QStringList{QStringLiteral("All Files (*.*) (*)")});
    using namespace std::string_view_literals;
    EXPECT_EQ(NameFilters("Mods\0*.txt;*.ini\0Any\0*.*\0"sv),
              (QStringList{QStringLiteral("Mods (*.txt *.ini)"), QStringLiteral("Any (*)")}));
    EXPECT_EQ(NameFilters("Mods\0*.txt\0\0Never\0*\0"sv),
              QStringList{QStringLiteral("Mods (*.txt)")});
    EXPECT_TRUE(NameFilters(""sv).isEmpty());
}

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
        EXPECT_EQ(buttons.size(), 1) << row.label;
    }
}

void ShowAMessageNobodyAnswers() {
    QtPrompts prompts;
    const ModalAnswer answer([](QWidget*) {}, std::chrono::milliseconds(100));
    prompts.ShowMessage(nullptr, "nobody reads this", MessageIcon::None);
}

// The bound itself: a dialog the test cannot answer is closed and the test fails.
TEST(ModalAnswer, ClosesADialogItCannotAnswerAndFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(ShowAMessageNobodyAnswers(), "was still open after 100 ms");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace

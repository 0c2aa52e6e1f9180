/*
 * Checks the report window twice: built directly, for its text and Copy button, and opened through
 * QtPrompts::ShowReport, which blocks until a ModalAnswer callback presses OK. In both cases the
 * report goes in as bytes with CR LF line ends and is expected as text with plain LF.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "gui/QtPrompts.h"
#include "gui/ReportDialog.h"
#include "support/ModalAnswer.h"

using namespace qmm;

namespace {

TEST(ReportDialog, ShowsTheReportReadOnlyAndCopiesItWhole) {
    // \xE9 is a single Latin-1 byte and must come out as the letter, not as broken UTF-8.
    const std::string report = "Mod \"Caf\xE9\"\r\nFunction 1 (a.ini): warning: twice\r\nDone.";
    ReportDialog dialog(nullptr, report, QStringLiteral("Title"));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Title"));
    auto* text = dialog.findChild<QPlainTextEdit*>(QStringLiteral("ReportText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    const QString shown =
        QStringLiteral("Mod \"Caf\u00E9\"\nFunction 1 (a.ini): warning: twice\nDone.");
    EXPECT_EQ(text->toPlainText(), shown);
    // Two CR LF pairs make three blocks; if CR and LF each broke the line there would be more.
    EXPECT_EQ(text->document()->blockCount(), 3);

    QGuiApplication::clipboard()->clear();
    auto* copy = dialog.findChild<QPushButton*>(QStringLiteral("CopyReport"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shown);
    EXPECT_TRUE(dialog.isVisible()) << "copying does not close the report";
}

TEST(ReportDialog, QtPromptsShowItModallyUntilOk) {
    QtPrompts prompts;
    QString title;
    QString text;
    const ModalAnswer answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<ReportDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Title and text are copied while the dialog is open, because they are compared after
        // ShowReport has returned.
        title = dialog->windowTitle();
        text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("ReportText"))->toPlainText();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    prompts.ShowReport(nullptr, "a\r\nb");
    EXPECT_GT(answer.Tries(), 0);
    EXPECT_EQ(title, kAppTitle);
    EXPECT_EQ(text, QStringLiteral("a\nb"));
}

}  // namespace

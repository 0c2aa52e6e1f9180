/*
 * Drives the folder prompt through a real Qt file dialog and checks what it shows and returns. A
 * timer set up before the prompt opens finds the visible dialog, copies its settings into a struct
 * the test owns, selects a folder and clicks Open. An empty pick cancels instead.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include "platform/gui/Prompts.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// The defaults for mode and dirsOnly differ from the values the test expects, so a dialog that was
// never answered cannot pass.
struct Seen {
    QString title;
    QString directory;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool dirsOnly = false;
    QStringList history;
};

// Answers the real folder dialog: every tick until it is gone, so an answer that came too early
// is given again, and after a bound it is cancelled whatever happened.
QString AnswerFolderDialog(const QString& startDir, const QStringList& recent, const QString& pick,
                           Seen* seen) {
    QtPrompts prompts;
    QTimer timer;
    timer.setInterval(10);
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (!dialog || !dialog->isVisible()) continue;
            // Ticks count only while a dialog is visible: at 10 ms each, the bound comes after
            // about ten seconds. Cancelling returns before seen is written.
            if (++ticks > 1000 || pick.isEmpty()) return dialog->reject();
            *seen = {dialog->windowTitle(), dialog->directory().absolutePath(), dialog->fileMode(),
                     dialog->testOption(QFileDialog::ShowDirsOnly), dialog->history()};
            dialog->selectFile(pick);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
        }
    });
    // Started before the prompt, which returns only once its dialog has closed.
    timer.start();
    return prompts.AskFolder(nullptr, QStringLiteral("Open Game Folder"), startDir, recent);
}

TEST(FolderDialog, AsksForAFolderWhereItIsToldAndOffersTheRecentOnes) {
    TempAppFolder games;
    QDir(games.Root()).mkpath(QStringLiteral("One/Mods"));
    QDir(games.Root()).mkpath(QStringLiteral("Two"));
    // Not in alphabetical order, so a sorted history would fail the comparison.
    const QStringList recent{games.Path("Two"), games.Path("One")};
    Seen seen;
    const QString answer = AnswerFolderDialog(games.Root(), recent, games.Path("One"), &seen);
    EXPECT_EQ(QDir(answer).absolutePath(), games.Path("One"));
    EXPECT_EQ(seen.title, QStringLiteral("Open Game Folder"));
    EXPECT_EQ(seen.directory, QDir(games.Root()).absolutePath());
    EXPECT_EQ(seen.mode, QFileDialog::Directory);
    EXPECT_TRUE(seen.dirsOnly);
    // The dialog adds the folders it shows after the ones it was given.
    EXPECT_EQ(seen.history.mid(0, recent.size()).join('|').toStdString(),
              recent.join('|').toStdString());

    EXPECT_EQ(AnswerFolderDialog(games.Root(), recent, QString(), &seen), QString());
}

}  // namespace

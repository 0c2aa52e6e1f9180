/*
 * Drives a real QFileDialog through QtPrompts::AskFolder. The helper sets up a ModalAnswer whose
 * callback works the dialog while AskFolder blocks, and copies what the dialog offered into a
 * Seen. The test then compares that copy and the returned folder, once for a pick and once for a
 * cancel.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include "gui/QtPrompts.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// Filled while the dialog is open, so the test can still check it after AskFolder has returned.
struct Seen {
    QString title;
    QString directory;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool dirsOnly = false;
    QStringList history;
};

// Answers the real folder dialog: notes what it offers when it first shows, then picks the
// folder or cancels, again at every try until the dialog is gone.
QString AnswerFolderDialog(const QString& startDir, const QStringList& recent, const QString& pick,
                           Seen* seen) {
    QtPrompts prompts;
    bool noted = false;
    const ModalAnswer answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        // The callback may run more than once for one dialog, so the state is taken before the
        // first pick can change it.
        if (!noted) {
            noted = true;
            *seen = {dialog->windowTitle(), dialog->directory().absolutePath(), dialog->fileMode(),
                     dialog->testOption(QFileDialog::ShowDirsOnly), dialog->history()};
        }
        if (pick.isEmpty()) return dialog->reject();
        dialog->selectFile(pick);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
    });
    // The answer object has to exist before this call, which does not return until the dialog is
    // closed.
    const QString folder =
        prompts.AskFolder(nullptr, QStringLiteral("Open Game Folder"), startDir, recent);
    EXPECT_GT(answer.Tries(), 0) << "no dialog showed";
    return folder;
}

TEST(FolderDialog, AsksForAFolderWhereItIsToldAndOffersTheRecentOnes) {
    TempGameFolder games;
    QDir(games.Root()).mkpath(QStringLiteral("One/Mods"));
    QDir(games.Root()).mkpath(QStringLiteral("Two"));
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

    // An empty pick makes the helper reject the dialog, and a cancelled dialog gives an empty
    // string.
    EXPECT_EQ(AnswerFolderDialog(games.Root(), recent, QString(), &seen), QString());
}

}  // namespace

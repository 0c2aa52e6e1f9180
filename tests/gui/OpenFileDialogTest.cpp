/*
 * Covers OpenFileDialog on two levels. With FakePrompts it checks what the function asks for and
 * how it treats the answer, without a window. With QtPrompts a ModalAnswer callback works the real
 * QFileDialog while the call blocks, and the returned path is compared in native separators. Both
 * levels check the limit on the path's length.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include "gui/Common.h"
#include "gui/QtPrompts.h"
#include "support/FakePrompts.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

TEST(OpenFileDialog, StartsInTheApplicationFolderAndLimitsThePath) {
    TempGameFolder app;
    FakePrompts prompts;
    const QString longest(kMaxDialogPath, QLatin1Char('x'));
    // One answer for each call below: a path of exactly the limit, which comes back unchanged, one
    // a character longer, which comes back empty, and a cancel.
    prompts.answers = {longest, longest + QLatin1Char('x'), QString()};
    EXPECT_EQ(OpenFileDialog(prompts, nullptr, app.Folder(), kAllFilesFilter), longest);
    EXPECT_EQ(OpenFileDialog(prompts, nullptr, app.Folder(), kAllFilesFilter), QString());
    EXPECT_EQ(OpenFileDialog(prompts, nullptr, app.Folder(), kAllFilesFilter), QString());
    // Three calls made three requests, so the path that was too long did not bring up a second
    // question.
    ASSERT_EQ(prompts.asked.size(), 3u);
    EXPECT_EQ(prompts.asked[0].initialDir, QDir::toNativeSeparators(app.Root()));
    EXPECT_EQ(prompts.asked[0].filter, std::string(kAllFilesFilter));
}

// Answers the Qt dialog: checks what it offers when it first shows, then picks name or cancels,
// again at every try until the dialog is gone.
QString AnswerRealDialog(const TempGameFolder& app, const QString& name, QStringList* shown) {
    QtPrompts prompts;
    bool seen = false;
    const ModalAnswer answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        if (!seen) {
            seen = true;
            *shown << dialog->windowTitle() << dialog->directory().absolutePath();
            // fileTypeCombo is the name Qt gives the filter box inside its own dialog. Without
            // that box the list gets two entries instead of three.
            if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                *shown << types->currentText();
        }
        if (name.isEmpty()) return dialog->reject();
        dialog->selectFile(name);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
    });
    const QString path = OpenFileDialog(prompts, nullptr, app.Folder(), kAllFilesFilter);
    EXPECT_GT(answer.Tries(), 0) << "no dialog showed";
    return path;
}

TEST(OpenFileDialog, QtDialogAcceptsANewNameAndCancels) {
    TempGameFolder app;
    app.Write("existing.txt", "x");
    QStringList shown;
    const QString answer = AnswerRealDialog(app, app.Path("New Mod.txt"), &shown);
    EXPECT_EQ(answer, QDir::toNativeSeparators(app.Path("New Mod.txt")));
    // The dialog yields a path for a name that does not exist yet, and nothing is created on disk.
    EXPECT_FALSE(app.Exists("New Mod.txt"));
    // The helper appends to this list, so its contents are checked before the next call adds more.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], QStringLiteral("Open File"));
    EXPECT_EQ(shown[1], QDir(app.Root()).absolutePath());
    EXPECT_EQ(shown[2], QStringLiteral("All Files (*.*)"));

    // An existing file is taken without an overwrite question.
    EXPECT_EQ(AnswerRealDialog(app, app.Path("existing.txt"), &shown),
              QDir::toNativeSeparators(app.Path("existing.txt")));
    EXPECT_EQ(app.Read("existing.txt"), "x");

    EXPECT_EQ(AnswerRealDialog(app, QString(), &shown), QString());
}

TEST(OpenFileDialog, QtDialogPathOf254CharactersIsTheLongest) {
    TempGameFolder app;
    const QString root = QDir::toNativeSeparators(app.Root());
    // A folder long enough that a short name brings the path to 254 or 255 characters.
    const int folderLength = 254 - int(root.size()) - 2 - 10;
    // A very long temporary root would make this length negative, and the cast to size_t below
    // would turn that into a huge one.
    ASSERT_GT(folderLength, 10);
    const std::string folder(std::size_t(folderLength), 'f');
    QDir(app.Root()).mkpath(QString::fromStdString(folder));
    QStringList shown;
    const QString base = app.Path(folder) + QLatin1Char('/');
    const QString at254 = base + QString(254 - (base.size()), QLatin1Char('n'));
    const QString at255 = at254 + QLatin1Char('n');
    ASSERT_EQ(at254.size(), 254);
    EXPECT_EQ(AnswerRealDialog(app, at254, &shown), QDir::toNativeSeparators(at254));
    EXPECT_EQ(AnswerRealDialog(app, at255, &shown), QString());
}

}  // namespace

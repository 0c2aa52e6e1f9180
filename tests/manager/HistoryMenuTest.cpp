// The overview's menu reaches the change history's commands; the start says which files were
// changed outside.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "gui/HistoryWindow.h"
#include "gui/PreviewWindow.h"
#include "manager/Main.h"
#include "support/FakePrompts.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// A game folder with one listed mod, Fast, not yet patched: it turns Speed = 1 into Speed = 2. The
// mod names its file with a backslash, while the history's texts show data/units.ini.
struct Game : TestGame {
    Game() {
        app.Write("Mods/!Mods.txt", "Fast");
        app.Write("data/units.ini", "[Horse]\r\nSpeed = 1\r\n");
        app.Write("Mods/Fast.txt",
                  ModBuilder({{"data\\units.ini", "Replace", "Speed = 1", "Speed = 2"}}).Text());
    }
};

// The preview the window shows now; earlier ones are closed.
PreviewWindow* OpenPreview(const Main& main) {
    // A closed preview can still be a child of the manager, so visibility decides and not mere
    // existence. Null means that no preview is open, which the callers assert against.
    for (auto* preview : main.findChildren<PreviewWindow*>())
        if (preview->isVisible()) return preview;
    return nullptr;
}

// A manager on the given folder with recorded prompts. Constructing it is a program start, so
// messages can be there before a test does anything.
struct Window {
    explicit Window(const TempGameFolder& app) : main(vars, app.Folder(), prompts) {}

    // Runs a menu command by its action's object name, without popping the menu up. A failed
    // ASSERT leaves only this method, not the calling test. The call returns while a preview is
    // still open, so the test fetches it with OpenPreview afterwards.
    void Choose(const char* action) {
        const auto menu = main.CreateOverviewMenu();
        ASSERT_NE(menu, nullptr);
        auto* chosen = menu->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(chosen, nullptr) << action;
        chosen->trigger();
    }
    // Empty when nothing was shown, so that a search in it fails as an expectation instead of
    // calling back() on an empty list.
    std::string LastMessage() const {
        return prompts.messages.empty() ? std::string() : prompts.messages.back().text;
    }

    // prompts and vars must stay above main: members are constructed in the order of declaration,
    // and main's constructor is given both. They are also destroyed after it.
    FakePrompts prompts;
    Veriables vars;
    Main main;
};

TEST(ManagerHistoryMenu, HasTheFourCommandsOnTheOverview) {
    Game game;
    Window w(game.app);
    auto* view = w.main.findChild<QPlainTextEdit*>(QStringLiteral("ModListView"));
    // With this policy Qt emits a signal for a right click instead of opening the box's standard
    // menu.
    EXPECT_EQ(view->contextMenuPolicy(), Qt::CustomContextMenu);
    QStringList texts;
    const auto menu = w.main.CreateOverviewMenu();
    for (auto* action : menu->actions())
        if (!action->objectName().isEmpty()) texts << action->objectName();
    // The box's own entries come first and the game folder entries last.
    const QStringList history{"Verify", "History", "RestoreOriginals", "AdoptChanged"};
    ASSERT_GE(texts.size(), history.size());
    // The four must stand side by side in this order, whatever comes before or after. Without
    // Verify, indexOf gives -1 and mid(-1, 4) yields only three names, so the comparison fails
    // too.
    EXPECT_EQ(texts.mid(texts.indexOf("Verify"), history.size()), history);
    for (const char* name : {"Verify", "History", "RestoreOriginals", "AdoptChanged"})
        EXPECT_TRUE(menu->findChild<QAction*>(QLatin1String(name))) << name;
}

// Takes one patched file through all four commands in turn. Each step builds on the state the one
// before it left, so the order matters.
TEST(ManagerHistoryMenu, VerifyHistoryRestoreAndAdoptEachEndInOneWindow) {
    Game game;
    Window w(game.app);
    w.main.findChild<QPushButton*>(QStringLiteral("PatchFile"))->click();
    ASSERT_EQ(game.app.Read("data/units.ini"), "[Horse]\r\nSpeed = 2\r\n");

    w.Choose("Verify");
    // Verify answers through a report, which FakePrompts keeps apart from the messages.
    ASSERT_EQ(w.prompts.reports.size(), 1u);
    EXPECT_NE(w.prompts.reports[0].text.find("as it left it"), std::string::npos)
        << w.prompts.reports[0].text;
    w.Choose("History");
    auto* history = w.main.findChild<HistoryWindow*>();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    // The tabs and the line end make this match whole fields: command, mod and file. What stands
    // before the first tab is left open.
    EXPECT_NE(history->RowsText().indexOf(QStringLiteral("\tPatch\tFast\tdata/units.ini\n")), -1)
        << history->RowsText().toStdString();
    history->close();

    // Adopt shows first what it will do; Cancel changes nothing.
    game.app.Write("data/units.ini", "; a hand edit\r\n[Horse]\r\nSpeed = 2\r\n");
    // The edit adds a line and leaves Speed = 2 alone, so the mod's own change can still be undone
    // later.
    w.Choose("AdoptChanged");
    auto* adopt = OpenPreview(w.main);
    ASSERT_NE(adopt, nullptr);
    EXPECT_NE(adopt->SaidBox()->toPlainText().indexOf(QStringLiteral("Would adopt data/units.ini")),
              -1);
    adopt->reject();
    EXPECT_EQ(game.app.Read("data/units.ini"), "; a hand edit\r\n[Horse]\r\nSpeed = 2\r\n");
    // The cancelled preview is done with; the command opens a new one, which has to be fetched
    // again.
    w.Choose("AdoptChanged");
    adopt = OpenPreview(w.main);
    ASSERT_NE(adopt, nullptr);
    adopt->ActionButton()->click();
    EXPECT_NE(w.LastMessage().find("Adopted data/units.ini"), std::string::npos) << w.LastMessage();

    w.Choose("RestoreOriginals");
    auto* restore = OpenPreview(w.main);
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->ActionButton()->text(), QStringLiteral("Restore"));
    EXPECT_NE(restore->SaidBox()->toPlainText().indexOf(
                  QStringLiteral("Would restore 1 file to its original")),
              -1);
    // The diff runs from the file as it is to its original, so the mod's value is the line
    // removed.
    EXPECT_NE(
        restore->DiffBox()->toPlainText().indexOf(QStringLiteral("\n-Speed = 2\n+Speed = 1\n")), -1)
        << restore->DiffBox()->toPlainText().toStdString();
    restore->ActionButton()->click();
    // The adopted comment line now belongs to the original: restoring takes back Speed = 2 but
    // keeps the hand edit.
    EXPECT_EQ(game.app.Read("data/units.ini"), "; a hand edit\r\n[Horse]\r\nSpeed = 1\r\n");
    // Restoring also takes Fast out of the registry, and the overview and the Patch button follow
    // without a new pick.
    EXPECT_EQ(game.app.Read("Mods/!Active.txt"), "");
    EXPECT_EQ(w.main.findChild<QPlainTextEdit*>(QStringLiteral("ModListView"))->toPlainText(),
              QStringLiteral("Fast = Off"));
    EXPECT_TRUE(w.main.findChild<QPushButton*>(QStringLiteral("PatchFile"))->isEnabled());
    EXPECT_TRUE(w.prompts.questions.empty()) << "the previews ask, not a question box";
}

TEST(ManagerHistoryMenu, AnUnreadableHistoryIsToldInAMessage) {
    Game game;
    Window w(game.app);
    w.main.findChild<QPushButton*>(QStringLiteral("PatchFile"))->click();
    // Replaced only after the patch and with the window open, so it is the command that meets the
    // bad index, not the start.
    game.app.Write("Mods/!History/Index.txt", "not an index\n");
    w.Choose("History");
    EXPECT_EQ(w.main.findChild<HistoryWindow*>(), nullptr);
    ASSERT_FALSE(w.prompts.messages.empty());
    EXPECT_NE(w.LastMessage().find("Index.txt"), std::string::npos) << w.LastMessage();
}

TEST(ManagerStart, SaysWhichFilesWereChangedOutsideAndWhichModsThatAffects) {
    Game game;
    {
        // This manager is gone before the file is edited, so the next start is what has to notice
        // the change.
        Window first(game.app);
        first.main.findChild<QPushButton*>(QStringLiteral("PatchFile"))->click();
        EXPECT_TRUE(first.prompts.messages.empty());
    }
    // Neither the original 1 nor the patched 2, so the file matches no state the manager left.
    game.app.Write("data/units.ini", "[Horse]\r\nSpeed = 3\r\n");
    Window w(game.app);
    // Nothing has been clicked in this window: the one message comes from its construction.
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_EQ(w.prompts.messages[0].icon, MessageIcon::Warning);
    EXPECT_NE(w.LastMessage().find("units.ini was changed outside the manager; it affects Fast"),
              std::string::npos)
        << w.LastMessage();
    EXPECT_NE(w.LastMessage().find("Adopt changed files"), std::string::npos);
}

// A file deleted outside: plain adopt says how out, and the same window adopts as is, which
// takes its mod out of the registry and of its other file.
TEST(ManagerHistoryMenu, AdoptingAsIsTakesOutTheModsOfAFileDeletedOutside) {
    Game game;
    game.app.Write("data/carts.ini", "[Cart]\r\nWheels = 4\r\n");
    // Replaces the fixture's mod before the window opens, so that one mod changes two files and
    // the loss of one can be seen to affect the other.
    game.app.Write("Mods/Fast.txt",
                   ModBuilder({{"data\\units.ini", "Replace", "Speed = 1", "Speed = 2"},
                               {"data\\carts.ini", "Replace", "Wheels = 4", "Wheels = 6"}})
                       .Text());
    Window w(game.app);
    w.main.findChild<QPushButton*>(QStringLiteral("PatchFile"))->click();
    ASSERT_EQ(game.app.Read("data/carts.ini"), "[Cart]\r\nWheels = 6\r\n");
    ASSERT_TRUE(QFile::remove(game.app.Path("data/units.ini")));

    // Adopt's window offers taking the files as they are itself, and tells of no qmm option.
    w.Choose("AdoptChanged");
    auto* preview = OpenPreview(w.main);
    ASSERT_NE(preview, nullptr);
    const QString merged = preview->SaidBox()->toPlainText();
    EXPECT_NE(merged.indexOf(QStringLiteral("units.ini (deleted outside the manager")), -1)
        << merged.toStdString();
    EXPECT_EQ(merged.indexOf(QStringLiteral("--as-is")), -1) << merged.toStdString();
    EXPECT_NE(merged.indexOf(QStringLiteral("\"Take the files as they are\"")), -1);
    // The deleted file blocks the plain adopt, so there is nothing to confirm until the box is
    // ticked.
    EXPECT_FALSE(preview->ActionButton()->isEnabled());
    QCheckBox* asIs = preview->OptionBox();
    ASSERT_FALSE(asIs->isHidden());
    EXPECT_EQ(asIs->text(), QStringLiteral("Take the files as they are"));
    EXPECT_FALSE(asIs->isChecked());
    // Ticking the box works out the preview again in the same window: its text, its diff and the
    // state of its button all change, and nothing is written yet.
    asIs->click();
    const QString taken = preview->SaidBox()->toPlainText();
    EXPECT_NE(taken.indexOf(QStringLiteral("Would take data/units.ini out of the history")), -1)
        << taken.toStdString();
    // Fast cannot stay installed without units.ini, so its change to the other file is undone as
    // well: Wheels goes from 6 back to 4.
    EXPECT_NE(
        preview->DiffBox()->toPlainText().indexOf(QStringLiteral("\n-Wheels = 6\n+Wheels = 4\n")),
        -1);
    ASSERT_TRUE(preview->ActionButton()->isEnabled());
    EXPECT_EQ(game.app.Read("data/carts.ini"), "[Cart]\r\nWheels = 6\r\n") << "only shown";
    preview->ActionButton()->click();
    EXPECT_NE(w.LastMessage().find("Took data/units.ini out of the history"), std::string::npos)
        << w.LastMessage();
    EXPECT_EQ(w.LastMessage().find("--as-is"), std::string::npos) << w.LastMessage();
    EXPECT_EQ(game.app.Read("data/carts.ini"), "[Cart]\r\nWheels = 4\r\n");
    // Taking the files as they are accepts the deletion; units.ini is not brought back.
    EXPECT_FALSE(game.app.Exists("data/units.ini"));
    EXPECT_EQ(game.app.Read("Mods/!Active.txt"), "");
    EXPECT_EQ(w.main.findChild<QPlainTextEdit*>(QStringLiteral("ModListView"))->toPlainText(),
              QStringLiteral("Fast = Off"));
}

}  // namespace

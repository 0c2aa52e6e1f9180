// The overview's menu reaches the change history's commands; the start says which files were
// changed outside.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "manager/Main.h"
#include "support/FakePrompts.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

struct Game : TestGame {
    Game() {
        app.Write("Mods/!Mods.txt", "Fast");
        app.Write("data/units.ini", "[Horse]\r\nSpeed = 1\r\n");
        app.Write("Mods/Fast.txt",
                  ModBuilder({{"data\\units.ini", "Replace", "Speed = 1", "Speed = 2"}}).Text());
    }
};

struct Window {
    explicit Window(const TempGameFolder& app) : main(vars, app.Folder(), prompts) {}

    void Choose(const char* action) {
        const auto menu = main.CreateOverviewMenu();
        ASSERT_NE(menu, nullptr);
        auto* chosen = menu->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(chosen, nullptr) << action;
        chosen->trigger();
    }
    std::string LastMessage() const {
        return prompts.messages.empty() ? std::string() : prompts.messages.back().text;
    }

    FakePrompts prompts;
    Veriables vars;
    Main main;
};

TEST(ManagerHistoryMenu, HasTheFourCommandsOnTheOverview) {
    Game game;
    Window w(game.app);
    auto* view = w.main.findChild<QPlainTextEdit*>(QStringLiteral("ModListView"));
    EXPECT_EQ(view->contextMenuPolicy(), Qt::CustomContextMenu);
    QStringList texts;
    const auto menu = w.main.CreateOverviewMenu();
    for (auto* action : menu->actions())
        if (!action->objectName().isEmpty()) texts << action->objectName();
    // The box's own entries come first and the game folder entries last.
    const QStringList history{"Verify", "History", "RestoreOriginals", "AdoptChanged"};
    ASSERT_GE(texts.size(), history.size());
    EXPECT_EQ(texts.mid(texts.indexOf("Verify"), history.size()), history);
    for (const char* name : {"Verify", "History", "RestoreOriginals", "AdoptChanged"})
        EXPECT_TRUE(menu->findChild<QAction*>(QLatin1String(name))) << name;
}

TEST(ManagerHistoryMenu, VerifyHistoryRestoreAndAdoptEachEndInOneMessage) {
    Game game;
    Window w(game.app);
    w.main.findChild<QPushButton*>(QStringLiteral("PatchFile"))->click();
    ASSERT_EQ(game.app.Read("data/units.ini"), "[Horse]\r\nSpeed = 2\r\n");

    w.Choose("Verify");
    EXPECT_NE(w.LastMessage().find("as it left it"), std::string::npos) << w.LastMessage();
    w.Choose("History");
    EXPECT_NE(w.LastMessage().find("Patch  Fast  data/units.ini"), std::string::npos);

    // Adopt asks first, showing what it will do; No changes nothing.
    game.app.Write("data/units.ini", "; a hand edit\r\n[Horse]\r\nSpeed = 2\r\n");
    w.Choose("AdoptChanged");
    ASSERT_EQ(w.prompts.questions.size(), 1u);
    EXPECT_NE(w.prompts.questions[0].find("Would adopt data/units.ini"), std::string::npos);
    EXPECT_EQ(game.app.Read("data/units.ini"), "; a hand edit\r\n[Horse]\r\nSpeed = 2\r\n");
    w.prompts.yes.push_back(true);
    w.Choose("AdoptChanged");
    EXPECT_NE(w.LastMessage().find("Adopted data/units.ini"), std::string::npos) << w.LastMessage();

    w.prompts.yes.push_back(true);
    w.Choose("RestoreOriginals");
    EXPECT_NE(w.prompts.questions.back().find("Would restore 1 file to its original"),
              std::string::npos);
    EXPECT_EQ(game.app.Read("data/units.ini"), "; a hand edit\r\n[Horse]\r\nSpeed = 1\r\n");
    EXPECT_EQ(game.app.Read("Mods/!Active.txt"), "");
    EXPECT_EQ(w.main.findChild<QPlainTextEdit*>(QStringLiteral("ModListView"))->toPlainText(),
              QStringLiteral("Fast = Off"));
    EXPECT_TRUE(w.main.findChild<QPushButton*>(QStringLiteral("PatchFile"))->isEnabled());
}

TEST(ManagerStart, SaysWhichFilesWereChangedOutsideAndWhichModsThatAffects) {
    Game game;
    {
        Window first(game.app);
        first.main.findChild<QPushButton*>(QStringLiteral("PatchFile"))->click();
        EXPECT_TRUE(first.prompts.messages.empty());
    }
    game.app.Write("data/units.ini", "[Horse]\r\nSpeed = 3\r\n");
    Window w(game.app);
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_EQ(w.prompts.messages[0].icon, MessageIcon::Warning);
    EXPECT_NE(w.LastMessage().find("units.ini was changed outside the manager; it affects Fast"),
              std::string::npos)
        << w.LastMessage();
    EXPECT_NE(w.LastMessage().find("Adopt changed files"), std::string::npos);
}

// A file deleted outside: plain adopt says how out, and adopting as is takes its mod out of the
// registry and of its other file.
TEST(ManagerHistoryMenu, AdoptingAsIsTakesOutTheModsOfAFileDeletedOutside) {
    Game game;
    game.app.Write("data/carts.ini", "[Cart]\r\nWheels = 4\r\n");
    game.app.Write("Mods/Fast.txt",
                   ModBuilder({{"data\\units.ini", "Replace", "Speed = 1", "Speed = 2"},
                               {"data\\carts.ini", "Replace", "Wheels = 4", "Wheels = 6"}})
                       .Text());
    Window w(game.app);
    w.main.findChild<QPushButton*>(QStringLiteral("PatchFile"))->click();
    ASSERT_EQ(game.app.Read("data/carts.ini"), "[Cart]\r\nWheels = 6\r\n");
    ASSERT_TRUE(QFile::remove(game.app.Path("data/units.ini")));

    w.Choose("AdoptChanged");
    EXPECT_TRUE(w.prompts.questions.empty());
    EXPECT_NE(w.LastMessage().find("units.ini (deleted outside the manager"), std::string::npos)
        << w.LastMessage();
    EXPECT_NE(w.LastMessage().find("\"Adopt changed files as they are\""), std::string::npos);

    w.prompts.yes.push_back(true);
    w.Choose("AdoptAsIs");
    ASSERT_EQ(w.prompts.questions.size(), 1u);
    EXPECT_NE(w.prompts.questions[0].find("Would take data/units.ini out of the history"),
              std::string::npos)
        << w.prompts.questions[0];
    EXPECT_NE(w.LastMessage().find("Took data/units.ini out of the history"), std::string::npos)
        << w.LastMessage();
    EXPECT_EQ(game.app.Read("data/carts.ini"), "[Cart]\r\nWheels = 4\r\n");
    EXPECT_FALSE(game.app.Exists("data/units.ini"));
    EXPECT_EQ(game.app.Read("Mods/!Active.txt"), "");
    EXPECT_EQ(w.main.findChild<QPlainTextEdit*>(QStringLiteral("ModListView"))->toPlainText(),
              QStringLiteral("Fast = Off"));
}

}  // namespace

// Mods reach the manager by a drop onto the window and by the editor's question; the overview's
// menu checks a mod before it is patched.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

#include "commands/Loadout.h"
#include "commands/ModCheck.h"
#include "editor/ModMaker.h"
#include "manager/Main.h"
#include "platform/TextFile.h"
#include "support/ArchiveBuilder.h"
#include "support/FakePrompts.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

std::string Mod(std::string name, std::string find) {
    return ModBuilder({{"data\\units.ini", "Replace", std::move(find), "Tank = 2"}})
        .Name(std::move(name))
        .Desc("A tank mod")
        .Text();
}

// A shown manager window together with the prompts it talks to, so that a test can act on widgets
// and then read the messages, reports and questions that came of it.
struct Window {
    explicit Window(const TempGameFolder& app) : main(vars, app.Folder(), prompts) { main.show(); }

    template <class W>
    W* Child(const char* name) {
        // A function that returns a value cannot use ASSERT, so a missing widget is reported by
        // name and null goes back to the caller.
        auto* widget = main.findChild<W*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QStringList Entries() {
        QStringList entries;
        for (int i = 0; i < Child<QComboBox>("ModList")->count(); ++i)
            entries << Child<QComboBox>("ModList")->itemText(i);
        return entries;
    }

    // Drags the files over the widget and drops them there, as the window system delivers it.
    bool Drop(QWidget* target, const QStringList& paths, bool asText = false) {
        // The events keep just a pointer to this data, so it has to outlive both of them.
        QMimeData data;
        if (asText) {
            data.setText(paths.join(QLatin1Char('\n')));
        } else {
            QList<QUrl> urls;
            for (const auto& path : paths) urls << QUrl::fromLocalFile(path);
            data.setUrls(urls);
        }
        const QPointF at(5, 5);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // Qt offers the enter event to the target and then to its parents, and gives the drop to
        // the widget that took it. Without an accepted enter there is no drop, and false tells the
        // test so.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    // The overview's menu as it opens on the line of the given block, or below the text.
    std::unique_ptr<QMenu> MenuOn(int block) {
        auto* view = Child<QPlainTextEdit>("ModListView");
        // Two pixels above the bottom edge of the view, which lies below the text as long as the
        // list is short. A negative block keeps this point.
        QPoint at(10, view->viewport()->height() - 2);
        if (block >= 0) {
            // Blocks count from 0, one for each line of the overview. cursorRect answers in
            // viewport coordinates, the same as the point above.
            QTextCursor cursor(view->document()->findBlockByNumber(block));
            at = view->cursorRect(cursor).center();
        }
        return main.CreateOverviewMenu(at);
    }
    // The action belongs to the menu and dies with it. Calling trigger() on the result of
    // Check(w.MenuOn(1)) works because the temporary menu lasts until the end of that statement.
    static QAction* Check(const std::unique_ptr<QMenu>& menu) {
        auto* action = menu->findChild<QAction*>(QStringLiteral("CheckMod"));
        EXPECT_NE(action, nullptr);
        return action;
    }

    // Members are built in the order they are declared and destroyed in reverse, so the prompts
    // and vars handed to main must stand before it: they exist when it starts and outlast it.
    FakePrompts prompts;
    Veriables vars;
    Main main;
};

// Sets up a game folder with two listed mods that are not installed. Walls finds its text in
// units.ini and Bows does not. The list is written out of order, and the tests expect to read it
// back sorted, even after a drop that adds nothing.
class BringModsIn : public ::testing::Test {
protected:
    void SetUp() override {
        app.Write("Mods/!Mods.txt", "Walls\r\nBows");
        app.Write("Mods/Walls.txt", Mod("Walls", "Tank = 1"));
        app.Write("Mods/Bows.txt", Mod("Bows", "Tank = 9"));
        app.Write("data/units.ini", "[Units]\r\nTank = 1\r\n");
    }
    TempGameFolder app;
};

TEST_F(BringModsIn, DroppedFilesAreAddedAndTheFirstIsChosen) {
    Window w(app);
    app.Write("dl/Tanks.txt", Mod("Tanks", "Tank = 1"));
    // The archive holds one new mod and one whose name is listed already, so a single drop has to
    // both add and refuse.
    app.Write("dl/pack.zip", BuildArchive(ArchiveFormat::Zip, {{"Apes.txt", Mod("Apes", "x")},
                                                               {"Walls.txt", Mod("Walls", "y")}}));
    ASSERT_TRUE(w.Drop(&w.main, {app.Path("dl/Tanks.txt"), app.Path("dl/pack.zip")}));

    EXPECT_EQ(app.Read("Mods/!Mods.txt"), "Apes\r\nBows\r\nTanks\r\nWalls");
    EXPECT_EQ(w.Entries(), (QStringList{"Apes", "Bows", "Tanks", "Walls"}));
    // Tanks came first in the drop, though Apes, added by the same drop, stands before it in the
    // sorted list.
    EXPECT_EQ(w.Child<QComboBox>("ModList")->currentText(), QStringLiteral("Tanks"));
    EXPECT_EQ(w.Child<QLineEdit>("ModName")->text(), QStringLiteral("Tanks"));
    EXPECT_EQ(w.Child<QLineEdit>("ModStatus")->text(), QStringLiteral("Not Installed"));
    EXPECT_TRUE(w.Child<QPushButton>("PatchFile")->isEnabled());
    EXPECT_EQ(w.Child<QPlainTextEdit>("ModListView")->toPlainText(),
              QStringLiteral("Apes = Off\nBows = Off\nTanks = Off\nWalls = Off"));
    // The whole drop gives one message, with a line for each mod in the order dropped. A mod from
    // an archive is named by the archive's path, a colon and the entry.
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    const std::string pack = DisplayPath(app.Path("dl/pack.zip"));
    EXPECT_EQ(w.prompts.messages[0].text,
              "Added \"Tanks\" from " + DisplayPath(app.Path("dl/Tanks.txt")) +
                  "\r\nAdded \"Apes\" from " + pack + ": Apes.txt\r\nRefused \"Walls\" from " +
                  pack + ": Walls.txt: the mod list has it already (as \"Walls\")");
    // One refusal among the three is enough for the warning icon.
    EXPECT_EQ(w.prompts.messages[0].icon, MessageIcon::Warning);
}

// A new definition of an installed mod, dropped, updates it in place; a listed one that is not
// installed is refused as before.
TEST_F(BringModsIn, ADroppedDefinitionOfAnInstalledModUpdatesItInPlace) {
    // Installs Walls before the window opens, which turns "Tank = 1" into "Tank = 2" in units.ini.
    ASSERT_EQ(PatchMods(app.Folder(), {"Walls"}, true, {false, "Patch", "Walls"}).result,
              CommandResult::Done);
    const auto patched = app.Read("data/units.ini");
    Window w(app);
    app.Write("dl/Walls.txt", ModBuilder({{"data\\units.ini", "AddAfter", "[Units]", "Wall = 2"}})
                                  .Name("Walls")
                                  .Text());
    app.Write("dl/Bows.txt", Mod("Bows", "Tank = 2"));
    ASSERT_TRUE(w.Drop(&w.main, {app.Path("dl/Walls.txt"), app.Path("dl/Bows.txt")}));
    // Tank is back at 1 and the new line follows [Units]: the old definition's change was undone
    // before the new one was applied. The text from before the drop is printed if this fails.
    EXPECT_EQ(app.Read("data/units.ini"), "[Units]\r\nWall = 2\r\nTank = 1\r\n") << patched;
    // The definition in Mods now has the same content as the dropped file.
    EXPECT_EQ(app.Read("Mods/Walls.txt"), app.Read("dl/Walls.txt"));
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_EQ(w.prompts.messages[0].text,
              "Replaced the definition of \"Walls\" from " + DisplayPath(app.Path("dl/Walls.txt")) +
                  "\r\nRefused \"Bows\" from " + DisplayPath(app.Path("dl/Bows.txt")) +
                  ": the mod list has it already (as \"Bows\")");
}

TEST_F(BringModsIn, AnyControlPassesDroppedFilesToTheWindow) {
    Window w(app);
    app.Write("dl/a.txt", Mod("Apes", "x"));
    app.Write("dl/b.txt", Mod("Boats", "x"));
    // The mod list's text field takes dropped text itself; files still go to the window.
    ASSERT_TRUE(w.Drop(w.Child<QComboBox>("ModList")->lineEdit(), {app.Path("dl/a.txt")}));
    EXPECT_EQ(w.Child<QComboBox>("ModList")->currentText(), QStringLiteral("Apes"));
    // A text box is a scroll area, where the viewport is the widget under the pointer and so the
    // one that gets the drag events.
    ASSERT_TRUE(
        w.Drop(w.Child<QPlainTextEdit>("ModDiscription")->viewport(), {app.Path("dl/b.txt")}));
    EXPECT_EQ(w.Child<QComboBox>("ModList")->currentText(), QStringLiteral("Boats"));
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), "Apes\r\nBoats\r\nBows\r\nWalls");
    ASSERT_EQ(w.prompts.messages.size(), 2u);
    // With nothing refused, the message has no icon.
    EXPECT_EQ(w.prompts.messages[1].icon, MessageIcon::None);

    // Text is no file: nothing is taken, nothing said.
    EXPECT_FALSE(w.Drop(&w.main, {app.Path("dl/a.txt")}, true));
    EXPECT_EQ(w.prompts.messages.size(), 2u);
}

TEST_F(BringModsIn, ADropThatAddsNothingKeepsTheChoiceAndSaysWhy) {
    Window w(app);
    app.Write("dl/readme.txt", "Just words.");
    // The drop itself is accepted although its file is refused; the refusal shows in the message,
    // not in the return value.
    ASSERT_TRUE(w.Drop(&w.main, {app.Path("dl/readme.txt")}));
    // Bows is the choice the window starts with, the first name in the sorted list.
    EXPECT_EQ(w.Child<QComboBox>("ModList")->currentText(), QStringLiteral("Bows"));
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), "Bows\r\nWalls");
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_EQ(w.prompts.messages[0].text,
              "Refused " + DisplayPath(app.Path("dl/readme.txt")) +
                  ": it is not a mod definition (it has no Amount record)");
    EXPECT_EQ(w.prompts.messages[0].icon, MessageIcon::Warning);
}

TEST_F(BringModsIn, CheckThisModReportsOnTheLineTheMenuOpenedOn) {
    // The line end after Walls leaves an empty fourth entry, which sorts to the front, so the
    // blocks are 0 empty, 1 Bows, 2 Ghost and 3 Walls.
    app.Write("Mods/!Mods.txt", "Bows\r\nGhost\r\nWalls\r\n");
    Window w(app);
    // The overview is in the list's order: the empty last line first, then Bows, Ghost, Walls.
    const auto menu = w.MenuOn(3);
    QAction* check = Window::Check(menu);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral("Check this mod"));
    QStringList names;
    for (auto* action : menu->actions()) names << action->objectName();
    // indexOf gives -1 for a missing entry and 0 for the first, so asking for at least 1 rules out
    // both.
    EXPECT_GE(names.indexOf("CheckMod"), 1) << "after the box's own entries";
    // This fails too if Verify is missing, since its index would then be -1.
    EXPECT_LT(names.indexOf("CheckMod"), names.indexOf("Verify"));
    ASSERT_TRUE(check->isEnabled());
    check->trigger();
    ASSERT_EQ(w.prompts.reports.size(), 1u);
    // The expected text comes from the check command itself, so the menu must give the same report
    // for Walls as the command does.
    EXPECT_EQ(w.prompts.reports[0].text, CheckNamedMod(app.Folder(), "Walls")->Text());
    EXPECT_EQ(w.prompts.reports[0].title, kAppTitle);
    EXPECT_TRUE(w.prompts.reports[0].text.ends_with("Patch would go through."));

    // Bows looks for "Tank = 9", which units.ini does not hold, so its report ends in a refusal.
    Window::Check(w.MenuOn(1))->trigger();
    ASSERT_EQ(w.prompts.reports.size(), 2u);
    EXPECT_TRUE(w.prompts.reports[1].text.starts_with("Mod \"Bows\""));
    EXPECT_TRUE(w.prompts.reports[1].text.ends_with("Patch would be refused."));

    // A listed name without a definition says so; the empty line offers nothing.
    Window::Check(w.MenuOn(2))->trigger();
    // A missing definition is told as a message; the count of reports at the end shows that none
    // was added for it.
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_EQ(w.prompts.messages[0].text,
              "No mod definition file " + DisplayPath(app.Path("Mods/Ghost.txt")));
    // The entry is still in the menu on the empty line, but disabled.
    EXPECT_FALSE(Window::Check(w.MenuOn(0))->isEnabled());
    EXPECT_EQ(w.prompts.reports.size(), 2u);
}

TEST_F(BringModsIn, CheckThisModBelowTheLinesChecksTheChosenMod) {
    Window w(app);
    // No line lies under this point, so the check falls back to the mod chosen in the list, Bows
    // at the start.
    Window::Check(w.MenuOn(-1))->trigger();
    ASSERT_EQ(w.prompts.reports.size(), 1u);
    EXPECT_TRUE(w.prompts.reports[0].text.starts_with("Mod \"Bows\"")) << w.prompts.reports[0].text;
}

// The editor saves a new mod into Mods: it asks whether to list it, and the manager shows it.
TEST_F(BringModsIn, TheEditorAsksToListAModSavedIntoMods) {
    Window w(app);
    QTest::mouseClick(w.Child<QPushButton>("LoadEditor"), Qt::LeftButton);
    auto* editor = w.main.findChild<ModMaker*>();
    ASSERT_NE(editor, nullptr);
    auto* location = editor->findChild<QLineEdit*>(QStringLiteral("ModFileLoc"));
    auto* name = editor->findChild<QLineEdit*>(QStringLiteral("ModName"));
    // Types the path key by key and clicks Save, so the editor goes through the same events as
    // with a user. Clearing first keeps the path of the last save out of the new one.
    const auto saveAs = [&](const QString& path) {
        location->clear();
        QTest::keyClicks(location, path);
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("SaveR")), Qt::LeftButton);
    };
    // The mod's name differs from its file's name on purpose of the checks below: the question and
    // the list use "Catapults", taken from the file.
    QTest::keyClicks(name, "Catapults, improved");

    // No: saved, not listed.
    saveAs(app.Path("Mods/Catapults.txt"));
    // No answer was queued in yes, and the prompt then counts as answered with no.
    ASSERT_EQ(w.prompts.questions.size(), 1u);
    EXPECT_EQ(w.prompts.questions[0],
              "The mod list does not have \"Catapults\". Add it to the mod list?");
    EXPECT_TRUE(app.Exists("Mods/Catapults.txt"));
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), "Bows\r\nWalls");

    // Yes: listed under the file's name, and the manager's list follows, keeping its choice.
    w.prompts.yes.push_back(true);
    saveAs(app.Path("Mods/Catapults.txt"));
    // Saving the same file again asks again, since the earlier no left it unlisted.
    ASSERT_EQ(w.prompts.questions.size(), 2u);
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), "Bows\r\nCatapults\r\nWalls");
    EXPECT_EQ(w.Entries(), (QStringList{"Bows", "Catapults", "Walls"}));
    // Unlike a drop, which chooses the mod it added, listing from the editor leaves the choice
    // alone.
    EXPECT_EQ(w.Child<QComboBox>("ModList")->currentText(), QStringLiteral("Bows"));
    EXPECT_TRUE(w.prompts.messages.empty());

    // Listed now (in any case), outside Mods, or one of the manager's own files: no question.
    app.Write("Mods/sub/keep", "");
    saveAs(app.Path("Mods/catapults.txt"));
    saveAs(app.Path("elsewhere.txt"));
    saveAs(app.Path("Mods/sub/Deep.txt"));
    saveAs(app.Path("Mods/!Notes.txt"));
    // Still two questions after four more saves, so none of them asked.
    EXPECT_EQ(w.prompts.questions.size(), 2u);
    EXPECT_TRUE(w.prompts.messages.empty());

    // A name the list cannot hold is told, not asked.
    saveAs(app.Path("Mods/a;b.txt"));
    // The name is checked before the question: "a;b" gives one message and the count of questions
    // stays at two.
    EXPECT_EQ(w.prompts.questions.size(), 2u);
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_EQ(w.prompts.messages[0].text,
              "The mod name \"a;b\" cannot be used: it holds \";\", which starts a comment in the "
              "mod list\r\nThe mod is saved, but it cannot be added to the mod list.");
    editor->close();
}

}  // namespace

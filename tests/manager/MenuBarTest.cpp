// The menu bar reaches every command of the window, the status bar says what a Patch or
// UnPatch did, and the window carries the program's icon.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <set>

#include "editor/ModMaker.h"
#include "gui/HistoryWindow.h"
#include "gui/PreviewWindow.h"
#include "manager/Main.h"
#include "support/FakePrompts.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// Drives the manager's main window through its menu actions and buttons, then checks what follows:
// files on disk, the prompts FakePrompts recorded, preview windows and the status text. Game lays
// out a temporary folder whose one listed mod, Fast, turns Speed = 1 into Speed = 2, and Window
// builds a Main on that folder. A test makes the Game first, so that the window finds the folder
// filled at its start and the folder outlives the window. Window::Choose goes the way of a user
// through a menu, while UrlCatcher stands in for the desktop when a URL is opened.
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

    // Searches by object name through all levels below the menu bar and gives null when nothing
    // matches. The recent folders share one name, so for them this gives just one of the matches.
    QAction* Action(const char* name) {
        return main.menuBar()->findChild<QAction*>(QLatin1String(name));
    }
    // Triggers the action as the menu shows it: opening the menu first updates its entries.
    void Choose(const char* name) {
        QAction* action = Action(name);
        // An ASSERT returns from the function it stands in, so Choose has to return void, and a
        // failure here ends Choose but not the test that called it.
        ASSERT_NE(action, nullptr) << name;
        // An action doesn't know its menu directly, so the menus are picked out of the objects it
        // was added to. Emitting aboutToShow runs their update without a popup, which would wait
        // for input.
        for (QObject* menu : action->associatedObjects())
            if (auto* shown = qobject_cast<QMenu*>(menu)) emit shown->aboutToShow();
        action = Action(name);  // the game menu builds its entries anew
        // trigger() does nothing on a disabled action, so without this check the failure would
        // only show later, as an effect that is missing.
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }
    // Presses a button by its object name, which must exist because the pointer is used unchecked.
    // A disabled button ignores click().
    void Click(const char* button) { main.findChild<QPushButton*>(QLatin1String(button))->click(); }
    // Looks at visible previews only, so one that was closed but is still a child of the window is
    // passed over. Null means that no preview is open.
    PreviewWindow* Preview() const {
        for (auto* preview : main.findChildren<PreviewWindow*>())
            if (preview->isVisible()) return preview;
        return nullptr;
    }
    QString Status() { return main.findChild<QLabel*>(QStringLiteral("StatusText"))->text(); }
    // Gives an empty string when no message was shown, as back() must not be called on an empty
    // list.
    std::string LastMessage() const {
        return prompts.messages.empty() ? std::string() : prompts.messages.back().text;
    }

    // Main is built from the prompts and the variables and works on these same objects, so both
    // stand before it: members are built in the order of declaration and destroyed in reverse.
    FakePrompts prompts;
    Veriables vars;
    Main main;
};

// Takes the URLs the window asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // From here on Qt hands file and man URLs to Open, which it calls by its name. That is why the
    // class needs Q_OBJECT and Open needs Q_INVOKABLE.
    UrlCatcher() {
        for (const char* scheme : {"file", "man"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "Open");
    }
    // The handlers hold for the whole process, so they are taken back here, or URLs opened by
    // later tests would not reach the desktop's own handling.
    ~UrlCatcher() override {
        for (const char* scheme : {"file", "man"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    Q_INVOKABLE void Open(const QUrl& url) { opened << url; }

    QList<QUrl> opened;
};

// The menus in their order, each title and entry with its own key letter.
TEST(ManagerMenuBar, EveryMenuAndEntryHasItsOwnKeyLetter) {
    Game game;
    Window w(game.app);
    // Finds the key letter after the first ampersand, in lower case so that S and s count as the
    // same key. In "Hi&story" the ampersand is at 2 and the letter at 3, which gives s. A text
    // without an ampersand, or with one at its end, gives a null QChar.
    const auto letter = [](const QString& text) {
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        return at < 0 || at + 1 >= text.size() ? QChar() : text.at(at + 1).toLower();
    };
    QStringList titles;
    std::set<QChar> menuLetters;
    for (QAction* top : w.main.menuBar()->actions()) {
        titles << top->text();
        // insert() says in second whether the letter was new, so a letter used twice fails at its
        // second title.
        EXPECT_TRUE(menuLetters.insert(letter(top->text())).second) << top->text().toStdString();
        // A new set for each menu: a letter has to be unique among the entries of one menu, while
        // another menu may use it again.
        std::set<QChar> letters;
        for (QAction* entry : top->menu()->actions()) {
            if (entry->isSeparator() || entry->objectName() == QStringLiteral("RecentGameFolder"))
                continue;
            EXPECT_FALSE(entry->objectName().isEmpty()) << entry->text().toStdString();
            EXPECT_TRUE(letters.insert(letter(entry->text())).second)
                << entry->text().toStdString();
        }
    }
    EXPECT_EQ(titles, QStringList({"&Game", "&Mod", "Hi&story", "&Help"}));
    // A title without a key letter would have put a null QChar into the set, and the check for
    // duplicates alone would let one such title pass.
    EXPECT_FALSE(menuLetters.contains(QChar()));

    // The standard keys differ between platforms, so the expected sequences are asked of Qt
    // instead of being spelt out.
    EXPECT_EQ(w.Action("MenuOpenGameFolder")->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(w.Action("MenuExit")->shortcut(), QKeySequence(QKeySequence::Quit));
    EXPECT_EQ(w.Action("MenuManual")->shortcut(), QKeySequence(QKeySequence::HelpContents));
}

// Each entry, chosen, does what its button or overview entry does: a question, a message or a
// change on disk. Exit is in ExitTest, as it ends the process.
TEST(ManagerMenuBar, EveryEntryReachesItsCommand) {
    // One case: before prepares the folder or the window, the action is chosen, then check looks
    // at the result. An action may have several rows, as MenuPreviewChanges has for a mod that is
    // not installed and for one that is.
    struct Row {
        const char* action;
        std::function<void(Window&, Game&)> before;
        std::function<void(Window&, Game&)> check;
    };
    const auto none = [](Window&, Game&) {};
    // The window starts on Fast, the only mod in the list, so this click installs it and units.ini
    // goes from Speed = 1 to Speed = 2.
    const auto patched = [](Window& w, Game&) { w.Click("PatchFile"); };
    const Row rows[] = {
        {"MenuOpenGameFolder", none,
         [](Window& w, Game&) {
             // The size is asserted before the element is read. The ASSERT leaves this lambda
             // only, and the loop goes on with the next row.
             ASSERT_EQ(w.prompts.askedFolder.size(), 1u);
             EXPECT_EQ(w.prompts.askedFolder[0].title, kGameFolderTitle);
         }},
        {"MenuAddMods",
         [](Window& w, Game& game) {
             game.app.Write("download/Slow.txt",
                            ModBuilder({{"data\\units.ini", "Replace", "Speed = 1", "Speed = 0"}})
                                .Name("Slow")
                                .Text());
             // The answer has to be queued before the entry is chosen, as the prompt takes it
             // while the command runs. The file lies outside Mods, so finding it there afterwards
             // proves that it was added.
             w.prompts.answers.push_back(game.app.Path("download/Slow.txt"));
         },
         [](Window& w, Game& game) {
             ASSERT_EQ(w.prompts.asked.size(), 1u);
             EXPECT_NE(w.prompts.asked[0].filter.find("*.zip;*.7z"), std::string::npos);
             EXPECT_TRUE(game.app.Exists("Mods/Slow.txt"));
             // The new name goes after the one already listed, with a line break between them and
             // none at the end.
             EXPECT_EQ(game.app.Read("Mods/!Mods.txt"), "Fast\r\nSlow");
         }},
        {"MenuPatch", none,
         [](Window& w, Game& game) {
             EXPECT_EQ(game.app.Read("data/units.ini"), "[Horse]\r\nSpeed = 2\r\n");
             // The entries follow the buttons.
             EXPECT_FALSE(w.Action("MenuPatch")->isEnabled());
             EXPECT_TRUE(w.Action("MenuUnPatch")->isEnabled());
         }},
        {"MenuUnPatch", patched,
         [](Window& w, Game& game) {
             EXPECT_EQ(game.app.Read("data/units.ini"), "[Horse]\r\nSpeed = 1\r\n");
             EXPECT_TRUE(w.Action("MenuPatch")->isEnabled());
             EXPECT_FALSE(w.Action("MenuUnPatch")->isEnabled());
         }},
        // What Patch would change, and its button makes the change.
        {"MenuPreviewChanges", none,
         [](Window& w, Game& game) {
             PreviewWindow* preview = w.Preview();
             ASSERT_NE(preview, nullptr);
             const QString diff = preview->DiffBox()->toPlainText();
             EXPECT_TRUE(diff.contains(QStringLiteral("--- a/data/units.ini")))
                 << diff.toStdString();
             // The search text starts with a line break, so it matches from the start of a line
             // and only when the added line directly follows the removed one.
             EXPECT_TRUE(diff.contains(QStringLiteral("\n-Speed = 1\n+Speed = 2")))
                 << diff.toStdString();
             // Only shown so far: nothing written.
             EXPECT_EQ(game.app.Read("data/units.ini"), "[Horse]\r\nSpeed = 1\r\n");
             EXPECT_TRUE(w.Action("MenuPatch")->isEnabled());
             // The button of the preview does the real work, so the file and the status text are
             // the same as after a plain Patch.
             preview->ActionButton()->click();
             EXPECT_EQ(game.app.Read("data/units.ini"), "[Horse]\r\nSpeed = 2\r\n");
             EXPECT_EQ(w.Status(), QStringLiteral("Patched Fast: 1 file changed."));
         }},
        // Of an installed mod, what UnPatch would change.
        {"MenuPreviewChanges", patched,
         [](Window& w, Game& game) {
             PreviewWindow* preview = w.Preview();
             ASSERT_NE(preview, nullptr);
             // Fast is installed now, so the same entry offers the way back and the diff runs from
             // 2 to 1.
             EXPECT_EQ(preview->ActionButton()->text(), QStringLiteral("UnPatch"));
             const QString diff = preview->DiffBox()->toPlainText();
             EXPECT_TRUE(diff.contains(QStringLiteral("\n-Speed = 2\n+Speed = 1")))
                 << diff.toStdString();
             // Leaving the preview without its button must keep the disk as it was, so Speed = 2
             // is still there.
             preview->reject();
             EXPECT_EQ(game.app.Read("data/units.ini"), "[Horse]\r\nSpeed = 2\r\n");
         }},
        {"MenuCheckMod", none,
         [](Window& w, Game&) {
             ASSERT_EQ(w.prompts.reports.size(), 1u);
             EXPECT_NE(w.prompts.reports[0].text.find("Fast"), std::string::npos);
         }},
        {"MenuLoadEditor", none,
         [](Window& w, Game&) {
             EXPECT_NE(w.main.findChild<ModMaker*>(), nullptr);
             EXPECT_TRUE(w.vars.EditorOpen);
             EXPECT_FALSE(w.Action("MenuLoadEditor")->isEnabled());
         }},
        {"MenuShowHistory", patched,
         [](Window& w, Game&) {
             // The history window is a child of the main window, so it can be found by its type
             // without a name.
             auto* history = w.main.findChild<HistoryWindow*>();
             ASSERT_NE(history, nullptr);
             EXPECT_TRUE(history->isVisible());
             EXPECT_TRUE(
                 history->RowsText().contains(QStringLiteral("\tPatch\tFast\tdata/units.ini\n")))
                 << history->RowsText().toStdString();
             history->close();
         }},
        {"MenuVerifyFiles", patched,
         [](Window& w, Game&) {
             ASSERT_EQ(w.prompts.reports.size(), 1u);
             EXPECT_NE(w.prompts.reports[0].text.find("as it left it"), std::string::npos)
                 << w.prompts.reports[0].text;
         }},
        {"MenuRestoreOriginals", patched,
         [](Window& w, Game& game) {
             PreviewWindow* preview = w.Preview();
             ASSERT_NE(preview, nullptr);
             // The restore is offered in a preview too: the text says what would happen, and after
             // reject() the patched file is still in place.
             EXPECT_EQ(preview->ActionButton()->text(), QStringLiteral("Restore"));
             EXPECT_TRUE(preview->SaidBox()->toPlainText().contains(
                 QStringLiteral("Would restore 1 file to its original")));
             preview->reject();
             EXPECT_EQ(game.app.Read("data/units.ini"), "[Horse]\r\nSpeed = 2\r\n");
         }},
        {"MenuAdoptChanged",
         [](Window& w, Game& game) {
             // The order matters: the edit has to come after the Patch, so that the file differs
             // from what the Patch left behind.
             w.Click("PatchFile");
             game.app.Write("data/units.ini", "; a hand edit\r\n[Horse]\r\nSpeed = 2\r\n");
         },
         [](Window& w, Game&) {
             PreviewWindow* preview = w.Preview();
             ASSERT_NE(preview, nullptr);
             EXPECT_TRUE(preview->SaidBox()->toPlainText().contains(
                 QStringLiteral("Would adopt data/units.ini")));
             preview->reject();
         }},
        // Chosen as they are: the preview opens on that way.
        {"MenuAdoptAsIs",
         [](Window& w, Game& game) {
             // Patched first, so that the history knows the file, then removed. With nothing left
             // to adopt, the entry offers to drop the file from the history.
             w.Click("PatchFile");
             ASSERT_TRUE(QFile::remove(game.app.Path("data/units.ini")));
         },
         [](Window& w, Game&) {
             PreviewWindow* preview = w.Preview();
             ASSERT_NE(preview, nullptr);
             EXPECT_TRUE(preview->OptionBox()->isChecked());
             const QString said = preview->SaidBox()->toPlainText();
             EXPECT_TRUE(
                 said.contains(QStringLiteral("Would take data/units.ini out of the history")))
                 << said.toStdString();
             preview->reject();
         }},
        {"MenuAbout", none,
         [](Window& w, Game&) {
             ASSERT_EQ(w.prompts.messages.size(), 1u);
             // The first 31 characters are the title with 21, the line break with 2 and "Version "
             // with 8. The version itself is looked up separately.
             EXPECT_EQ(w.LastMessage().substr(0, 31), "Quorrin's Mod Manager\r\nVersion ");
             EXPECT_NE(w.LastMessage().find(QMM_VERSION), std::string::npos);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        // Each row gets its own folder and window, so no row sees the changes, prompts or open
        // editor of another.
        Game game;
        Window w(game.app);
        row.before(w, game);
        // Drops what the preparation itself may have said, so a count in check covers only the
        // messages of the chosen entry.
        w.prompts.messages.clear();
        w.Choose(row.action);
        row.check(w, game);
    }
}

TEST(ManagerMenuBar, RecentFoldersOpenAndWaitForTheEditor) {
    Game game;
    TempGameFolder other;
    other.Write("Mods/!Mods.txt", "");
    Window w(game.app);
    w.main.SetRecentFolders({other.Root(), game.app.Root()});
    // Made before the entry is chosen, as a spy records only the signals sent during its life.
    QSignalSpy opened(&w.main, &Main::OpenFolderRequested);
    // The current folder is left out.
    QStringList shown;
    for (QAction* action :
         w.main.menuBar()->findChildren<QAction*>(QStringLiteral("RecentGameFolder")))
        shown << action->data().toString();
    EXPECT_EQ(shown, QStringList{other.Root()});
    w.Choose("RecentGameFolder");
    // Main announces the wish to open a folder by this signal, so the test counts the signal and
    // needs no second window.
    ASSERT_EQ(opened.size(), 1);

    // With the editor open neither the entries nor their shortcut leave the folder.
    w.Choose("MenuLoadEditor");
    ASSERT_TRUE(w.vars.EditorOpen);
    // Choose would update the menu first and find the entry disabled. Triggered directly, the
    // command itself has to refuse, which shows in no folder being asked for.
    w.Action("MenuOpenGameFolder")->trigger();  // as its shortcut would, before the menu opens
    EXPECT_TRUE(w.prompts.askedFolder.empty());
    emit w.main.menuBar()->findChild<QMenu*>(QStringLiteral("GameMenu"))->aboutToShow();
    EXPECT_FALSE(w.Action("MenuOpenGameFolder")->isEnabled());
    EXPECT_FALSE(w.Action("RecentGameFolder")->isEnabled());
    // Still the one request from before the editor was opened.
    EXPECT_EQ(opened.size(), 1);
}

TEST(ManagerMenuBar, ManualOpensTheReadmeOrTheManualPage) {
    Game game;
    Window w(game.app);
    // Has to exist before the entry is chosen, or the manual would open on the desktop of whoever
    // runs the test.
    UrlCatcher catcher;
    w.Choose("MenuManual");
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], Main::ManualUrl());
    EXPECT_TRUE(w.prompts.messages.empty());
}

// The status bar says what the last Patch or UnPatch did, counting the files it wrote.
TEST(ManagerStatusBar, SaysWhatPatchAndUnPatchDid) {
    Game game;
    game.app.Write("data/carts.ini", "[Cart]\r\nWheels = 4\r\n");
    // All three mods are listed before the window is built. Gone has a definition, but the
    // data\gone.ini it changes is never written.
    game.app.Write("Mods/!Mods.txt", "Fast\r\nBoth\r\nGone");
    game.app.Write("Mods/Both.txt",
                   ModBuilder({{"data\\units.ini", "Replace", "Speed = 1", "Speed = 3"},
                               {"data\\carts.ini", "Replace", "Wheels = 4", "Wheels = 6"}})
                       .Text());
    game.app.Write("Mods/Gone.txt",
                   ModBuilder({{"data\\gone.ini", "Replace", "Speed = 1", "Speed = 3"}}).Text());
    Window w(game.app);
    auto* modList = w.main.findChild<QComboBox*>(QStringLiteral("ModList"));
    // As a choice from the list.
    const auto select = [modList](const char* name) {
        const int index = modList->findText(QLatin1String(name));
        modList->setCurrentIndex(index);
        emit modList->activated(index);
    };
    EXPECT_EQ(w.Status(), QString());
    select("Fast");
    w.Click("PatchFile");
    EXPECT_EQ(w.Status(), QStringLiteral("Patched Fast: 1 file changed."));
    // Both also replaces Speed = 1, so Fast has to be taken out again before Both can be patched
    // below.
    w.Click("UnPatchFile");
    EXPECT_EQ(w.Status(), QStringLiteral("Unpatched Fast: 1 file changed."));

    select("Both");
    w.Click("PatchFile");
    // Both changes units.ini and carts.ini, so the count is 2 and the word turns to its plural.
    EXPECT_EQ(w.Status(), QStringLiteral("Patched Both: 2 files changed."));
    w.Click("UnPatchFile");
    EXPECT_EQ(w.Status(), QStringLiteral("Unpatched Both: 2 files changed."));

    // A mod whose file is missing is refused: a message box, and the status says so.
    select("Gone");
    w.prompts.messages.clear();
    w.Click("PatchFile");
    EXPECT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_EQ(w.Status(), QStringLiteral("Nothing was changed."));
}

TEST(ManagerIdentity, TheWindowShowsTheProgramsIcon) {
    Game game;
    Window w(game.app);
    const QIcon icon = w.main.windowIcon();
    ASSERT_FALSE(icon.isNull());
    // An icon may be non-null though its image cannot be loaded, so a pixmap is drawn from it as
    // well.
    EXPECT_FALSE(icon.pixmap(QSize(32, 32)).isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
}

}  // namespace

#include "MenuBarTest.moc"

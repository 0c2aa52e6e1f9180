/*
 * Runs ManagerSession and its folder rules against real temporary game folders, with the user's
 * answers scripted in FakePrompts and the settings redirected to a temporary folder. The start
 * tests walk through tables of cases and check which folder opened, what was asked and what was
 * remembered. The menu tests share a fixture whose session is already open, trigger entries of the
 * overview's menu and then call Settle, because the window is switched after the triggering call
 * has returned. The settings path must be set before RecentFolders is used, or a list from outside
 * the test would decide the outcome.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>

#include "manager/Main.h"
#include "manager/ManagerSession.h"
#include "platform/FolderChoice.h"
#include "platform/RecentFolders.h"
#include "support/FakePrompts.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// Each test gets its own empty settings, so the user's remembered folders never count and the
// rules' writes stay in the test.
class SessionTest : public ::testing::Test {
protected:
    // setPath affects QSettings objects made after the call, so this has to come before a test or
    // a derived SetUp touches RecentFolders.
    void SetUp() override {
        ASSERT_TRUE(m_config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    }

    // A game folder whose mod list names one mod, so a window shows whose folder it is on.
    static std::unique_ptr<TempGameFolder> Game(const char* mod) {
        auto game = std::make_unique<TempGameFolder>();
        game->Write("Mods/!Mods.txt", mod);
        return game;
    }
    // The folder itself exists but has no Mods, which is a different case from a path that does
    // not exist.
    static std::unique_ptr<TempGameFolder> Bare() {
        auto bare = std::make_unique<TempGameFolder>();
        QDir(bare->Path("Mods")).removeRecursively();
        return bare;
    }

    // Runs what waits for the end of the current event step, the window switch and the old
    // window's deletion among it.
    static void Settle() {
        // The order matters: the first call runs the posted switch, which schedules the old
        // window's deletion. Deferred deletions have to be asked for by type in the second call,
        // because no event loop is running here to carry them out.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Finds the box by its object name, so the window must keep the name ModListView for these
    // tests to work.
    static QString Overview(const Main* window) {
        return window->findChild<QPlainTextEdit*>(QStringLiteral("ModListView"))->toPlainText();
    }

    // Declared first and so destroyed last: the settings folder outlives whatever the other
    // members still do.
    QTemporaryDir m_config;
    FakePrompts prompts;
    Veriables vars;
};

// The folder choice rules at start, one row per rule; every folder has its own mod.
TEST_F(SessionTest, StartFollowsTheFolderChoiceRules) {
    struct Row {
        const char* name;
        const char* given;  // "", "game", "bare" (no Mods), "missing" (no such folder)
        bool ownHasMods;
        const char* last;                  // "", "last", "bare", "missing"
        // Used up in order, one for each question. The empty answer becomes an empty QString,
        // which stands for a cancelled choice.
        std::vector<const char*> answers;  // "picked", "bare" or "" (cancel)
        const char* opens;                 // the mod of the folder opened, or "" for none
        const char* error;                 // a part of the start's error, or "" for none
        std::size_t asks;
        const char* firstStart;  // the first question's start folder: "last", "home", ""
    };
    const Row rows[] = {
        {"own folder with Mods, over the last", "", true, "last", {}, "own mod", "", 0, ""},
        {"given over its own", "game", true, "last", {}, "given mod", "", 0, ""},
        {"given without Mods", "bare", true, "last", {}, "", "holds no folder Mods", 0, ""},
        {"given that does not exist", "missing", true, "", {}, "", "does not exist", 0, ""},
        {"own without Mods: the last", "", false, "last", {}, "last mod", "", 0, ""},
        {"the last without Mods: asked there",
         "",
         false,
         "bare",
         {"picked"},
         "picked mod",
         "",
         1,
         "bare"},
        {"the last gone: asked at home",
         "",
         false,
         "missing",
         {"picked"},
         "picked mod",
         "",
         1,
         "home"},
        {"nothing: asked at home", "", false, "", {"picked"}, "picked mod", "", 1, "home"},
        {"a pick without Mods is told, and asked again",
         "",
         false,
         "",
         {"bare", "picked"},
         "picked mod",
         "",
         2,
         "home"},
        {"cancelled", "", false, "", {""}, "", "", 1, "home"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh settings folder per row, since a start that opens a folder remembers it and
        // would hand the next row a last folder it did not ask for.
        QTemporaryDir config;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        const auto own = Game("own mod");
        if (!row.ownHasMods) QDir(own->Path("Mods")).removeRecursively();
        const auto given = Game("given mod");
        const auto last = Game("last mod");
        const auto picked = Game("picked mod");
        const auto bare = Bare();
        // A path inside an existing folder that was never created, so it is certain not to exist.
        const QString missing = bare->Path("gone");
        // Turns the words of the table into paths. An empty word falls through to an empty
        // QString, which Start takes as no folder given and the prompts hand back as a cancel.
        const auto folder = [&](std::string_view which) -> QString {
            if (which == "game") return given->Root();
            if (which == "last") return last->Root();
            if (which == "picked") return picked->Root();
            if (which == "bare") return bare->Root();
            if (which == "missing") return missing;
            return {};
        };
        // Tests the first character, so rows with an empty string remember nothing and start with
        // an empty list.
        if (*row.last) RecentFolders().Remember(folder(row.last));
        // Taken before Start, because a successful start puts the opened folder into the list.
        const QStringList recentBefore = RecentFolders().List();

        FakePrompts prompts;
        // No answers are scripted for the welcome or for the offer to make Mods, so the rows that
        // reach them rely on what FakePrompts answers by default.
        for (const char* answer : row.answers) prompts.folderAnswers.push_back(folder(answer));
        Veriables vars;
        ManagerSession session(vars, prompts, own->Root());
        const auto started = session.Start(folder(row.given));

        // The result has two levels: an error means the given folder was refused, while a value
        // says whether a window opened. A cancel is therefore a value of false and not an error.
        ASSERT_EQ(started.has_value(), !*row.error);
        if (*row.error) {
            EXPECT_NE(started.error().message.find(row.error), std::string::npos)
                << started.error().message;
        } else {
            EXPECT_EQ(*started, *row.opens != '\0');
        }
        if (*row.opens) {
            ASSERT_NE(session.Window(), nullptr);
            EXPECT_TRUE(session.Window()->isVisible());
            // The mod name tells which of the folders was opened, for example "last mod = Off"
            // when the start fell back to the remembered one.
            EXPECT_EQ(Overview(session.Window()), QString::fromUtf8(row.opens) + " = Off");
            EXPECT_EQ(RecentFolders().Last(), session.Window()->Folder().Root())
                << "the folder opened is remembered";
        } else {
            EXPECT_EQ(session.Window(), nullptr);
            // A refused or cancelled start must leave the remembered folders as they were.
            EXPECT_EQ(RecentFolders().List(), recentBefore);
        }
        // Has to stop the test on a mismatch, because the checks below index into the questions.
        ASSERT_EQ(prompts.askedFolder.size(), row.asks);
        if (row.asks > 0) {
            const QString start = std::string_view(row.firstStart) == "home"
                                      ? QDir::homePath()
                                      : folder(row.firstStart);
            EXPECT_EQ(prompts.askedFolder[0].startDir, start);
            EXPECT_EQ(prompts.askedFolder[0].title, QStringLiteral("Open Game Folder"));
            EXPECT_EQ(prompts.askedFolder[0].recent, recentBefore);
        }
        // Only the pick without Mods is a message; it starts the next question where it was.
        const bool toldBare = row.answers.size() > 1;
        ASSERT_EQ(prompts.messages.size(), toldBare ? 1u : 0u);
        if (toldBare) {
            EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
            EXPECT_NE(prompts.messages[0].text.find("holds no folder Mods"), std::string::npos);
            EXPECT_EQ(prompts.askedFolder[1].startDir, bare->Root());
        }
    }
}

// A first start says what a game folder is before it asks for one, and a folder chosen without
// Mods is offered one.
TEST_F(SessionTest, AFirstStartWelcomesAndOffersToMakeMods) {
    const struct {
        const char* name;
        // The path is remembered although nothing exists there: a list that is not empty is enough
        // to skip the welcome.
        bool remembered;  // a remembered folder that is gone since
        bool welcomeChosen;
        bool bare;    // the folder chosen has no Mods
        bool makeIt;  // the answer to the offer
        bool opens;
    } rows[] = {
        {"first start: welcome, then the question", false, true, false, false, true},
        {"welcome cancelled: no question, nothing opens", false, false, false, false, false},
        {"a folder remembered: no welcome", true, true, false, false, true},
        {"no Mods, made at yes", false, true, true, true, true},
        {"no Mods, no: refused and asked again", false, true, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir config;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        // Serves twice: its root is the session's own folder, which cannot open for lack of Mods,
        // and a path below it is the remembered folder that has gone.
        const auto gone = Bare();
        if (row.remembered) RecentFolders().Remember(gone->Path("gone"));
        const auto chosen = row.bare ? Bare() : Game("chosen mod");
        FakePrompts prompts;
        prompts.welcomeAnswers = {row.welcomeChosen};
        // One answer is scripted. In the last row the refused folder uses it up, so the second
        // question gets no folder and the start ends without a window.
        prompts.folderAnswers = {chosen->Root()};
        prompts.yes = {row.makeIt};
        Veriables vars;
        ManagerSession session(vars, prompts, gone->Root());
        const auto started = session.Start({});
        ASSERT_TRUE(started.has_value());
        EXPECT_EQ(*started, row.opens);
        EXPECT_EQ(prompts.welcomes, row.remembered ? 0 : 1);
        // A cancelled welcome leads to 0 questions and a refused offer to 2, the first one and its
        // repeat. The other rows ask once.
        EXPECT_EQ(prompts.askedFolder.size(),
                  !row.welcomeChosen ? 0u : (row.bare && !row.makeIt ? 2u : 1u));
        EXPECT_EQ(prompts.offers.size(), row.bare ? 1u : 0u);
        if (row.bare) {
            // The offer names the folder the way the platform writes it, so the path is converted
            // before the search.
            EXPECT_NE(
                prompts.offers[0].find(QDir::toNativeSeparators(chosen->Root()).toStdString()),
                std::string::npos);
            EXPECT_NE(prompts.offers[0].find("Make the folder Mods in it now?"), std::string::npos);
        }
        // Mods must exist afterwards if the folder came with it or the offer was accepted. In the
        // last row the refusal must leave the disk untouched.
        EXPECT_EQ(QFileInfo(chosen->Path("Mods")).isDir(), !row.bare || row.makeIt);
        // Only a refusal is a message: the one it always was.
        ASSERT_EQ(prompts.messages.size(), row.bare && !row.makeIt ? 1u : 0u);
        if (!prompts.messages.empty()) {
            EXPECT_NE(prompts.messages[0].text.find("holds no folder Mods"), std::string::npos);
        }
        EXPECT_EQ(session.Window() != nullptr, row.opens);
        if (row.opens) {
            // The window holds the path in the form GameFolderPath gives it, so the expected side
            // goes through the same function.
            EXPECT_EQ(session.Window()->Folder().Root(), GameFolderPath(chosen->Root()));
        }
    }
}

// Covers the three outcomes of MakeModsFolder: the parent is a file, the folder is made, and the
// folder is there already. The last check depends on the call before it having made Mods.
TEST(FolderChoice, MakingModsSaysWhyItFailed) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("file");
    // Opening for writing creates the empty file, and the temporary QFile closes it again at the
    // end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    const auto made = MakeModsFolder(file);  // a file is no folder to make Mods in
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().message.find("could not be made in"), std::string::npos);
    EXPECT_TRUE(MakeModsFolder(dir.path()));
    EXPECT_TRUE(HoldsModsFolder(dir.path()));
    EXPECT_FALSE(MakeModsFolder(dir.path())) << "Mods is there already";
}

// The expected names fit a kMaxKept of 8: the loop remembers g0 to g10 and keeps g10 down to g3.
// Remembering g5 again moves it to the front, giving g5, g10, g9, g8, g7, g6, g4, g3, with g2
// already dropped. Another limit needs other names here.
TEST_F(SessionTest, RememberedFoldersAreKeptMostRecentFirstAndBounded) {
    RecentFolders recent;
    for (int i = 0; i < RecentFolders::kMaxKept + 3; ++i)
        recent.Remember(QStringLiteral("/games/g%1").arg(i));
    recent.Remember(QStringLiteral("/games/g5/"));  // the same folder, written otherwise
    const QStringList list = recent.List();
    ASSERT_EQ(list.size(), RecentFolders::kMaxKept);
    EXPECT_EQ(list[0], QStringLiteral("/games/g5"));
    EXPECT_EQ(list[1], QStringLiteral("/games/g10"));
    EXPECT_EQ(list.count(QStringLiteral("/games/g5")), 1);
    EXPECT_FALSE(list.contains(QStringLiteral("/games/g2")));
}

// The overview's menu lists the other recent folders that still hold Mods.
class SessionMenuTest : public SessionTest {
protected:
    void SetUp() override {
        // Must run first, as it redirects the settings that the calls below write to.
        SessionTest::SetUp();
        // Remembered oldest first: the current one ends up first.
        RecentFolders recent;
        // The list becomes current, other, withoutMods, ampersand. The menu leaves out the first
        // and the third, so the tests find other at index 0 and ampersand at index 1.
        recent.Remember(ampersand->Root());
        recent.Remember(withoutMods->Root());
        recent.Remember(other->Root());
        recent.Remember(current->Root());
        // With current as the session's own folder and Mods in it, Start opens it without asking a
        // question.
        session.emplace(vars, prompts, current->Root());
        ASSERT_EQ(session->Start({}), true);
    }

    // Builds a new menu from the window of the moment. After a switch it must be called again to
    // see the new window's entries.
    std::unique_ptr<QMenu> Menu() { return session->Window()->CreateOverviewMenu(); }

    // Gives null when no action has the name, and the callers use the result unchecked, so a
    // renamed action breaks them at once.
    static QAction* Named(QMenu& menu, const char* name) {
        for (QAction* action : menu.actions())
            if (action->objectName() == QLatin1String(name)) return action;
        return nullptr;
    }
    // Keeps the order of the menu, which the tests rely on when they pick an entry by index.
    static QList<QAction*> Recent(QMenu& menu) {
        QList<QAction*> found;
        for (QAction* action : menu.actions())
            if (action->objectName() == QLatin1String("RecentGameFolder")) found << action;
        return found;
    }

    std::unique_ptr<TempGameFolder> current = Game("current mod");
    std::unique_ptr<TempGameFolder> other = Game("other mod");
    std::unique_ptr<TempGameFolder> withoutMods = Bare();
    // Yields two game folders from one temporary one: the root with its own Mods, and "Tom &
    // Jerry" inside it. Both can be remembered separately.
    std::unique_ptr<TempGameFolder> ampersand = [] {
        auto game = Game("ampersand mod");
        QDir(game->Root()).mkpath(QStringLiteral("Tom & Jerry/Mods"));
        game->Write("Tom & Jerry/Mods/!Mods.txt", "ampersand mod");
        return game;
    }();
    // Declared last so that it is destroyed before the folders it works on, and optional so that
    // it can be made in SetUp, after the settings are redirected.
    std::optional<ManagerSession> session;

    QString AmpersandFolder() const { return ampersand->Path("Tom & Jerry"); }
};

TEST_F(SessionMenuTest, OffersTheBoxsEntriesThenTheFolders) {
    // A folder with "&" in its name, remembered last before the current one.
    RecentFolders().Remember(AmpersandFolder());
    RecentFolders().Remember(current->Root());
    // The list was changed in the settings behind the window's back, so the window is handed the
    // new one before its menu is built.
    session->Window()->SetRecentFolders(RecentFolders().List());
    const auto menu = Menu();
    QStringList texts;
    // The text after a tab is the shortcut, so "&Copy" followed by a tab and its keys is compared
    // as "&Copy".
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text().section('\t', 0, 0));
    // The read-only box keeps its own copy entries first.
    ASSERT_GE(texts.size(), 4);
    EXPECT_TRUE(texts.contains(QStringLiteral("&Copy")) || texts.contains(QStringLiteral("Copy")))
        << texts.join('|').toStdString();
    const qsizetype open = texts.indexOf(QStringLiteral("Open another game folder..."));
    // Rules out both a missing entry, where indexOf gives -1, and one at the very top, so the
    // index before it is valid below.
    ASSERT_GT(open, 0) << texts.join('|').toStdString();
    EXPECT_EQ(texts[open - 1], QStringLiteral("-"));
    EXPECT_TRUE(Named(*menu, "OpenGameFolder")->isEnabled());
    // The current folder and a folder without Mods are left out; "&" is no shortcut mark.
    const auto recent = Recent(*menu);
    // Five folders are remembered: current, Tom & Jerry, other, withoutMods and ampersand. Without
    // the current one and the one lacking Mods, three remain in that order.
    ASSERT_EQ(recent.size(), 3);
    EXPECT_EQ(recent[0]->data().toString(), AmpersandFolder());
    EXPECT_EQ(recent[0]->text(), QDir::toNativeSeparators(AmpersandFolder())
                                     .replace(QStringLiteral("&"), QStringLiteral("&&")));
    EXPECT_EQ(recent[1]->data().toString(), other->Root());
    EXPECT_EQ(recent[2]->data().toString(), ampersand->Root());
}

TEST_F(SessionMenuTest, ARecentFolderOpensTheManagerAnewOnIt) {
    // A QPointer turns null when its window is deleted, which is how the test can tell that the
    // old window is really gone.
    QPointer<Main> old = session->Window();
    const auto menu = Menu();
    Recent(*menu)[0]->trigger();
    EXPECT_EQ(session->Window(), old.data()) << "the switch waits for the menu's event step";
    Settle();
    Main* now = session->Window();
    // If the old window has been deleted, old is null here, so this also keeps the lines below
    // from using a null window.
    ASSERT_NE(now, old.data());
    EXPECT_EQ(now->Folder().Root(), other->Root());
    EXPECT_EQ(Overview(now), QStringLiteral("other mod = Off"));
    EXPECT_TRUE(now->isVisible());
    EXPECT_TRUE(old.isNull()) << "the old window is gone";
    EXPECT_EQ(RecentFolders().List().front(), other->Root());
    // The new window offers the folder it came from.
    const auto next = Menu();
    ASSERT_FALSE(Recent(*next).isEmpty());
    EXPECT_EQ(Recent(*next)[0]->data().toString(), current->Root());
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(SessionMenuTest, OpenAnotherAsksAndRefusesAFolderWithoutMods) {
    Main* before = session->Window();
    const QStringList recent = RecentFolders().List();
    // The three answers serve three triggers: a refusal, a cancel and a folder that opens. The
    // first two run in the loop and leave one message between them, as a cancel is silent.
    prompts.folderAnswers = {withoutMods->Root(), QString(), other->Root()};
    for (int i = 0; i < 2; ++i) {
        // The temporary menu is destroyed at the end of this statement, before Settle runs, so the
        // work that follows must not depend on it.
        Named(*Menu(), "OpenGameFolder")->trigger();
        Settle();
    }
    EXPECT_EQ(session->Window(), before) << "a folder without Mods and a cancel change nothing";
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.find("holds no folder Mods"), std::string::npos);
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);

    Named(*Menu(), "OpenGameFolder")->trigger();
    Settle();
    EXPECT_EQ(session->Window()->Folder().Root(), other->Root());
    ASSERT_EQ(prompts.askedFolder.size(), 3u);
    // By now before is just an address to compare with. Its window has been replaced and must not
    // be used through it.
    EXPECT_EQ(prompts.askedFolder[0].owner, before);
    EXPECT_EQ(prompts.askedFolder[0].title, QStringLiteral("Open Game Folder"));
    EXPECT_EQ(prompts.askedFolder[0].startDir, QFileInfo(current->Root()).absolutePath())
        << "it starts beside the current game";
    EXPECT_EQ(prompts.askedFolder[0].recent, recent);
}

TEST_F(SessionMenuTest, AFolderThatLostItsModsSinceTheMenuShowedIsRefused) {
    Main* before = session->Window();
    const auto menu = Menu();
    // Removed after the menu was built, so the entry is still there and the check has to happen
    // again when it is chosen.
    QDir(other->Path("Mods")).removeRecursively();
    Recent(*menu)[0]->trigger();
    Settle();
    EXPECT_EQ(session->Window(), before);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.find("holds no folder Mods"), std::string::npos);
}

// The editor works on the current folder and may hold unsaved edits.
TEST_F(SessionMenuTest, WhileTheEditorIsOpenNoOtherFolderOpens) {
    session->Window()->findChild<QPushButton*>(QStringLiteral("LoadEditor"))->click();
    // The session and the test share vars, so the flag set by opening the editor can be read here.
    // The menu is built afterwards and must show it.
    ASSERT_TRUE(vars.EditorOpen);
    const auto menu = Menu();
    EXPECT_FALSE(Named(*menu, "OpenGameFolder")->isEnabled());
    for (QAction* action : Recent(*menu)) EXPECT_FALSE(action->isEnabled());
}

// A right click on the overview shows the menu that CreateOverviewMenu builds.
TEST_F(SessionMenuTest, ARightClickOnTheOverviewShowsTheMenu) {
    auto* box = session->Window()->findChild<QPlainTextEdit*>(QStringLiteral("ModListView"));
    QStringList shown;
    // Runs until the menu's own loop has ended: a menu that shows late is still closed.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        // Null until the menu is on screen, in which case the next tick tries again.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        // The timer may fire again before the menu has closed, and filling the list once keeps the
        // counts below right.
        if (shown.isEmpty())
            for (QAction* action : menu->actions()) shown << action->objectName();
        menu->close();
    });
    timer.start();
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, box->viewport()->mapToGlobal(at));
    // Returns after the menu's own loop has ended, so without the timer closing the menu the test
    // would hang here. The event goes to the viewport, the part of a scroll area that receives
    // mouse input.
    QApplication::sendEvent(box->viewport(), &event);
    timer.stop();
    EXPECT_TRUE(shown.contains(QStringLiteral("OpenGameFolder"))) << shown.join('|').toStdString();
    // These are other and ampersand, what the fixture's four remembered folders leave once current
    // and withoutMods are taken out.
    EXPECT_EQ(shown.count(QStringLiteral("RecentGameFolder")), 2);
}

}  // namespace

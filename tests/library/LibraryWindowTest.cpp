// The mod library window, driven through its widgets on the offscreen platform; every change is
// checked on the disk: the files, the registry, the load order and the change history's log.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <set>

#include "commands/Loadout.h"
#include "commands/Profiles.h"
#include "gui/PreviewWindow.h"
#include "history/ChangeHistory.h"
#include "library/LibraryModel.h"
#include "library/LibraryWindow.h"
#include "manager/Main.h"
#include "manager/ManagerSession.h"
#include "support/FakePrompts.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// The mods below find their places by exact lines of this text, and the tests compare the file
// byte for byte, line ends included. A changed line here has to be changed in those definitions
// and in the expected texts too.
constexpr std::string_view kUnits = "[Horse]\r\nSpeed = 1\r\n[Bow]\r\nRange = 5\r\n";

// The manager on a game of four mods: Fast and Long change lines of their own, Rider builds on
// the line Fast brings, Ghost is listed without a file. The user's settings are a folder of
// the test's own.
struct Session {
    // Sets up the disk only: no mod is patched and no window is made, so a test can shape the game
    // before Open() reads it. The settings path comes first because QSettings takes it up only for
    // objects made afterwards.
    Session() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        game.app.Write("data/units.ini", kUnits);
        game.Mod("Fast", {{"data\\units.ini", "Replace", "Speed = 1", "Speed = 2"}});
        game.app.Write("Mods/Long.txt",
                       ModBuilder({{"data\\units.ini", "Replace", "Range = 5", "Range = 6"}})
                           .Name("Long Bows")
                           .Desc("Bows reach further")
                           .Text());
        // "Speed = 2" is not in kUnits; it exists only once Fast has replaced "Speed = 1". So
        // Rider applies after Fast and is refused alone or before it, which the refusal tests
        // depend on.
        game.Mod("Rider", {{"data\\units.ini", "AddAfter", "Speed = 2", "Rider = 1"}});
        game.app.Write("Mods/!Mods.txt", "Fast\r\nGhost\r\nLong\r\nRider");
    }

    // Opens the library as a user does, through the manager's menu action, and so checks the
    // shortcut on the way. The helpers below reach the window through main, so they may be called
    // only after this.
    LibraryWindow* Open() {
        main = std::make_unique<Main>(vars, game.app.Folder(), prompts);
        main->show();
        auto* open = main->findChild<QAction*>(QStringLiteral("MenuLibrary"));
        EXPECT_NE(open, nullptr);
        EXPECT_EQ(open->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
        open->trigger();
        return main->Library();
    }
    LibraryWindow* Lib() const { return main->Library(); }
    QSortFilterProxyModel* Shown() const { return Lib()->Shown(); }

    // Finds a widget by its object name and its type; a name on a widget of another type counts as
    // missing. It uses EXPECT because gtest's ASSERT works only in functions that return void, so
    // a failure is recorded and null is still returned.
    template <class W>
    W* Child(const char* name) const {
        auto* widget = Lib()->findChild<W*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Qt ignores click() on a disabled button, so the button is first required to be enabled;
    // otherwise a test expecting "nothing changed" could pass without anything having been tried.
    // The ASSERT leaves only this helper, and the test itself goes on.
    void Click(const char* button) const {
        auto* found = Child<QPushButton>(button);
        ASSERT_TRUE(found->isEnabled()) << button;
        found->click();
    }

    // The row shown for a mod, or -1.
    int RowOf(std::string_view name) const {
        // These are rows of the sorted and filtered view: a mod the filter hides has none, and a
        // number found earlier may be stale after a sort, a move or a refresh. The comparison
        // minds case, so "Long" does not find a row named "long".
        for (int row = 0; row < Shown()->rowCount(); ++row)
            if (Cell(row, LibraryModel::Name) ==
                QString::fromUtf8(name.data(), qsizetype(name.size())))
                return row;
        return -1;
    }
    QString Cell(int row, int column) const {
        return Shown()->index(row, column).data().toString();
    }
    // A missing row gives a text of its own, so it can't pass for an empty cell where a test
    // expects an empty order or state.
    QString CellOf(std::string_view name, int column) const {
        const int row = RowOf(name);
        return row < 0 ? QStringLiteral("<no row>") : Cell(row, column);
    }
    QStringList Names() const {
        QStringList names;
        for (int row = 0; row < Shown()->rowCount(); ++row) names << Cell(row, LibraryModel::Name);
        return names;
    }
    // Sets the box through the model, as the view does for a click. This only marks what Apply
    // should do; the disk stays as it is until ApplyChecks is clicked.
    void Check(std::string_view name, bool checked) const {
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        Shown()->setData(Shown()->index(row, LibraryModel::Installed),
                         checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    // A name without a row gives an invalid index, whose data converts to 0, which is
    // Qt::Unchecked. The answer is then false, so this can be polled while a row is still to come.
    bool Checked(std::string_view name) const {
        return Shown()
                   ->index(RowOf(name), LibraryModel::Installed)
                   .data(Qt::CheckStateRole)
                   .toInt() == Qt::Checked;
    }
    // Makes the mod's row the current one, which the description box, the move buttons and the
    // keys work on. The current cell is in the name column, not in the one with the checkbox.
    void Select(std::string_view name) const {
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        Lib()->Table()->setCurrentIndex(Shown()->index(row, LibraryModel::Name));
    }
    // Looks only for a visible preview, so one that was cancelled or finished doesn't count even
    // if the object is still a child of the window. Null means that no preview is up, which the
    // refusal tests expect.
    PreviewWindow* Preview() const {
        for (auto* preview : Lib()->findChildren<PreviewWindow*>())
            if (preview->isVisible()) return preview;
        return nullptr;
    }
    // The installed mods in their order, from the disk.
    std::vector<std::string> Order() const {
        // A loadout that can't be read fails the test with its reason and then gives an empty
        // list, the same value as a game with nothing installed.
        const auto loadout = ReadLoadout(game.app.Folder());
        EXPECT_TRUE(loadout) << loadout.error().message;
        std::vector<std::string> names;
        if (loadout)
            for (const auto& mod : loadout->mods) names.push_back(mod.name);
        return names;
    }
    // Read from the disk on each call, with the newest entry last, so back() is the change just
    // made.
    std::vector<LogEntry> Log() const {
        return ParseLog(ChangeHistory::ReadLog(game.app.Folder()));
    }
    // Joins the messages shown so far, to be printed beside a failed expectation: an unexpected
    // refusal then tells its own reason.
    std::string Said() const {
        std::string said;
        for (const auto& message : prompts.messages) said += message.text + "\n";
        return said;
    }

    QTemporaryDir config;
    TestGame game;
    FakePrompts prompts;
    Veriables vars;
    // Declared last so that it is destroyed first: the window goes while the prompts and variables
    // it was given, the game's folder and the settings folder are still there.
    std::unique_ptr<Main> main;
};

// Drags the files over the widget and drops them there, as the window system delivers it.
bool Drop(QWidget* target, const QStringList& paths) {
    // Sends the two events a real drop needs, in their order. A widget that doesn't accept the
    // enter event is never sent the drop, so false means refused at either step. sendEvent returns
    // only after the event was handled, so the data can live on the stack.
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPointF at(5, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

}  // namespace

// Everything is put on the disk before the window opens, so this tests what the first load shows,
// without any refresh.
TEST(LibraryWindow, TheTableShowsEveryModWithItsStateAndTheSelectedDescription) {
    Session l;
    ASSERT_EQ(l.game.Patch("Fast").result, CommandResult::Done);
    // Patched after Fast, both because it needs Fast's line and because the order of patching is
    // the load order: Fast gets 1 and Rider 2.
    ASSERT_EQ(l.game.Patch("Rider").result, CommandResult::Done);
    // A second line of a listed name, a blank line, and Fast edited since its Patch.
    l.game.app.Write("Mods/!Mods.txt", "Fast\r\n\r\nGhost\r\nLong\r\nRider\r\nlong");
    // Only the definition is written anew; the game file keeps the "Speed = 2" of the earlier
    // Patch. Fast therefore stays installed and its state tells of the difference.
    l.game.Mod("Fast", {{"data\\units.ini", "Replace", "Speed = 1", "Speed = 3"}});
    LibraryWindow* lib = l.Open();
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(lib->isVisible());
    EXPECT_TRUE(l.prompts.messages.empty()) << l.Said();

    // Sorted by the load order: the installed first.
    EXPECT_EQ(l.Names().mid(0, 2), (QStringList{"Fast", "Rider"}));
    // One row for each line of the list: Fast, the blank one, Ghost, Long, Rider and "long".
    // Neither the blank line nor the repeated name is dropped or merged.
    EXPECT_EQ(l.Names().size(), 6);
    struct Row {
        const char* name;
        bool checked;
        const char* order;
        const char* state;
    };
    const Row rows[] = {
        {"Fast", true, "1", "definition changed since it was patched"},
        {"Rider", true, "2", ""},
        {"Ghost", false, "", "no definition file"},
        {"Long", false, "", "listed more than once"},
        {"(no name)", false, "", "no name: a blank or comment line of the mod list"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(l.Checked(row.name), row.checked) << row.name;
        EXPECT_EQ(l.CellOf(row.name, LibraryModel::Order), QLatin1String(row.order)) << row.name;
        EXPECT_EQ(l.CellOf(row.name, LibraryModel::State), QLatin1String(row.state)) << row.name;
    }
    EXPECT_EQ(l.CellOf("Fast", LibraryModel::Files), QStringLiteral("data\\units.ini"));
    // Worked out beside the window, they come a moment later.
    QTRY_COMPARE(l.CellOf("Fast", LibraryModel::Conflicts), QStringLiteral("Rider"));
    // Only Fast's cell is waited for; Rider's, the other side of the same conflict, is expected to
    // be filled in by then. They conflict because Rider adds after the very line Fast writes.
    EXPECT_EQ(l.CellOf("Rider", LibraryModel::Conflicts), QStringLiteral("Fast"));
    // The blank line cannot be checked.
    EXPECT_FALSE(l.Shown()->flags(l.Shown()->index(l.RowOf("(no name)"), 0)) &
                 Qt::ItemIsUserCheckable);

    l.Select("Long");
    // The box starts with the state of the row, then a blank line, then the mod's own description,
    // so a problem is read before the text.
    EXPECT_EQ(l.Child<QPlainTextEdit>("LibraryDescription")->toPlainText(),
              QStringLiteral("listed more than once\n\nBows reach further"));
}

// Each ManagerSession stands for one run of the program, and leaving its block ends that run. The
// setting has to survive from one to the next, so the blocks must not overlap.
TEST(LibraryWindow, OpenOrClosedIsRememberedForTheNextStart) {
    Session l;
    EXPECT_FALSE(LibraryWindow::RememberedOpen());
    {
        ManagerSession session(l.vars, l.prompts, QString());
        ASSERT_TRUE(session.Start(l.game.app.Root()).value_or(false));
        EXPECT_EQ(session.Window()->Library(), nullptr) << "closed until asked for";
        session.Window()->findChild<QAction*>(QStringLiteral("MenuLibrary"))->trigger();
        ASSERT_NE(session.Window()->Library(), nullptr);
    }
    // Asked only after the block, when the session has been destroyed with the library still
    // showing. The end of the program must not be remembered as the user closing the window.
    EXPECT_TRUE(LibraryWindow::RememberedOpen()) << "the program ended with it open";
    {
        ManagerSession session(l.vars, l.prompts, QString());
        ASSERT_TRUE(session.Start(l.game.app.Root()).value_or(false));
        LibraryWindow* lib = session.Window()->Library();
        ASSERT_NE(lib, nullptr) << "open again";
        EXPECT_TRUE(lib->isVisible());
        // Escape, as the Close button and the title bar do, closes it for good.
        QTest::keyClick(lib, Qt::Key_Escape);
        EXPECT_FALSE(lib->isVisible());
    }
    EXPECT_FALSE(LibraryWindow::RememberedOpen());
    // A third run, to show that the closed state is acted on at the start and not just stored.
    ManagerSession session(l.vars, l.prompts, QString());
    ASSERT_TRUE(session.Start(l.game.app.Root()).value_or(false));
    EXPECT_EQ(session.Window()->Library(), nullptr);
}

// The filter is tried while nothing is installed; two mods are patched afterwards so that the
// columns for order and check have something to sort.
TEST(LibraryWindow, TheFilterMatchesNameOrDescriptionAsYouTypeAndEveryColumnSorts) {
    Session l;
    l.Open();
    auto* filter = l.Child<QLineEdit>("Filter");
    struct Case {
        const char* typed;
        QStringList shown;
    };
    const Case cases[] = {
        {"", {"Fast", "Ghost", "Long", "Rider"}},
        {"s", {"Fast", "Ghost", "Long"}},  // Long by its description
        {"REACH", {"Long"}},
        {"rider", {"Rider"}},
        {"Bows reach f", {"Long"}},
        {"nothing like it", {}},
    };
    for (const auto& c : cases) {
        // Cleared before each case, since the typed keys would otherwise be added to the last
        // text. For the empty case nothing is typed, and the clearing alone has to bring back the
        // four rows.
        filter->clear();
        QTest::keyClicks(filter, QLatin1String(c.typed));
        QStringList shown = l.Names();
        // Sorted here because only the set of rows matters to the filter; their order depends on
        // the column the table is sorted by.
        shown.sort();
        EXPECT_EQ(shown, c.shown) << c.typed;
    }
    // The last case left no row shown, and the sorting below needs the four of them.
    filter->clear();

    // Long is patched before Fast, so the load order is Long, Fast while the names sort as Fast,
    // Long. Sorting by Order can then not be mistaken for sorting by name.
    ASSERT_EQ(l.game.Patch("Long").result, CommandResult::Done);
    ASSERT_EQ(l.game.Patch("Fast").result, CommandResult::Done);
    // The patches were made behind the window's back; reading the disk now spares the test from
    // waiting until the window notices.
    l.Lib()->Refresh();
    auto* header = l.Lib()->Table()->horizontalHeader();
    // Clicks the real header, a little inside the column's left edge and at half height, so the
    // click lands on the section. The position is asked for each time, as it moves when the table
    // is scrolled.
    const auto sortedBy = [&](int column) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        return l.Names();
    };
    EXPECT_EQ(sortedBy(LibraryModel::Name), (QStringList{"Fast", "Ghost", "Long", "Rider"}));
    // A second click on the same column turns the order round.
    EXPECT_EQ(sortedBy(LibraryModel::Name), (QStringList{"Rider", "Long", "Ghost", "Fast"}));
    EXPECT_EQ(sortedBy(LibraryModel::Order).mid(0, 2), (QStringList{"Long", "Fast"}));
    // Ghost is the one mod with a text in this column, as it has no definition file. Whichever
    // direction the first click sorts in, it has to be the first or the last row.
    const QStringList byState = sortedBy(LibraryModel::State);
    EXPECT_TRUE(byState.front() == QStringLiteral("Ghost") ||
                byState.back() == QStringLiteral("Ghost"))
        << "the marked one at an end";
    // The direction is left open here too. If an installed mod is at the bottom the list is turned
    // round: Ghost, Rider, Fast, Long becomes Long, Fast, Rider, Ghost. The first two are then
    // sorted by name, so only their standing together is tested.
    QStringList byCheck = sortedBy(LibraryModel::Installed);
    if (byCheck.back() == QStringLiteral("Fast") || byCheck.back() == QStringLiteral("Long"))
        std::reverse(byCheck.begin(), byCheck.end());
    byCheck = byCheck.mid(0, 2);
    byCheck.sort();
    EXPECT_EQ(byCheck, (QStringList{"Fast", "Long"})) << "the checked together";
}

TEST(LibraryWindow, ApplyMakesTheCheckedRowsInstalledAsOneChange) {
    Session l;
    ASSERT_EQ(l.game.Patch("Long").result, CommandResult::Done);
    l.Open();
    // With the preview off, Apply writes at once and the results can be read right after the
    // click.
    l.Child<QCheckBox>("PreviewFirst")->setChecked(false);
    EXPECT_FALSE(l.Child<QPushButton>("ApplyChecks")->isEnabled()) << "nothing to apply";
    // Long's Patch is in the log already, so the one entry Apply may add is counted from here.
    const std::size_t logged = l.Log().size();

    l.Check("Long", false);
    l.Check("Fast", true);
    // Space checks the selected row from any of its cells.
    l.Select("Rider");
    QTest::keyClick(l.Lib()->Table(), Qt::Key_Space);
    EXPECT_TRUE(l.Checked("Rider"));
    EXPECT_EQ(l.CellOf("Rider", LibraryModel::State), QStringLiteral("Apply installs it"));
    EXPECT_EQ(l.CellOf("Long", LibraryModel::State), QStringLiteral("Apply takes it out"));
    l.Click("ApplyChecks");

    EXPECT_EQ(l.Order(), (std::vector<std::string>{"Fast", "Rider"}));
    // Long is out, so Range is 5 again; Fast turns Speed into 2, and Rider's line follows the line
    // Fast wrote. Taking one mod out and putting two in ends in one consistent file.
    EXPECT_EQ(l.game.app.Read("data/units.ini"),
              "[Horse]\r\nSpeed = 2\r\nRider = 1\r\n[Bow]\r\nRange = 5\r\n");
    ASSERT_EQ(l.Log().size(), logged + 1) << "one change";
    EXPECT_EQ(l.Log().back().action, "Apply");
    EXPECT_EQ(l.Log().back().mod, "patch Fast, Rider; unpatch Long");
    EXPECT_TRUE(l.prompts.messages.empty()) << l.Said();
    // The rows follow, and the manager's form too.
    EXPECT_EQ(l.CellOf("Rider", LibraryModel::Order), QStringLiteral("2"));
    // The checks now agree with what is installed, so there is nothing left to apply.
    EXPECT_FALSE(l.Child<QPushButton>("ApplyChecks")->isEnabled());
    const QString overview =
        l.main->findChild<QPlainTextEdit*>(QStringLiteral("ModListView"))->toPlainText();
    EXPECT_NE(overview.indexOf(QStringLiteral("Fast = On")), -1) << overview.toStdString();
    EXPECT_NE(overview.indexOf(QStringLiteral("Long = Off")), -1) << overview.toStdString();
}

TEST(LibraryWindow, ApplyPreviewsItsDiffFirstAndARefusalChangesNothing) {
    Session l;
    l.Open();
    ASSERT_TRUE(l.Child<QCheckBox>("PreviewFirst")->isChecked()) << "the preview is the default";
    // The whole game folder is compared, not just the game file, so a stray write to the registry,
    // the history or the list would show as well.
    const auto before = TreeSnapshot(l.game.app.Root());

    // Rider alone does not apply: the text it adds after is Fast's.
    l.Check("Rider", true);
    l.Click("ApplyChecks");
    // The refusal comes before any preview: a set of mods that doesn't apply has no diff to show.
    EXPECT_EQ(l.Preview(), nullptr);
    ASSERT_EQ(l.prompts.messages.size(), 1u);
    EXPECT_EQ(l.prompts.messages[0].icon, MessageIcon::Warning);
    EXPECT_NE(l.prompts.messages[0].text.find("units.ini"), std::string::npos) << l.Said();
    // rfind with position 0 can match only at the start, so this requires the message to begin
    // with the mod's name.
    EXPECT_EQ(l.prompts.messages[0].text.rfind("Mod Rider: ", 0), 0u)
        << "a list of checks names the mod that does not apply: " << l.Said();
    EXPECT_NE(l.prompts.messages[0].text.find("Nothing was changed."), std::string::npos);
    EXPECT_EQ(TreeSnapshot(l.game.app.Root()), before);
    EXPECT_TRUE(l.Checked("Rider")) << "the checks stay to be put right";

    // Rider's check is still there, so adding Fast completes the set. Rider was checked first, yet
    // Fast has to be put in before it, which the preview confirms with "1. Fast".
    l.Check("Fast", true);
    l.Click("ApplyChecks");
    PreviewWindow* preview = l.Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(preview->DiffBox()->toPlainText().indexOf(QStringLiteral("+Rider = 1")), -1);
    EXPECT_NE(preview->SaidBox()->toPlainText().indexOf(QStringLiteral("1. Fast")), -1);
    preview->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(TreeSnapshot(l.game.app.Root()), before) << "only shown";

    // Cancel kept the checks, so the same Apply can be asked for again without checking anything
    // anew.
    l.Click("ApplyChecks");
    preview = l.Preview();
    ASSERT_NE(preview, nullptr);
    // The preview's own button is what makes the change; until it is pressed the disk stays as it
    // was.
    preview->ActionButton()->click();
    EXPECT_EQ(l.Order(), (std::vector<std::string>{"Fast", "Rider"}));
}

TEST(LibraryWindow, TheLoadOrderMovesByKeysAndByDragOrIsRefusedWithTheReason) {
    Session l;
    // Patched in this order, they start as 1. Fast, 2. Long, 3. Rider. Long is free to move
    // anywhere, while Rider has to stay behind Fast.
    for (const char* mod : {"Fast", "Long", "Rider"})
        ASSERT_EQ(l.game.Patch(mod).result, CommandResult::Done) << mod;
    l.Open();
    l.Lib()->activateWindow();
    // Key presses reach the window's shortcuts reliably only while it is the active window, so the
    // test waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(l.Lib()));

    l.Select("Long");
    QTest::keyClick(l.Lib()->Table(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(l.Order(), (std::vector<std::string>{"Long", "Fast", "Rider"})) << l.Said();
    EXPECT_EQ(l.Log().back().action, "Order");
    // One line in the status, the order run on; the whole message in its tooltip.
    EXPECT_EQ(l.Child<QLabel>("LibraryStatus")->text(),
              QStringLiteral("The load order is now: 1. Long, 2. Fast, 3. Rider"));
    EXPECT_EQ(l.Child<QLabel>("LibraryStatus")->toolTip(),
              QStringLiteral("The load order is now:\n1. Long\n2. Fast\n3. Rider"));
    EXPECT_EQ(l.CellOf("Long", LibraryModel::Order), QStringLiteral("1"));
    // The moved mod stays selected: a second key moves it on.
    QTest::keyClick(l.Lib()->Table(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(l.Order(), (std::vector<std::string>{"Fast", "Long", "Rider"}));
    // No row is selected again between the presses. Long goes from 1 to 2 and then to 3, which
    // works only if the selection follows the mod and not the row number.
    QTest::keyClick(l.Lib()->Table(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(l.Order(), (std::vector<std::string>{"Fast", "Rider", "Long"}));
    EXPECT_FALSE(l.Child<QPushButton>("MoveDown")->isEnabled()) << "last already";

    // A drag of Long onto Fast puts it before Fast.
    QMimeData* dragged = l.Shown()->mimeData({l.Shown()->index(l.RowOf("Long"), 1)});
    ASSERT_NE(dragged, nullptr);
    const QModelIndex onto = l.Shown()->index(l.RowOf("Fast"), 1);
    // In Qt, row and column -1 with a valid parent mean a drop right on that item, not between two
    // rows.
    EXPECT_TRUE(l.Shown()->canDropMimeData(dragged, Qt::MoveAction, -1, -1, onto));
    EXPECT_FALSE(l.Shown()->canDropMimeData(dragged, Qt::MoveAction, -1, -1,
                                            l.Shown()->index(l.RowOf("Ghost"), 1)))
        << "a mod not installed has no place";
    l.Shown()->dropMimeData(dragged, Qt::MoveAction, -1, -1, onto);
    // mimeData() hands its object to the caller, so the test frees it. That happens before the new
    // order is waited for, so the move must not need the dragged data once dropMimeData() has
    // returned.
    delete dragged;
    // Waited for rather than read at once, since the drop may return before the order has been
    // changed.
    QTRY_COMPARE(l.Order(), (std::vector<std::string>{"Long", "Fast", "Rider"}));

    // Rider before Fast would no longer apply: refused, naming it, and nothing changes.
    const auto before = TreeSnapshot(l.game.app.Root());
    l.Select("Rider");
    // The order is Long, Fast, Rider, so this asks for Long, Rider, Fast, where Rider would look
    // for "Speed = 2" before Fast has written it.
    l.Click("MoveUp");
    EXPECT_EQ(TreeSnapshot(l.game.app.Root()), before);
    // Being the only message so far, it also shows that the moves above went through without a
    // complaint.
    ASSERT_EQ(l.prompts.messages.size(), 1u) << l.Said();
    EXPECT_NE(l.prompts.messages[0].text.find("Rider"), std::string::npos) << l.Said();
    EXPECT_EQ(l.prompts.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(l.Child<QLabel>("LibraryStatus")->text(), QStringLiteral("Nothing was changed."));
    EXPECT_EQ(l.CellOf("Rider", LibraryModel::Order), QStringLiteral("3"));
}

TEST(LibraryWindow, UndoAndRedoSwitchBackExactlyAndAreRefusedOverAnOutsideChange) {
    Session l;
    ASSERT_EQ(l.game.Patch("Long").result, CommandResult::Done);  // by the manager, as qmm would
    l.Open();
    l.Child<QCheckBox>("PreviewFirst")->setChecked(false);
    l.Check("Fast", true);
    l.Click("ApplyChecks");
    ASSERT_EQ(l.Order(), (std::vector<std::string>{"Long", "Fast"}));
    const std::string both = l.game.app.Read("data/units.ini");

    l.Click("UndoChange");
    EXPECT_EQ(l.Order(), std::vector<std::string>{"Long"});
    // The first undo takes back the window's Apply; this one takes back the Patch of Long made
    // before the window was opened. Undo follows the game's history, not just what was done in
    // this window.
    l.Click("UndoChange");
    EXPECT_EQ(l.Order(), std::vector<std::string>{});
    EXPECT_EQ(l.game.app.Read("data/units.ini"), kUnits) << "back to the original exactly";
    // Both changes are undone, and the button tells that there is nothing further back.
    EXPECT_FALSE(l.Child<QPushButton>("UndoChange")->isEnabled());
    l.Click("RedoChange");
    l.Click("RedoChange");
    EXPECT_EQ(l.Order(), (std::vector<std::string>{"Long", "Fast"}));
    EXPECT_EQ(l.game.app.Read("data/units.ini"), both);
    EXPECT_TRUE(l.prompts.messages.empty()) << l.Said();

    // A game update of the file since: undo would write over it.
    l.game.Update("data/units.ini", "[Bow]", "[Bows]");
    const auto before = TreeSnapshot(l.game.app.Root());
    l.Click("UndoChange");
    EXPECT_EQ(TreeSnapshot(l.game.app.Root()), before);
    ASSERT_EQ(l.prompts.messages.size(), 1u);
    EXPECT_NE(l.prompts.messages[0].text.find("units.ini"), std::string::npos) << l.Said();
}

TEST(LibraryWindow, ProfilesSaveSwitchAfterAPreviewExportImportAndDelete) {
    Session l;
    ASSERT_EQ(l.game.Patch("Fast").result, CommandResult::Done);
    ASSERT_EQ(l.game.Patch("Rider").result, CommandResult::Done);
    l.Open();
    auto* profiles = l.Child<QComboBox>("Profiles");
    EXPECT_EQ(profiles->count(), 0);
    EXPECT_FALSE(l.Child<QPushButton>("SwitchProfile")->isEnabled());

    // Each question for a name takes the next of these answers, so the list has to match the
    // clicks that follow it.
    l.prompts.textAnswers = {QStringLiteral("Riders")};
    l.Click("SaveProfileAs");
    ASSERT_EQ(profiles->count(), 1);
    EXPECT_EQ(profiles->currentText(), QStringLiteral("Riders"));
    // Read back from the disk, as the box would show the name even if the file were wrong.
    const auto saved = ReadProfile(l.game.app.Folder(), "Riders");
    ASSERT_TRUE(saved) << l.Said();
    ASSERT_EQ(saved->mods.size(), 2u);
    EXPECT_EQ(saved->mods[1].name, "Rider");

    // A name that cannot be a file is refused; one there already is asked about.
    l.prompts.textAnswers = {QStringLiteral("a/b"), QStringLiteral("riders")};
    // This takes "a/b", which ends in a message; the next click takes "riders". That differs from
    // the saved "Riders" only in case and still counts as the same profile, so a question is
    // asked.
    l.Click("SaveProfileAs");
    ASSERT_EQ(l.prompts.messages.size(), 1u);
    l.Click("SaveProfileAs");
    ASSERT_EQ(l.prompts.questions.size(), 1u) << "No: kept as it was";
    EXPECT_TRUE(ReadProfile(l.game.app.Folder(), "Riders"));

    // Switching shows what it changes, and asks by its button.
    ASSERT_EQ(l.game.UnPatch("Rider").result, CommandResult::Done);
    ASSERT_EQ(l.game.UnPatch("Fast").result, CommandResult::Done);
    const auto before = TreeSnapshot(l.game.app.Root());
    l.Click("SwitchProfile");
    PreviewWindow* preview = l.Preview();
    ASSERT_NE(preview, nullptr) << l.Said();
    EXPECT_NE(preview->DiffBox()->toPlainText().indexOf(QStringLiteral("+Rider = 1")), -1);
    EXPECT_EQ(TreeSnapshot(l.game.app.Root()), before);
    preview->ActionButton()->click();
    EXPECT_EQ(l.Order(), (std::vector<std::string>{"Fast", "Rider"}));

    // A profile with a mod that has no definition is refused whole, with the reason.
    l.game.app.Write("Mods/!Profiles/Ghosts.txt",
                     std::string(kProfileHead) + "\r\n- Fast\r\n- Ghost\r\n");
    l.Lib()->Refresh();
    profiles->setCurrentIndex(profiles->findText(QStringLiteral("Ghosts")));
    const auto switched = TreeSnapshot(l.game.app.Root());
    // The refused name above has left a message already, so new ones are counted from here.
    const std::size_t told = l.prompts.messages.size();
    l.Click("SwitchProfile");
    EXPECT_EQ(l.Preview(), nullptr);
    ASSERT_EQ(l.prompts.messages.size(), told + 1);
    EXPECT_NE(l.prompts.messages.back().text.find("Ghost"), std::string::npos) << l.Said();
    EXPECT_EQ(TreeSnapshot(l.game.app.Root()), switched);
    // Removed again and Riders chosen once more: the export below takes the current profile, and
    // the deletion at the end expects it to be the only one.
    ASSERT_TRUE(QFile::remove(l.game.app.Path("Mods/!Profiles/Ghosts.txt")));
    l.Lib()->Refresh();
    profiles->setCurrentIndex(profiles->findText(QStringLiteral("Riders")));

    const QString exported = l.game.app.Path("riders.qmmprofile");
    l.prompts.newFileAnswers = {exported};
    l.Click("ExportProfile");
    ASSERT_TRUE(QFileInfo::exists(exported)) << l.Said();

    // Into another game: its mods come along, and nothing is switched.
    Session other;
    // The list is emptied and the definitions of Fast and Rider are deleted, so if they turn up
    // here they can only have come out of the imported file.
    other.game.app.Write("Mods/!Mods.txt", "");
    QDir(other.game.app.Path("Mods")).remove(QStringLiteral("Fast.txt"));
    QDir(other.game.app.Path("Mods")).remove(QStringLiteral("Rider.txt"));
    other.Open();
    other.prompts.answers = {exported};
    other.Click("ImportProfile");
    EXPECT_EQ(other.Child<QComboBox>("Profiles")->currentText(), QStringLiteral("Riders"))
        << other.Said();
    EXPECT_TRUE(other.game.app.Exists("Mods/Rider.txt"));
    EXPECT_NE(other.RowOf("Rider"), -1);
    // The profile and its mods have arrived, but importing installs nothing; that takes a switch.
    EXPECT_TRUE(other.Order().empty());

    // A damaged export is refused whole: no mod, no profile.
    other.game.app.Write("bad.qmmprofile",
                         "Quorrin's Mod Manager profile export 1\r\nprofile X\r\n"
                         "0123 Y\r\n");
    const auto untouched = TreeSnapshot(other.game.app.Path("Mods"));
    other.prompts.answers = {other.game.app.Path("bad.qmmprofile")};
    other.Click("ImportProfile");
    EXPECT_EQ(TreeSnapshot(other.game.app.Path("Mods")), untouched);
    ASSERT_FALSE(other.prompts.messages.empty());
    EXPECT_EQ(other.prompts.messages.back().icon, MessageIcon::Warning);

    // The answers to the next two questions, in order: the first deletion is declined and the
    // second confirmed.
    l.prompts.yes = {false, true};
    l.Click("DeleteProfile");
    EXPECT_EQ(profiles->count(), 1) << "asked first: No keeps it";
    l.Click("DeleteProfile");
    EXPECT_EQ(profiles->count(), 0);
    EXPECT_FALSE(l.game.app.Exists("Mods/!Profiles/Riders.txt"));
}

TEST(LibraryWindow, DroppedFilesAddModsOrUpdateAnInstalledOneInPlace) {
    Session l;
    ASSERT_EQ(l.game.Patch("Fast").result, CommandResult::Done);
    ASSERT_EQ(l.game.Patch("Long").result, CommandResult::Done);
    l.Open();
    l.game.app.Write(
        "downloads/tanks.txt",
        ModBuilder({{"data\\units.ini", "AddBefore", "[Bow]", "[Tank]"}}).Name("Tanks").Text());
    // A new Fast: the same place in the order, another speed.
    l.game.app.Write(
        "downloads/fast.txt",
        ModBuilder({{"data\\units.ini", "Replace", "Speed = 1", "Speed = 4"}}).Name("Fast").Text());
    // Sent to the table's viewport, since Qt delivers the drag events of a scrolling view there.
    // The two files go as one drop and are answered with one message, though one adds a mod and
    // the other updates one.
    ASSERT_TRUE(Drop(l.Lib()->Table()->viewport(), {l.game.app.Path("downloads/tanks.txt"),
                                                    l.game.app.Path("downloads/fast.txt")}));
    ASSERT_EQ(l.prompts.messages.size(), 1u);
    EXPECT_NE(l.prompts.messages[0].text.find("Added \"Tanks\""), std::string::npos) << l.Said();
    EXPECT_NE(l.RowOf("Tanks"), -1);
    EXPECT_EQ(l.Order(), (std::vector<std::string>{"Fast", "Long"}));
    // The new Fast is applied to the original "Speed = 1", giving 4, and not to the 2 its old
    // version wrote. Long's Range = 6 is kept, and there is no "[Tank]" because a newly added mod
    // is only listed, not installed.
    EXPECT_EQ(l.game.app.Read("data/units.ini"), "[Horse]\r\nSpeed = 4\r\n[Bow]\r\nRange = 6\r\n");
    EXPECT_EQ(l.CellOf("Fast", LibraryModel::State), QString()) << "patched as it is now";
    // Add Mods... asks for one, the keyboard's way to a drop.
    l.game.app.Write(
        "downloads/more.txt",
        ModBuilder({{"data\\units.ini", "AddBefore", "[Horse]", ";more"}}).Name("More").Text());
    l.prompts.answers = {l.game.app.Path("downloads/more.txt")};
    l.Click("AddMods");
    EXPECT_NE(l.RowOf("More"), -1) << l.Said();
    // The window as a whole takes them too; text is no file.
    EXPECT_TRUE(Drop(l.Lib(), {l.game.app.Path("downloads/tanks.txt")}));
    QMimeData text;
    text.setText(QStringLiteral("Fast"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(l.Lib(), &enter);
    // Refused as soon as it enters, so the user sees that before letting go.
    EXPECT_FALSE(enter.isAccepted());
}

TEST(LibraryWindow, EveryControlHasAnAccessibleNameAndTheKeysReachEveryAction) {
    Session l;
    l.Open();
    for (QWidget* widget : l.Lib()->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        // Unnamed widgets and those named "qt_..." are parts Qt makes inside its own controls; the
        // window doesn't name them and can't be held to account for them.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        const bool control = qobject_cast<QAbstractButton*>(widget) ||
                             qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                             qobject_cast<QTableView*>(widget) ||
                             qobject_cast<QPlainTextEdit*>(widget);
        if (!control) continue;
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
        // A description is asked for only where a name doesn't say enough about the use: push
        // buttons, line edits and tables. Checkboxes, combo boxes and text boxes need just the
        // name.
        if (qobject_cast<QPushButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
            qobject_cast<QTableView*>(widget)) {
            EXPECT_FALSE(widget->accessibleDescription().isEmpty())
                << widget->objectName().toStdString();
        }
    }
    // Each button, the checkbox and each label has its own Alt letter; each label leads to its box.
    std::set<QChar> letters;
    // Takes the letter after the "&": for a text like "Re&do", at is 2 and the letter is d.
    // insert() reports false for a letter already taken, and lower case makes "&D" and "&d"
    // collide, as they do on the keyboard.
    const auto letterOf = [&](const QString& text) {
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        ASSERT_GE(at, 0) << text.toStdString();
        EXPECT_TRUE(letters.insert(text.at(at + 1).toLower()).second) << text.toStdString();
    };
    // Only direct children of the window count; buttons inside its other widgets, such as the
    // table's corner button, have no letter of their own.
    for (auto* button : l.Lib()->findChildren<QAbstractButton*>())
        if (button->parentWidget() == l.Lib()) letterOf(button->text());
    for (auto* label : l.Lib()->findChildren<QLabel*>())
        if (label->buddy() != nullptr) letterOf(label->text());
    EXPECT_EQ(l.Child<QLabel>("FilterLabel")->buddy(), l.Child<QLineEdit>("Filter"));
    EXPECT_EQ(l.Child<QLabel>("ProfileLabel")->buddy(), l.Child<QComboBox>("Profiles"));

    // hasFocus() can be true only in the active window, so it is activated before the keys are
    // tried.
    l.Lib()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(l.Lib()));
    QTest::keyClick(l.Lib()->Table(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(l.Child<QLineEdit>("Filter")->hasFocus());
    l.Child<QCheckBox>("PreviewFirst")->setChecked(false);
    l.Check("Fast", true);
    // Ctrl+Return has to do what the Apply button does. The preview was switched off above, so the
    // result is on the disk right after the key.
    QTest::keyClick(l.Lib()->Table(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(l.Order(), std::vector<std::string>{"Fast"});
    QTest::keyClick(l.Lib()->Table(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(l.Order(), std::vector<std::string>{});
    QTest::keyClick(l.Lib()->Table(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(l.Order(), std::vector<std::string>{"Fast"});
}

TEST(LibraryWindow, FollowsChangesMadeFromTheManagerAndOnDisk) {
    Session l;
    l.Open();
    EXPECT_FALSE(l.Checked("Fast"));
    // The manager's Patch button, on the mod its list shows first.
    auto* patch = l.main->findChild<QPushButton*>(QStringLiteral("PatchFile"));
    ASSERT_TRUE(patch->isEnabled());
    patch->click();
    // The library isn't told to refresh here: it has to notice the manager's change by itself,
    // which may take a moment.
    QTRY_VERIFY(l.Checked("Fast"));
    QTRY_COMPARE(l.CellOf("Fast", LibraryModel::Order), QStringLiteral("1"));
    // A user's pending check stays across a refresh from the disk.
    l.Check("Long", true);
    // The list gets a new line from outside while Long's check is still waiting to be applied.
    l.game.app.Write("Mods/!Mods.txt", "Fast\r\nGhost\r\nLong\r\nRider\r\nNew");
    QTRY_VERIFY(l.RowOf("New") >= 0);
    // Read only after New has appeared, which proves that the refresh has taken place; asked
    // earlier, the check would be there whether or not a refresh keeps it.
    EXPECT_TRUE(l.Checked("Long"));
    EXPECT_TRUE(l.Child<QPushButton>("ApplyChecks")->isEnabled());
}

/*
 * Shows the manager's windows and checks that they can be worked from the keyboard and by a screen
 * reader. One predicate decides which widgets count as controls, and two walkers share it: one
 * reads names, focus policies and label buddies without pressing a key, the other presses Tab and
 * Shift+Tab and records where focus lands. Both skip hidden widgets, so the editor's tabs are made
 * current in turn and walked one by one. The key walker needs the active window, so its test gives
 * each window a scope of its own, while the reading walker's test lets them stay open together.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <memory>

#include "editor/ModMaker.h"
#include "gui/HistoryWindow.h"
#include "gui/PreviewWindow.h"
#include "gui/QtPrompts.h"
#include "gui/ReportDialog.h"
#include "library/LibraryWindow.h"
#include "manager/Main.h"
#include "support/FakePrompts.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// Where a widget sits, for a failure's message.
QString PathOf(const QWidget* widget) {
    // Each step puts the parent in front, so the path runs from the outermost object down to the
    // widget, as in /QDialog:Ask/QPushButton:Ok. An object without a name leaves nothing after its
    // colon.
    QString path;
    for (const QObject* at = widget; at; at = at->parent())
        path = QStringLiteral("/%1:%2").arg(QString::fromLatin1(at->metaObject()->className()),
                                            at->objectName()) +
               path;
    return path;
}

// What a user works with; the line inside an editable combo box is the box's own.
bool IsControl(const QWidget* widget) {
    // QHeaderView derives from QAbstractItemView, so it has to be turned away before the casts
    // below, which would accept it.
    if (qobject_cast<const QHeaderView*>(widget)) return false;  // its table's, sorted by keys
    if (qobject_cast<const QLineEdit*>(widget))
        return !qobject_cast<const QComboBox*>(widget->parentWidget());
    // The casts match derived classes too: QAbstractButton covers push buttons, check boxes and
    // radio buttons, QAbstractItemView covers lists, trees and tables.
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QTabBar*>(widget) || qobject_cast<const QMenuBar*>(widget);
}

// Every control the window shows now has a name for screen readers and takes focus from Tab
// (a menu bar is reached by Alt and its letters; a button inside a field by its shortcut); a
// caption names the field it captions, and Alt with its letter would reach it.
int ExpectNamedAndReachable(QWidget* window) {
    // Returned so that callers can demand a minimum. Were no control found, the loop would check
    // nothing and still pass.
    int controls = 0;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Leaves out tab pages that are not current, since their widgets are hidden relative to
        // the window.
        if (!widget->isVisibleTo(window) || !IsControl(widget)) continue;
        ++controls;
        SCOPED_TRACE(PathOf(widget).toStdString());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // The interface can be null, so the pointer is tested before the name is read. A name made
        // of blanks counts as none.
        EXPECT_TRUE(accessible && !accessible->text(QAccessible::Name).trimmed().isEmpty());
        if (qobject_cast<QMenuBar*>(widget)) continue;
        // A button added to a line edit is a child of that field, and the action behind it is
        // found in the field's own list, so the shortcut is looked for there rather than on the
        // button.
        if (qobject_cast<QLineEdit*>(widget->parentWidget())) {
            const auto actions = widget->parentWidget()->actions();
            EXPECT_TRUE(std::any_of(actions.begin(), actions.end(),
                                    [](QAction* a) { return !a->shortcut().isEmpty(); }));
            continue;
        }
        // The policy is a set of bits: StrongFocus (11) and WheelFocus (15) hold the TabFocus bit
        // (1), ClickFocus (2) does not.
        EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus);
    }
    // Captions are picked by object name, and hidden ones are checked as well, unlike the controls
    // above.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->objectName().startsWith(QLatin1String("Label"))) continue;
        SCOPED_TRACE(PathOf(label).toStdString());
        EXPECT_NE(label->buddy(), nullptr);
        // EXPECT_NE lets the function go on, so a null buddy must be kept from the next line.
        // There, a field with the accessible name "Folder" needs a caption reading "Folder :".
        if (label->buddy()) {
            EXPECT_EQ(label->buddy()->accessibleName() + QStringLiteral(" :"), label->text());
        }
    }
    return controls;
}

TEST(Accessibility, EveryControlOfEveryWindowIsNamedAndReachable) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "Long Bows");
    FakePrompts prompts;
    Veriables vars;
    Main manager(vars, app.Folder(), prompts);
    manager.show();
    // The counts in this test are lower limits, so adding a control to a window does not break it.
    EXPECT_GE(ExpectNamedAndReachable(&manager), 10);

    QTest::mouseClick(manager.findChild<QPushButton*>(QStringLiteral("LoadEditor")),
                      Qt::LeftButton);
    auto* editor = manager.findChild<ModMaker*>();
    // The lines below use the pointer, so the test has to stop here if the click opened no editor.
    ASSERT_NE(editor, nullptr);
    auto* tabs = editor->findChild<QTabWidget*>(QStringLiteral("SSTab1"));
    for (int tab = 0; tab < tabs->count(); ++tab) {
        SCOPED_TRACE(tab);
        tabs->setCurrentIndex(tab);
        EXPECT_GE(ExpectNamedAndReachable(editor), 8);
    }

    HistoryWindow history(&manager, {{"2024-06-11T10:00:00Z", "Patch", "Long Bows", {"a.ini"}}});
    history.show();
    EXPECT_GE(ExpectNamedAndReachable(&history), 3);

    PreviewWindow preview(&manager, QStringLiteral("Adopt changed files"), QStringLiteral("Adopt"),
                          {"Would adopt 1 file.", "--- a/x\n+++ b/x\n", true});
    preview.AddOption(QStringLiteral("Take the files as they are"), {"As they are.", "", true},
                      false);
    preview.show();
    EXPECT_GE(ExpectNamedAndReachable(&preview), 5);

    ReportDialog report(&manager, "All is well.", kAppTitle);
    report.show();
    EXPECT_GE(ExpectNamedAndReachable(&report), 3);

    // The box has no parent to delete it, so the unique_ptr owns it.
    const std::unique_ptr<QMessageBox> welcome(NewWelcomeBox(nullptr));
    welcome->show();
    EXPECT_GE(ExpectNamedAndReachable(welcome.get()), 2);

    manager.OpenLibrary();
    ASSERT_NE(manager.Library(), nullptr);
    EXPECT_GE(ExpectNamedAndReachable(manager.Library()), 15);
}

// Tab and Shift+Tab, from the first control on, reach every control that takes focus from
// them in area (a window, or a page of a tab control), and leave no editable text the worse for
// it. (A dialog's buttons keep the order of their platform's layout: some are nearer backwards.)
void ExpectTabReachesEveryControl(QWidget* window, QWidget* area) {
    // Key focus belongs to the active window; until this one is active,
    // QApplication::focusWidget() cannot be relied on to name a widget in it. The ASSERT macros
    // return at once, which gtest allows only in a function returning void.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QSet<QWidget*> controls;
    QWidget* first = nullptr;
    for (QWidget* widget : area->findChildren<QWidget*>()) {
        // Disabled controls are skipped here, though not in the naming check, because Tab passes
        // over them.
        if (!widget->isVisibleTo(window) || !IsControl(widget) || !widget->isEnabled() ||
            !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        // A widget with a focus proxy hands focus on and is not reported as the focus widget
        // itself, so the proxy is expected in its place. The start is the widget as found, so the
        // first control must take focus directly.
        controls.insert(widget->focusProxy() ? widget->focusProxy() : widget);
        if (!first) first = widget;
    }
    ASSERT_NE(first, nullptr);
    QSet<QWidget*> visited;
    // Both directions start from the same control and fill one set, so being reached in either is
    // enough.
    for (const bool back : {false, true}) {
        first->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), first) << PathOf(first).toStdString();
        // Tab goes round the whole window, so controls outside area use up presses too. The limit
        // leaves room for them and ends the walk: 8 controls give 34 presses each way.
        for (int i = 0; i < 3 * controls.size() + 10; ++i) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            // Recorded before the key is sent, so the starting control counts and the place where
            // the last press lands does not.
            visited.insert(focused);
            // A box of game text takes Tab as a tab; Ctrl+Tab leaves it.
            auto* text = qobject_cast<QPlainTextEdit*>(focused);
            Qt::KeyboardModifiers modifiers =
                text && !text->isReadOnly() ? Qt::ControlModifier : Qt::NoModifier;
            if (back) modifiers |= Qt::ShiftModifier;
            QTest::keyClick(focused, Qt::Key_Tab, modifiers);
        }
    }
    for (QWidget* control : controls)
        EXPECT_TRUE(visited.contains(control)) << PathOf(control).toStdString();
    // Covers the whole window, since the walk can leave area. A tab character here would mean that
    // a press was typed instead of moving focus.
    for (auto* text : window->findChildren<QPlainTextEdit*>())
        EXPECT_FALSE(text->toPlainText().contains(u'\t')) << PathOf(text).toStdString();
}

// One window at a time, so that the one under test is the active one.
TEST(Accessibility, TabReachesEveryControlOfEveryWindow) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "Long Bows");
    FakePrompts prompts;
    Veriables vars;
    {
        SCOPED_TRACE("manager");
        Main manager(vars, app.Folder(), prompts);
        manager.show();
        ExpectTabReachesEveryControl(&manager, &manager);
    }
    {
        ModMaker editor(vars, app.Folder(), prompts);
        // The editor lives on the stack; with this attribute on, closing it would delete an object
        // that its scope destroys as well.
        editor.setAttribute(Qt::WA_DeleteOnClose, false);
        editor.show();
        auto* tabs = editor.findChild<QTabWidget*>(QStringLiteral("SSTab1"));
        for (int tab = 0; tab < tabs->count(); ++tab) {
            SCOPED_TRACE("editor tab " + std::to_string(tab));
            tabs->setCurrentIndex(tab);
            // The page limits which controls must be reached, while the editor is what gets
            // activated.
            ExpectTabReachesEveryControl(&editor, tabs->widget(tab));
        }
    }
    {
        SCOPED_TRACE("history");
        HistoryWindow history(nullptr, {{"2024-06-11T10:00:00Z", "Patch", "Long Bows", {"a.ini"}}});
        history.show();
        ExpectTabReachesEveryControl(&history, &history);
    }
    {
        SCOPED_TRACE("preview");
        PreviewWindow preview(nullptr, QStringLiteral("Adopt changed files"),
                              QStringLiteral("Adopt"),
                              {"Would adopt 1 file.", "--- a/x\n+++ b/x\n", true});
        preview.AddOption(QStringLiteral("Take the files as they are"), {"As they are.", "", true},
                          false);
        preview.show();
        ExpectTabReachesEveryControl(&preview, &preview);
    }
    {
        SCOPED_TRACE("library");
        LibraryWindow library(nullptr, app.Folder(), prompts);
        library.show();
        ExpectTabReachesEveryControl(&library, &library);
    }
}

// Tab itself is a tab in a game text, and stays there.
TEST(Accessibility, TabIsATabInAGameText) {
    TempGameFolder app;
    FakePrompts prompts;
    Veriables vars;
    ModMaker editor(vars, app.Folder(), prompts);
    editor.setAttribute(Qt::WA_DeleteOnClose, false);
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    // A widget on a hidden page cannot hold focus, so the page is made current before the text is
    // given it.
    editor.findChild<QTabWidget*>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
    auto* original = editor.findChild<QPlainTextEdit*>(QStringLiteral("OrigTxt"));
    original->setFocus();
    QTest::keyClicks(original, "a");
    QTest::keyClick(original, Qt::Key_Tab);
    EXPECT_EQ(original->toPlainText(), QStringLiteral("a\t"));
    EXPECT_EQ(QApplication::focusWidget(), original);
    QTest::keyClick(original, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(QApplication::focusWidget(), original);
    // Sent to wherever Ctrl+Tab landed, so the test does not depend on which control comes next.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), original);
}

}  // namespace

// The manager's menu bar and status bar: every command of the form and of the overview's menu,
// reachable from the keyboard, and a line that says what the last Patch or UnPatch did. Each
// action calls the function its button or overview entry calls.
#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>
#include <initializer_list>
#include <optional>
#include <vector>

#include "gui/Common.h"
#include "gui/DisplayCut.h"
#include "gui/Prompts.h"
#include "history/ChangeHistory.h"
#include "manager/Main.h"
#include "platform/ExitModule.h"
#include "text/TextCodec.h"

namespace qmm {

namespace {


// An action that stands for buttons is enabled while one of them is, whoever changes them.
class FollowEnabled : public QObject {
public:
    // The action becomes the parent, so Qt deletes this object together with it and BuildMenus can
    // create one with a bare new and keep no pointer. The buttons are used at once through raw
    // pointers, so they must exist before the menus are built.
    FollowEnabled(QAction* action, std::initializer_list<QWidget*> buttons)
        : QObject(action), m_action(action), m_buttons(buttons) {
        for (QWidget* button : m_buttons) button->installEventFilter(this);
        // The filter reports only later changes, so the state the buttons have now is taken over
        // here.
        Follow();
    }

    // Qt sends EnabledChange after the widget's state has changed, so Follow already reads the new
    // value. It also comes when a parent of the button is disabled. Returning false lets the event
    // go on to the button, which still has to repaint itself.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) Follow();
        return false;
    }

private:
    // Combines the buttons with "or": one disabled and one enabled button give an enabled action,
    // and an empty list gives a disabled one.
    void Follow() {
        bool enabled = false;
        for (QWidget* button : m_buttons) enabled = enabled || button->isEnabled();
        m_action->setEnabled(enabled);
    }

    QAction* m_action;
    std::vector<QWidget*> m_buttons;
};

// For the label's text only. TellInStatus compares the log with the uncut bytes, since a shortened
// name would not match its entry.
QString StatusName(const std::string& name) {
    return CutForDisplay(DecodeText(name));
}

}  // namespace

void Main::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));
    bar->setAccessibleName(tr("Menu bar"));
    // Takes a member function or a lambda as the handler and ties the connection to this window.
    // An empty key sequence leaves the action without a shortcut. The action is returned for
    // callers that go on to enable or disable it.
    const auto add = [this](QMenu* menu, const char* name, const QString& text,
                            const QKeySequence& keys, auto chosen) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, chosen);
        return action;
    };

    m_gameMenu = bar->addMenu(tr("&Game"));
    m_gameMenu->setObjectName(QStringLiteral("GameMenu"));
    // Rebuilt as it opens: the editor may have opened, and the recent folders follow the session.
    connect(m_gameMenu, &QMenu::aboutToShow, this, &Main::FillGameMenu);
    // Filled once right away as well: the shortcuts for opening a folder and for quitting work
    // only once their actions exist, even if the menu is never opened.
    FillGameMenu();

    QMenu* mod = bar->addMenu(tr("&Mod"));
    mod->setObjectName(QStringLiteral("ModMenu"));
    // A disabled action ignores its shortcut too, so Ctrl+P does nothing while the Patch button is
    // disabled.
    new FollowEnabled(
        add(mod, "MenuPatch", tr("&Patch"), QKeySequence(tr("Ctrl+P")), &Main::PatchClicked),
        {m_patchFile});
    new FollowEnabled(add(mod, "MenuUnPatch", tr("&UnPatch"), QKeySequence(tr("Ctrl+Shift+P")),
                          &Main::UnPatchClicked),
                      {m_unPatchFile});
    // Patch's or UnPatch's preview, as the overview's entry shows it, for the chosen mod.
    QAction* preview = add(mod, "MenuPreviewChanges", tr("Pre&view Changes..."),
                           QKeySequence(tr("Ctrl+Shift+D")), [this] { PreviewMod(ModListText()); });
    mod->addSeparator();
    // The lambda asks for the name when the entry is chosen, so it acts on the text ModList has
    // then and not on the one from when the menu was built.
    QAction* check = add(mod, "MenuCheckMod", tr("&Check This Mod"), QKeySequence(),
                         [this] { CheckMod(ModListText()); });
    // As the overview's entries are, for a mod name.
    connect(mod, &QMenu::aboutToShow, this, [this, check, preview] {
        const bool named = !ModListText().empty();
        check->setEnabled(named);
        preview->setEnabled(named);
    });
    add(mod, "MenuLibrary", tr("Li&brary..."), QKeySequence(tr("Ctrl+L")), &Main::OpenLibrary);
    new FollowEnabled(add(mod, "MenuLoadEditor", tr("&Load Mod Editor"),
                          QKeySequence(tr("Ctrl+Shift+E")), &Main::LoadEditorClicked),
                      {m_loadEditor});

    QMenu* history = bar->addMenu(tr("Hi&story"));
    history->setObjectName(QStringLiteral("HistoryMenu"));
    add(history, "MenuShowHistory", tr("Show &History"), QKeySequence(tr("Ctrl+H")),
        &Main::HistoryChosen);
    add(history, "MenuVerifyFiles", tr("&Verify Files"), QKeySequence(), &Main::VerifyChosen);
    history->addSeparator();
    add(history, "MenuRestoreOriginals", tr("&Restore Original Files..."), QKeySequence(),
        &Main::RestoreChosen);
    add(history, "MenuAdoptChanged", tr("&Adopt Outside Changes..."), QKeySequence(),
        &Main::AdoptChosen);
    add(history, "MenuAdoptAsIs", tr("&Take Files As They Are..."), QKeySequence(),
        &Main::AdoptAsIsChosen);

    QMenu* help = bar->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    add(help, "MenuManual", tr("&Manual"), QKeySequence::HelpContents, &Main::ManualChosen);
    add(help, "MenuAbout", tr("&About Quorrin's Mod Manager"), QKeySequence(), [this] {
        m_prompts.ShowMessage(this, ProgramAboutText(), MessageIcon::None,
                              tr("About Quorrin's Mod Manager"));
    });

    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);  // the window's size is fixed
    // A widget, not a message: a menu entry's empty status tip would clear a message.
    auto* said = new QLabel;
    // TellInStatus finds the label by this object name, so the two strings must stay the same.
    said->setObjectName(QStringLiteral("StatusText"));
    said->setAccessibleName(tr("What the last command did"));
    status->addWidget(said, 1);
}

// Clearing the menu deletes the actions it owns, so no pointer to one of them may be kept from one
// filling to the next. Before BuildMenus has made the menu there is nothing to fill.
void Main::FillGameMenu() {
    if (m_gameMenu == nullptr) return;
    m_gameMenu->clear();
    QAction* open = m_gameMenu->addAction(tr("&Open Game Folder..."));
    open->setObjectName(QStringLiteral("MenuOpenGameFolder"));
    open->setShortcut(QKeySequence::Open);
    open->setEnabled(!m_vars.EditorOpen);
    connect(open, &QAction::triggered, this, &Main::OpenAnotherFolder);
    m_gameMenu->addSeparator();
    AddRecentFolderEntries(*m_gameMenu);
    m_gameMenu->addSeparator();
    QAction* add = m_gameMenu->addAction(tr("&Add Mods..."));
    add->setObjectName(QStringLiteral("MenuAddMods"));
    connect(add, &QAction::triggered, this, &Main::AddModsChosen);
    m_gameMenu->addSeparator();
    QAction* exit = m_gameMenu->addAction(tr("E&xit"));
    exit->setObjectName(QStringLiteral("MenuExit"));
    exit->setShortcut(QKeySequence::Quit);
    // Goes through the button's own click, so leaving by menu and by button take the same path,
    // and a disabled button makes this entry do nothing. m_exitP must exist by the first filling.
    connect(exit, &QAction::triggered, m_exitP, &QPushButton::click);
}

void Main::AddModsChosen() {
    // Mods come from downloads far more often than from the game folder.
    QString start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The platform may name no download folder, or one that does not exist; the dialog then starts
    // in the home folder.
    if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
    const QString chosen =
        m_prompts.AskOpenFile(this, QDir::toNativeSeparators(start), std::string(kModFilesFilter));
    // An empty answer means no file was chosen. A chosen one takes the path of dropped files, as a
    // list of one.
    if (!chosen.isEmpty()) AddDropped({chosen});
}

QUrl Main::ManualUrl() {
    // Relative to the program's own folder: a program in /usr/bin looks in /usr/share/doc.
    const QString installed =
        QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral("../share/doc/quorrins-mod-manager/README.md"));
    // The check comes first because canonicalFilePath gives an empty string for a missing file.
    // For an existing one it resolves the ".." and symbolic links.
    if (QFileInfo(installed).isFile())
        return QUrl::fromLocalFile(QFileInfo(installed).canonicalFilePath());
    return QUrl(QStringLiteral("man:quorrins-mod-manager(1)"));
}

void Main::ManualChosen() {
    const QUrl manual = ManualUrl();
    if (QDesktopServices::openUrl(manual)) return;
    m_prompts.ShowMessage(
        this,
        EncodeText(tr("The manual could not be opened. It is README.md of the program, and the "
                      "manual page: man quorrins-mod-manager"),
                   TextEncoding::Utf8),
        MessageIcon::Warning);
}

std::string Main::ProgramAboutText() {
    const QString text = tr("Quorrin's Mod Manager\r\nVersion %1\r\n\r\nInstalls and removes "
                            "mods that change a game's text files.")
                             .arg(QStringLiteral(QMM_VERSION));
    return EncodeText(text, TextEncoding::Utf8);
}

// logBefore has to be read before the command runs, as ChangeMod does; read afterwards it would
// equal the new log and no count would be shown.
void Main::TellInStatus(bool patch, const std::string& name, CommandResult result,
                        const std::string& logBefore) {
    auto* said = findChild<QLabel*>(QStringLiteral("StatusText"));
    if (said == nullptr) return;
    if (result == CommandResult::Refused) return said->setText(tr("Nothing was changed."));
    // The history's log has a line of the files this change wrote; without a usable history
    // the status says only what was done.
    std::optional<std::size_t> files;
    if (const std::string log = ChangeHistory::ReadLog(m_folder); log != logBefore) {
        const auto entries = ParseLog(log);
        // Only the last entry counts, and both action and name must match exactly. If the log grew
        // by some other entry, files stays empty and the text gives no number.
        if (!entries.empty() && entries.back().action == (patch ? "Patch" : "UnPatch") &&
            entries.back().mod == name)
            files = entries.back().files.size();
    }
    const QString shown = StatusName(name);
    // One arg() call for both: a name may hold "%2".
    QString text;
    // With the name "a%2b" and 3 files, the single call gives "Patched a%2b: 3 files changed.",
    // while chained calls would give "Patched a3b: 3 files changed." A count of 0 is still a count
    // and takes the last branch.
    if (!files)
        text = (patch ? tr("Patched %1.") : tr("Unpatched %1.")).arg(shown);
    else if (*files == 1)
        text = (patch ? tr("Patched %1: 1 file changed.") : tr("Unpatched %1: 1 file changed."))
                   .arg(shown);
    else
        text = (patch ? tr("Patched %1: %2 files changed.") : tr("Unpatched %1: %2 files changed."))
                   .arg(shown, QString::number(*files));
    if (result == CommandResult::PartlyReverted) text += tr(" Some edits could not be undone.");
    said->setText(text);
}

}  // namespace qmm

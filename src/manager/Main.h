// The manager window "Quorrin's Mod Manager".
#pragma once

#include <functional>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/PatchCommands.h"
#include "gui/PreviewWindow.h"
#include "mods/ModListReader.h"
#include "platform/GameFolder.h"
#include "state/Veriables.h"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QUrl;
class QTimer;

namespace qmm {

class DiskWatch;
class LibraryWindow;
class ModMaker;
class Prompts;

// The title of the question for a game folder, at start and from the overview's menu.
inline const QString kGameFolderTitle = QStringLiteral("Open Game Folder");

// The manager window "Quorrin's Mod Manager": the mod list, the chosen mod's name, description
// and status, the overview, and the buttons that patch, unpatch, open the editor and end the
// program. Controls carry their names as objectName. The Load runs in the constructor.
// The form is the central widget, its size fixed; the menu bar above it offers every command
// (each action named for tests) and the status bar below it says what the last Patch or
// UnPatch did.
class Main : public QMainWindow {
    Q_OBJECT
public:
    Main(Veriables& vars, GameFolder folder, Prompts& prompts, QWidget* parent = nullptr);

    // The nine lines of the About box, CR LF apart.
    static std::string AboutText();

    // The mod name the buttons act on: the text of ModList as bytes. The text of an entry
    // (the current one first) stands for that entry's bytes from the mod list.
    std::string ModListText() const;

    // The overview's context menu, built in this one place: the box's own entries (copy,
    // select all), "Check this mod", the change history's commands, then the game folder
    // entries. The caller shows
    // it; pos is in the box's viewport.
    std::unique_ptr<QMenu> CreateOverviewMenu(const QPoint& pos = {});

    // The game folders the menu offers besides "Open another game folder...", most recent
    // first; the current folder and folders that no longer hold Mods are left out.
    void SetRecentFolders(QStringList folders);

    const GameFolder& Folder() const { return m_folder; }

    // MainLibrary.cpp: opens the mod library on this folder (or brings it forward), and
    // remembers it open for the next start; the form reads the disk again after its changes.
    void OpenLibrary();
    LibraryWindow* Library() const;

    // Where Help > Manual leads: the installed README, else the manual page.
    static QUrl ManualUrl();
    // The lines of Help > About: the program's name and version, CR LF apart.
    static std::string ProgramAboutText();

signals:
    // The user chose another game folder, which holds Mods: the program opens the manager
    // anew on it, once this event step is over.
    void OpenFolderRequested(const QString& folder);

protected:
    // Closing the window ends the whole program.
    void closeEvent(QCloseEvent* event) override;
    // Mod definition files and .zip or .7z archives dropped anywhere on the window are added
    // to the Mods folder and the mod list, as "qmm add" adds them.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The controls that take drops of text themselves pass dropped files on to the window.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Coming back to the window reads the disk again: a terminal or an editor may have changed it.
    void changeEvent(QEvent* event) override;

private:
    void BuildControls();
    // MainMenus.cpp: the menu bar and the status bar around the form.
    void BuildMenus();
    void FillGameMenu();
    void AddModsChosen();
    void ManualChosen();
    // What a Patch or UnPatch came to, in the status bar; logBefore is the history's log as it
    // was before the command, to tell its own line from an older one.
    void TellInStatus(bool patch, const std::string& name, CommandResult result,
                      const std::string& logBefore);
    void Load();
    // LoadModList and RefreshModOverview into the controls, warning of what failed.
    void FillModList();
    // Loads the list again, as after a start, and chooses the entry of the name (letter case
    // ignored) with its selection steps; a name no entry has stays typed in ModList.
    void ReloadModList(const std::string& choose);
    void AddEntries();
    void AddDropped(const QStringList& paths);
    void SelectMod();
    // The panel (name, description, status, the two enables) shows the mod of the name, or that
    // there is none; the buttons act on it. tell: warn of a definition that cannot be read.
    void ShowMod(const std::string& name, bool tell);
    // Typing has stopped: the panel follows the text.
    void TypingPaused();
    // Runs a change off the window's thread, with a progress dialog once it takes a while.
    void RunChange(const QString& text, const std::function<void()>& work);
    // Whether the panel shows the mod that ModList's text names; if not, it shows it now, and
    // the click that asked acts on nothing.
    bool ShowsModListText();
    // The overview, the list and the panel as the disk has them now, without the rewrite of the
    // start; what is typed in ModList stays.
    void Reread();
    void RefillModList(const std::vector<std::string>& names);
    void WatchDisk();
    void ChooseOverviewLine(int line);
    void PatchClicked();
    void UnPatchClicked();
    void LoadEditorClicked();
    void AboutClicked();
    // The overview's menu: "Check this mod" for the mod of the line it opened on, then the
    // change history's commands, each ending in one message.
    void AddModEntries(QMenu& menu, const QPoint& pos);
    // The mod of the overview's line at a point of its viewport; the chosen mod when the point
    // is below every line.
    std::string OverviewNameAt(const QPoint& at) const;
    // The mod of an overview line (block number); nullopt past the last.
    std::optional<std::string> OverviewNameOfLine(int line) const;
    void CheckMod(const std::string& name);
    void AddHistoryEntries(QMenu& menu);
    void VerifyChosen();
    void HistoryChosen();
    void RestoreChosen();
    void AdoptChosen();
    // Each changed file as it is becomes its original and its mods go; a deleted one leaves the
    // history with its mods.
    void AdoptAsIsChosen();
    void Adopt(bool asIs);
    // What Patch (for a mod not installed) or UnPatch would change, for the mod of the
    // overview's line, with the button that makes the change.
    void PreviewMod(const std::string& name);
    void ChangeMod(const std::string& name, bool patch);
    // The diff of the planned writes, as qmm --dry-run prints it.
    // A window-modal preview, shown without waiting for it; it goes when it is closed.
    PreviewWindow* OpenPreview(const QString& title, const QString& action,
                               PreviewWindow::Preview preview);
    void AfterHistoryChange();
    void ShowOverviewMenu(const QPoint& pos);
    void AddGameFolderEntries(QMenu& menu);
    void AddRecentFolderEntries(QMenu& menu);
    void OpenAnotherFolder();
    void SwitchTo(const QString& folder);

    void ApplySteps(const std::vector<WindowStep>& steps);
    void ShowOverview();
    void Warn(const std::string& text);

    Veriables& m_vars;
    GameFolder m_folder;
    Prompts& m_prompts;
    ModListState m_state;
    QStringList m_recentFolders;

    QWidget* m_form = nullptr;
    QMenu* m_gameMenu = nullptr;
    QComboBox* m_modList = nullptr;
    QLineEdit* m_modStatus = nullptr;
    QPlainTextEdit* m_modListView = nullptr;
    QLineEdit* m_modName = nullptr;
    QPlainTextEdit* m_modDiscription = nullptr;
    QPushButton* m_loadEditor = nullptr;
    QPushButton* m_aboutBox = nullptr;
    QPushButton* m_exitP = nullptr;
    QPushButton* m_patchFile = nullptr;
    QPushButton* m_unPatchFile = nullptr;
    QPointer<ModMaker> m_editor;
    QPointer<LibraryWindow> m_library;
    // The name the panel shows and the buttons act on; nullopt before the first.
    std::optional<std::string> m_shownMod;
    QTimer* m_typing = nullptr;
    bool m_busy = false;  // a change runs on its own thread; the state is its until it ends
    DiskWatch* m_diskWatch = nullptr;
    // What the last re-read warned of: coming back from its message box reads again.
    std::string m_rereadProblems;
};

}  // namespace qmm

// The mod library: every mod of the game folder in one table, with a filter, checkboxes that
// Apply makes installed as one change, the load order, profiles, undo and redo.
#pragma once

#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "commands/HistoryCommands.h"
#include "gui/PreviewWindow.h"
#include "platform/GameFolder.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace qmm {

class DiskWatch;
class LibraryModel;
class Prompts;

// A resizable window beside the manager on the same game folder. Every change goes through the
// commands qmm runs (ChangeLoadout, MoveInOrder, the profiles, undo and redo, AddMods), off the
// window's thread; Changed tells the manager to read the disk again. The window follows the
// disk itself.
class LibraryWindow : public QDialog {
    Q_OBJECT
public:
    LibraryWindow(QWidget* parent, GameFolder folder, Prompts& prompts);
    // Waits for the conflicts being worked out.
    ~LibraryWindow() override;

    // Whether the library was open when the manager last ran (the user's settings).
    static bool RememberedOpen();
    static void RememberOpen(bool open);

    // The rows as the disk has them now; the checks the user changed stay.
    void Refresh();

    LibraryModel* Model() const { return m_model; }
    QSortFilterProxyModel* Shown() const { return m_shown; }
    QTableView* Table() const { return m_table; }

    // The names of the checked rows, in the order shown (rows the filter hides after).
    std::vector<std::string> CheckedInShownOrder() const;

    // What the actions do, for the buttons, the keys and the tests alike.
    void Apply();
    void MoveSelected(int by);
    void Move(std::string name, std::string onto);
    void Undo();
    void Redo();
    void SwitchProfile();
    void SaveProfileAs();
    void DeleteProfile();
    void ExportProfile();
    void ImportProfile();
    void AddFiles(const QStringList& paths);
    // Add Mods...: asks for a file or archive, then as a drop.
    void AddModsChosen();
    // Space on the table: the selected row's check the other way.
    void ToggleSelected();

signals:
    // The game folder was changed from here: the manager's form reads it again.
    void Changed();

public slots:
    void reject() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildControls();
    void BuildActions();
    void FillProfiles();
    void ShowSelected();
    void UpdateButtons();
    // Work off the window's thread, with a progress dialog once it takes a while; the window
    // reads nothing of the disk meanwhile.
    void Work(const QString& working, const std::function<void()>& work);
    // A change run off the window's thread, then told: a refusal in a warning, else in the
    // status line; the rows follow.
    void Run(const QString& working, const std::function<HistoryOutcome()>& change);
    void Tell(const HistoryOutcome& outcome);
    // A dry run shown first; its button makes the change, decided again from the disk.
    void Preview(const QString& title, const QString& action,
                 const std::function<HistoryOutcome(bool dryRun)>& change);
    std::string ChosenProfile() const;
    std::string SelectedName() const;
    void WatchDisk();
    void SetStatus(const QString& text);
    // The conflicts of the rows worked out beside the window: they read every original, and
    // the table is there at once without them.
    void FindConflicts();
    void WaitForConflicts();

    GameFolder m_folder;
    Prompts& m_prompts;
    LibraryModel* m_model = nullptr;
    QSortFilterProxyModel* m_shown = nullptr;
    QTableView* m_table = nullptr;
    QLineEdit* m_filter = nullptr;
    QComboBox* m_profiles = nullptr;
    QPushButton* m_switch = nullptr;
    QPushButton* m_saveAs = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_import = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QCheckBox* m_previewFirst = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_redo = nullptr;
    QLabel* m_status = nullptr;
    DiskWatch* m_diskWatch = nullptr;
    bool m_busy = false;
    std::string m_lastWarning;  // what the last refresh warned of, told once
    std::thread m_conflictWorker;
    std::uint64_t m_rowsRead = 0;  // which reading of the rows the conflicts are for
};

}  // namespace qmm

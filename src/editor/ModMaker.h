// The editor window "Quorrin's Mod Maker", a thin binding of EditorModel.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

#include "editing/EditorModel.h"
#include "platform/GameFolder.h"
#include "state/Veriables.h"
#include "text/TextCodec.h"

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace qmm {

class Prompts;

// The mod editor window "Quorrin's Mod Maker". The manager creates one each time
// "Load Mod Editor" is clicked and shows it; it deletes itself when closed.
// The window is a thin binding: EditorModel holds every text, and the widgets mirror it.
class ModMaker : public QWidget {
    Q_OBJECT
public:
    ModMaker(Veriables& vars, GameFolder folder, Prompts& prompts, QWidget* parent = nullptr);

    // Asks "Save changes to ...?" when there are unsaved edits, and saves at the user's word.
    // False when the user cancelled, or the save did not happen: the step that asked stops.
    bool MayDiscardWork();

signals:
    // The Unload ran (EditorOpen is false again): the manager enables LoadEditor.
    void Unloaded();
    // A saved mod was added to the mod list at the user's word: the manager loads it again.
    void ModListed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The bytes a box shows and how they were decoded, so an unedited box keeps its bytes
    // and the widget is only rewritten when the model's text differs.
    struct Shown {
        std::string bytes;
        TextEncoding encoding = TextEncoding::Utf8;
        QString raw;  // a multi-line box's document text for bytes, to splice an edit into them
    };

    void BuildInfoTab();
    void BuildFunctionTab();
    void BuildBrowse();
    void BuildStatusBar();
    void Connect();
    void RunLoadSteps();

    // Puts every model text into its widget, with the widgets' signals blocked.
    void Sync();
    void ShowIn(QLineEdit* box, Shown& shown, const std::string& bytes);
    // A read-only box: shows a long text cut, since nothing is read back from it.
    void ShowReadOnly(QLineEdit* box, Shown& shown, const std::string& bytes);
    void ShowIn(QPlainTextEdit* box, Shown& shown, const std::string& bytes);
    static std::string Edited(QLineEdit* box, Shown& shown);
    static std::string Edited(QPlainTextEdit* box, Shown& shown);

    void OnFunctionChosen(int row);
    void OnNewMod();
    void OnSelectMod();
    void OnLoad();
    void OnSave();
    // Saves to location; tells what was saved, or why not. True when saved.
    bool SaveTo(const QString& location);
    // The save dialog for a mod's file, starting in Mods with fileName (may be empty).
    QString AskSaveLocation(const QString& title, const QString& fileName);
    // "<mod name>.txt" for the save dialog, or the empty text.
    QString SuggestedFileName() const;
    // How the question before lost work names the mod.
    QString WorkName() const;
    void OnBrowseFileToEdit();
    // Saved to Mods/<name>.txt under a name the list does not hold: asks to add it there.
    void OfferToList(const QString& path);
    void OnAddFunction();
    void ShowFailure(const Status& status);

    Veriables& m_vars;
    GameFolder m_folder;
    Prompts& m_prompts;
    EditorModel m_model;
    bool m_placed = false;
    QString m_workLocation;  // where the work was last loaded from or saved to; empty: nowhere

    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_modName = nullptr;
    QPlainTextEdit* m_modDesc = nullptr;
    QLineEdit* m_modFileLoc = nullptr;
    QPushButton* m_selectMod = nullptr;
    QPushButton* m_newModClr = nullptr;
    QPushButton* m_saveR = nullptr;
    QPushButton* m_loadR = nullptr;
    QPushButton* m_exitModEditor = nullptr;
    QListWidget* m_modFunctions = nullptr;
    QPushButton* m_addFunction = nullptr;
    QPushButton* m_delFunction = nullptr;
    QLineEdit* m_fileToEdit = nullptr;
    QLineEdit* m_currentEditFunc = nullptr;
    QComboBox* m_functionType = nullptr;
    QPlainTextEdit* m_origTxt = nullptr;
    QPlainTextEdit* m_custTxt = nullptr;
    QAction* m_browse = nullptr;
    QStatusBar* m_status = nullptr;

    Shown m_shownModName, m_shownModDesc, m_shownFileToEdit, m_shownOrigTxt, m_shownCustTxt,
        m_shownCurrentEditFunc, m_shownFunctionType;
};

}  // namespace qmm

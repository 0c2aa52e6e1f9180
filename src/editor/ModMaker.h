#pragma once

#include <QWidget>

#include "platform/AppFolder.h"
#include "state/Veriables.h"

class Prompts;

// The mod editor window "Quorrin's Mod Maker". The manager creates one each time
// "Load Mod Editor" is clicked and shows it; it deletes itself when closed.
class ModMaker : public QWidget {
    Q_OBJECT
public:
    ModMaker(Veriables& vars, AppFolder folder, Prompts& prompts, QWidget* parent = nullptr);

signals:
    // The Unload ran (EditorOpen is false again): the manager enables LoadEditor.
    void Unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Veriables& m_vars;
    AppFolder m_folder;
    Prompts& m_prompts;
};

#include "editor/ModMaker.h"

#include <QCloseEvent>

// Placeholder window until the editor lands.
ModMaker::ModMaker(Veriables& vars, AppFolder folder, Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window), m_vars(vars), m_folder(std::move(folder)), m_prompts(prompts) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quorrin's Mod Maker"));
}

void ModMaker::closeEvent(QCloseEvent* event) {
    m_vars.EditorOpen = false;
    emit Unloaded();
    event->accept();
}

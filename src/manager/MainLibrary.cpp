// The manager window's way to the mod library.
#include "library/LibraryWindow.h"
#include "manager/Main.h"

namespace qmm {

void Main::OpenLibrary() {
    if (m_library.isNull()) {
        // A child window: it goes with this window, when the program ends or another folder opens.
        m_library = new LibraryWindow(this, m_folder, m_prompts);
        connect(m_library, &LibraryWindow::Changed, this, &Main::Reread);
    }
    LibraryWindow::RememberOpen(true);
    m_library->show();
    m_library->raise();
    m_library->activateWindow();
}

LibraryWindow* Main::Library() const {
    return m_library;
}

}  // namespace qmm

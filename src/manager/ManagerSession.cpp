#include "manager/ManagerSession.h"

#include <QDir>
#include <QFileInfo>

#include "gui/Prompts.h"
#include "library/LibraryWindow.h"
#include "manager/Main.h"
#include "platform/FolderChoice.h"
#include "platform/RecentFolders.h"
#include "text/TextCodec.h"

namespace qmm {

ManagerSession::ManagerSession(Veriables& vars, Prompts& prompts, QString programFolder,
                               QObject* parent)
    : QObject(parent),
      m_vars(vars),
      m_prompts(prompts),
      m_programFolder(std::move(programFolder)) {}

ManagerSession::~ManagerSession() {
    for (const auto& retired : m_retired) delete retired;
    delete m_window;
}

Main* ManagerSession::Window() const {
    return m_window;
}

Result<bool> ManagerSession::Start(const QString& given) {
    const RecentFolders recent;
    const auto choice = ChooseGameFolder(given, m_programFolder, recent.Last());
    if (choice.source == FolderSource::Given) {
        if (const auto usable = CheckGameFolder(choice.folder); !usable)
            return std::unexpected(usable.error());
    }
    if (choice.source != FolderSource::Ask) {
        Open(choice.folder);
        return true;
    }
    // A first run says what it asks for; later ones know.
    if (recent.Last().isEmpty() && !m_prompts.Welcome(nullptr)) return false;
    // Asked again after a folder that is no game folder, starting where the user was.
    QString startDir = recent.Last();
    if (!QFileInfo(startDir).isDir()) startDir = QDir::homePath();
    for (;;) {
        const QString chosen =
            m_prompts.AskFolder(nullptr, kGameFolderTitle, startDir, recent.List());
        if (chosen.isEmpty()) return false;
        auto usable = CheckGameFolder(chosen);
        if (!usable && QFileInfo(chosen).isDir() && OfferModsFolder(chosen))
            usable = MakeModsFolder(chosen);
        if (usable) {
            Open(GameFolderPath(chosen));
            return true;
        }
        m_prompts.ShowMessage(nullptr, usable.error().message, MessageIcon::Warning);
        startDir = chosen;
    }
}

bool ManagerSession::OfferModsFolder(const QString& folder) {
    return m_prompts.Offer(
        nullptr,
        EncodeText(tr("The folder %1 has no folder Mods yet. The manager keeps its files and the "
                      "mods there.")
                           .arg(QDir::toNativeSeparators(GameFolderPath(folder))) +
                       QStringLiteral("\r\n") + tr("Make the folder Mods in it now?"),
                   TextEncoding::Utf8));
}

void ManagerSession::Open(const QString& folder) {
    RecentFolders recent;
    recent.Remember(folder);
    Main* old = m_window;
    m_window = new Main(m_vars, GameFolder(folder), m_prompts);
    m_window->SetRecentFolders(recent.List());
    // Queued: the old window's menu and event step end before it goes.
    connect(m_window, &Main::OpenFolderRequested, this, &ManagerSession::Open,
            Qt::QueuedConnection);
    m_window->show();
    // Open at the last end of the program, it opens again, on this folder.
    if (LibraryWindow::RememberedOpen()) m_window->OpenLibrary();
    if (old) {
        // Hidden, not closed: closing the manager ends the program.
        old->hide();
        old->deleteLater();
        std::erase_if(m_retired, [](const QPointer<Main>& window) { return window.isNull(); });
        m_retired.emplace_back(old);
    }
}

}  // namespace qmm

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <cstdio>
#include <string>
#include <string_view>

#include "gui/ProgramIcon.h"
#include "gui/QtPrompts.h"
#include "gui/Translations.h"
#include "manager/ManagerSession.h"
#include "platform/FolderChoice.h"
#include "state/Veriables.h"

using namespace qmm;

namespace {

constexpr std::string_view kHelpText =
    "Usage: quorrins-mod-manager [GAME_FOLDER]\n"
    "\n"
    "Opens the manager window on a game folder: the folder that the mods' file paths start\n"
    "from, with the manager's files and the mods in its folder Mods.\n"
    "\n"
    "Without GAME_FOLDER it works on the folder that holds the program when that folder holds\n"
    "Mods, else on the last game folder used, else it asks for one.\n"
    "\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n";

int Usage(std::string_view problem) {
    std::fprintf(stderr, "quorrins-mod-manager: %.*s\n%.*s", static_cast<int>(problem.size()),
                 problem.data(), static_cast<int>(kHelpText.size()), kHelpText.data());
    return 2;
}

}  // namespace

// The command line is read here, before Qt: its answers and a wrong folder need no display, and
// Qt's own options are not offered, so only the program name reaches Qt.
int main(int argc, char** argv) {
    QString given;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsDone || !arg.starts_with("-") || arg == "-") {
            if (!given.isEmpty()) return Usage("more than one game folder given");
            if (arg.empty()) return Usage("the game folder is an empty text");
            given = QFile::decodeName(argv[i]);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fwrite(kHelpText.data(), 1, kHelpText.size(), stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("quorrins-mod-manager %s\n", QMM_VERSION);
            return 0;
        } else {
            return Usage("unknown option " + std::string(arg));
        }
    }

    if (!given.isEmpty()) {
        if (const auto usable = CheckGameFolder(given); !usable) {
            std::fprintf(stderr, "quorrins-mod-manager: %s\n", usable.error().message.c_str());
            return 1;
        }
    }

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    // WM_CLASS's class and Wayland's app id both name the desktop entry, so that docks and
    // task bars match the window to it and show its icon.
    QApplication::setApplicationName(QStringLiteral(QMM_APP_ID));
    QGuiApplication::setDesktopFileName(QStringLiteral(QMM_APP_ID));
    QApplication::setApplicationVersion(QStringLiteral(QMM_VERSION));
    QApplication::setWindowIcon(ProgramIcon());
    // The windows speak the user's language where there is a translation (LANGUAGE=de).
    const Translations translations(QLocale::system().uiLanguages());
    Veriables vars;
    QtPrompts prompts;
    ManagerSession session(vars, prompts, QCoreApplication::applicationDirPath());
    const auto started = session.Start(given);
    if (!started) {
        std::fprintf(stderr, "quorrins-mod-manager: %s\n", started.error().message.c_str());
        return 1;
    }
    if (!*started) return 0;  // the user cancelled the question for a game folder
    return app.exec();
}

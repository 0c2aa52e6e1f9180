// qmm: the manager's commands for scripts and headless use, on the same core and texts.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"
#include "platform/FileError.h"
#include "platform/FolderChoice.h"
#include "platform/RecentFolders.h"

using namespace qmm;
using namespace qmm::cli;

namespace {

// Without --folder: qmm's own folder when it holds Mods, else the manager's last game folder.
Result<FolderChoice> DefaultFolder() {
    const QString own = QCoreApplication::applicationDirPath();
    const QString last = RecentFolders().Last();
    auto choice = ChooseGameFolder({}, own, last);
    if (choice.source != FolderSource::Ask) return choice;
    std::string why =
        "No game folder: the folder of qmm, " + DisplayPath(own) + ", holds no folder Mods, ";
    why += last.isEmpty()
               ? "and the manager has opened no game folder yet."
               : "nor does " + DisplayPath(last) + ", the last game folder the manager opened.";
    return Fail(ErrorKind::NotFound, why + " Name the game folder with --folder DIR.");
}

bool IsOwnFolder(const QString& folder) {
    const QString own = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    return !own.isEmpty() && QFileInfo(folder).canonicalFilePath() == own;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    QString folderPath;
    bool folderGiven = false;
    RunOptions options;
    bool optionsDone = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsDone || !arg.starts_with("--")) {
            words.emplace_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--help") {
            Write(stdout, UsageText());
            return kDone;
        } else if (arg == "--version") {
            Write(stdout, "qmm " QMM_VERSION "\n");
            return kDone;
        } else if (const Option* flag = FlagOption(arg)) {
            options.*flag->flag = true;
        } else if (arg == "--folder" || arg.starts_with("--folder=")) {
            if (arg == "--folder") {
                if (++i == argc) return Usage("--folder needs a folder");
                folderPath = QFile::decodeName(argv[i]);
            } else {
                folderPath = QFile::decodeName(arg.substr(9).data());
            }
            folderGiven = true;
        } else {
            return Usage("unknown option " + std::string(arg));
        }
    }
    if (folderGiven && folderPath.isEmpty()) return Usage("--folder needs a folder");
    if (const auto problem = UsageProblem(words, options); !problem.empty()) return Usage(problem);

    bool remembered = false;
    if (!folderGiven) {
        const auto choice = DefaultFolder();
        if (!choice) {
            Tell(choice.error().message);
            return kFailed;
        }
        folderPath = choice->folder;
        remembered = choice->source == FolderSource::Remembered;
    }
    const GameFolder folder(QDir(folderPath).absolutePath());
    // Whoever runs qmm on another folder sees which game it changes.
    if (!IsOwnFolder(folder.Root()))
        Tell("Game folder: " + DisplayPath(folder.Root()) +
             (remembered ? " (the last one the manager opened)" : ""));

    if (const auto problem = FlagProblem(words, options); !problem.empty()) return Usage(problem);
    return RunCommand(folder, words, options);
}

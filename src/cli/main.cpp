// qmm: the manager's commands for scripts and headless use, on the same core and texts.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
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

// A --folder whose bytes the file names' encoding cannot carry (a Latin-1 byte where names are
// UTF-8) would be decoded into another name. It is opened by its bytes instead, and every path is
// taken from there; a path that round-trips is used as it is. The working folder stays, so that
// the paths a command is given (add, check) are found where the user means them.
struct GivenFolder {
    QString path;
    std::string shown;  // the name as the user gave it, for messages
};

Result<GivenFolder> FolderFromBytes(const char* bytes) {
    const QString decoded = QFile::decodeName(bytes);
    if (QFile::encodeName(decoded) == QByteArray(bytes)) return GivenFolder{decoded, {}};
    const int opened = ::open(bytes, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) {
        const int why = errno;
        if (why == ENOTDIR)
            return Fail(ErrorKind::NotFound, std::string(bytes) + " is not a folder.");
        if (why == ENOENT)
            return Fail(ErrorKind::NotFound,
                        "The folder " + std::string(bytes) + " does not exist.");
        return Fail(ErrorKind::NotFound, "The folder " + std::string(bytes) +
                                             " cannot be opened: " + std::strerror(why));
    }
    // Kept open until qmm ends.
    return GivenFolder{QStringLiteral("/proc/self/fd/%1").arg(opened), bytes};
}

bool IsOwnFolder(const QString& folder) {
    const QString own = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    return !own.isEmpty() && QFileInfo(folder).canonicalFilePath() == own;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    QString folderPath;
    std::string folderShown;
    const char* folderBytes = nullptr;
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
                folderBytes = argv[i];
            } else {
                folderBytes = arg.substr(9).data();
            }
            folderGiven = true;
        } else {
            return Usage(UnknownOption(arg));
        }
    }
    if (folderGiven && *folderBytes == '\0') return Usage("--folder needs a folder");
    if (const auto problem = UsageProblem(words, options); !problem.empty()) return Usage(problem);
    if (folderGiven) {
        auto given = FolderFromBytes(folderBytes);
        if (!given) {
            Tell(given.error().message);
            return kFailed;
        }
        folderPath = given->path;
        folderShown = given->shown;
        if (!folderShown.empty()) ShowFolderAs(folderPath.toStdString(), folderShown);
    }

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
    const GameFolder folder(folderShown.empty() ? QDir(folderPath).absolutePath() : folderPath);
    const std::string shown = folderShown.empty() ? DisplayPath(folder.Root()) : folderShown;
    // Every command, the reading ones too, answers only for a game folder, as the manager does.
    if (auto checked = CheckGameFolder(folder.Root()); !checked) {
        std::string message = checked.error().message;
        if (!folderShown.empty())
            if (const auto at = message.find(DisplayPath(folder.Root())); at != std::string::npos)
                message.replace(at, DisplayPath(folder.Root()).size(), shown);
        Tell(message);
        return kFailed;
    }
    // Whoever runs qmm on another folder sees which game it changes.
    if (!IsOwnFolder(folder.Root()))
        Tell("Game folder: " + shown + (remembered ? " (the last one the manager opened)" : ""));

    if (const auto problem = FlagProblem(words, options); !problem.empty()) return Usage(problem);
    return RunCommand(folder, words, options);
}

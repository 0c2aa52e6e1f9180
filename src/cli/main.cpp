// qmm: the manager's commands for scripts and headless use, on the same core and texts.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "commands/HistoryCommands.h"
#include "commands/ModCheck.h"
#include "commands/ModImport.h"
#include "commands/PatchCommands.h"
#include "history/ChangeHistory.h"
#include "mods/ActiveRegistry.h"
#include "mods/ManagerFileText.h"
#include "mods/ModListReader.h"
#include "patching/TargetForm.h"
#include "platform/FolderLock.h"
#include "platform/GameFolder.h"
#include "platform/RecentFolders.h"
#include "platform/TextFile.h"
#include "platform/journal/Recovery.h"
#include "text/TextCodec.h"
#include "text/UnifiedDiff.h"

using namespace qmm;

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kPartly = 3;

constexpr std::string_view kUsageText =
    "Usage: qmm [--folder DIR] list\n"
    "       qmm [--folder DIR] status NAME\n"
    "       qmm [--folder DIR] patch NAME [--dry-run]\n"
    "       qmm [--folder DIR] unpatch NAME [--dry-run]\n"
    "       qmm [--folder DIR] history\n"
    "       qmm [--folder DIR] verify\n"
    "       qmm [--folder DIR] restore [--dry-run]\n"
    "       qmm [--folder DIR] adopt [--dry-run] [--as-is]\n"
    "       qmm [--folder DIR] conflicts [NAME]\n"
    "       qmm [--folder DIR] recover\n"
    "       qmm [--folder DIR] add PATH... [--replace]\n"
    "       qmm [--folder DIR] remove NAME\n"
    "       qmm [--folder DIR] check NAME|PATH\n"
    "\n"
    "  list      one line per mod list line: \"name = On\" or \"name = Off\"\n"
    "  status    prints \"Installed\" or \"Not Installed\"\n"
    "  patch     applies a mod that is not installed\n"
    "  unpatch   reverts a mod that is installed\n"
    "  history   every recorded Patch and UnPatch, newest first\n"
    "  verify    checks that every file the manager changed is as it left it\n"
    "  restore   puts every file the manager changed back to its original\n"
    "  adopt     takes over changes made outside the manager (a game update, a hand edit)\n"
    "  conflicts the mods that change the same text as NAME (or as each other)\n"
    "  --as-is       adopt: the files as they are become the originals; the mods on them are\n"
    "                taken out of the registry\n"
    "  recover   finishes a Patch or UnPatch that was interrupted (patch, unpatch and the\n"
    "            manager do it first too)\n"
    "  add       copies mod definition files, or those in .zip and .7z archives, to Mods\n"
    "            and lists them; one line per mod\n"
    "  remove    takes a mod that is not installed off the list and keeps its definition\n"
    "            in Mods/!History/removed, from where add brings it back\n"
    "  check     what Patch would do and meet, one line per finding; writes nothing\n"
    "  --folder DIR  the game folder: the folder that the mods' file paths start from\n"
    "                (default: the folder that holds qmm when it holds Mods, else the last\n"
    "                game folder the manager opened)\n"
    "  --dry-run     write nothing; print the changes as a unified diff and what the run\n"
    "                would report\n"
    "  --replace     add: a listed mod that is not installed gets the new definition\n"
    "  --help        show this text; --version shows the version\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed (nothing changed), 2 usage error,\n"
    "3 done with warnings (functions not reverted or skipped for an unknown type, mods taken\n"
    "out, files left alone: listed); add: some mods added and others refused; check: only\n"
    "warnings, while 1 means Patch would be refused.\n";

void Write(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// Messages keep CR LF between lines; a terminal wants plain line ends.
std::string Plain(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    out += '\n';
    return out;
}

void Tell(std::string_view text) {
    Write(stderr, Plain(text));
}

int Usage(std::string_view problem) {
    Tell("qmm: " + std::string(problem));
    Write(stderr, kUsageText);
    return kUsage;
}

int List(const AppFolder& folder) {
    // A missing list reads as the empty text, one empty entry, as the manager shows it.
    auto text = ReadManagerFile(folder.ModListPath());
    if (!text && text.error().kind != ErrorKind::NotFound) {
        Tell(text.error().message);
        return kFailed;
    }
    auto registry = ReadManagerFile(folder.RegistryPath());
    if (!registry && registry.error().kind != ErrorKind::NotFound) {
        Tell(registry.error().message);
        return kFailed;
    }
    // One output line per line of the file, also for a name that holds a lone CR.
    std::string out;
    AppendOverview(out, text ? std::string_view(*text) : "",
                   registry ? std::string_view(*registry) : "", "\n");
    out += '\n';
    Write(stdout, out);
    return kDone;
}

// The window shows an unreadable registry as "Not Installed"; a script is told instead.
bool RegistryReadable(const AppFolder& folder) {
    const auto registry = ReadManagerFile(folder.RegistryPath());
    if (registry || registry.error().kind == ErrorKind::NotFound) return true;
    Tell(registry.error().message);
    return false;
}

void ShowDiff(const AppFolder& folder, const std::vector<PlannedWrite>& changes) {
    for (const auto& change : changes) {
        const auto relative =
            QFile::encodeName(QDir(folder.Root()).relativeFilePath(change.path)).toStdString();
        // A terminal shows UTF-8; a UTF-16 target's diff is of its text, not of its bytes.
        const auto shown = [](const PieceText& bytes) {
            return StartsWithUtf16Mark(bytes.Substr(0, 2)) ? Utf16AsUtf8(bytes.Flat())
                                                           : std::nullopt;
        };
        const auto oldShown = shown(change.oldText);
        const auto newShown = shown(change.newText);
        if (oldShown || newShown)
            Write(stdout, UnifiedDiff(oldShown ? *oldShown : change.oldText.Flat(),
                                      newShown ? *newShown : change.newText.Flat(), relative));
        else
            Write(stdout, UnifiedDiff(change.oldText, change.newText, relative));
    }
    // The report follows the diff also when both go to one pipe or file.
    std::fflush(stdout);
}

int ExitOf(CommandResult result) {
    switch (result) {
        case CommandResult::Done:
            return kDone;
        case CommandResult::Refused:
            return kFailed;
        case CommandResult::PartlyReverted:
        case CommandResult::DoneWithWarnings:
            return kPartly;
    }
    return kFailed;
}

// The history's commands tell on standard output what they were asked for, and refusals on
// standard error.
int Report(const AppFolder& folder, const HistoryOutcome& outcome, bool dryRun) {
    ShowDiff(folder, outcome.changes);
    if (outcome.result == CommandResult::Refused) {
        Tell(outcome.message);
    } else {
        std::string out;
        for (std::size_t i = 0; i < outcome.message.size(); ++i)
            if (!(outcome.message[i] == '\r' && i + 1 < outcome.message.size() &&
                  outcome.message[i + 1] == '\n'))
                out += outcome.message[i];
        Write(stdout, out + "\n");
    }
    if (dryRun && outcome.result != CommandResult::Refused) Tell("Dry run: nothing was written.");
    return ExitOf(outcome.result);
}

int Run(const AppFolder& folder, bool patch, const std::string& name, bool dryRun) {
    Veriables vars;
    ModListState state;
    const CommandOptions options{.dryRun = dryRun};
    const auto outcome = patch ? PatchMod(folder, vars, state, name, options)
                               : UnPatchMod(folder, vars, state, name, options);
    ShowDiff(folder, outcome.changes);
    for (const auto& step : outcome.steps)
        if (step.kind == WindowStep::Kind::ShowMessage) Tell(step.message.text);
    if (dryRun && outcome.result != CommandResult::Refused) Tell("Dry run: nothing was written.");
    return ExitOf(outcome.result);
}

int Recover(const AppFolder& folder) {
    if (!QFileInfo::exists(folder.ModsFolder())) {
        Tell("Nothing to recover.");
        return kDone;
    }
    const auto locked = LockAndRecover(folder);
    if (!locked) {
        Tell(locked.error().message);
        return kFailed;
    }
    // A run killed after its renames leaves what the history no longer needs, even with no
    // journal left: an original given back may still be a second name of the game's file.
    CollectHistoryGarbage(folder);
    Tell(locked->recovered.value_or("Nothing to recover."));
    return kDone;
}

int Add(const AppFolder& folder, const std::vector<std::string>& paths, bool replace) {
    std::vector<QString> given;
    for (const auto& path : paths) given.push_back(QFile::decodeName(path.c_str()));
    const auto outcome = AddMods(folder, given, {.replace = replace, .name = std::nullopt});
    if (!outcome.said.empty()) Tell(outcome.said);
    Write(stdout, Plain(DescribeAdd(outcome)));
    const auto added =
        outcome.Count(AddedMod::Result::Added) + outcome.Count(AddedMod::Result::Replaced);
    if (added == 0) return kFailed;
    return outcome.Count(AddedMod::Result::Refused) > 0 ? kPartly : kDone;
}

int Remove(const AppFolder& folder, const std::string& name) {
    const auto removed = RemoveMod(folder, name);
    if (!removed) {
        Tell(removed.error().message);
        return kFailed;
    }
    Write(stdout, Plain(*removed));
    return kDone;
}

// A name with a definition in Mods is a mod; anything else is a path, from where qmm runs.
int Check(const AppFolder& folder, const std::string& what) {
    Result<CheckReport> report;
    if (ModDefinitionPath(folder, what)) {
        report = CheckNamedMod(folder, what);
    } else {
        const QString path = QFile::decodeName(what.c_str());
        if (!QFileInfo::exists(path)) {
            Tell("There is no mod " + what + " in " + DisplayPath(folder.ModsFolder()) +
                 " and no file " + DisplayPath(QFileInfo(path).absoluteFilePath()) + ".");
            return kFailed;
        }
        report = CheckModFile(folder, path);
    }
    if (!report) {
        Tell(report.error().message);
        return kFailed;
    }
    Write(stdout, Plain(report->Text()));
    switch (report->Worst()) {
        case CheckLevel::Note:
            return kDone;
        case CheckLevel::Warning:
            return kPartly;
        case CheckLevel::Refusal:
            break;
    }
    return kFailed;
}

// What is wrong with the command words, or the empty text; checked before any folder is read.
std::string UsageProblem(const std::vector<std::string>& words, bool dryRun) {
    if (words.empty()) return "no command given";
    const auto& command = words[0];
    if (command == "list") {
        if (words.size() != 1 || dryRun) return "list takes no name and no --dry-run";
    } else if (command == "status") {
        if (words.size() != 2 || dryRun) return "status takes one name and no --dry-run";
    } else if (command == "patch" || command == "unpatch") {
        if (words.size() != 2) return command + " takes one name";
    } else if (command == "recover" || command == "history" || command == "verify") {
        if (words.size() != 1 || dryRun) return command + " takes no name and no --dry-run";
    } else if (command == "restore" || command == "adopt") {
        if (words.size() != 1) return command + " takes no name";
    } else if (command == "conflicts") {
        if (words.size() > 2 || dryRun) return "conflicts takes at most one name";
    } else if (command == "add") {
        if (words.size() < 2 || dryRun) return "add takes one or more paths and no --dry-run";
    } else if (command == "remove") {
        if (words.size() != 2 || dryRun) return "remove takes one name and no --dry-run";
    } else if (command == "check") {
        if (words.size() != 2 || dryRun) return "check takes one name or path and no --dry-run";
    } else {
        return "unknown command " + command;
    }
    return {};
}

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
    bool dryRun = false;
    bool asIs = false;
    bool replace = false;
    bool optionsDone = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsDone || !arg.starts_with("--")) {
            words.emplace_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--help") {
            Write(stdout, kUsageText);
            return kDone;
        } else if (arg == "--version") {
            Write(stdout, "qmm " QMM_VERSION "\n");
            return kDone;
        } else if (arg == "--dry-run") {
            dryRun = true;
        } else if (arg == "--as-is") {
            asIs = true;
        } else if (arg == "--replace") {
            replace = true;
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
    if (const auto problem = UsageProblem(words, dryRun); !problem.empty()) return Usage(problem);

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
    const AppFolder folder(QDir(folderPath).absolutePath());
    // Whoever runs qmm on another folder sees which game it changes.
    if (!IsOwnFolder(folder.Root()))
        Tell("Game folder: " + DisplayPath(folder.Root()) +
             (remembered ? " (the last one the manager opened)" : ""));

    const auto& command = words[0];
    if (asIs && command != "adopt") return Usage("--as-is is for adopt only");
    if (replace && command != "add") return Usage("--replace is for add only");
    // The commands that only read answer from the files as they stand; they never finish or
    // drop a change, which may still be under way in another process.
    const auto notePending = [&] {
        if (const auto note = PendingChangeNote(folder)) Tell(*note);
    };
    if (command == "recover") return Recover(folder);
    if (command == "add") return Add(folder, {words.begin() + 1, words.end()}, replace);
    if (command == "remove") return Remove(folder, words[1]);
    if (command == "check") {
        notePending();
        return Check(folder, words[1]);
    }
    if (command == "list") {
        notePending();
        return List(folder);
    }
    if (command == "status") {
        notePending();
        if (!RegistryReadable(folder)) return kFailed;
        Write(stdout, IsInstalled(folder, words[1]) ? "Installed\n" : "Not Installed\n");
        return kDone;
    }
    if (command == "patch" || command == "unpatch") {
        if (dryRun) notePending();
        return Run(folder, command == "patch", words[1], dryRun);
    }
    if (command == "history" || command == "verify") {
        notePending();
        return Report(folder, command == "history" ? ShowHistory(folder) : VerifyHistory(folder),
                      false);
    }
    if (command == "restore" || command == "adopt") {
        if (dryRun) notePending();
        return Report(folder,
                      command == "restore" ? RestoreOriginals(folder, dryRun)
                                           : AdoptChangedFiles(folder, dryRun, asIs),
                      dryRun);
    }
    // conflicts, the last command UsageProblem lets through
    notePending();
    return Report(folder,
                  ShowConflicts(folder, words.size() == 2 ? std::optional(words[1]) : std::nullopt),
                  false);
}
